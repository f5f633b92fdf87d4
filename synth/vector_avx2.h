// The lane operations and the tuning of the AVX2 build: four doubles to a register, and the
// processor's own rounding down.
#pragma once

#include <cstdint>

#include "synth/oscillator.h"
#include "synth/vector_lanes.h"
#include "synth/vector_whole.h"

namespace BLOCK_ISA {

// Bit l set where lane l has its sign (top) bit set.
inline uint32_t SignBits(VI lanes)
{
    return static_cast<uint32_t>(__builtin_ia32_movmskpd256(FromBits(lanes)));
}

// floor(x) for x from 0 to below 2^52, exactly.
inline V WholePart(V x)
{
    return __builtin_ia32_roundpd256(x, 9);  // toward minus infinity, no inexact exception
}

// fmod(x, 1.0) for x >= 0, exactly: x - floor(x); NaN for an infinite or NaN x.
inline V Fraction(V x)
{
    return x - WholePart(x);  // the rounding down keeps a whole number, inf and NaN as they are
}

// floor(x) for x from 0 to below QuickWholeLimit, exactly, in the fewest steps: WholePart.
constexpr double QuickWholeLimit = Two52;

inline V QuickWholePart(V x)
{
    return WholePart(x);
}

// The tuning of the kernels (each constant is told where they use it).
constexpr bool OneRegisterVectors = true;
constexpr bool SineSumsByRows = false;
// The eight sums of a block stay in registers through the unrolled frames.
constexpr int SineSumsUnroll = 8;
// Sixteen registers of four lanes: four chains.
constexpr int FrequencyChains = 4;

}  // namespace BLOCK_ISA
