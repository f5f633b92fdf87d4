// The arithmetic of the frame renderer, many values at a time: sine of oscillator phases, note
// frequencies, the other waveforms, and the sums of the mix. The sine and the frequency are within
// a unit or two in the last place of the exact values, and most often the library's own doubles;
// everything else is exactly the formula's value. Arguments outside the fast range go through the
// library itself.
#pragma once

#include <cmath>
#include <cstdint>

// Frames rendered side by side: the working arrays hold one row of this many frames per oscillator.
constexpr int BlockFrames = 32;

// out[i] = sin(6.283185307179586 * phase[i]), the product rounded to a double first, as the
// oscillator rounds it; within a unit in the last place. phase and out may be the same array.
void SineOfPhases(const double* phase, double* out, int count);

// out[i] = 440 * 2^((pitch[i] - 57) / 12), the exponent and the product rounded as NoteFrequency
// rounds them. pitch and out may be the same array.
void FrequenciesOfPitches(const double* pitch, double* out, int count);

// The Square (1), Sawtooth (2) and Triangle (3) waveforms at each phase, exactly as the oscillator
// evaluates them.
void ShapesOfPhases(uint32_t waveform, const double* phase, double* out, int count, double squareDuty,
                    double trianglePeak);

// The row sum of every frame of count keys of the Square (1), Sawtooth (2) or Triangle (3)
// waveform, keys added lowest first: ShapesOfPhases and SumRows in one pass.
void ShapeRowSums(uint32_t waveform, const double (*phase)[BlockFrames], int count, double squareDuty,
                  double trianglePeak, double* sum);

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

// The tables of four oscillators side by side, frame by frame: entry [i][l] is entry i of the
// table of the l-th of the four.
struct StepTableGroup {
    double angle[BlockFrames][4];
    double sine[BlockFrames][4];
    double cosine[BlockFrames][4];
};

// The tables of count oscillators put in groups of four, (count + 3) / 4 of them; the lanes after
// the last oscillator hold the table of a step of 0.
void GroupStepTables(const StepTable* const* tables, int count, StepTableGroup* groups);

// The sine of every phase of count oscillators through a block, each oscillator k advancing by the
// step of its table tables[k]: out[k][i] = sin(6.283185307179586 * phase[k][i]), to within a few
// units in the last place. Only the first frames entries of each row need be phases.
void SineOfPhaseRows(const double (*phase)[BlockFrames], const StepTable* const* tables, int count, int frames,
                     double (*out)[BlockFrames]);

// Oscillators that advance by the fixed step of their tables (grouped, the k-th oscillator in
// lane k % 4 of group k / 4): their phase advance and the sum of their sines in one pass. Each of
// count oscillators (the arrays phase, step and sounding hold count rounded up to a multiple of 4,
// the rest 0) advances phase[k] by step[k] once in each of its first sounding[k] frames (every one
// of the frames when sounding is null), as AdvancePhases does, and is left at its phase after the
// block. The sines, as SineOfPhaseRows gives them, are added up for every frame i, lowest
// oscillator first: sum[i] = ((0.0 + sine[0][i]) + sine[1][i]) + ... With level (else null), each
// sine is first weighed as VoiceContributions weighs a voice's value: ((1 + amSum[i]) * sine[k][i])
// * level[k][i] in its first sounding[k] frames, +0.0 after them. Only the first frames entries of
// the sum are of use.
void SineSums(double* phase, const double* step, const StepTableGroup* tables, const int* sounding,
              const double* const* level, const double* amSum, int count, int frames, double* sum);

// Each voice's share of the mix in each frame of a block, for the count voices whose slots are
// given: out[a][i] = ((1 + amSum[i]) * values[a][i]) * level[slot][i] in the voice's first
// sounding[slot] frames, +0.0 after them.
void VoiceContributions(const double (*values)[BlockFrames], const double (*level)[BlockFrames], const int* slots,
                        const int* sounding, int count, const double* amSum, double (*out)[BlockFrames]);

// For count SampleAndHold or Noise oscillators: the frames of a block (bit i for frame i, among
// the first frames[k]) in which oscillator k draws, given its phase after each frame and its
// nextStep before the block. The phases must stay below 2^29. With fractions (or null), also
// fmod(2 * phase, 1.0) of every frame, for the Noise values.
void RandomDrawMasks(const double (*phase)[BlockFrames], const int* frames, const int32_t* nextStep, int count,
                     uint32_t* masks, double (*fractions)[BlockFrames]);

// The SampleAndHold (4) or Noise (5) value of each frame of a block for count oscillators, taking
// drawn[k][i] as oscillator k's new random value in each frame of its mask, and the fractions of
// RandomDrawMasks if given (else null); updates each oscillator's two random values.
void RandomWaveValues(uint32_t waveform, const double (*phase)[BlockFrames], const uint32_t* masks,
                      const double (*drawn)[BlockFrames], const double (*fractions)[BlockFrames], double* previous,
                      double* current, int count, double (*out)[BlockFrames]);

