/*
 * Maps the position of a panel trackbar to a synthesizer parameter and to the text that describes
 * it. One table holds the range and set-up of each trackbar, and both mappings look an id up there
 * first, then hold the position within that range. The setter writes the result into the state
 * record it is given; the text function repeats the same scaling in readable units, so a change to
 * one formula must be made in both.
 */
#include "ui/trackbars.h"

#include <cmath>
#include <cstdio>

#include "app/control_ids.h"
#include "app/synth_state.h"

// The initial positions pass through the same formulas: overdrive 500 gives a gain of 1, and
// attack time 10 gives 0.10 s. A new row also needs a case in SetTrackbarParameter and, unless
// percent suits it, in TrackbarValueText.
const TrackbarSetup trackbarSetups[TrackbarCount] = {
    {OverdriveId, 0, 1000, 100, 500, 10},
    {SquareDutyId, 1, 99, 10, 50, 10},
    {TriangleApexId, 1, 99, 10, 50, 10},
    {VoiceLevelId, 0, 100, 10, 100, 10},  // the output ceiling
    {VoiceOctaveId, 0, 2 * OctaveCentre, 1, OctaveCentre, 10},
    {FmDepthId, 0, 2400, 100, 0, 1200},
    {FmOctaveId, 0, 2 * OctaveCentre, 1, OctaveCentre, 10},
    {AmDepthId, 0, 100, 10, 0, 10},
    {AmOctaveId, 0, 2 * AmOctaveCentre, 1, AmOctaveCentre, 7},
    {AttackLevelId, 0, 100, 10, 100, 10},
    {AttackTimeId, 0, 100, 10, 10, 10},
    {DecayTimeId, 0, 100, 10, 10, 10},
    {SustainLevelId, 0, 100, 10, 40, 10},
    {ReleaseTimeId, 0, 100, 10, 20, 10},
};

// The pointer leads into the constant table, so it stays valid and is not the caller's to free.
const TrackbarSetup* FindTrackbar(int32_t id)
{
    for (const TrackbarSetup& setup : trackbarSetups) {
        if (setup.id == id)
            return &setup;
    }
    return nullptr;
}

namespace {

// A trackbar position as 0 to 1 second of frames; exactly p * 1920 over the whole range.
int32_t FramesFromPosition(int32_t p)
{
    // Multiplying by the rate first keeps that product whole. The cast drops any fraction, so a
    // result just under a whole number would lose a frame.
    return static_cast<int32_t>(p * static_cast<double>(SampleRate) * 0.01);
}

}  // namespace

bool SetTrackbarParameter(SynthState& synth, int32_t id, int32_t p)
{
    const TrackbarSetup* setup = FindTrackbar(id);
    if (setup == nullptr)
        return false;
    // A trackbar keeps its thumb within its range; a position from anywhere else is held there too.
    if (p < setup->minimum)
        p = setup->minimum;
    // A position of 1200 for the overdrive is thus taken as 1000.
    if (p > setup->maximum)
        p = setup->maximum;

    switch (id) {
    // Each 100 positions double the gain: 600 gives 2, 400 gives 0.5, and the ends give 32 and
    // 1/32.
    case OverdriveId: synth.overdriveGain = std::pow(2.0, (p - 500) * 0.01); break;
    // The range 1 to 99 keeps the duty between 0.01 and 0.99, so it does not reach 0 or 1; the
    // triangle's peak likewise.
    case SquareDutyId: synth.squareDuty = p * 0.01; break;
    case TriangleApexId: synth.trianglePeak = p * 0.01; break;
    // Each 10 positions down halve the ceiling: 100 gives 32767, 90 gives 16383.5, and 0 still
    // leaves about 32.
    case VoiceLevelId: synth.clipLevel = std::pow(2.0, (p - 100) * 0.1) * 32767.0; break;
    case VoiceOctaveId: synth.voiceOctave = p - OctaveCentre; break;
    case FmDepthId: synth.fmDepth = p * 0.01; break;
    case FmOctaveId: synth.fmOctave = p - OctaveCentre; break;
    case AmDepthId: synth.amDepth = p * 0.01; break;
    case AmOctaveId: synth.amOctave = p - AmOctaveCentre; break;
    case AttackLevelId: synth.attackLevel = p * 32767.0 * 0.01; break;
    case AttackTimeId: synth.attackTime = FramesFromPosition(p); break;
    case DecayTimeId: synth.decayTime = FramesFromPosition(p); break;
    // Linear, unlike the voice level: 40 gives 13106.8.
    case SustainLevelId: synth.sustainLevel = p * 32767.0 * 0.01; break;
    case ReleaseTimeId: synth.releaseTime = FramesFromPosition(p); break;
    // Reached only by an id that has a table row but no case here.
    default: return false;
    }
    return true;
}

void TrackbarValueText(int32_t id, int32_t p, char* text, std::size_t size)
{
    const TrackbarSetup* setup = FindTrackbar(id);
    if (setup == nullptr) {
        std::snprintf(text, size, "%s", "");
        return;
    }
    // Held as the setter holds it, so the text shows the value that would really be set.
    if (p < setup->minimum)
        p = setup->minimum;
    if (p > setup->maximum)
        p = setup->maximum;
    // A power of 2 as decibels: 20 log10(2) dB for each doubling.
    const double decibelsPerDoubling = 20.0 * std::log10(2.0);
    // int32_t need not be int on every platform, and %d takes an int.
    const int n = static_cast<int>(p);
    switch (id) {
    // Position 600 is one doubling and reads "+6.0 dB".
    case OverdriveId: std::snprintf(text, size, "%+.1f dB", (p - 500) * 0.01 * decibelsPerDoubling); break;
    case VoiceLevelId: std::snprintf(text, size, "%+.1f dB", (p - 100) * 0.1 * decibelsPerDoubling); break;
    case VoiceOctaveId:
    // The sign is printed for zero too, so the centre reads "+0 octaves".
    case FmOctaveId: std::snprintf(text, size, "%+d octaves", n - OctaveCentre); break;
    case AmOctaveId: std::snprintf(text, size, "%+d octaves", n - AmOctaveCentre); break;
    case FmDepthId: std::snprintf(text, size, "%.2f semitones", p * 0.01); break;
    case AttackTimeId:
    case DecayTimeId:
    case ReleaseTimeId: std::snprintf(text, size, "%.2f s", p * 0.01); break;
    default: std::snprintf(text, size, "%d %%", n); break;  // duty, apex, AM depth, attack and sustain levels
    }
}

bool SetTrackbarParameter(int32_t id, int32_t p)
{
    return SetTrackbarParameter(synth, id, p);
}
