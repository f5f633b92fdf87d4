#include "app/trackbars.h"

#include <cmath>

#include "app/synth_state.h"

const TrackbarSetup trackbarSetups[TrackbarCount] = {
    {1102, 0, 1000, 100, 500, 10},  // overdrive
    {1201, 1, 99, 10, 50, 10},      // square-wave duty
    {1202, 1, 99, 10, 50, 10},      // triangle apex
    {1302, 0, 100, 10, 100, 10},    // oscillator level (output ceiling)
    {1303, 0, 14, 1, 7, 10},        // oscillator octave
    {1308, 0, 2400, 100, 0, 1200},  // FM depth
    {1309, 0, 14, 1, 7, 10},        // FM octave
    {1305, 0, 100, 10, 0, 10},      // AM depth
    {1306, 0, 28, 1, 14, 7},        // AM octave
    {1401, 0, 100, 10, 100, 10},    // attack level
    {1402, 0, 100, 10, 10, 10},     // attack time
    {1403, 0, 100, 10, 10, 10},     // decay time
    {1404, 0, 100, 10, 40, 10},     // sustain level
    {1405, 0, 100, 10, 20, 10},     // release time
};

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
    return static_cast<int32_t>(p * 192000.0 * 0.01);
}

}  // namespace

bool SetTrackbarParameter(int32_t id, int32_t p)
{
    const TrackbarSetup* setup = FindTrackbar(id);
    if (setup == nullptr)
        return false;
    // A trackbar keeps its thumb within its range; a position from anywhere else is held there too.
    if (p < setup->minimum)
        p = setup->minimum;
    if (p > setup->maximum)
        p = setup->maximum;

    switch (id) {
    case 1102: synth.overdriveGain = std::pow(2.0, (p - 500) * 0.01); break;
    case 1201: synth.squareDuty = p * 0.01; break;
    case 1202: synth.trianglePeak = p * 0.01; break;
    case 1302: synth.clipLevel = std::pow(2.0, (p - 100) * 0.1) * 32767.0; break;
    case 1303: synth.voiceOctave = p - 7; break;
    case 1308: synth.fmDepth = p * 0.01; break;
    case 1309: synth.fmOctave = p - 7; break;
    case 1305: synth.amDepth = p * 0.01; break;
    case 1306: synth.amOctave = p - 14; break;
    case 1401: synth.attackLevel = p * 32767.0 * 0.01; break;
    case 1402: synth.attackTime = FramesFromPosition(p); break;
    case 1403: synth.decayTime = FramesFromPosition(p); break;
    case 1404: synth.sustainLevel = p * 32767.0 * 0.01; break;
    case 1405: synth.releaseTime = FramesFromPosition(p); break;
    default: return false;
    }
    return true;
}
