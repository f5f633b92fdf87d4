// The block renderer's kernels: each stage of a block run over all its oscillators and frames at
// once, four lanes at a time with the vector maths of vector_math_simd.h. Every result is exactly
// the formula's value, but for the sine and the frequency (see there). Compiled into each
// instruction-set build of the block renderer, in the namespace BLOCK_ISA names.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "app/synth_state.h"
#include "synth/block_builds.h"
#include "synth/vector_math_simd.h"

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

// The half-cycle count floor(2 * phase) of four phases (or of one), as doubles, and how far the
// half-cycle has come, fmod(2 * phase, 1.0): exact for a phase from 0 while 2 * phase is below
// QuickWholeLimit (2^31 on SSE2, else 2^52; for one phase, any). The kernels' form of
// HalfCycleIndex (oscillator.h), which gives the count as a 32-bit integer.
template <class T>
struct HalfCycles {
    T count;
    T fraction;
};

template <class T>
inline HalfCycles<T> HalfCyclesOf(T phase)
{
    const T x = 2.0 * phase;
    const T count = QuickWholePart(x);
    return {count, x - count};
}

// fmod(2 * phase, 1.0) of four phases of any size; quick when 2 * phase is below QuickWholeLimit
// in every lane.
inline V HalfCycleFraction(V phase, bool quick)
{
    if (!quick)
        return Fraction(2.0 * phase);
    return HalfCyclesOf(phase).fraction;
}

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

// The step table of each of count oscillators.
inline void Tables(const double* step, int count, StepTable* tables)
{
    for (int k = 0; k < count; ++k) {
        const double angleStep = TwoPi * step[k];
        StepTable& t = tables[k];
        for (int i = 0; i < BlockFrames; i += Lanes) {
            const V offset = V{double(i), double(i + 1), double(i + 2), double(i + 3)};
            const V angle = offset * angleStep;
            V sine, cosine;
            SineCosineOfAngle(angle, sine, cosine);
            Store(t.angle + i, angle);
            Store(t.sine + i, sine);
            Store(t.cosine + i, cosine);
        }
    }
}

// The tables of count oscillators put in groups of four, (count + 3) / 4 of them; the lanes after
// the last oscillator hold the table of a step of 0.
inline void GroupTables(const StepTable* const* tables, int count, StepTableGroup* groups)
{
    for (int k = 0; k < WholeVectors(count); ++k) {
        StepTableGroup& g = groups[k / 4];
        for (int i = 0; i < BlockFrames; ++i) {
            g.angle[i][k % 4] = k < count ? tables[k]->angle[i] : 0.0;
            g.sine[i][k % 4] = k < count ? tables[k]->sine[i] : 0.0;
            g.cosine[i][k % 4] = k < count ? tables[k]->cosine[i] : 1.0;
        }
    }
}

// sin(x0 + a + e) with a the angle of a step table's frame and e the small rest, from the sine s0
// and cosine c0 of the first angle x0 and the table's sine and cosine of a: to second order in e,
// or to third (Cubic); below 2^24 cycles |e| < 4e-7 and the cubic term is below 1e-20.
template <bool Cubic>
inline V SineFromTable(V p, V x0, V s0, V c0, V angle, V sinA, V cosA)
{
    const V e = ((TwoPi * p) - x0) - angle;
    const V sinT = s0 * cosA + c0 * sinA;
    const V cosT = c0 * cosA - s0 * sinA;
    if (!Cubic)
        return sinT + (cosT * e - sinT * (0.5 * (e * e)));
    const V e2 = e * e;
    return sinT + (cosT * (e - e2 * e * (1.0 / 6.0)) - sinT * (0.5 * e2));
}

// The sine at every phase of one oscillator's row through a block, from the sine s0 and cosine c0
// at its first angle x0 = TwoPi * p[0] and its step table; the caller has checked that the table's
// angles hold (see SineRows).
template <bool Cubic, class F>
inline void TableSines(const double* p, double s0v, double c0v, double x0, const StepTable& t, F use)
{
    const V s0 = Splat(s0v);
    const V c0 = Splat(c0v);
    const V base = Splat(x0);
    for (int i = 0; i < BlockFrames; i += Lanes)
        use(i, SineFromTable<Cubic>(Load(p + i), base, s0, c0, Load(t.angle + i), Load(t.sine + i),
                                    Load(t.cosine + i)));
}

