// Portable: the note rules of the computer keyboard and of the mouse on the drawn keyboards: the
// key map, which voice slot a note takes, the 16-note limit, the mouse voice and the lit keys.
// No platform headers here. The window's handlers unpack their messages and call these;
// each returns true when the drawn keyboards must be repainted.
#pragma once

#include <cstdint>

struct SynthState;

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
// nextVoice, unless 16 counted notes are held; a release puts the voice that its press started
// into Release, or, where that voice is gone, the first sounding voice of its note.
bool PlayKey(SynthState& synth, int virtualKey, bool isDown, bool isRepeat);

// The computer keyboard's key-down and key-up of a note, shared with the MIDI input. A key-down
// starts the note in slot nextVoice unless 16 counted notes are held, picks the next slot and
// lights the key; it returns the slot taken, or -1 when the note is refused. A key-up puts the
// voice in ownSlot, the one its key-down started, into Release while that still sounds the note
// (so a score playing the same note meanwhile sounds on); where it does not (ownSlot -1, a slot
// taken over or already released), the first sounding voice of the note. It darkens the key and
// returns whether a voice was released.
int32_t PressKeyboardNote(SynthState& synth, int32_t note);
bool ReleaseKeyboardNote(SynthState& synth, int32_t note, int32_t ownSlot);

// Whether the voice in slot (any number; outside 0..15 never) sounds note and is not yet released.
bool PlaysNote(SynthState& synth, int32_t slot, int32_t note);

// The key-code label's text for a key that went down or up: while it is down its virtual-key code
// in hexadecimal, upper-case, at least two digits; once it is up, three spaces.
constexpr int KeyCodeLabelSize = 24;
void KeyCodeLabelText(unsigned long long virtualKey, bool isDown, char (&text)[KeyCodeLabelSize]);

// The keyboard focus left the instrument, so the key-ups of the keys held now will go elsewhere:
// each note that a held computer key started is released from its slot as its key-up would
// release it, and its lit key goes dark. Other voices of the same note (the mouse's, the score's)
// sound on, and so does a slot that has taken another note since the press.
bool ReleaseHeldKeys(SynthState& synth);

// While a score plays, the left button does nothing at all on the drawn keyboards.
bool LeftButtonLive(SynthState& synth);

// The left button went down at a client point: the key under it lights; on the top row its note
// starts as the mouse voice, in slot nextVoice.
bool PressLeftButton(SynthState& synth, int x, int y);

// The left button came up at a client point: a held mouse voice is released wherever the point
// is; else a modulator key under the point goes dark.
bool ReleaseLeftButton(SynthState& synth, int x, int y);

// The right button went down at a client point: a modulator key under it toggles.
bool PressRightButton(SynthState& synth, int x, int y);

// The same on the app's record (appEngine.synth).
bool PlayKey(int virtualKey, bool isDown, bool isRepeat);
int32_t PressKeyboardNote(int32_t note);
bool ReleaseKeyboardNote(int32_t note, int32_t ownSlot);
bool PlaysNote(int32_t slot, int32_t note);
bool ReleaseHeldKeys();
bool LeftButtonLive();
bool PressLeftButton(int x, int y);
bool ReleaseLeftButton(int x, int y);
bool PressRightButton(int x, int y);
