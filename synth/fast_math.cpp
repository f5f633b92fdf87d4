/*
 * Public entry points for the renderer's block arithmetic, each passing its arguments unchanged
 * through one shared pointer to a table of kernels. That pointer starts at the baseline set and
 * may move to the AVX2 set once, during static initialization, when the power-of-two table is
 * filled too. After that both are only read. The two fallbacks evaluate single elements with the
 * library for arguments the kernels leave to them.
 */
#include "synth/fast_math.h"

#include <cmath>

#include "synth/oscillator.h"

// Names the Kernels object that the included source defines; the AVX2 file includes the same
// source under another name.
#define FASTMATH_KERNELS genericKernels
#include "synth/fast_math_kernels.inc"

namespace fastmath {

double exp2Table[128][2];

double SineFallback(double phase)
{
    return std::sin(6.283185307179586 * phase);
}

double FrequencyFallback(double pitch)
{
    return NoteFrequency(pitch);
}

namespace {

// From the extended-precision library: each entry's two halves carry the value to about 64 bits.
bool BuildTables()
{
    for (int j = 0; j < 128; ++j) {
        const long double e = std::exp2(static_cast<long double>(j) / 128.0L);
        exp2Table[j][0] = static_cast<double>(e);
        // The subtraction is done in long double, so it keeps what rounding to double lost: entry
        // 0 is 1 and 0, entry 64 the square root of 2 and its small remainder.
        exp2Table[j][1] = static_cast<double>(e - static_cast<long double>(exp2Table[j][0]));
    }
    return true;
}

// Exists only so that its initializer fills the table; until then the entries are zero.
const bool tablesBuilt = BuildTables();

const Kernels* ChooseKernels()
{
#if defined(DORVANE_HAVE_AVX2_KERNELS)
    // Called explicitly because this runs during static initialization, before
    // __builtin_cpu_supports reads the processor data.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return &avx2Kernels;
#endif
    return &genericKernels;
}

// The baseline kernels from the start; the processor's choice is made once, before main, so that
// the refill never tests the processor.
const Kernels* kernels = &genericKernels;
const bool kernelsChosen = (kernels = ChooseKernels(), true);

}  // namespace
}  // namespace fastmath

void SineOfPhases(const double* phase, double* out, int count)
{
    fastmath::kernels->sine(phase, out, count);
}

void FrequenciesOfPitches(const double* pitch, double* out, int count)
{
    fastmath::kernels->frequencies(pitch, out, count);
}

void ShapesOfPhases(uint32_t waveform, const double* phase, double* out, int count, double squareDuty,
                    double trianglePeak)
{
    fastmath::kernels->shapes(waveform, phase, out, count, squareDuty, trianglePeak);
}

void AdvancePhases(double* phase, const double* step, int count, int frames, double (*out)[BlockFrames])
{
    fastmath::kernels->advance(phase, step, count, frames, out);
}

void SumRows(const double (*rows)[BlockFrames], int count, double* sum)
{
    fastmath::kernels->sumRows(rows, count, sum);
}

void BuildStepTables(const double* step, int count, StepTable* tables)
{
    fastmath::kernels->tables(step, count, tables);
}

void SineOfPhaseRows(const double (*phase)[BlockFrames], const StepTable* const* tables, int count, int frames,
                     double (*out)[BlockFrames])
{
    fastmath::kernels->sineRows(phase, tables, count, frames, out);
}

// values and out go by position in slots, level and sounding by slot: with slots[0] = 5, values[0]
// is weighed by level[5] for sounding[5] frames.
void VoiceContributions(const double (*values)[BlockFrames], const double (*level)[BlockFrames], const int* slots,
                        const int* sounding, int count, const double* amSum, double (*out)[BlockFrames])
{
    fastmath::kernels->contributions(values, level, slots, sounding, count, amSum, out);
}

// Comes before RandomWaveValues, which needs these masks; nextStep is only read, so the caller
// moves it on.
void RandomDrawMasks(const double (*phase)[BlockFrames], const int* frames, const int32_t* nextStep, int count,
                     uint32_t* masks, double (*fractions)[BlockFrames])
{
    fastmath::kernels->drawMasks(phase, frames, nextStep, count, masks, fractions);
}

void RandomWaveValues(uint32_t waveform, const double (*phase)[BlockFrames], const uint32_t* masks,
                      const double (*drawn)[BlockFrames], const double (*fractions)[BlockFrames], double* previous,
                      double* current, int count, double (*out)[BlockFrames])
{
    fastmath::kernels->randomValues(waveform, phase, masks, drawn, fractions, previous, current, count, out);
}

void VoicePhaseSteps(const double* pitch, const double* basePitch, const double* baseFrequency, int count,
                     double* step)
{
    fastmath::kernels->voiceSteps(pitch, basePitch, baseFrequency, count, step);
}

// buffer takes two samples per frame, so 32 frames fill 64 values.
void SamplesOfMix(const double* mix, int frames, double gain, double ceiling, int16_t* buffer)
{
    fastmath::kernels->samples(mix, frames, gain, ceiling, buffer);
}