// Whether the table's angles hold for a row from first angle x0 to last phase (of one oscillator,
// or of four in lanes): exact differences (Sterbenz) while the block spans less than its start,
// and small offsets while the phase is below 2^30.
template <class T>
inline auto TableHolds(T x0, T last)
{
    return Less(last, 1073741824.0) & LessEqual(TwoPi * last, 2.0 * x0);
}

// Whether the rest e does without its cubic term (for one oscillator, or four in lanes): below
// 2^24 cycles.
template <class T>
inline auto QuadraticSuffices(T last)
{
    return Less(last, 16777216.0);
}

// The sine of every phase of count oscillators through a block, each oscillator k advancing by the
// step of its table tables[k]: use(k, i, value) with value the four sines of row k from frame i on,
// sin(TwoPi * phase[k][i]) to within a few units in the last place, oscillator by oscillator and
// frame by frame. Only the first frames entries of each row need be phases.
template <class Use>
inline void EachSineRow(const double (*phase)[BlockFrames], const StepTable* const* tables, int count, int frames,
                        Use use)
{
    // Sixteen oscillators at a time: first the sines and cosines at their first frames, four side
    // by side, so that those overlap; then the rows.
    constexpr int Chunk = 4 * Lanes;
    for (int k0 = 0; k0 < count; k0 += Chunk) {
        const int n = count - k0 < Chunk ? count - k0 : Chunk;
        double first[Chunk], sine[Chunk], cosine[Chunk];
        for (int l = 0; l < Chunk; ++l)
            first[l] = l < n ? TwoPi * phase[k0 + l][0] : 0.0;
        for (int l = 0; l < n; l += Lanes) {
            V s, c;
            SineCosineOfAngle(Load(first + l), s, c);
            Store(sine + l, s);
            Store(cosine + l, c);
        }
        for (int l = 0; l < n; ++l) {
            const int k = k0 + l;
            const double* p = phase[k];
            const double last = p[frames - 1];
            auto useRow = [&use, k](int i, V value) { use(k, i, value); };
            if (!TableHolds(first[l], last)) {
                double row[BlockFrames];
                Sines(p, row, BlockFrames);
                for (int i = 0; i < BlockFrames; i += Lanes)
                    use(k, i, Load(row + i));
            } else if (!QuadraticSuffices(last)) {
                TableSines<true>(p, sine[l], cosine[l], first[l], *tables[k], useRow);
            } else {
                TableSines<false>(p, sine[l], cosine[l], first[l], *tables[k], useRow);
            }
        }
    }
}

// The sine of every phase of count oscillators through a block (as EachSineRow):
// out[k][i] = sin(TwoPi * phase[k][i]).
inline void SineRows(const double (*phase)[BlockFrames], const StepTable* const* tables, int count, int frames,
                     double (*out)[BlockFrames])
{
    EachSineRow(phase, tables, count, frames, [out](int k, int i, V value) { Store(out[k] + i, value); });
}

// The row sums of the sines of count oscillators through a block (as EachSineRow), lowest first:
// sum[i] = ((0.0 + sine[0][i]) + sine[1][i]) + ..., as SineSums without level. Each oscillator's
// row is added in its own frames' lanes, with no turning of oscillators' lanes into rows (see
// SineSumsByRows).
inline void SineRowSums(const double (*phase)[BlockFrames], const StepTable* const* tables, int count, int frames,
                        double* sum)
{
    V acc[BlockFrames / Lanes];
    for (int j = 0; j < BlockFrames / Lanes; ++j)
        acc[j] = Splat(0.0);
    EachSineRow(phase, tables, count, frames, [&acc](int, int i, V value) { acc[i / Lanes] += value; });
    for (int j = 0; j < BlockFrames / Lanes; ++j)
        Store(sum + Lanes * j, acc[j]);
}

