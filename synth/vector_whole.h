// The lane operations written on whole four-lane vectors, left to the compiler to fit to the
// processor's registers: the form of the instruction sets whose compilers do that well (AVX2,
// WebAssembly SIMD128, any other processor). SSE2 writes them on register halves (vector_sse2.h).
#pragma once

#include <cstring>

#include "synth/vector_lanes.h"

namespace BLOCK_ISA {

inline void Store(double* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// {before[3], v[0], v[1], v[2]}: the lanes of v one frame later, after the last of before.
inline V AfterLast(V before, V v)
{
    return __builtin_shufflevector(before, v, 3, 4, 5, 6);
}

// Comparisons lane by lane: all ones where a op b holds, else zeros (false for NaN but in
// NotEqual).
#define DORVANE_LANE_COMPARISON(Name, op) \
    inline VI Name(V a, V b)              \
    {                                     \
        return a op b;                    \
    }
DORVANE_LANE_COMPARISON(Less, <)
DORVANE_LANE_COMPARISON(LessEqual, <=)
DORVANE_LANE_COMPARISON(Greater, >)
DORVANE_LANE_COMPARISON(GreaterEqual, >=)
DORVANE_LANE_COMPARISON(Equal, ==)
DORVANE_LANE_COMPARISON(NotEqual, !=)
#undef DORVANE_LANE_COMPARISON

// Four frames of four oscillators (v[f] at frame f, a lane each) turned into four oscillators'
// rows of those frames.
inline void Transpose(const V* v, V* rows)
{
    const V a = __builtin_shufflevector(v[0], v[1], 0, 4, 2, 6);
    const V b = __builtin_shufflevector(v[0], v[1], 1, 5, 3, 7);
    const V c = __builtin_shufflevector(v[2], v[3], 0, 4, 2, 6);
    const V e = __builtin_shufflevector(v[2], v[3], 1, 5, 3, 7);
    rows[0] = __builtin_shufflevector(a, c, 0, 1, 4, 5);
    rows[1] = __builtin_shufflevector(b, e, 0, 1, 4, 5);
    rows[2] = __builtin_shufflevector(a, c, 2, 3, 6, 7);
    rows[3] = __builtin_shufflevector(b, e, 2, 3, 6, 7);
}

// Four pairs of doubles taken apart: the first of each pair, and the second.
inline VectorPair SplitPairs(const V2* pair)
{
    const V low = __builtin_shufflevector(pair[0], pair[1], 0, 1, 2, 3);
    const V high = __builtin_shufflevector(pair[2], pair[3], 0, 1, 2, 3);
    return {__builtin_shufflevector(low, high, 0, 2, 4, 6), __builtin_shufflevector(low, high, 1, 3, 5, 7)};
}

}  // namespace BLOCK_ISA
