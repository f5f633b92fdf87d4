// Windows side: the MIDI input devices, opened with their notices sent to the main window, and
// the handlers of those notices. What a message does is the portable rule's (ui/midi_rule.h).
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "ui/midi_rule.h"

// The MIDI input devices as the window reaches them: WINMM's own functions, which a test can
// stand in for with devices of its own.
struct MidiInDevices {
    UINT(WINAPI* count)();
    MMRESULT(WINAPI* caps)(UINT_PTR device, LPMIDIINCAPSA caps, UINT size);
    MMRESULT(WINAPI* open)(LPHMIDIIN handle, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
    MMRESULT(WINAPI* start)(HMIDIIN handle);
    MMRESULT(WINAPI* stop)(HMIDIIN handle);
    MMRESULT(WINAPI* reset)(HMIDIIN handle);
    MMRESULT(WINAPI* close)(HMIDIIN handle);
};
extern const MidiInDevices winmmMidiInDevices;
extern MidiInDevices midiInDevices;  // winmmMidiInDevices unless a test has set it

// Opens every MIDI input device that can be opened and starts it; one that cannot (in use by
// another program, or gone) is left out without a word. Adds the "MIDI inputs" item to the
// window's system menu, which lists the open inputs.
void OpenMidiInputs(HWND window);

// Stops, resets and closes every open input.
void CloseMidiInputs();

// MM_MIM_DATA: one short message, from an input or posted by anyone; the sending device is not
// asked for.
void OnMidiData(HWND window, uint8_t status, uint8_t data1, uint8_t data2);

// WM_DEVICECHANGE: inputs that appeared are opened, inputs that went are closed.
void OnDeviceChange(HWND window);

// The name the system menu's item has.
constexpr const char* MidiInputsMenuText = "MIDI inputs";
