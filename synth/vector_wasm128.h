// The lane operations and the tuning of the WebAssembly SIMD128 build: two doubles to a register,
// four-lane vectors split well by the compiler, and a rounding down of its own.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

#include "synth/oscillator.h"
#include "synth/vector_lanes.h"
#include "synth/vector_whole.h"

namespace BLOCK_ISA {

// Bit l set where lane l has its sign (top) bit set.
inline uint32_t SignBits(VI lanes)
{
    const VI2 low = __builtin_shufflevector(lanes, lanes, 0, 1);
    const VI2 high = __builtin_shufflevector(lanes, lanes, 2, 3);
    return static_cast<uint32_t>(wasm_i64x2_bitmask((v128_t)low) | (wasm_i64x2_bitmask((v128_t)high) << 2));
}

// floor(x) for x from 0 to below 2^52, exactly.
inline V WholePart(V x)
{
    const V2 low = (V2)wasm_f64x2_floor((v128_t)__builtin_shufflevector(x, x, 0, 1));
    const V2 high = (V2)wasm_f64x2_floor((v128_t)__builtin_shufflevector(x, x, 2, 3));
    return __builtin_shufflevector(low, high, 0, 1, 2, 3);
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
// A vector takes two registers: the shuffles of AdvanceShapeSums cost more than its phases' way
// through memory.
constexpr bool OneRegisterVectors = false;
// Its compilers keep fewer of SineSums' values in registers than the form by rows needs.
constexpr bool SineSumsByRows = true;
// The eight sums of a block would take all sixteen registers and spill beside the sines' values.
constexpr int SineSumsUnroll = 2;
// Under Node more than one chain is slower, by 3 %.
constexpr int FrequencyChains = 1;

}  // namespace BLOCK_ISA
