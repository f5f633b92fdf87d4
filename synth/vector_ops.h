// The vector operations that the block kernels are written in: the lane operations of the
// instruction set this build is compiled for (the one choice of them, from the compiler's target),
// and those made from them alike on every instruction set.
#pragma once

#include <cmath>
#include <cstdint>

#include "synth/vector_lanes.h"

#if defined(__AVX2__)
#include "synth/vector_avx2.h"
#elif defined(__SSE2__)
#include "synth/vector_sse2.h"
#elif defined(__wasm_simd128__)
#include "synth/vector_wasm128.h"
#else
#include "synth/vector_generic.h"
#endif

namespace BLOCK_ISA {

// The comparisons with a double for every lane of b; and for one double (as templates for both
// take them), 1 where it holds, else 0, to be combined with & and | as masks are.
#define DORVANE_LANE_COMPARISON_FORMS(Name, op) \
    inline VI Name(V a, double b)              \
    {                                          \
        return Name(a, Splat(b));              \
    }                                          \
    inline int Name(double a, double b)        \
    {                                          \
        return a op b;                         \
    }
DORVANE_LANE_COMPARISON_FORMS(Less, <)
DORVANE_LANE_COMPARISON_FORMS(LessEqual, <=)
DORVANE_LANE_COMPARISON_FORMS(Greater, >)
DORVANE_LANE_COMPARISON_FORMS(GreaterEqual, >=)
DORVANE_LANE_COMPARISON_FORMS(Equal, ==)
DORVANE_LANE_COMPARISON_FORMS(NotEqual, !=)
#undef DORVANE_LANE_COMPARISON_FORMS

// Bit l set for each lane l of the mask (every lane all ones or all zeros).
inline uint32_t LaneBits(VI mask)
{
    return SignBits(mask);
}

// Whether every lane of a comparison's mask is set.
inline bool AllSet(VI mask)
{
    return LaneBits(mask) == 15u;
}

// WholePart and QuickWholePart of one double (as templates for both take them): the library's floor.
inline double WholePart(double x)
{
    return std::floor(x);
}

inline double QuickWholePart(double x)
{
    return std::floor(x);
}

// out[i] = f(in[i]) four lanes at a time, two vectors per step so that their long chains overlap;
// the last lanes are padded with pad.
template <class F>
inline void Map(const double* in, double* out, int count, double pad, F f)
{
    int i = 0;
    for (; i + 2 * Lanes <= count; i += 2 * Lanes) {
        const V a = f(Load(in + i));
        const V b = f(Load(in + i + Lanes));
        Store(out + i, a);
        Store(out + i + Lanes, b);
    }
    if (i < count) {
        double lanes[2 * Lanes];
        const int n = count - i;
        for (int k = 0; k < 2 * Lanes; ++k)
            lanes[k] = k < n ? in[i + k] : pad;
        const V a = f(Load(lanes));
        const V b = f(Load(lanes + Lanes));
        Store(lanes, a);
        Store(lanes + Lanes, b);
        for (int k = 0; k < n; ++k)
            out[i + k] = lanes[k];
    }
}

}  // namespace BLOCK_ISA
