// The last block kernels: the mix of the voices' values, and the 16-bit samples from it; and the
// samples as the browser's floats.
// Compiled into each instruction-set build of the block renderer, in the namespace BLOCK_ISA names.
#pragma once

#include <cstdint>
#include <cstring>

#include "synth/block_builds.h"
#include "synth/block_lanes.h"
#include "synth/vector_ops.h"

namespace BLOCK_ISA {

// The mix of a block from count voices whose slots are given: mix[i] = the sum over the voices,
// lowest first from 0.0, of ((1 + amSum[i]) * values[a][i]) * level[slot][i] in
// the voice's first sounding[slot] frames and +0.0 after them.
inline void Contributions(const double (*values)[BlockFrames], const double (*level)[BlockFrames], const int* slots,
                          const int* sounding, int count, const double* amSum, double* mix)
{
    static_assert(BlockFrames == 8 * Lanes, "eight accumulators span the block");
    // With no amplitude modulation 1 + amSum is exactly 1, and multiplying by it changes nothing.
    bool modulated = false;
    for (int i = 0; i < BlockFrames; ++i)
        modulated = modulated || amSum[i] != 0.0;
    V total[BlockFrames / Lanes];
    for (int g = 0; g < BlockFrames / Lanes; ++g)
        total[g] = Splat(0.0);
    for (int a = 0; a < count; ++a) {
        const double* value = values[a];
        const double* lev = level[slots[a]];
        const double soundingFrames = sounding[slots[a]];
        const bool whole = soundingFrames >= BlockFrames;
#pragma GCC unroll 8
        for (int g = 0; g < BlockFrames / Lanes; ++g) {
            const int i = g * Lanes;
            V c = Load(value + i);
            if (modulated)
                c = (1.0 + Load(amSum + i)) * c;
            c = c * Load(lev + i);
            total[g] += whole ? c : WhileSounding(c, i, soundingFrames);
        }
    }
    for (int g = 0; g < BlockFrames / Lanes; ++g)
        Store(mix + g * Lanes, total[g]);
}

inline V SampleValues(V mix, double gain, double ceiling)
{
    V m = gain * mix;
    m = Select(Less(m, -ceiling), Splat(-ceiling), m);
    m = Select(Greater(m, ceiling), Splat(ceiling), m);
    // As SampleFromMix: NaN is silence, and the ends of the 16-bit range hold.
    m = Select(Equal(m, m), m, Splat(0.0));
    m = Select(GreaterEqual(m, 32767.0), Splat(32767.0), m);
    return Select(LessEqual(m, -32768.0), Splat(-32768.0), m);
}

// The last steps of the renderer for each frame: overdrive, the ceiling, and the 16-bit sample
// (as SampleFromMix) written to both channels.
inline void Samples(const double* mix, int frames, double gain, double ceiling, int16_t* buffer)
{
    typedef int32_t VS __attribute__((vector_size(16)));
    typedef int16_t VH __attribute__((vector_size(8)));
    typedef int16_t VF __attribute__((vector_size(16)));
    int i = 0;
    for (; i + Lanes <= frames; i += Lanes) {
        const VS s = __builtin_convertvector(SampleValues(Load(mix + i), gain, ceiling), VS);  // toward zero
        const VH h = __builtin_convertvector(s, VH);
        const VF both = __builtin_shufflevector(h, h, 0, 0, 1, 1, 2, 2, 3, 3);  // left and right
        std::memcpy(buffer + 2 * i, &both, sizeof both);
    }
    if (i < frames) {
        double lanes[Lanes] = {0.0, 0.0, 0.0, 0.0};
        for (int l = 0; i + l < frames; ++l)
            lanes[l] = mix[i + l];
        const VS s = __builtin_convertvector(SampleValues(Load(lanes), gain, ceiling), VS);
        for (int l = 0; i + l < frames; ++l) {
            buffer[2 * (i + l)] = static_cast<int16_t>(s[l]);
            buffer[2 * (i + l) + 1] = static_cast<int16_t>(s[l]);
        }
    }
}

// count stereo frames of 16-bit samples as floats, sample / 32768 (exact in a float), the left
// channel into left and the right into right: the page's output, eight frames at a time.
inline void FloatSamples(const int16_t* frames, int count, float* left, float* right)
{
    typedef int16_t VF __attribute__((vector_size(16)));  // four frames, or eight samples of a channel
    typedef int16_t VH __attribute__((vector_size(8)));
    typedef float VL __attribute__((vector_size(16)));
    const VL scale = {1.0f / 32768, 1.0f / 32768, 1.0f / 32768, 1.0f / 32768};
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        VF a, b;
        std::memcpy(&a, frames + 2 * i, sizeof a);
        std::memcpy(&b, frames + 2 * i + 8, sizeof b);
        const VF l = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        const VF r = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        const VL out[4] = {
            __builtin_convertvector(__builtin_shufflevector(l, l, 0, 1, 2, 3), VL) * scale,
            __builtin_convertvector(__builtin_shufflevector(l, l, 4, 5, 6, 7), VL) * scale,
            __builtin_convertvector(__builtin_shufflevector(r, r, 0, 1, 2, 3), VL) * scale,
            __builtin_convertvector(__builtin_shufflevector(r, r, 4, 5, 6, 7), VL) * scale,
        };
        static_assert(sizeof(VH) * 2 == sizeof(VF), "halves of a channel's eight samples");
        std::memcpy(left + i, &out[0], 2 * sizeof out[0]);
        std::memcpy(right + i, &out[2], 2 * sizeof out[2]);
    }
    for (; i < count; ++i) {
        left[i] = static_cast<float>(frames[2 * i]) / 32768.0f;
        right[i] = static_cast<float>(frames[2 * i + 1]) / 32768.0f;
    }
}

}  // namespace BLOCK_ISA