// The sines of four oscillators side by side (a lane each) at one frame i, from their phases p
// there, their first angles x0 with sine s0 and cosine c0, and their tables.
template <bool Cubic>
inline V GroupSine(V p, V x0, V s0, V c0, const StepTableGroup& t, int i)
{
    return SineFromTable<Cubic>(p, x0, s0, c0, Load(t.angle[i]), Load(t.sine[i]), Load(t.cosine[i]));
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

// SineRows of oscillators at fixed steps with their phase advance and their sum in one pass. Four
// oscillators at a time advance side by side (as Advance, each stopping after its sounding
// frames) and their sines are taken side by side from their tables; each four frames of the four
// sines are turned into rows and added to the sums of those frames in the oscillators' order,
// lowest first. With level, each sine is first weighed as Contributions weighs a voice's value.
//
// In full: each of count oscillators (the arrays phase, step and sounding hold count rounded up to
// a multiple of 4, the rest 0; tables holds them grouped, the k-th in lane k % 4 of group k / 4)
// advances phase[k] by step[k] once in each of its first sounding[k] frames (every one of the
// frames when sounding is null), and is left at its phase after the block. The sines are added up
// for every frame i, lowest oscillator first: sum[i] = ((0.0 + sine[0][i]) + sine[1][i]) + ...
// With level (else null), each sine is first weighed as ((1 + amSum[i]) * sine[k][i]) *
// level[k][i] in its first sounding[k] frames, +0.0 after them. Only the first frames entries of
// the sum are of use.
inline void SineSums(double* phase, const double* step, const StepTableGroup* tables, const int* sounding,
                     const double* const* level, const double* amSum, int count, int frames, double* sum)
{
    const V lane = V{0.0, 1.0, 2.0, 3.0};  // the number of each lane
    V acc[BlockFrames / Lanes];
    V gain[BlockFrames / Lanes];  // 1 + amSum, for the voices
    for (int j = 0; j < BlockFrames / Lanes; ++j) {
        acc[j] = Splat(0.0);
        gain[j] = level != nullptr ? 1.0 + Load(amSum + Lanes * j) : Splat(1.0);
    }
    // The sines of the group of four from k0 on, given their phases after each frame, and their
    // first angles x0 with sine s0 and cosine c0.
    auto sineGroup = [&](int k0, const double (*ph)[Lanes], V soundingV, V x0, V s0,
                         V c0) __attribute__((always_inline)) {
        const StepTableGroup& t = tables[k0 / Lanes];
        const int n = count - k0 < Lanes ? count - k0 : Lanes;
        const V last = Load(ph[frames - 1]);
        Store(phase + k0, last);

        // The voices that stop sounding within the block.
        const uint32_t stops = LaneBits(Less(soundingV, double(BlockFrames)));
        auto add = [&](int l, int i, V value) {
            if (level != nullptr) {
                value = (gain[i / Lanes] * value) * Load(level[k0 + l] + i);
                if ((stops >> l) & 1u)
                    value = WhileSounding(value, i, soundingV[l]);
            }
            acc[i / Lanes] += value;
        };
        // The table's angles hold in lanes with holds set; the cubic term is needed in lanes with
        // cubic set.
        const uint32_t holds = LaneBits(TableHolds(x0, last));
        const uint32_t cubic = LaneBits(QuadraticSuffices(last)) ^ 15u;
        auto addSines = [&](auto cubicForm) {
            // SineSumsUnroll groups of four frames a turn (the instruction set's header): all
            // eight where their sums stay in registers, else fewer, the sums in memory between.
#pragma GCC unroll SineSumsUnroll
            for (int i = 0; i < BlockFrames; i += Lanes) {
                V v[Lanes], rows[Lanes];
                for (int f = 0; f < Lanes; ++f)
                    v[f] = GroupSine<decltype(cubicForm)::value>(Load(ph[i + f]), x0, s0, c0, t, i + f);
                Transpose(v, rows);
                if (n == Lanes) {
                    add(0, i, rows[0]);
                    add(1, i, rows[1]);
                    add(2, i, rows[2]);
                    add(3, i, rows[3]);
                } else {
                    for (int l = 0; l < n; ++l)
                        add(l, i, rows[l]);
                }
            }
        };
        if (holds == 15u && cubic == 0u) {
            addSines(std::false_type());
            return;
        }
        if (holds == 15u && cubic == 15u) {
            addSines(std::true_type());
            return;
        }
        // Oscillators in different forms: each row on its own.
        double values[Lanes][BlockFrames];
        const VI cubicLanes = ~QuadraticSuffices(last);
        for (int i = 0; i < BlockFrames; i += Lanes) {
            V v[Lanes], rows[Lanes];
            for (int f = 0; f < Lanes; ++f) {
                const V pv = Load(ph[i + f]);
                v[f] = Select(cubicLanes, GroupSine<true>(pv, x0, s0, c0, t, i + f),
                              GroupSine<false>(pv, x0, s0, c0, t, i + f));
            }
            Transpose(v, rows);
            for (int l = 0; l < Lanes; ++l)
                Store(values[l] + i, rows[l]);
        }
        for (int l = 0; l < n; ++l) {
            if ((holds >> l) & 1u)
                continue;
            // As Sines on the oscillator's row.
            for (int i = 0; i < BlockFrames; i += Lanes)
                Store(values[l] + i, SineVector(V{ph[i][l], ph[i + 1][l], ph[i + 2][l], ph[i + 3][l]}));
        }
        for (int l = 0; l < n; ++l)
            for (int i = 0; i < BlockFrames; i += Lanes)
                add(l, i, Load(values[l] + i));
    };
    // Four groups of four at a time: their phases advance side by side, so that the four chains
    // of additions overlap, and then their sines follow group by group.
    constexpr int Chains = 4;
    for (int c1 = 0; c1 < count; c1 += Chains * Lanes) {
        double ph[Chains][BlockFrames][Lanes];  // the phase of each group after each frame
        V soundingOf[Chains];
        V p[Chains], d[Chains];
        bool whole = true;
        for (int q = 0; q < Chains; ++q) {
            const int k0 = c1 + q * Lanes;
            const int n = count - k0 < Lanes ? (count - k0 > 0 ? count - k0 : 0) : Lanes;
            const VI present = Less(lane, double(n));
            // The frames each of the four sounds in (every frame for lanes past the last).
            V soundingV = Splat(double(frames));
            if (sounding != nullptr && n > 0)
                soundingV = LoadInts(sounding + k0);
            soundingOf[q] = Select(present, soundingV, Splat(double(BlockFrames)));
            whole = whole && AllSet(GreaterEqual(soundingOf[q], double(BlockFrames)));
            p[q] = n > 0 ? Load(phase + k0) : Splat(0.0);
            d[q] = n > 0 ? Load(step + k0) : Splat(0.0);
        }
        if (whole) {
            for (int i = 0; i < BlockFrames; ++i) {
                for (int q = 0; q < Chains; ++q) {
                    p[q] += d[q];
                    Store(ph[q][i], p[q]);
                }
            }
        } else {
            for (int i = 0; i < BlockFrames; ++i) {
                for (int q = 0; q < Chains; ++q) {
                    // 0.0 once the oscillator has stopped sounding.
                    p[q] += Select(Less(Splat(double(i)), soundingOf[q]), d[q], Splat(0.0));
                    Store(ph[q][i], p[q]);
                }
            }
        }
        // The sine and cosine at the first frame of each group (0.0 in lanes past the last), the
        // four side by side too.
        V x0[Chains], s0[Chains], c0[Chains];
        for (int q = 0; q < Chains; ++q) {
            const VI present = Less(lane, double(count - (c1 + q * Lanes)));
            x0[q] = Select(present, TwoPi * Load(ph[q][0]), Splat(0.0));
            SineCosineOfAngle(x0[q], s0[q], c0[q]);
        }
        for (int q = 0; q < Chains && c1 + q * Lanes < count; ++q)
            sineGroup(c1 + q * Lanes, ph[q], soundingOf[q], x0[q], s0[q], c0[q]);
    }
    for (int i = 0; i < BlockFrames; i += Lanes)
        Store(sum + i, acc[i / Lanes]);
}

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

inline uint32_t DrawMaskOf(const double* phase, int frames, int32_t nextStep, double* fraction)
{
    // DrawScan (oscillator.h) four frames at a time: a draw at frame i when its half-cycle count
    // K passes both the one before and nextStep - 1: the first frame that reaches nextStep, and
    // from then on each frame that enters a new half-cycle. Needs 2 * phase below 2^31. With
    // fraction, also 2 * phase - K for each frame.
    const double floorStep = double(nextStep) - 1.0;
    const bool reaches = HalfCyclesOf(phase[frames - 1]).count > floorStep;  // a phase never falls
    if (!reaches && fraction == nullptr)
        return 0;  // the block never reaches nextStep
    V before = Splat(floorStep);
    uint32_t mask = 0;
    for (int i = 0; i < BlockFrames; i += Lanes) {
        const HalfCycles<V> h = HalfCyclesOf(Load(phase + i));
        if (fraction != nullptr)
            Store(fraction + i, h.fraction);
        // The count of the frame before each lane, but never below nextStep - 1.
        V previous = AfterLast(before, h.count);
        previous = Select(Greater(previous, floorStep), previous, Splat(floorStep));
        mask |= LaneBits(Greater(h.count, previous)) << i;
        before = h.count;
    }
    if (!reaches)
        return 0;
    return mask & FramesBetween(0, frames);
}

// DrawMaskOf for phases that never fall, from nextStep and the half-cycle count lastCount after
// the block's last frame (at least nextStep): a frame draws when its count first reaches one of
// the whole numbers n from nextStep to lastCount, that is when 2 * phase first reaches n. (The
// first draw is the first frame whose count reaches nextStep, and each later one the first frame
// of a new half-cycle: the first frame whose count reaches that half-cycle's number.) Quicker
// than the count of every frame where the block reaches few numbers; needs 2 * phase below 2^31.
inline uint32_t DrawMaskOfCrossings(const double* phase, int frames, int32_t nextStep, int32_t lastCount)
{
    uint32_t mask = 0;
    for (int32_t n = nextStep; n <= lastCount; ++n) {
        const double number = double(n);
        uint32_t reached = 0;
        for (int i = 0; i < BlockFrames; i += Lanes)
            reached |= LaneBits(GreaterEqual(2.0 * Load(phase + i), number)) << i;
        reached &= FramesBetween(0, frames);
        mask |= reached & (0u - reached);  // the first of them
    }
    return mask;
}

// An oscillator's two random values in four frames (lanes) in some of which it draws (draws: bit l
// for a draw in lane l, not 0), from its values pk and ck before them and its drawn values there;
// pk and ck are moved on past the draws.
inline void LanesOfDraws(uint32_t draws, const double* drawn, double& pk, double& ck, V& p, V& c)
{
    if (draws == 15u) {
        // A draw in every frame (far above hearing): each value follows the one before.
        c = Load(drawn);
        p = AfterLast(Splat(ck), c);
        pk = c[2];
        ck = c[3];
    } else if ((draws & (draws - 1)) == 0) {
        // One draw, in lane j: from it on, the drawn value follows the current one. (Built in
        // registers: lanes written one by one and read as a vector stall the loads.)
        const int j = __builtin_ctz(draws);
        const VI from = GreaterEqual(V{0.0, 1.0, 2.0, 3.0}, double(j));
        c = Select(from, Splat(drawn[j]), Splat(ck));
        p = Select(from, Splat(ck), Splat(pk));
        TakeDraw(drawn[j], pk, ck);
    } else {
        double pl[Lanes], cl[Lanes];
        for (int l = 0; l < Lanes; ++l) {
            if ((draws >> l) & 1u)
                TakeDraw(drawn[l], pk, ck);
            pl[l] = pk;
            cl[l] = ck;
        }
        p = Load(pl);
        c = Load(cl);
    }
}

inline void RandomValuesOf(uint32_t waveform, const double* phase, uint32_t mask, const double* drawn,
                           const double* knownFraction, double& previousValue, double& currentValue, double* out)
{
    double previous = previousValue;
    double current = currentValue;
    if (waveform == SampleAndHold) {
        if (mask == 0) {
            for (int i = 0; i < BlockFrames; i += Lanes)
                Store(out + i, Splat(current));
        } else {
            for (int i = 0; i < BlockFrames; i += Lanes) {
                const uint32_t draws = (mask >> i) & 15u;
                V p, c = Splat(current);
                if (draws != 0)
                    LanesOfDraws(draws, drawn + i, previous, current, p, c);
                Store(out + i, c);
            }
        }
    } else {  // Noise: a straight line across each half-cycle
        double computed[BlockFrames];
        const double* fraction = knownFraction;
        if (fraction == nullptr) {
            for (int i = 0; i < BlockFrames; i += Lanes) {
                const V p = Load(phase + i);
                // The usual case is quick: no large, infinite or NaN phase to keep apart.
                Store(computed + i, HalfCycleFraction(p, AllSet(Less(2.0 * p, QuickWholeLimit))));
            }
            fraction = computed;
        }
        if (mask == 0) {
            const V p = Splat(previous);
            const V c = Splat(current);
            for (int i = 0; i < BlockFrames; i += Lanes) {
                const V t = Load(fraction + i);
                Store(out + i, NoiseLine(t, p, c));
            }
        } else {
            for (int i = 0; i < BlockFrames; i += Lanes) {
                const uint32_t draws = (mask >> i) & 15u;
                V p = Splat(previous), c = Splat(current);
                if (draws != 0)
                    LanesOfDraws(draws, drawn + i, previous, current, p, c);
                Store(out + i, NoiseLine(Load(fraction + i), p, c));
            }
        }
    }
    previousValue = previous;
    currentValue = current;
}

// For count SampleAndHold or Noise oscillators: the frames of a block (bit i for frame i, among
// the first frames[k]) in which oscillator k draws, given its phase after each frame and its
// nextStep before the block. The phases must stay below 2^29. With fractions (or null), also
// fmod(2 * phase, 1.0) of every frame, for the Noise values.
inline void DrawMasks(const double (*phase)[BlockFrames], const int* frames, const int32_t* nextStep, int count,
                      uint32_t* masks, double (*fractions)[BlockFrames])
{
    for (int k = 0; k < count; ++k)
        masks[k] = DrawMaskOf(phase[k], frames[k], nextStep[k], fractions != nullptr ? fractions[k] : nullptr);
}

// The SampleAndHold or Noise value of each frame of a block for count oscillators, taking
// drawn[k][i] as oscillator k's new random value in each frame of its mask, and the fractions of
// DrawMasks if given (else null); updates each oscillator's two random values.
inline void RandomValues(uint32_t waveform, const double (*phase)[BlockFrames], const uint32_t* masks,
                         const double (*drawn)[BlockFrames], const double (*fractions)[BlockFrames], double* previous,
                         double* current, int count, double (*out)[BlockFrames])
{
    for (int k = 0; k < count; ++k)
        RandomValuesOf(waveform, phase[k], masks[k], drawn[k], fractions != nullptr ? fractions[k] : nullptr,
                       previous[k], current[k], out[k]);
}

// One key's values in Groups vectors of four frames from frame first, added to the totals: the
// common case of a key that draws in none of them.
template <int Groups>
inline void AddSteadyKey(bool hold, bool quick, const double* phase, int first, double pk, double ck, V* total)
{
    const V p = Splat(pk);
    const V c = Splat(ck);
    if (hold) {
        for (int g = 0; g < Groups; ++g)
            total[g] += c;
    } else if (quick) {
#pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g) {
            const V t = HalfCycleFraction(Load(phase + first + g * Lanes), true);
            total[g] += NoiseLine(t, p, c);
        }
    } else {
        for (int g = 0; g < Groups; ++g) {
            const V t = HalfCycleFraction(Load(phase + first + g * Lanes), false);
            total[g] += NoiseLine(t, p, c);
        }
    }
}

