// The block kernels of the Square, Sawtooth and Triangle waveforms: their values at each phase, and
// the row sums of a modulator row of them, exactly as the oscillator evaluates them.
// Compiled into each instruction-set build of the block renderer, in the namespace BLOCK_ISA names.
#pragma once

#include <cstdint>

#include "app/synth_state.h"
#include "synth/block_builds.h"
#include "synth/block_lanes.h"
#include "synth/vector_ops.h"

namespace BLOCK_ISA {

// The Square (1), Sawtooth (2) or Triangle (3) value at four phases. MiddleApex: a triangle whose
// peak is 0.5, where both sides divide by 0.5, which is multiplying by 2 exactly.
template <int Waveform, bool MiddleApex = false>
inline V ShapeOf(V p, double duty, double peak)
{
    const V u = Fraction(p);
    if (Waveform == Square)
        return Select(Less(u, duty), Splat(1.0), Splat(-1.0));
    if (Waveform == Sawtooth)
        return 2.0 * u - 1.0;
    // Each lane's own side of the peak with one division: 1 - 2 (u - p) / (1 - p) or 2 u / p - 1.
    const VI falling = GreaterEqual(u, peak);
    if (MiddleApex) {
        // 2 (u - 0.5) * 2 and 2 u * 2 are 4 u - 2 and 4 u exactly, so the one rounding of each side
        // is that of 3 - 4 u or 4 u - 1.
        const V v = 4.0 * u;
        return Select(falling, 3.0 - v, v - 1.0);
    }
    const V rise = Select(falling, 2.0 * (u - peak), 2.0 * u);
    const V q = rise / Select(falling, Splat(1.0 - peak), Splat(peak));
    return Select(falling, 1.0 - q, q - 1.0);
}

// The form of ShapeOf for a waveform and apex, as a type: ShapeForm<W, M>::Of is ShapeOf<W, M>.
template <int Waveform, bool MiddleApex = false>
struct ShapeForm {
    static V Of(V p, double duty, double peak) { return ShapeOf<Waveform, MiddleApex>(p, duty, peak); }
};

// Calls body(ShapeForm<...>()) with the form for the Square, Sawtooth or Triangle waveform, the
// triangle at the middle apex apart: the one choice of a shape's form for every kernel.
template <class Body>
__attribute__((always_inline)) inline void WithShapeForm(uint32_t waveform, double peak, Body body)
{
    if (waveform == Square)
        body(ShapeForm<Square>());
    else if (waveform == Sawtooth)
        body(ShapeForm<Sawtooth>());
    else if (peak == 0.5)
        body(ShapeForm<Triangle, true>());
    else
        body(ShapeForm<Triangle>());
}

// The Square, Sawtooth and Triangle waveforms at each phase, exactly as the oscillator evaluates
// them.
inline void Shapes(uint32_t waveform, const double* phase, double* out, int count, double duty, double peak)
{
    WithShapeForm(waveform, peak, [&](auto form) {
        Map(phase, out, count, 0.0, [duty, peak](V p) { return decltype(form)::Of(p, duty, peak); });
    });
}

// The row sums of count keys of one waveform through a block, keys added lowest first.
template <class Form>
inline void ShapeSumsOf(const double (*phase)[BlockFrames], int count, double duty, double peak, double* sum)
{
    V total[BlockFrames / Lanes];
    for (int g = 0; g < BlockFrames / Lanes; ++g)
        total[g] = Splat(0.0);
    for (int k = 0; k < count; ++k) {
#pragma GCC unroll 8
        for (int g = 0; g < BlockFrames / Lanes; ++g)
            total[g] += Form::Of(Load(phase[k] + g * Lanes), duty, peak);
    }
    for (int g = 0; g < BlockFrames / Lanes; ++g)
        Store(sum + g * Lanes, total[g]);
}

// The row sum of every frame of count keys of the Square, Sawtooth or Triangle waveform, keys
// added lowest first: Shapes and Sum in one pass.
inline void ShapeSums(uint32_t waveform, const double (*phase)[BlockFrames], int count, double duty, double peak,
                      double* sum)
{
    WithShapeForm(waveform, peak,
                  [&](auto form) { ShapeSumsOf<decltype(form)>(phase, count, duty, peak, sum); });
}

// ShapeSums of count keys advanced through a whole block in the same pass (as Advance, then
// ShapeSums): eight frames at a time, four keys side by side advance from their phases in phase
// (left there after the frames done) by their steps, and their values, turned into the keys' rows,
// are added to the sums of those frames lowest key first. The arrays hold count rounded up to a
// multiple of 4.
template <class Form>
inline void AdvanceShapeSumsOf(double* phase, const double* step, int count, double duty, double peak, double* sum)
{
    constexpr int Frames = 2 * Lanes;
    for (int i = 0; i < BlockFrames; i += Frames) {
        V total[2] = {Splat(0.0), Splat(0.0)};
        for (int k0 = 0; k0 < count; k0 += Lanes) {
            const int n = count - k0 < Lanes ? count - k0 : Lanes;
            V p = Load(phase + k0);
            const V d = Load(step + k0);
            V v[Frames];
            for (int f = 0; f < Frames; ++f) {
                p += d;
                v[f] = Form::Of(p, duty, peak);
            }
            Store(phase + k0, p);
            for (int h = 0; h < 2; ++h) {
                V rows[Lanes];
                Transpose(v + h * Lanes, rows);
                if (n == Lanes) {
                    total[h] += rows[0];
                    total[h] += rows[1];
                    total[h] += rows[2];
                    total[h] += rows[3];
                } else {
                    for (int l = 0; l < n; ++l)
                        total[h] += rows[l];
                }
            }
        }
        Store(sum + i, total[0]);
        Store(sum + i + Lanes, total[1]);
    }
}

// AdvanceShapeSumsOf for a waveform. Quicker than Advance, then ShapeSums, where the kernels' four
// doubles fill one register (OneRegisterVectors, the instruction set's header); with two-double
// registers the shuffles cost more than the phases' way through memory.
inline void AdvanceShapeSums(uint32_t waveform, double* phase, const double* step, int count, double duty,
                             double peak, double* sum)
{
    WithShapeForm(waveform, peak,
                  [&](auto form) { AdvanceShapeSumsOf<decltype(form)>(phase, step, count, duty, peak, sum); });
}

}  // namespace BLOCK_ISA
