// The block kernels of the phase steps: the advance of phases by fixed steps through a block, and
// the steps of voices whose pitch FM moves, from their frequencies (2^x of vector_math_simd.h).
// Compiled into each instruction-set build of the block renderer, in the namespace BLOCK_ISA names.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/synth_state.h"
#include "synth/block_builds.h"
#include "synth/block_lanes.h"
#include "synth/vector_math_simd.h"
#include "synth/vector_ops.h"

namespace BLOCK_ISA {

// For each of count oscillators (count a multiple of 4), advances phase[k] by step[k] once per
// frame for the given number of frames, writing the phase after each frame to out[k][frame].
inline void Advance(double* phase, const double* step, int count, int frames, double (*out)[BlockFrames])
{
    if constexpr (!OneRegisterVectors) {
        // Two doubles to a register (SSE2, WebAssembly SIMD128): four oscillators as two pairs, two
        // frames at a time, each pair's two frames turned into its two rows in registers.
        auto load2 = [](const double* p) {
            V2 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        auto store2 = [](double* p, V2 v) { std::memcpy(p, &v, sizeof v); };
        for (int k = 0; k < count; k += Lanes) {
            V2 low = load2(phase + k);
            V2 high = load2(phase + k + 2);
            const V2 dLow = load2(step + k);
            const V2 dHigh = load2(step + k + 2);
            int i = 0;
            for (; i + 2 <= frames; i += 2) {
                const V2 low0 = low + dLow;
                const V2 high0 = high + dHigh;
                low = low0 + dLow;
                high = high0 + dHigh;
                store2(out[k] + i, __builtin_shufflevector(low0, low, 0, 2));
                store2(out[k + 1] + i, __builtin_shufflevector(low0, low, 1, 3));
                store2(out[k + 2] + i, __builtin_shufflevector(high0, high, 0, 2));
                store2(out[k + 3] + i, __builtin_shufflevector(high0, high, 1, 3));
            }
            for (; i < frames; ++i) {
                low = low + dLow;
                high = high + dHigh;
                out[k][i] = low[0];
                out[k + 1][i] = low[1];
                out[k + 2][i] = high[0];
                out[k + 3][i] = high[1];
            }
            store2(phase + k, low);
            store2(phase + k + 2, high);
        }
    } else {
        for (int k = 0; k < count; k += Lanes) {
            V p = Load(phase + k);
            const V d = Load(step + k);
            int i = 0;
            for (; i + Lanes <= frames; i += Lanes) {
                const V p0 = p + d;
                const V p1 = p0 + d;
                const V p2 = p1 + d;
                const V p3 = p2 + d;
                p = p3;
                // Transposed: one oscillator's four frames per store.
                const V frames4[Lanes] = {p0, p1, p2, p3};
                V rows[Lanes];
                Transpose(frames4, rows);
                for (int l = 0; l < Lanes; ++l)
                    Store(out[k + l] + i, rows[l]);
            }
            for (; i < frames; ++i) {
                p = p + d;
                for (int l = 0; l < Lanes; ++l)
                    out[k + l][i] = p[l];
            }
            Store(phase + k, p);
        }
    }
}

// The phase advance of one frame at four frequencies, as PhaseStep (oscillator.h) gives it.
inline V PhaseSteps(V frequency)
{
    return frequency / double(SampleRate);
}

// The phase increment of count voices (packed, count a multiple of 4) in n frames from frame first
// of a block, frame by frame: step[f * count + a] = the frequency of basePitch[a] + fmSum[f] (as
// Frequencies gives it; baseFrequency[a] where that is basePitch[a]) as a phase step while frame
// first + f lies within the voice's first sounding[a] frames, and 0.0 after them.
// Kept out of line, as RowSums.
__attribute__((noinline)) inline void FrameVoiceSteps(const double* fmSum, int first, int n, const double* basePitch,
                                                      const double* baseFrequency, const int* sounding, int count,
                                                      double* step)
{
    // A few frames at a time (a group of the interleaved path): the pitches of their voices first,
    // then their frequencies FrequencyChains vectors at a time (the instruction set's header: as many
    // as its registers hold).
    constexpr int ChunkFrames = 4;
    for (int from = 0; from < n; from += ChunkFrames) {
        const int frames = n - from < ChunkFrames ? n - from : ChunkFrames;
        const int vectors = frames * count / Lanes;
        V pitch[ChunkFrames * VoiceCount / Lanes];
        V frequency[ChunkFrames * VoiceCount / Lanes];
        for (int f = 0; f < frames; ++f) {
            for (int a = 0; a < count; a += Lanes)
                pitch[(f * count + a) / Lanes] = Load(basePitch + a) + fmSum[from + f];
        }
        int v = 0;
        for (; v + FrequencyChains <= vectors; v += FrequencyChains)
            FrequencyVectors<FrequencyChains>(pitch + v, frequency + v);
        for (; v < vectors; ++v)
            frequency[v] = FrequencyVector(pitch[v]);
        for (int f = 0; f < frames; ++f) {
            const V frame = Splat(double(first + from + f));
            for (int a = 0; a < count; a += Lanes) {
                const int at = f * count + a;
                // A pitch that FM leaves where it was has the frequency already known.
                const V known = Select(Equal(pitch[at / Lanes], Load(basePitch + a)), Load(baseFrequency + a),
                                       frequency[at / Lanes]);
                Store(step + from * count + at, Select(Less(frame, LoadInts(sounding + a)), PhaseSteps(known), Splat(0.0)));
            }
        }
    }
}

// The phase increment of each of count voices in each frame of a block in which FM moves their
// pitch: step[a][i] = the frequency of basePitch[a] + fmSum[i] (as Frequencies gives it;
// baseFrequency[a] where that is basePitch[a]) as a phase step, in the voice's first sounding[a]
// frames, and 0.0 after them.
inline void BlockSteps(const double* fmSum, const double* basePitch, const double* baseFrequency, const int* sounding,
                       int count, double (*step)[BlockFrames])
{
    constexpr int Vectors = BlockFrames / Lanes;
    for (int a = 0; a < count; ++a) {
        const double base = basePitch[a];
        const V known = Splat(baseFrequency[a]);
        const double frames = sounding[a];
        V pitch[Vectors];
        V frequency[Vectors];
        for (int v = 0; v < Vectors; ++v)
            pitch[v] = base + Load(fmSum + v * Lanes);
        for (int v = 0; v < Vectors; v += 4)
            FrequencyVectors<4>(pitch + v, frequency + v);  // four side by side: on every build the quickest
        for (int v = 0; v < Vectors; ++v) {
            // A pitch that FM leaves where it was has the frequency already known.
            const V f = Select(Equal(pitch[v], base), known, frequency[v]);
            Store(step[a] + v * Lanes, WhileSounding(PhaseSteps(f), v * Lanes, frames));
        }
    }
}

}  // namespace BLOCK_ISA
