// Windows side: the MIDI input devices, opened with their notices sent to the main window, and
// the handlers of those notices. What a message does is the portable rule's (ui/midi_input.h).
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/midi_input.h"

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
