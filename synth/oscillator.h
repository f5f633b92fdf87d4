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

// The pitch of a note under an octave shift: octave and note are combined as integers, wide
// enough for any note a score can hold.
inline double NotePitch(int32_t octaveShift, int32_t note)
{
    return static_cast<double>(int64_t{octaveShift} * 12 + note);
}

// 440 * 2^((pitch - 57) / 12), evaluated as written.
double NoteFrequency(double pitch);

// The phase advance of one frame at frequency f, in cycles.
inline double PhaseStep(double frequency)
{
    return frequency / SampleRate;
}

// 2^52: from here on every double is a whole number, and below it adding and subtracting it rounds
// a value of at least 0 to a whole number.
constexpr double Two52 = 4503599627370496.0;

// From this 2 * phase on (and for NaN) the half-cycle count is saturated at its top end, 2^31 - 1.
constexpr double HalfCycleTop = 2147483647.0;

// The half-cycle count floor(2 * phase) as a 32-bit integer, saturated at its ends (a phase that
// is no longer a number counts as the top end). The library's floor is left out while the count
// is small or saturated, the usual cases, which are told apart without a branch: under extreme FM
// some phases are past the count's range and some not. (The block kernels' vector form of the
// count is HalfCyclesOf, draw_kernels.h.)
inline int32_t HalfCycleIndex(double phase)
{
    const double x = 2.0 * phase;
    if ((x >= 1073741824.0 && x < HalfCycleTop) || x < 0.0) {
        const double k = std::floor(x);
        return k < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(k);
    }
    const bool small = x < 1073741824.0;  // else 2^31 - 1 or more, or NaN: saturated
    const double c = small ? x : 0.0;
    const double t = (c + Two52) - Two52;  // c rounded to a whole number
    const int32_t k = static_cast<int32_t>(t) - (t > c ? 1 : 0);
    return small ? k : INT32_MAX;
}

// Whether the half-cycle count of a phase is saturated at its top end (HalfCycleIndex gives
// INT32_MAX): then it draws in every frame (see NextStepAfter).
inline bool HalfCycleSaturated(double phase)
{
    return !(2.0 * phase < HalfCycleTop);
}

// The nextStep after a draw at half-cycle count k. At the saturated end the count stays put: one
// draw per frame, as at any very high pitch.
inline int32_t NextStepAfter(int32_t k)
{
    return k < INT32_MAX ? k + 1 : INT32_MAX;
}

// The draw rule of the random waveforms: an oscillator at half-cycle count k draws when k has
// reached its nextStep (a signed comparison), which then moves on past k. At most one draw per
// frame, however many half-cycles the phase crossed.
inline bool DrawsAt(int32_t k, int32_t& nextStep)
{
    if (k < nextStep)
        return false;
    nextStep = NextStepAfter(k);
    return true;
}

// The frames start..stop-1 (bit i for frame i) in which a random oscillator draws, given its
// phase after each frame and its nextStep before frame start, for phases of any size; nextStep is
// moved past the last draw. A phase never falls, so when the count of the last frame is below
// nextStep no frame draws.
inline uint32_t DrawScan(const double* phase, int start, int stop, int32_t& nextStep)
{
    if (stop <= start || HalfCycleIndex(phase[stop - 1]) < nextStep)
        return 0;
    uint32_t mask = 0;
    for (int i = start; i < stop; ++i) {
        if (DrawsAt(HalfCycleIndex(phase[i]), nextStep))
            mask |= 1u << i;
    }
    return mask;
}

// The last frame of a block's draws (bit i for frame i; at least one).
inline int LastDrawFrame(uint32_t drawFrames)
{
    return 31 - __builtin_clz(drawFrames);
}

// The nextStep after the draws of a block, given the oscillator's phase after each frame and the
// frames that drew (at least one): past the count of the last frame that drew.
inline int32_t NextStepAfterDraws(const double* phase, uint32_t drawFrames)
{
    return NextStepAfter(HalfCycleIndex(phase[LastDrawFrame(drawFrames)]));
}

// A random waveform's new value from a draw of the random source on [0, 1].
inline double RandomWaveValue(double unit)
{
    return 2.0 * unit - 1.0;
}

// A waveform number past Noise gives 0.0 and leaves the oscillator as it is.
inline bool IsSilentWaveform(uint32_t waveform)
{
    return waveform > Noise;
}

// SampleAndHold and Noise: the waveforms that draw from the random source.
inline bool IsRandomWaveform(uint32_t waveform)
{
    return waveform == SampleAndHold || waveform == Noise;
}

// A random waveform's draw of the value `drawn`: the current value becomes the previous one.
inline void TakeDraw(double drawn, double& previousValue, double& currentValue)
{
    previousValue = currentValue;
    currentValue = drawn;
}

// The Noise value at fraction t of the half-cycle under way: a straight line from the previous
// value to the current one (of one frame, or of four in lanes).
template <class T>
inline T NoiseLine(T t, T previousValue, T currentValue)
{
    return (1.0 - t) * previousValue + t * currentValue;
}

struct Engine;
struct RandomGenerator;

// Advances the oscillator by one frame at frequency f and returns its waveform value; a random
// waveform draws from `random`.
double OscillatorStep(RandomGenerator& random, OscillatorRef osc, uint32_t waveform, double frequency,
                      const WaveShape& shape);

double ModulatorSample(Engine& engine, int row, int note, double pitch);
double VoiceSample(Engine& engine, int slot, double pitch, double amSum);

// The same on the app's engine record.
double OscillatorStep(OscillatorRef osc, uint32_t waveform, double frequency, const WaveShape& shape);
double ModulatorSample(int row, int note, double pitch);
double VoiceSample(int slot, double pitch, double amSum);