// The sum of a SampleAndHold (4) or Noise (5) row in frames from..to-1 of a block, written to
// sum[i] for those frames (the others of their groups of four are written too, with no meaning),
// given each key's phases, its two random values before frame `from`, and its draw
// mask and drawn values for the block. With keep, the two values are updated to after frame to-1.
void RandomRowSums(uint32_t waveform, const double (*phases)[BlockFrames], const uint32_t* masks,
                   const double (*drawn)[BlockFrames], double* previous, double* current, int count, int from,
                   int to, bool keep, double* sum);

// The phase increment of each voice in one frame: the frequency of its pitch (baseFrequency where
// the pitch is basePitch) divided by 192000. The arrays hold count rounded up to a multiple of 4.
void VoicePhaseSteps(const double* pitch, const double* basePitch, const double* baseFrequency, int count,
                     double* step);

// The phase increment of each of count voices in each frame of a block in which FM moves their
// pitch: step[a][i] = the frequency of basePitch[a] + fmSum[i] (as FrequenciesOfPitches gives it;
// baseFrequency[a] where that is basePitch[a]) divided by 192000, in the voice's first
// sounding[a] frames, and 0.0 after them.
void BlockVoiceSteps(const double* fmSum, const double* basePitch, const double* baseFrequency, const int* sounding,
                     int count, double (*step)[BlockFrames]);

// The last steps of the renderer for each frame: overdrive, the ceiling, and the 16-bit sample
// (as SampleFromMix) written to both channels.
void SamplesOfMix(const double* mix, int frames, double gain, double ceiling, int16_t* buffer);

namespace fastmath {

// The library's own evaluation of one element, for arguments the kernels leave to it.
double SineFallback(double phase);

// Angles from 2^40 radians on, where the kernels' own reduction no longer holds.
inline bool IsLargeAngle(double x)
{
    return std::isfinite(x) && (x >= 0x1p40 || x <= -0x1p40);
}

// x = angle + quarter pi/2 (mod 2 pi) with |angle| <= pi/4, reduced exactly, for a large angle.
void ReduceLargeAngle(double x, double& angle, int64_t& quarter);
double FrequencyFallback(double pitch);

// 2^(j/128) as a sum of two doubles.
extern double exp2Table[128][2];

// 1 / (2 pi) in pieces of 26 bits for the kernels' reduction of large angles: entry k + 12 holds
// bits k + 1 to k + 26 after the binary point as an integer times 2^-26 (bits before the point
// are zero), for k from -12, the last place of an angle of 2^40, to 1075, beyond the largest.
constexpr int InverseTwoPiChunkCount = 1088;
extern double inverseTwoPiChunks[InverseTwoPiChunkCount];

struct Kernels {
    void (*sine)(const double*, double*, int);
    void (*frequencies)(const double*, double*, int);
    void (*shapes)(uint32_t, const double*, double*, int, double, double);
    void (*shapeSums)(uint32_t, const double (*)[BlockFrames], int, double, double, double*);
    void (*advance)(double*, const double*, int, int, double (*)[BlockFrames]);
    void (*sumRows)(const double (*)[BlockFrames], int, double*);
    void (*tables)(const double*, int, StepTable*);
    void (*sineRows)(const double (*)[BlockFrames], const StepTable* const*, int, int, double (*)[BlockFrames]);
    void (*sineSums)(double*, const double*, const StepTableGroup*, const int*, const double* const*, const double*,
                     int, int, double*);
    void (*contributions)(const double (*)[BlockFrames], const double (*)[BlockFrames], const int*, const int*, int,
                          const double*, double (*)[BlockFrames]);
    void (*drawMasks)(const double (*)[BlockFrames], const int*, const int32_t*, int, uint32_t*,
                      double (*)[BlockFrames]);
    void (*randomValues)(uint32_t, const double (*)[BlockFrames], const uint32_t*, const double (*)[BlockFrames],
                         const double (*)[BlockFrames], double*, double*, int, double (*)[BlockFrames]);
    void (*rowSums)(uint32_t, const double (*)[BlockFrames], const uint32_t*, const double (*)[BlockFrames], double*,
                    double*, int, int, int, bool, double*);
    void (*voiceSteps)(const double*, const double*, const double*, int, double*);
    void (*blockSteps)(const double*, const double*, const double*, const int*, int, double (*)[BlockFrames]);
    void (*samples)(const double*, int, double, double, int16_t*);
};

extern const Kernels genericKernels;
extern const Kernels avx2Kernels;

}  // namespace fastmath
