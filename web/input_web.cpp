// The computer keyboard and the drawn keyboards for the page: the program's own note rules and key
// geometry, called with what the page's events carry.
#include <cstdint>

#include <emscripten/emscripten.h>

#include "ui/key_geometry.h"
#include "ui/note_input.h"
#include "web/table_field.h"

namespace {

// The lit keys the page last heard of from the worklet, and the keys as a paint draws them. The
// page writes the flags (DorvanePaintFlags); DorvanePaintKeyboards makes the keys from them, which
// the page reads (DorvanePaintedKeyField).
int32_t paintFlags[RowCount][NoteCount];
PaintedKey paintedKeys[PaintedKeyCount];

}  // namespace

extern "C" {

// A key went down or up: its Windows virtual-key code (the page maps KeyboardEvent.code to the
// code of the key at that position on a JIS keyboard), and whether the press is an auto-repeat.
// 1 when the drawn keyboards changed.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneKey(int32_t virtualKey, int32_t isDown, int32_t isRepeat)
{
    return PlayKey(virtualKey, isDown != 0, isRepeat != 0) ? 1 : 0;
}

// The key-code label's text for a key that went down (isDown 1) or up, as the window writes it.
EMSCRIPTEN_KEEPALIVE const char* DorvaneKeyCodeLabel(int32_t virtualKey, int32_t isDown)
{
    static char text[KeyCodeLabelSize];
    KeyCodeLabelText(static_cast<uint32_t>(virtualKey), isDown != 0, text);
    return text;
}

// The page lost the focus, or a control took it: the notes of the keys held end. 1 when the drawn
// keyboards changed.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneReleaseHeldKeys()
{
    return ReleaseHeldKeys() ? 1 : 0;
}

// The mouse buttons at client coordinates of the window; 1 when the drawn keyboards changed.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneLeftDown(int32_t x, int32_t y)
{
    return PressLeftButton(x, y) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneLeftUp(int32_t x, int32_t y)
{
    return ReleaseLeftButton(x, y) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneRightDown(int32_t x, int32_t y)
{
    return PressRightButton(x, y) ? 1 : 0;
}

// The drawn keys for the page's canvas: black 0 for the white keys, 1 for the black ones; field
// 0 left, 1 top, 2 right, 3 bottom, 4 note.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneKeyCount(int32_t black)
{
    return black != 0 ? BlackKeyCount : WhiteKeyCount;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneKeyField(int32_t row, int32_t black, int32_t j, int32_t field)
{
    return TableEntry(RowCount, row, [&](int32_t r) {
        return TableField(DorvaneKeyCount(black), j, field, [&](int32_t i) {
            const KeyRect& rect = black != 0 ? blackKeyRects[r][i] : whiteKeyRects[r][i];
            const int32_t note = black != 0 ? blackKeyNotes[i] : whiteKeyNotes[i];
            return Fields(rect.left, rect.top, rect.right, rect.bottom, note);
        });
    });
}

// The page's copy of the lit keys (RowCount rows of NoteCount 32-bit flags), written before
// DorvanePaintKeyboards().
EMSCRIPTEN_KEEPALIVE int32_t* DorvanePaintFlags()
{
    return &paintFlags[0][0];
}

// The drawn keyboards as the window paints them for those flags; the number of keys, which
// DorvanePaintedKeyField() then reads in drawing order: field 0 left, 1 top, 2 right, 3 bottom,
// 4 the fill colour (0xRRGGBB).
EMSCRIPTEN_KEEPALIVE int32_t DorvanePaintKeyboards()
{
    PaintContent(paintFlags, paintedKeys);
    return PaintedKeyCount;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvanePaintedKeyField(int32_t index, int32_t field)
{
    return TableField(PaintedKeyCount, index, field, [](int32_t i) {
        const PaintedKey& key = paintedKeys[i];
        return Fields(key.rect.left, key.rect.top, key.rect.right, key.rect.bottom,
                      static_cast<int32_t>(keyFillColours[key.fill]));
    });
}

// The colour of every key's one-pixel border (0xRRGGBB).
EMSCRIPTEN_KEEPALIVE int32_t DorvaneKeyBorderColour()
{
    return static_cast<int32_t>(KeyBorderColour);
}

}  // extern "C"
