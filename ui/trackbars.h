// The fourteen trackbars of the control panel: ranges, set-up values, and the mapping from a
// thumb position to its parameter in the state record. Portable, so that the offline renderer
// maps a position exactly as the panel does.
#pragma once

#include <cstddef>
#include <cstdint>

struct SynthState;

struct TrackbarSetup {
    int32_t id;
    int32_t minimum;
    int32_t maximum;
    int32_t ticFrequency;
    int32_t initialPosition;
    int32_t pageSize;
};

constexpr int TrackbarCount = 14;

// The position of an octave trackbar that means no shift: octave = position - centre.
constexpr int32_t OctaveCentre = 7;     // the voice and FM octaves, -7 to 7
constexpr int32_t AmOctaveCentre = 14;  // the AM octave, -14 to 14

extern const TrackbarSetup trackbarSetups[TrackbarCount];

// The set-up of the trackbar with this control id, or null.
const TrackbarSetup* FindTrackbar(int32_t id);

// Sets the parameter of trackbar id from position p; false (nothing set) for any other id.
bool SetTrackbarParameter(SynthState& synth, int32_t id, int32_t p);

// What position p of trackbar id sets, in its parameter's unit, as "0.20 s" or "+1 octaves": the
// times in seconds, the levels and ratios in percent, the octave shifts, the FM depth in semitones,
// the gains in decibels. An empty text for any other id.
void TrackbarValueText(int32_t id, int32_t p, char* text, std::size_t size);

// The same on the app's record (appEngine.synth).
bool SetTrackbarParameter(int32_t id, int32_t p);
