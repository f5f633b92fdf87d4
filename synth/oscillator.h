// The six waveforms of the modulator and voice oscillators, and the rules of their phase and of
// the random waveforms' draws that every renderer shares.
#pragma once

#include <cmath>
#include <cstdint>

#include "app/synth_state.h"

constexpr double TwoPi = 6.283185307179586;

struct WaveShape {
    double squareDuty;
    double trianglePeak;
};

// One oscillator's memory, as four references into the parallel arrays of the state record.
struct OscillatorRef {
    double& phase;
    int32_t& nextStep;
    double& previousValue;
    double& currentValue;
};

// 440 * 2^((pitch - 57) / 12), evaluated as written.
double NoteFrequency(double pitch);

// The phase advance of one frame at frequency f, in cycles.
inline double PhaseStep(double frequency)
{
    return frequency / SampleRate;
}

// The half-cycle count floor(2 * phase) as a 32-bit integer, saturated at its ends (a phase that
// is no longer a number counts as the top end). The library's floor is left out while the count
// is small or saturated, the usual cases, which are told apart without a branch: under extreme FM
// some phases are past the count's range and some not.
inline int32_t HalfCycleIndex(double phase)
{
    constexpr double Two52 = 4503599627370496.0;
    const double x = 2.0 * phase;
    if ((x >= 1073741824.0 && x < 2147483647.0) || x < 0.0) {
        const double k = std::floor(x);
        return k < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(k);
    }
    const bool small = x < 1073741824.0;  // else 2^31 - 1 or more, or NaN: saturated
    const double c = small ? x : 0.0;
    const double t = (c + Two52) - Two52;  // c rounded to a whole number
    const int32_t k = static_cast<int32_t>(t) - (t > c ? 1 : 0);
    return small ? k : INT32_MAX;
}

// The nextStep after a draw at half-cycle count k. At the saturated end the count stays put: one
// draw per frame, as at any very high pitch.
inline int32_t NextStepAfter(int32_t k)
{
    return k < INT32_MAX ? k + 1 : INT32_MAX;
}

// A random waveform's new value from a draw of the random source on [0, 1].
inline double RandomWaveValue(double unit)
{
    return 2.0 * unit - 1.0;
}

// Advances the oscillator by one frame at frequency f and returns its waveform value.
double OscillatorStep(OscillatorRef osc, uint32_t waveform, double frequency, const WaveShape& shape);

double ModulatorSample(int row, int note, double pitch);
double VoiceSample(int slot, double pitch, double amSum);
