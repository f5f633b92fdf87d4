/*
 * Plays the computer keyboard: a key code is looked up in keyMap, turned into a note, and starts
 * or releases a voice in the shared synth state. BuildKeyMap must run before the first OnKey,
 * since a zeroed map would send every code to key 0.
 */
#include "ui/key_input.h"

#include <cstdio>

#include "app/synth_state.h"

int32_t keyMap[KeyMapSize];

// A code's position is its key number, and OnKey adds LowestKeyboardNote to get the note, so
// inserting a code shifts every note after it.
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

constexpr int KeyCodeLabelId = 1406;
// Bit 14 says the key was already down, bit 15 that it is being released. A first press has
// neither, a repeat only bit 14, and a release both, so only repeats equal 0x4000.
constexpr UINT RepeatMask = 0xC000;
constexpr UINT RepeatedKeyDown = 0x4000;  // was already down, not a release
constexpr int32_t KeyboardNoteLimit = 16;

void ShowKeyCode(HWND window, WPARAM virtualKey, bool isDown)
{
    char text[24];
    if (isDown)
        std::snprintf(text, sizeof text, "%02llX", static_cast<unsigned long long>(virtualKey));
    else
        std::snprintf(text, sizeof text, "   ");
    SetWindowTextA(GetDlgItem(window, KeyCodeLabelId), text);
}

}  // namespace

void BuildKeyMap()
{
    for (int32_t& entry : keyMap)
        entry = -1;
    for (int k = 0; k < KeyCount; ++k)
        keyMap[keyCodes[k]] = k;
}

void OnKey(HWND window, WPARAM virtualKey, bool isDown, UINT keyFlags)
{
    if (isDown)
        synth.soundActive = 1;
    ShowKeyCode(window, virtualKey, isDown);

    // Codes past the table play nothing.
    if (virtualKey >= static_cast<WPARAM>(KeyMapSize))
        return;
    int32_t k = keyMap[virtualKey];
    if (k < 0)
        return;
    if ((keyFlags & RepeatMask) == RepeatedKeyDown)
        return;
    int32_t note = k + LowestKeyboardNote;

    if (isDown) {
        if (synth.activeVoices >= KeyboardNoteLimit)
            return;
        int32_t slot = synth.nextVoice;
        StartVoice(synth.voices[slot], note);
        synth.activeVoices += 1;
        // There is no break, so the highest-numbered idle voice is chosen for the next press; with
        // none idle, nextVoice stays as it is.
        for (int i = 0; i < VoiceCount; ++i) {
            if (synth.voices[i].stage == Idle)
                synth.nextVoice = i;
        }
        synth.noteFlags[Play][note] = 1;
        InvalidateRect(window, nullptr, FALSE);
        return;
    }

    // Voices already in Release are passed over, so when a note is struck again during its old
    // tail, letting go ends the new voice.
    for (Voice& voice : synth.voices) {
        if (voice.note == note && voice.stage != Idle && voice.stage != Release) {
            ReleaseVoice(voice);
            synth.noteFlags[Play][note] = 0;
            InvalidateRect(window, nullptr, FALSE);
            return;
        }
    }
}
