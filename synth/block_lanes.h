// The common ground of the block kernels' stage headers: the vector maths (vector_math_simd.h, on
// the vector operations of vector_ops.h), and the frames of a block as the kernels hold them, the
// bits of a 32-bit mask and the lanes of the vectors of four. Every stage header starts from it,
// so that the vector maths comes first in every source, whatever stages it takes (GCC lays out
// the stack slots of a kernel after the order of the declarations).
#pragma once

#include <cstdint>

#include "synth/block_builds.h"
#include "synth/vector_math_simd.h"
#include "synth/vector_ops.h"

namespace BLOCK_ISA {

// The mask of frames start..stop-1 of a block (bit i for frame i).
inline uint32_t FramesBetween(int start, int stop)
{
    static_assert(BlockFrames == 32, "a block's frames are the bits of a 32-bit mask");
    return ((stop >= 32 ? 0u : 1u << stop) - 1u) & ~((1u << start) - 1u);
}

// value in the lanes of frames i..i+3 of a block that lie within a voice's first `sounding`
// frames; +0.0 in the others, which leaves a mix as it is.
inline V WhileSounding(V value, int i, double sounding)
{
    const V frame = V{0.0, 1.0, 2.0, 3.0} + double(i);
    return Select(Less(frame, sounding), value, Splat(0.0));
}

}  // namespace BLOCK_ISA
