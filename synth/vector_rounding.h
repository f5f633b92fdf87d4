// floor(x) and fmod(x, 1.0) of four lanes by rounding to whole numbers at 2^52: the form of the
// instruction sets without a rounding-down instruction for doubles (SSE2, any other processor).
// Included by their headers once their comparisons are defined.
#pragma once

#include "synth/oscillator.h"
#include "synth/vector_lanes.h"

namespace BLOCK_ISA {

// floor(x) for x from 0 to below 2^52, exactly: the nearest whole number (Two52, oscillator.h),
// less one where that lies above x (t - 0.0 is t).
inline V WholePart(V x)
{
    const V t = (x + Two52) - Two52;
    return t - FromBits(Bits(Splat(1.0)) & Greater(t, x));
}

// fmod(x, 1.0) for x >= 0, exactly: x - floor(x); NaN for an infinite or NaN x.
inline V Fraction(V x)
{
    const V t = Select(Less(x, Splat(Two52)), WholePart(x), x);  // from 2^52 on every double is an integer; inf and NaN stay
    return x - t;
}

}  // namespace BLOCK_ISA
