// The computer keyboard by virtual-key code and the three drawn keyboards, for the page: the key
// map, the key rectangles and hit test, and what a key or a mouse button does to the voices.
#include <cstdint>

#include <emscripten/emscripten.h>

#include "app/synth_state.h"

namespace {

constexpr int KeyMapSize = 256;
constexpr int KeyCount = 49;
constexpr int LowestKeyboardNote = 36;
constexpr uint32_t RepeatMask = 0xC000;
constexpr uint32_t RepeatedKeyDown = 0x4000;  // was already down, not a release
constexpr int32_t KeyboardNoteLimit = 16;

// The virtual-key code of each key index, low note first (JIS positions).
const uint8_t keyCodes[KeyCount] = {
    // Bottom letter row and Shift: notes 36 to 47.
    0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E, 0x4D, 0xBC, 0xBE, 0xBF, 0xE2, 0x10,
    // Home row: notes 48 to 59.
    0x41, 0x53, 0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C, 0xBB, 0xBA, 0xDD,
    // Top letter row: notes 60 to 71.
    0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0xC0, 0xDB,
    // Digit row: notes 72 to 84.
    0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0xBD, 0xDE, 0xDC,
};

constexpr int WhiteKeyCount = 52;
constexpr int BlackKeyCount = 36;

const int32_t whiteKeyNotes[WhiteKeyCount] = {
    9,  11, 12, 14, 16, 17, 19, 21, 23, 24, 26, 28, 29, 31, 33, 35, 36, 38,
    40, 41, 43, 45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69,
    71, 72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93, 95, 96,
};

const int32_t blackKeyNotes[BlackKeyCount] = {
    10, 13, 15, 18, 20, 22, 25, 27, 30, 32, 34, 37, 39, 42, 44, 46, 49, 51,
    54, 56, 58, 61, 63, 66, 68, 70, 73, 75, 78, 80, 82, 85, 87, 90, 92, 94,
};

// The white key just left of each black key.
const int32_t blackKeySlots[BlackKeyCount] = {
    0,  2,  3,  5,  6,  7,  9,  10, 12, 13, 14, 16, 17, 19, 20, 21, 23, 24,
    26, 27, 28, 30, 31, 33, 34, 35, 37, 38, 40, 41, 42, 44, 45, 47, 48, 49,
};

struct KeyRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

KeyRect WhiteKeyRect(int row, int j)
{
    return KeyRect{50 + 16 * j, 360 + 60 * row, 66 + 16 * j, 410 + 60 * row};
}

KeyRect BlackKeyRect(int row, int j)
{
    const int a = blackKeySlots[j];
    return KeyRect{59 + 16 * a, 360 + 60 * row, 73 + 16 * a, 390 + 60 * row};
}

bool Contains(const KeyRect& rect, int x, int y)
{
    return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
}

struct KeyHit {
    int row;
    int note;
};

// The key under the point in rows firstRow to 2: black keys first, edges included.
bool HitTestKeys(int x, int y, int firstRow, KeyHit* hit)
{
    for (int r = firstRow; r < RowCount; ++r) {
        for (int j = 0; j < BlackKeyCount; ++j) {
            if (Contains(BlackKeyRect(r, j), x, y)) {
                *hit = KeyHit{r, blackKeyNotes[j]};
                return true;
            }
        }
    }
    for (int r = firstRow; r < RowCount; ++r) {
        for (int j = 0; j < WhiteKeyCount; ++j) {
            if (Contains(WhiteKeyRect(r, j), x, y)) {
                *hit = KeyHit{r, whiteKeyNotes[j]};
                return true;
            }
        }
    }
    return false;
}

int KeyIndex(uint32_t virtualKey)
{
    for (int k = 0; k < KeyCount; ++k) {
        if (keyCodes[k] == virtualKey)
            return k;
    }
    return -1;
}

}  // namespace

extern "C" {

// A key message: keyFlags as the high 16 bits of the window message's lParam (bit 14 the key was
// already down, bit 15 a release). True when the drawn keyboards changed.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneKey(uint32_t virtualKey, int32_t isDown, uint32_t keyFlags)
{
    if (isDown != 0)
        synth.soundActive = 1;
    const int k = virtualKey < KeyMapSize ? KeyIndex(virtualKey) : -1;
    if (k < 0)
        return 0;
    if ((keyFlags & RepeatMask) == RepeatedKeyDown)
        return 0;
    const int32_t note = k + LowestKeyboardNote;

    if (isDown != 0) {
        if (synth.activeVoices >= KeyboardNoteLimit)
            return 0;
        StartVoice(synth.voices[synth.nextVoice], note);
        synth.activeVoices += 1;
        for (int i = 0; i < VoiceCount; ++i) {
            if (synth.voices[i].stage == Idle)
                synth.nextVoice = i;
        }
        synth.noteFlags[Play][note] = 1;
        return 1;
    }
    for (Voice& voice : synth.voices) {
        if (voice.note == note && voice.stage != Idle && voice.stage != Release) {
            ReleaseVoice(voice);
            synth.noteFlags[Play][note] = 0;
            return 1;
        }
    }
    return 0;
}

// A left press at client coordinates; -1 while a score plays (nothing done, the focus stays),
// else 1 when a key was hit.
EMSCRIPTEN_KEEPALIVE int32_t DorvaneLeftDown(int32_t x, int32_t y)
{
    if (synth.sequencerRunning != 0)
        return -1;
    KeyHit hit;
    if (!HitTestKeys(x, y, Play, &hit))
        return 0;
    synth.noteFlags[hit.row][hit.note] = 1;
    synth.soundActive = 1;
    if (hit.row == Play) {
        StartVoice(synth.voices[synth.nextVoice], hit.note);
        synth.mouseVoiceHeld = 1;
    }
    return 1;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneLeftUp(int32_t x, int32_t y)
{
    if (synth.sequencerRunning != 0)
        return 0;
    if (synth.mouseVoiceHeld != 0) {
        Voice& voice = synth.voices[synth.nextVoice];
        ReleaseVoice(voice);
        synth.mouseVoiceHeld = 0;
        if (voice.note >= 0 && voice.note < NoteCount)
            synth.noteFlags[Play][voice.note] = 0;
        return 1;
    }
    KeyHit hit;
    if (!HitTestKeys(x, y, FrequencyModulation, &hit))
        return 0;
    synth.noteFlags[hit.row][hit.note] = 0;
    return 1;
}

EMSCRIPTEN_KEEPALIVE int32_t DorvaneRightDown(int32_t x, int32_t y)
{
    KeyHit hit;
    if (!HitTestKeys(x, y, FrequencyModulation, &hit))
        return 0;
    int32_t& flag = synth.noteFlags[hit.row][hit.note];
    flag = flag == 0 ? 1 : 0;
    return 1;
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
    const KeyRect rect = black != 0 ? BlackKeyRect(row, j) : WhiteKeyRect(row, j);
    const int32_t note = black != 0 ? blackKeyNotes[j] : whiteKeyNotes[j];
    const int32_t fields[] = {rect.left, rect.top, rect.right, rect.bottom, note};
    return field >= 0 && field < 5 ? fields[field] : 0;
}

}  // extern "C"
