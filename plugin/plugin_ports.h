// The LV2 plugin's ports, by index, as its Turtle description lists them and its run() reads
// them: the MIDI input, the two audio outputs, one control for each named trackbar (in the order
// of namedTrackbars) and each waveform list (by keyboard row), and the latency it reports.
// Portable: the Turtle generator and the plugin both take their ports from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/sound.h"

constexpr char PluginUri[] = "urn:dorvane:synth";
constexpr char PluginName[] = "Dorvane";

constexpr uint32_t MidiInPort = 0;
constexpr uint32_t OutLeftPort = 1;
constexpr uint32_t OutRightPort = 2;
constexpr uint32_t FirstControlPort = 3;
constexpr uint32_t ControlCount = TrackbarCount + RowCount;  // the trackbars, then the lists
constexpr uint32_t LatencyPort = FirstControlPort + ControlCount;
constexpr uint32_t PortCount = LatencyPort + 1;

// A control port's values: whole numbers from minimum to maximum, starting at the default.
struct ControlRange {
    int32_t minimum;
    int32_t maximum;
    int32_t initial;
};

// Control c (0 to ControlCount - 1): a trackbar's value (its position, or an octave's shift) for
// c below TrackbarCount, else the waveform of keyboard row c - TrackbarCount.
inline bool ControlIsTrackbar(uint32_t c)
{
    return c < static_cast<uint32_t>(TrackbarCount);
}

ControlRange ControlValueRange(uint32_t c);

// The port symbol of control c: the renderer's option name with "_" for "-", as "fm_depth".
void ControlSymbol(uint32_t c, char* text, std::size_t size);

// A value the host wrote into a control port as a whole number of its range: rounded to the
// nearest, halves away from zero, held within the range; what is not a number is the default.
int32_t ControlValue(uint32_t c, float value);

// The sound's value for control c: its trackbar's value or its waveform.
int32_t SoundControlValue(const Sound& sound, uint32_t c);

// Sets control c of the sound to a value within its range.
void SetSoundControl(Sound* sound, uint32_t c, int32_t value);
