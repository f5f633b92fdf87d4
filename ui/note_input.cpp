#include "ui/note_input.h"

#include <cstdio>

#include "app/synth_state.h"
#include "ui/key_geometry.h"

// The key map by virtual-key code: written once by BuildKeyMap as the window or the page starts;
// read by PlayKey.
int32_t keyMap[KeyMapSize];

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

namespace {

// The computer keyboard refuses a note while this many of its notes are counted as held.
constexpr int32_t KeyboardNoteLimit = 16;

bool Sounding(const Voice& voice)
{
    return voice.stage != Idle && voice.stage != Release;
}

}  // namespace

int32_t PressKeyboardNote(SynthState& synth, int32_t note)
{
    if (synth.activeVoices >= KeyboardNoteLimit)
        return -1;
    const int32_t slot = synth.nextVoice;
    StartVoice(synth, synth.voices[slot], note);
    synth.activeVoices += 1;
    // The next note takes the highest idle slot, or this one again if none is idle.
    for (int i = 0; i < VoiceCount; ++i) {
        if (synth.voices[i].stage == Idle)
            synth.nextVoice = i;
    }
    synth.noteFlags[Play][note] = 1;
    return slot;
}

bool PlaysNote(SynthState& synth, int32_t slot, int32_t note)
{
    return slot >= 0 && slot < VoiceCount && synth.voices[slot].note == note && Sounding(synth.voices[slot]);
}

bool ReleaseKeyboardNote(SynthState& synth, int32_t note, int32_t ownSlot)
{
    int32_t slot = PlaysNote(synth, ownSlot, note) ? ownSlot : -1;
    for (int32_t s = 0; slot < 0 && s < VoiceCount; ++s) {
        if (PlaysNote(synth, s, note))
            slot = s;
    }
    if (slot < 0)
        return false;
    ReleaseVoice(synth, synth.voices[slot]);
    synth.noteFlags[Play][note] = 0;
    return true;
}

void BuildKeyMap()
{
    for (int32_t& entry : keyMap)
        entry = -1;
    for (int k = 0; k < KeyCount; ++k)
        keyMap[keyCodes[k]] = k;
}

void KeyCodeLabelText(unsigned long long virtualKey, bool isDown, char (&text)[KeyCodeLabelSize])
{
    if (isDown)
        std::snprintf(text, sizeof text, "%02llX", virtualKey);
    else
        std::snprintf(text, sizeof text, "   ");
}

bool PlayKey(SynthState& synth, int virtualKey, bool isDown, bool isRepeat)
{
    if (isDown)
        synth.soundActive = 1;
    if (virtualKey < 0 || virtualKey >= KeyMapSize)
        return false;
    int32_t k = keyMap[virtualKey];
    if (k < 0 || isRepeat)
        return false;
    int32_t note = k + LowestKeyboardNote;
    if (isDown) {
        const int32_t slot = PressKeyboardNote(synth, note);
        if (slot >= 0)
            synth.heldKeySlot[note] = slot + 1;
        return slot >= 0;
    }
    const int32_t ownSlot = synth.heldKeySlot[note] - 1;
    synth.heldKeySlot[note] = 0;
    return ReleaseKeyboardNote(synth, note, ownSlot);
}

bool ReleaseHeldKeys(SynthState& synth)
{
    // The voice of a held left button is the mouse's, whichever note it plays.
    const int32_t mouseSlot = synth.mouseVoiceHeld != 0 ? synth.nextVoice : -1;
    bool changed = false;
    for (int32_t note = 0; note < NoteCount; ++note) {
        if (synth.heldKeySlot[note] == 0)
            continue;
        const int32_t slot = synth.heldKeySlot[note] - 1;
        synth.heldKeySlot[note] = 0;
        if (slot != mouseSlot && PlaysNote(synth, slot, note)) {
            ReleaseVoice(synth, synth.voices[slot]);
            changed = true;
        }
        // Dark even when a later note took the slot over, unless the mouse sounds this note.
        const bool mouseNote = mouseSlot >= 0 && synth.voices[mouseSlot].note == note;
        if (synth.noteFlags[Play][note] != 0 && !mouseNote) {
            synth.noteFlags[Play][note] = 0;
            changed = true;
        }
    }
    return changed;
}

bool LeftButtonLive(SynthState& synth)
{
    return synth.sequencerRunning == 0;
}

bool PressLeftButton(SynthState& synth, int x, int y)
{
    KeyHit hit;
    if (!LeftButtonLive(synth) || !HitTestKeys(x, y, Play, &hit))
        return false;
    synth.noteFlags[hit.row][hit.note] = 1;
    synth.soundActive = 1;
    if (hit.row == Play) {
        StartVoice(synth, synth.voices[synth.nextVoice], hit.note);
        synth.mouseVoiceHeld = 1;
    }
    return true;
}

bool ReleaseLeftButton(SynthState& synth, int x, int y)
{
    if (!LeftButtonLive(synth))
        return false;
    if (synth.mouseVoiceHeld != 0) {
        Voice& voice = synth.voices[synth.nextVoice];
        ReleaseVoice(synth, voice);
        synth.mouseVoiceHeld = 0;
        // The slot may hold a score note by now; only a note of the table has a flag.
        if (voice.note >= 0 && voice.note < NoteCount)
            synth.noteFlags[Play][voice.note] = 0;
        return true;
    }
    KeyHit hit;
    if (!HitTestKeys(x, y, FrequencyModulation, &hit))
        return false;
    synth.noteFlags[hit.row][hit.note] = 0;
    return true;
}

bool PressRightButton(SynthState& synth, int x, int y)
{
    KeyHit hit;
    if (!HitTestKeys(x, y, FrequencyModulation, &hit))
        return false;
    int32_t& flag = synth.noteFlags[hit.row][hit.note];
    flag = flag == 0 ? 1 : 0;
    return true;
}

bool PlayKey(int virtualKey, bool isDown, bool isRepeat)
{
    return PlayKey(synth, virtualKey, isDown, isRepeat);
}

int32_t PressKeyboardNote(int32_t note)
{
    return PressKeyboardNote(synth, note);
}

bool ReleaseKeyboardNote(int32_t note, int32_t ownSlot)
{
    return ReleaseKeyboardNote(synth, note, ownSlot);
}

bool PlaysNote(int32_t slot, int32_t note)
{
    return PlaysNote(synth, slot, note);
}

bool ReleaseHeldKeys()
{
    return ReleaseHeldKeys(synth);
}

bool LeftButtonLive()
{
    return LeftButtonLive(synth);
}

bool PressLeftButton(int x, int y)
{
    return PressLeftButton(synth, x, y);
}

bool ReleaseLeftButton(int x, int y)
{
    return ReleaseLeftButton(synth, x, y);
}

bool PressRightButton(int x, int y)
{
    return PressRightButton(synth, x, y);
}
