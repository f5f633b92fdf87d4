// The lane operations and the tuning of a build for any other processor: whole four-lane vectors
// left to the compiler, and no instruction of the processor's own.
#pragma once

#include <cstdint>

#include "synth/oscillator.h"
#include "synth/vector_lanes.h"
#include "synth/vector_whole.h"
#include "synth/vector_rounding.h"  // after the comparisons it uses

namespace BLOCK_ISA {

// Bit l set where lane l has its sign (top) bit set.
inline uint32_t SignBits(VI lanes)
{
    const VU bits = (VU)lanes >> 63;
    return static_cast<uint32_t>(bits[0] | bits[1] << 1 | bits[2] << 2 | bits[3] << 3);
}

// floor(x) for x from 0 to below QuickWholeLimit, exactly, in the fewest steps: WholePart.
constexpr double QuickWholeLimit = Two52;

inline V QuickWholePart(V x)
{
    return WholePart(x);
}

// The tuning of the kernels (each constant is told where they use it), as on SSE2.
constexpr bool OneRegisterVectors = false;
constexpr bool SineSumsByRows = false;
constexpr int SineSumsUnroll = 2;
constexpr int FrequencyChains = 2;

}  // namespace BLOCK_ISA
