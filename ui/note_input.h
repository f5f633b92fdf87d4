// Portable: the note rules of the computer keyboard and of the mouse on the drawn keyboards: the
// key map, which voice slot a note takes, the 16-note limit, the mouse voice and the lit keys.
// No platform headers here. The window's handlers unpack their messages and call these;
// each returns true when the drawn keyboards must be repainted.
#pragma once

#include <cstdint>

constexpr int KeyMapSize = 256;
constexpr int KeyCount = 49;
constexpr int LowestKeyboardNote = 36;

// Key index (0..48, note = index + 36) by virtual-key code, or -1 for a key that plays nothing.
extern int32_t keyMap[KeyMapSize];

// The virtual-key code of each key index, low note first.
extern const uint8_t keyCodes[KeyCount];

void BuildKeyMap();

// A key of the computer keyboard went down or up. virtualKey is its virtual-key code (a code
// outside 0..255 plays nothing); isRepeat marks a press made by auto-repeat of a key already held.
// Any press switches the sound on. A first press of a mapped key starts its note in slot
// nextVoice, unless 16 counted notes are held; a release puts the first sounding voice of its
// note into Release.
bool PlayKey(int virtualKey, bool isDown, bool isRepeat);

// While a score plays, the left button does nothing at all on the drawn keyboards.
bool LeftButtonLive();

// The left button went down at a client point: the key under it lights; on the top row its note
// starts as the mouse voice, in slot nextVoice.
bool PressLeftButton(int x, int y);

// The left button came up at a client point: a held mouse voice is released wherever the point
// is; else a modulator key under the point goes dark.
bool ReleaseLeftButton(int x, int y);

// The right button went down at a client point: a modulator key under it toggles.
bool PressRightButton(int x, int y);
