#include "synth/renderer.h"

#include <cmath>

#include "synth/block_builds.h"

namespace {

const BlockBuild* ChooseBuild()
{
#if defined(DORVANE_HAVE_AVX2_BUILD)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return &avx2::build;
#endif
    return &baseline::build;
}

// The baseline from the start; the processor's choice is made once, before main, so that the
// refill never tests the processor.
const BlockBuild* chosen = &baseline::build;
const bool chosenAtStart = (chosen = ChooseBuild(), true);

}  // namespace

const BlockBuild& ChosenBuild()
{
    return *chosen;
}

void ChooseBaselineBuild()
{
    chosen = &baseline::build;
}

void RenderFrames(int16_t* buffer, int frames)
{
    chosen->renderFrames(buffer, frames);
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