// The values of one key that draws in some of Groups vectors of four frames from frame first
// (mask: bit i for a draw in frame i), its two random values pk and ck moved on past its draws.
template <int Groups>
inline void DrawingKeyValues(bool hold, bool quick, const double* phase, const double* drawn, uint32_t mask,
                             int first, double& pk, double& ck, double* out)
{
    for (int g = 0; g < Groups; ++g) {
        const int f = first + g * Lanes;
        const uint32_t draws = (mask >> f) & 15u;
        V p = Splat(pk);
        V c = Splat(ck);
        if (draws != 0)
            LanesOfDraws(draws, drawn + f, pk, ck, p, c);
        Store(out + g * Lanes, hold ? c : NoiseLine(HalfCycleFraction(Load(phase + f), quick), p, c));
    }
}

// Phases only grow: below a quarter of QuickWholeLimit in the span's last frame, the quick
// fraction holds in all of it.
inline bool QuickFractions(const double* phase, int to)
{
    return phase[to - 1] < 0.25 * QuickWholeLimit;
}

// Keys from..to-1 of a row, none of which draws in the span, added to the totals.
template <int Groups>
inline void AddSteadyKeys(bool hold, const double (*phases)[BlockFrames], const double* previous,
                          const double* current, int from, int to, int first, int last, V* total)
{
    for (int k = from; k < to; ++k)
        AddSteadyKey<Groups>(hold, QuickFractions(phases[k], last), phases[k], first, previous[k], current[k], total);
}

