// The lane operations and the tuning of the SSE2 build (the x86-64 baseline): two doubles to a
// register. The compiler splits four-lane vectors into two registers, but without AVX it splits a
// comparison into four scalar ones and copies whole vectors through the stack: here each half
// goes through its own register.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "synth/oscillator.h"
#include "synth/vector_lanes.h"

namespace BLOCK_ISA {

inline VI Joined(VI2 low, VI2 high)
{
    return VI{low[0], low[1], high[0], high[1]};
}

inline V Joined(V2 low, V2 high)
{
    return V{low[0], low[1], high[0], high[1]};
}

// Two registers' halves, each stored as it is: a copy of the whole vector would go through the
// stack on its way.
inline void Store(double* p, V v)
{
    const V2 low = LowHalf(v);
    const V2 high = HighHalf(v);
    std::memcpy(p, &low, sizeof low);
    std::memcpy(p + 2, &high, sizeof high);
}

// {before[3], v[0], v[1], v[2]}: the lanes of v one frame later, after the last of before.
inline V AfterLast(V before, V v)
{
    const V2 low = LowHalf(v);
    return Joined(__builtin_shufflevector(HighHalf(before), low, 1, 2), __builtin_shufflevector(low, HighHalf(v), 1, 2));
}

// Comparisons lane by lane: all ones where a op b holds, else zeros (false for NaN but in
// NotEqual); each half compared on its own.
#define DORVANE_LANE_COMPARISON(Name, op)                                          \
    inline VI Name(V a, V b)                                                        \
    {                                                                               \
        return Joined(LowHalf(a) op LowHalf(b), HighHalf(a) op HighHalf(b));        \
    }
DORVANE_LANE_COMPARISON(Less, <)
DORVANE_LANE_COMPARISON(LessEqual, <=)
DORVANE_LANE_COMPARISON(Greater, >)
DORVANE_LANE_COMPARISON(GreaterEqual, >=)
DORVANE_LANE_COMPARISON(Equal, ==)
DORVANE_LANE_COMPARISON(NotEqual, !=)
#undef DORVANE_LANE_COMPARISON

// Bit l set where lane l has its sign (top) bit set.
inline uint32_t SignBits(VI lanes)
{
    const V m = FromBits(lanes);
    const V2 low = __builtin_shufflevector(m, m, 0, 1);
    const V2 high = __builtin_shufflevector(m, m, 2, 3);
    return static_cast<uint32_t>(__builtin_ia32_movmskpd(low) | (__builtin_ia32_movmskpd(high) << 2));
}

// Four frames of four oscillators (v[f] at frame f, a lane each) turned into four oscillators'
// rows of those frames: register halves paired up, as whole-vector shuffles would go through
// memory.
inline void Transpose(const V* v, V* rows)
{
    for (int h = 0; h < 2; ++h) {
        const V2 v0 = h == 0 ? LowHalf(v[0]) : HighHalf(v[0]);
        const V2 v1 = h == 0 ? LowHalf(v[1]) : HighHalf(v[1]);
        const V2 v2 = h == 0 ? LowHalf(v[2]) : HighHalf(v[2]);
        const V2 v3 = h == 0 ? LowHalf(v[3]) : HighHalf(v[3]);
        rows[2 * h] = Joined(__builtin_shufflevector(v0, v1, 0, 2), __builtin_shufflevector(v2, v3, 0, 2));
        rows[2 * h + 1] = Joined(__builtin_shufflevector(v0, v1, 1, 3), __builtin_shufflevector(v2, v3, 1, 3));
    }
}

// Four pairs of doubles taken apart (the first of each pair, and the second), paired in
// registers: whole-vector shuffles would go through memory.
inline VectorPair SplitPairs(const V2* pair)
{
    const V first = Joined(__builtin_shufflevector(pair[0], pair[1], 0, 2), __builtin_shufflevector(pair[2], pair[3], 0, 2));
    const V second = Joined(__builtin_shufflevector(pair[0], pair[1], 1, 3), __builtin_shufflevector(pair[2], pair[3], 1, 3));
    return {first, second};
}

// floor(x) for x from 0 to below QuickWholeLimit, exactly, in the fewest steps: the conversion to
// 32-bit integers, which truncates, and back.
constexpr double QuickWholeLimit = 2147483648.0;  // 2^31

inline V QuickWholePart(V x)
{
    const V2 low = (V2)_mm_cvtepi32_pd(_mm_cvttpd_epi32((__m128d)LowHalf(x)));
    const V2 high = (V2)_mm_cvtepi32_pd(_mm_cvttpd_epi32((__m128d)HighHalf(x)));
    return Joined(low, high);
}

// The tuning of the kernels (each constant is told where they use it).
// A vector takes two registers: the shuffles of AdvanceShapeSums cost more than its phases' way
// through memory.
constexpr bool OneRegisterVectors = false;
constexpr bool SineSumsByRows = false;
// The eight sums of a block would take all sixteen registers and spill beside the sines' values.
constexpr int SineSumsUnroll = 2;
// The registers are paired: two chains fill them.
constexpr int FrequencyChains = 2;

}  // namespace BLOCK_ISA

// floor and fmod(x, 1.0): no rounding-down instruction for doubles before SSE4.1.
#include "synth/vector_rounding.h"
