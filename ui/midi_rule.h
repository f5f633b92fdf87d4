// Portable: the MIDI input rule that the window, the page and the offline renderer share. One
// short message (status, data1, data2) is applied to the state record, through the computer
// keyboard's note rules and the panel's trackbar mappings; the answer says what a front end must
// show again. No platform headers here.
//
//   notes, channels 1 and 4-16   MIDI note m plays note m - 12 (MIDI 21 to 108 only), by the
//                                computer keyboard's key-down and key-up, at velocity / 127; a
//                                note-off releases a voice its note-on started while one sounds
//   notes, channels 2 and 3      switch the FM (2) or AM (3) keyboard's key m - 12 on and off
//   CC64, any channel            the sustain pedal: at 64 or above, releases wait for it to lift
//   CC120, CC123, any channel    every sounding voice released, the lit keys dark, nothing held
//   program 0-5, channels 1-3    the voice (1), FM (2) or AM (3) waveform, in list order
//   CC 1 2 7 70 71 72 73 74 75   trackbars (midiControllers), position min + round(v (max-min)/127)
//   pitch bend, any channel      (v - 8192) / 8192 x 2 semitones on every voice
//   anything else                ignored
#pragma once

#include <cstdint>

#include "synth/engine.h"

// A controller and the trackbars it moves (CC74 moves two).
struct MidiController {
    uint8_t controller;
    int32_t trackbarCount;
    int32_t trackbarIds[2];
};

constexpr int MidiControllerCount = 9;
extern const MidiController midiControllers[MidiControllerCount];

constexpr uint8_t SustainPedalController = 64;
constexpr uint8_t AllSoundOffController = 120;
constexpr uint8_t AllNotesOffController = 123;

// The lowest and highest MIDI notes that play: the drawn keys 9 to 96.
constexpr int LowestMidiNote = LowestKey + 12;
constexpr int HighestMidiNote = HighestKey + 12;

// The pitch-bend range either way, in semitones.
constexpr double PitchBendRange = 2.0;

// The MIDI input record of the app's engine (MidiInputState, synth/engine.h).
extern MidiInputState& midiInput;

// The pedal up and nothing held, as at start.
void ResetMidiInput(MidiInputState& midiInput);

// What a message changed that a front end shows.
struct MidiEffect {
    bool repaintKeys;  // the drawn keyboards must be repainted
    int32_t thumbCount;  // trackbars whose thumb moved, with their new positions
    int32_t thumbIds[2];
    int32_t thumbPositions[2];
    int32_t listId;  // the waveform list whose selection changed (0 for none), and its item
    int32_t listItem;
};

// The trackbar position a controller value v (0 to 127) gives on the trackbar with this id.
int32_t ControllerPosition(int32_t trackbarId, int32_t value);

// Applies one short MIDI message. A message of one or two data bytes takes 0 for the rest.
MidiEffect ApplyMidiMessage(Engine& engine, uint8_t status, uint8_t data1, uint8_t data2);

// The same on the app's engine record.
void ResetMidiInput();
MidiEffect ApplyMidiMessage(uint8_t status, uint8_t data1, uint8_t data2);