// RowSums over Groups vectors of four frames from frame first, the accumulators in registers:
// the runs of keys between two that draw in one tight loop each, and each drawing key's values
// found first, apart from them.
template <int Groups>
inline void RowSumsOf(uint32_t waveform, const double (*phases)[BlockFrames], const uint32_t* masks,
                      const uint64_t* drawing, const double (*drawn)[BlockFrames], double* previous, double* current,
                      int count, int first, int to, uint32_t window, bool keep, double* sum)
{
    V total[Groups];
    for (int g = 0; g < Groups; ++g)
        total[g] = Splat(0.0);
    const bool hold = waveform == SampleAndHold;  // else Noise
    int k = 0;  // the keys below it are added
    for (int w = 0; w < 2; ++w) {
        for (uint64_t bits = drawing[w]; bits != 0; bits &= bits - 1) {
            const int key = w * 64 + __builtin_ctzll(bits);
            AddSteadyKeys<Groups>(hold, phases, previous, current, k, key, first, to, total);
            k = key + 1;
            double pk = previous[key];
            double ck = current[key];
            double values[Groups * Lanes];
            DrawingKeyValues<Groups>(hold, QuickFractions(phases[key], to), phases[key], drawn[key], masks[key] & window,
                                     first, pk, ck, values);
            for (int g = 0; g < Groups; ++g)
                total[g] += Load(values + g * Lanes);
            if (keep) {
                previous[key] = pk;
                current[key] = ck;
            }
        }
    }
    AddSteadyKeys<Groups>(hold, phases, previous, current, k, count, first, to, total);
    for (int g = 0; g < Groups; ++g)
        Store(sum + first + g * Lanes, total[g]);
}

