// The block kernels of the sine: the step tables of oscillators at fixed steps, the sines of rows
// of phases through a block, and their row sums, within a few units in the last place of the
// library's sines (the vector sine of vector_math_simd.h, and angles added from the tables).
// Compiled into each instruction-set build of the block renderer, in the namespace BLOCK_ISA names.
#pragma once

#include <cstdint>
#include <type_traits>

#include "synth/block_builds.h"
#include "synth/block_lanes.h"
#include "synth/oscillator.h"
#include "synth/vector_math_simd.h"
#include "synth/vector_ops.h"

namespace BLOCK_ISA {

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
// row is added in its own frames' lanes, with no turning of oscillators' lanes into rows. A
// modulator row of sines is summed so (Advance, then SineRowSums) rather than four keys side by
// side (SineSums) where the instruction set's header sets SineSumsByRows.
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

}  // namespace BLOCK_ISA
