#include "synth/renderer.h"

#include <cmath>
#include <cstring>

#include "synth/engine.h"
#include "synth/block_builds.h"

namespace {

#if defined(DORVANE_HAVE_AVX2_BUILD)
bool ProcessorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

const BlockBuild* ChooseBuild()
{
#if defined(DORVANE_HAVE_AVX2_BUILD)
    if (ProcessorHasAvx2())
        return &avx2::build;
#endif
    return &baseline::build;
}

// The instruction-set build RenderFrames calls, the one thing of the engine shared by every
// engine record (it is only read while rendering). It holds the baseline from the start, before any
// code runs; the processor's choice replaces it once, before main, so that the refill never tests
// the processor; ChooseBaselineBuild puts the baseline back, and ForceBuild (the programs'
// --isa, the tests) sets one by name. Read by RenderFrames and ChosenBuild.
struct BuildChoice {
    const BlockBuild* build;
};

BuildChoice choice = {&baseline::build};
const bool chosenAtStart = (choice.build = ChooseBuild(), true);

}  // namespace

const BlockBuild& ChosenBuild()
{
    return *choice.build;
}

void ChooseBaselineBuild()
{
    choice.build = &baseline::build;
}

BuildForcing ForceBuild(const char* name)
{
    if (std::strcmp(name, baseline::build.name) == 0) {
        choice.build = &baseline::build;
        return BuildForced;
    }
    if (std::strcmp(name, "avx2") != 0)
        return BuildUnknown;
#if defined(DORVANE_HAVE_AVX2_BUILD)
    if (ProcessorHasAvx2()) {
        choice.build = &avx2::build;
        return BuildForced;
    }
#endif
    return BuildNotOnThisProcessor;
}

void RenderFrames(Engine& engine, int16_t* buffer, int frames)
{
    choice.build->renderEngineFrames(engine, buffer, frames);
}

void RenderFrames(int16_t* buffer, int frames)
{
    RenderFrames(appEngine, buffer, frames);
}

void FloatSamples(const int16_t* frames, int count, float* left, float* right)
{
    choice.build->kernels.floatSamples(frames, count, left, right);
}

int16_t SampleFromMix(double mix)
{
    // The ceiling keeps a number within +-32767; NaN passes every clamp and is written as silence.
    if (std::isnan(mix))
        return 0;
    if (mix >= 32767.0)
        return 32767;
    if (mix <= -32768.0)
        return -32768;
    return static_cast<int16_t>(mix);
}