// The sum of a SampleAndHold or Noise row in frames from..to-1 of a block, written to sum[i] for
// those frames (the others of their groups of four are written too, with no meaning), given each
// key's phases, its two random values before frame `from`, and its draw mask and drawn values for
// the block, and the keys that draw in those frames (drawing: bit k % 64 of word k / 64 for key k,
// none at or above count). With keep, the two values are updated to after frame to-1.
// Kept out of line (as FrameVoiceSteps): inlined into the interleaved path's loop over groups of
// frames, it crowds that loop's registers.
__attribute__((noinline)) inline void RowSums(uint32_t waveform, const double (*phases)[BlockFrames],
                                              const uint32_t* masks, const uint64_t* drawing,
                                              const double (*drawn)[BlockFrames], double* previous, double* current,
                                              int count, int from, int to, bool keep, double* sum)
{
    // Four frames per vector from the one holding frame `from`; the keys added lowest first in
    // every frame, as one frame adds them.
    const uint32_t window = FramesBetween(from, to);
    const int first = from & ~(Lanes - 1);
    if (to - first <= Lanes)
        RowSumsOf<1>(waveform, phases, masks, drawing, drawn, previous, current, count, first, to, window, keep, sum);
    else
        RowSumsOf<BlockFrames / Lanes>(waveform, phases, masks, drawing, drawn, previous, current, count, 0, to, window,
                                       keep, sum);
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

}  // namespace BLOCK_ISA
