// The computer keyboard and the drawn keyboards for the page: the program's own note rules and key
// geometry, called with what the page's events carry.
#include <cstdint>

#include <emscripten/emscripten.h>

#include "ui/key_geometry.h"
#include "ui/note_input.h"

extern "C" {

// A key went down or up: its Windows virtual-key code (the page maps KeyboardEvent.code to the
// code of the key at that position on a JIS keyboard), and whether the press is an auto-repeat.
// 1 when the drawn keyboards changed.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneKey(int32_t virtualKey, int32_t isDown, int32_t isRepeat)
{
    return PlayKey(virtualKey, isDown != 0, isRepeat != 0) ? 1 : 0;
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
    if (row < 0 || row >= RowCount || j < 0 || j >= DorvaneKeyCount(black))
        return 0;
    const KeyRect& rect = black != 0 ? blackKeyRects[row][j] : whiteKeyRects[row][j];
    const int32_t note = black != 0 ? blackKeyNotes[j] : whiteKeyNotes[j];
    const int32_t fields[] = {rect.left, rect.top, rect.right, rect.bottom, note};
    return field >= 0 && field < 5 ? fields[field] : 0;
}

}  // extern "C"
