#include "synth/fast_math.h"

#include <cmath>

#include "synth/oscillator.h"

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
        exp2Table[j][1] = static_cast<double>(e - static_cast<long double>(exp2Table[j][0]));
    }
    return true;
}

const bool tablesBuilt = BuildTables();

const Kernels& ChooseKernels()
{
#if defined(DORVANE_HAVE_AVX2_KERNELS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return avx2Kernels;
#endif
    return genericKernels;
}

// Chosen once, before main, so that the refill never tests the processor.
const Kernels& kernels = ChooseKernels();

}  // namespace
}  // namespace fastmath

void SineOfPhases(const double* phase, double* out, int count)
{
    fastmath::kernels.sine(phase, out, count);
}

void FrequenciesOfPitches(const double* pitch, double* out, int count)
{
    fastmath::kernels.frequencies(pitch, out, count);
}

void ShapesOfPhases(uint32_t waveform, const double* phase, double* out, int count, double squareDuty,
                    double trianglePeak)
{
    fastmath::kernels.shapes(waveform, phase, out, count, squareDuty, trianglePeak);
}

void AdvancePhases(double* phase, const double* step, int count, int frames, double (*out)[BlockFrames])
{
    fastmath::kernels.advance(phase, step, count, frames, out);
}

void SumRows(const double (*rows)[BlockFrames], int count, double* sum)
{
    fastmath::kernels.sumRows(rows, count, sum);
}

void BuildStepTables(const double* step, int count, StepTable* tables)
{
    fastmath::kernels.tables(step, count, tables);
}

void SineOfPhaseRows(const double (*phase)[BlockFrames], const StepTable* tables, int count, int frames,
                     double (*out)[BlockFrames])
{
    fastmath::kernels.sineRows(phase, tables, count, frames, out);
}

void VoiceContributions(const double* value, const double* level, const double* amSum, int sounding, double* out)
{
    fastmath::kernels.contributions(value, level, amSum, sounding, out);
}

uint32_t RandomDrawMask(const double* phase, int frames, int32_t nextStep)
{
    return fastmath::kernels.drawMask(phase, frames, nextStep);
}

void RandomWaveValues(uint32_t waveform, const double* phase, uint32_t mask, const double* drawn,
                      double& previousValue, double& currentValue, double* out)
{
    fastmath::kernels.randomValues(waveform, phase, mask, drawn, previousValue, currentValue, out);
}
