// The arithmetic of the frame renderer, many values at a time: sine of oscillator phases, note
// frequencies, the other deterministic waveforms, and the sums of the mix. The sine and the
// frequency are the library's values to within a unit in the last place (nearly always the same
// double); everything else is exactly the formula's value. Arguments outside the fast range go
// through the library itself.
#pragma once

#include <cstdint>

// Frames rendered side by side: the working arrays hold one row of this many frames per oscillator.
constexpr int BlockFrames = 32;

// out[i] = sin(6.283185307179586 * phase[i]), the product rounded to a double first, as the
// oscillator rounds it. phase and out may be the same array.
void SineOfPhases(const double* phase, double* out, int count);

// out[i] = 440 * 2^((pitch[i] - 57) / 12), the exponent and the product rounded as NoteFrequency
// rounds them. pitch and out may be the same array.
void FrequenciesOfPitches(const double* pitch, double* out, int count);

// The Square (1), Sawtooth (2) and Triangle (3) waveforms at each phase, exactly as the oscillator
// evaluates them.
void ShapesOfPhases(uint32_t waveform, const double* phase, double* out, int count, double squareDuty,
                    double trianglePeak);

// For each of count oscillators (count a multiple of 4), advances phase[k] by step[k] once per
// frame for the given number of frames, writing the phase after each frame to out[k][frame].
void AdvancePhases(double* phase, const double* step, int count, int frames, double (*out)[BlockFrames]);

// sum[i] = ((0.0 + rows[0][i]) + rows[1][i]) + ... + rows[count - 1][i], for every frame i.
void SumRows(const double (*rows)[BlockFrames], int count, double* sum);

// For an oscillator that advances by the same step every frame: the angle i * (TwoPi * step) of
// each frame offset i in a block, with its sine and cosine.
struct StepTable {
    double angle[BlockFrames];
    double sine[BlockFrames];
    double cosine[BlockFrames];
};

void BuildStepTables(const double* step, int count, StepTable* tables);

// The sine of every phase of count oscillators through a block, each oscillator advancing by the
// step of its table: out[k][i] = sin(6.283185307179586 * phase[k][i]), to within a few units in
// the last place. Only the first frames entries of each row need be phases.
void SineOfPhaseRows(const double (*phase)[BlockFrames], const StepTable* tables, int count, int frames,
                     double (*out)[BlockFrames]);

// One voice's share of the mix in each frame of a block: ((1 + amSum) * value) * level in its
// first sounding frames, +0.0 after them.
void VoiceContributions(const double* value, const double* level, const double* amSum, int sounding, double* out);

// The frames of a block (bit i for frame i, among the first frames) in which a SampleAndHold or
// Noise oscillator draws, given its phase after each frame and its nextStep before the block.
// The phase must stay below 2^29.
uint32_t RandomDrawMask(const double* phase, int frames, int32_t nextStep);

// The SampleAndHold (4) or Noise (5) value of each frame of a block, taking drawn[i] as the new
// random value in each frame of the mask; updates the oscillator's two random values.
void RandomWaveValues(uint32_t waveform, const double* phase, uint32_t mask, const double* drawn,
                      double& previousValue, double& currentValue, double* out);

namespace fastmath {

// The library's own evaluation of one element, for arguments the kernels leave to it.
double SineFallback(double phase);
double FrequencyFallback(double pitch);

// 2^(j/128) as a sum of two doubles.
extern double exp2Table[128][2];

struct Kernels {
    void (*sine)(const double*, double*, int);
    void (*frequencies)(const double*, double*, int);
    void (*shapes)(uint32_t, const double*, double*, int, double, double);
    void (*advance)(double*, const double*, int, int, double (*)[BlockFrames]);
    void (*sumRows)(const double (*)[BlockFrames], int, double*);
    void (*tables)(const double*, int, StepTable*);
    void (*sineRows)(const double (*)[BlockFrames], const StepTable*, int, int, double (*)[BlockFrames]);
    void (*contributions)(const double*, const double*, const double*, int, double*);
    uint32_t (*drawMask)(const double*, int, int32_t);
    void (*randomValues)(uint32_t, const double*, uint32_t, const double*, double&, double&, double*);
};

extern const Kernels genericKernels;
extern const Kernels avx2Kernels;

}  // namespace fastmath
