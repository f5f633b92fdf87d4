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

// The Square (1), Sawtooth (2) or Triangle (3) value at four phases.
template <int Waveform>
inline V ShapeOf(V p, double duty, double peak)
{
    const V u = Fraction(p);
    if (Waveform == Square)
        return Select(u < duty, Splat(1.0), Splat(-1.0));
    if (Waveform == Sawtooth)
        return 2.0 * u - 1.0;
    // Each lane's own side of the peak with one division: 1 - 2 (u - p) / (1 - p) or 2 u / p - 1.
    const VI falling = u >= peak;
    const V q = Select(falling, 2.0 * (u - peak), 2.0 * u) / Select(falling, Splat(1.0 - peak), Splat(peak));
    return Select(falling, 1.0 - q, q - 1.0);
}

// The Square, Sawtooth and Triangle waveforms at each phase, exactly as the oscillator evaluates
// them.
inline void Shapes(uint32_t waveform, const double* phase, double* out, int count, double duty, double peak)
{
    if (waveform == Square)
        Map(phase, out, count, 0.0, [duty, peak](V p) { return ShapeOf<Square>(p, duty, peak); });
    else if (waveform == Sawtooth)
        Map(phase, out, count, 0.0, [duty, peak](V p) { return ShapeOf<Sawtooth>(p, duty, peak); });
    else
        Map(phase, out, count, 0.0, [duty, peak](V p) { return ShapeOf<Triangle>(p, duty, peak); });
}

// The row sums of count keys of one waveform through a block, keys added lowest first.
template <int Waveform>
inline void ShapeSumsOf(const double (*phase)[BlockFrames], int count, double duty, double peak, double* sum)
{
    V total[BlockFrames / Lanes];
    for (int g = 0; g < BlockFrames / Lanes; ++g)
        total[g] = Splat(0.0);
    for (int k = 0; k < count; ++k) {
#pragma GCC unroll 8
        for (int g = 0; g < BlockFrames / Lanes; ++g)
            total[g] += ShapeOf<Waveform>(Load(phase[k] + g * Lanes), duty, peak);
    }
    for (int g = 0; g < BlockFrames / Lanes; ++g)
        Store(sum + g * Lanes, total[g]);
}

// The row sum of every frame of count keys of the Square, Sawtooth or Triangle waveform, keys
// added lowest first: Shapes and Sum in one pass.
inline void ShapeSums(uint32_t waveform, const double (*phase)[BlockFrames], int count, double duty, double peak,
                      double* sum)
{
    if (waveform == Square)
        ShapeSumsOf<Square>(phase, count, duty, peak, sum);
    else if (waveform == Sawtooth)
        ShapeSumsOf<Sawtooth>(phase, count, duty, peak, sum);
    else
        ShapeSumsOf<Triangle>(phase, count, duty, peak, sum);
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
    for (int k = 0; k < ((count + 3) & ~3); ++k) {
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

// Whether the table's angles hold for a row from first angle x0 to last phase: exact differences
// (Sterbenz) while the block spans less than its start, and small offsets while the phase is
// below 2^30.
inline bool TableHolds(double x0, double last)
{
    return last < 1073741824.0 && TwoPi * last <= 2.0 * x0;
}

// Whether the rest e needs its cubic term: from 2^24 cycles on.
inline bool NeedsCubic(double last)
{
    return !(last < 16777216.0);
}

// The sine of every phase of count oscillators through a block, each oscillator k advancing by the
// step of its table tables[k]: out[k][i] = sin(TwoPi * phase[k][i]), to within a few units in the
// last place. Only the first frames entries of each row need be phases.
inline void SineRows(const double (*phase)[BlockFrames], const StepTable* const* tables, int count, int frames,
                     double (*out)[BlockFrames])
{
    for (int k0 = 0; k0 < count; k0 += Lanes) {
        // The sine and cosine at the first frame of four oscillators at once.
        const int n = count - k0 < Lanes ? count - k0 : Lanes;
        double first[Lanes] = {0.0, 0.0, 0.0, 0.0};
        for (int l = 0; l < n; ++l)
            first[l] = TwoPi * phase[k0 + l][0];
        V s0v, c0v;
        SineCosineOfAngle(Load(first), s0v, c0v);
        for (int l = 0; l < n; ++l) {
            const int k = k0 + l;
            const double* p = phase[k];
            const double last = p[frames - 1];
            if (!TableHolds(first[l], last)) {
                Sines(p, out[k], BlockFrames);
                continue;
            }
            double* row = out[k];
            auto store = [row](int i, V value) { Store(row + i, value); };
            if (NeedsCubic(last))
                TableSines<true>(p, s0v[l], c0v[l], first[l], *tables[k], store);
            else
                TableSines<false>(p, s0v[l], c0v[l], first[l], *tables[k], store);
        }
    }
}

// The sines of four oscillators side by side (a lane each) at one frame i, from their phases p
// there, their first angles x0 with sine s0 and cosine c0, and their tables.
template <bool Cubic>
inline V GroupSine(V p, V x0, V s0, V c0, const StepTableGroup& t, int i)
{
    return SineFromTable<Cubic>(p, x0, s0, c0, Load(t.angle[i]), Load(t.sine[i]), Load(t.cosine[i]));
}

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

// SineRows of oscillators at fixed steps with their phase advance and their sum in one pass. Four
// oscillators at a time advance side by side (as Advance, each stopping after its sounding
// frames) and their sines are taken side by side from their tables; each four frames of the four
// sines are turned into rows and added to the sums of those frames in the oscillators' order (as
// Sum). With level, each sine is first weighed as Contributions weighs a voice's value.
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
    typedef int32_t VS __attribute__((vector_size(16)));
    const V frame0 = V{0.0, 1.0, 2.0, 3.0};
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
        const uint32_t stops = LaneBits(soundingV < double(BlockFrames));
        auto add = [&](int l, int i, V value) {
            if (level != nullptr) {
                value = (gain[i / Lanes] * value) * Load(level[k0 + l] + i);
                if ((stops >> l) & 1u)
                    value = Select((frame0 + double(i)) < soundingV[l], value, Splat(0.0));
            }
            acc[i / Lanes] += value;
        };
        // The table's angles hold (see SineRows) in lanes with holds set; the cubic term is needed
        // from 2^24 cycles on.
        const uint32_t holds = LaneBits((last < 1073741824.0) & (TwoPi * last <= 2.0 * x0));
        const uint32_t cubic = LaneBits(last < 16777216.0) ^ 15u;
        auto addSines = [&](auto cubicForm) {
#pragma GCC unroll 8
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
        const VI cubicLanes = (last < 16777216.0) == 0;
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
            const VI present = frame0 < double(n);
            // The frames each of the four sounds in (every frame for lanes past the last).
            V soundingV = Splat(double(frames));
            if (sounding != nullptr && n > 0) {
                VS s;
                std::memcpy(&s, sounding + k0, sizeof s);
                soundingV = __builtin_convertvector(s, V);
            }
            soundingOf[q] = Select(present, soundingV, Splat(double(BlockFrames)));
            whole = whole && AllSet(soundingOf[q] >= double(BlockFrames));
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
                    p[q] += Select(Splat(double(i)) < soundingOf[q], d[q], Splat(0.0));
                    Store(ph[q][i], p[q]);
                }
            }
        }
        // The sine and cosine at the first frame of each group (0.0 in lanes past the last), the
        // four side by side too.
        V x0[Chains], s0[Chains], c0[Chains];
        for (int q = 0; q < Chains; ++q) {
            const VI present = frame0 < double(count - (c1 + q * Lanes));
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

// sum[i] = ((0.0 + rows[0][i]) + rows[1][i]) + ... + rows[count - 1][i], for every frame i.
inline void Sum(const double (*rows)[BlockFrames], int count, double* sum)
{
    static_assert(BlockFrames == 8 * Lanes, "eight accumulators span the block");
    V s0 = Splat(0.0), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    for (int k = 0; k < count; ++k) {
        const double* r = rows[k];
        s0 += Load(r);
        s1 += Load(r + 4);
        s2 += Load(r + 8);
        s3 += Load(r + 12);
        s4 += Load(r + 16);
        s5 += Load(r + 20);
        s6 += Load(r + 24);
        s7 += Load(r + 28);
    }
    Store(sum, s0);
    Store(sum + 4, s1);
    Store(sum + 8, s2);
    Store(sum + 12, s3);
    Store(sum + 16, s4);
    Store(sum + 20, s5);
    Store(sum + 24, s6);
    Store(sum + 28, s7);
}

// Each voice's share of the mix in each frame of a block, for the count voices whose slots are
// given: out[a][i] = ((1 + amSum[i]) * values[a][i]) * level[slot][i] in the voice's first
// sounding[slot] frames, +0.0 after them.
inline void Contributions(const double (*values)[BlockFrames], const double (*level)[BlockFrames], const int* slots,
                          const int* sounding, int count, const double* amSum, double (*out)[BlockFrames])
{
    const V frame0 = V{0.0, 1.0, 2.0, 3.0};
    for (int a = 0; a < count; ++a) {
        const double* value = values[a];
        const double* lev = level[slots[a]];
        const double soundingFrames = sounding[slots[a]];
        for (int i = 0; i < BlockFrames; i += Lanes) {
            const V c = ((1.0 + Load(amSum + i)) * Load(value + i)) * Load(lev + i);
            // +0.0 where the voice is silent: adding it leaves the mix as it is.
            Store(out[a] + i, Select((frame0 + double(i)) < soundingFrames, c, Splat(0.0)));
        }
    }
}

inline uint32_t DrawMaskOf(const double* phase, int frames, int32_t nextStep, double* fraction)
{
    // A draw at frame i when its half-cycle count K passes both the one before and nextStep - 1:
    // the first frame that reaches nextStep, and from then on each frame that enters a new
    // half-cycle. Needs 2 * phase below 2^31. With fraction, also 2 * phase - K for each frame.
    const double floorStep = double(nextStep) - 1.0;
    const double lastCount = std::floor(2.0 * phase[frames - 1]);
    const bool reaches = lastCount > floorStep;
    if (!reaches && fraction == nullptr)
        return 0;  // the block never reaches nextStep
    V before = Splat(floorStep);
    uint32_t mask = 0;
    for (int i = 0; i < BlockFrames; i += Lanes) {
        const V x = 2.0 * Load(phase + i);
        V k = (x + Two52) - Two52;
        k = Select(k > x, k - 1.0, k);
        if (fraction != nullptr)
            Store(fraction + i, x - k);
        // The count of the frame before each lane, but never below nextStep - 1.
        V previous = __builtin_shufflevector(before, k, 3, 4, 5, 6);
        previous = Select(previous > floorStep, previous, Splat(floorStep));
        mask |= LaneBits(k > previous) << i;
        before = k;
    }
    if (!reaches)
        return 0;
    return frames >= 32 ? mask : mask & ((1u << frames) - 1u);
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
            // Four frames at a time where none of them draws.
            for (int i = 0; i < BlockFrames; i += Lanes) {
                if (((mask >> i) & 15u) == 0) {
                    Store(out + i, Splat(current));
                    continue;
                }
                for (int j = i; j < i + Lanes; ++j) {
                    if ((mask >> j) & 1u) {
                        previous = current;
                        current = drawn[j];
                    }
                    out[j] = current;
                }
            }
        }
    } else {  // Noise: a straight line across each half-cycle
        double computed[BlockFrames];
        const double* fraction = knownFraction;
        if (fraction == nullptr) {
            for (int i = 0; i < BlockFrames; i += Lanes) {
                const V x = 2.0 * Load(phase + i);
                if (AllSet(x < Two52)) {  // the usual case: no large, infinite or NaN phase to keep apart
                    V t = (x + Two52) - Two52;
                    t = Select(t > x, t - 1.0, t);
                    Store(computed + i, x - t);
                } else {
                    Store(computed + i, Fraction(x));
                }
            }
            fraction = computed;
        }
        if (mask == 0) {
            const V p = Splat(previous);
            const V c = Splat(current);
            for (int i = 0; i < BlockFrames; i += Lanes) {
                const V t = Load(fraction + i);
                Store(out + i, (1.0 - t) * p + t * c);
            }
        } else {
            for (int i = 0; i < BlockFrames; i += Lanes) {
                if (((mask >> i) & 15u) == 0) {
                    const V t = Load(fraction + i);
                    Store(out + i, (1.0 - t) * Splat(previous) + t * Splat(current));
                    continue;
                }
                for (int j = i; j < i + Lanes; ++j) {
                    if ((mask >> j) & 1u) {
                        previous = current;
                        current = drawn[j];
                    }
                    const double t = fraction[j];
                    out[j] = (1.0 - t) * previous + t * current;
                }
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

// RowSums over Groups vectors of four frames from frame first, the accumulators in registers.
// fmod(2 * phase, 1.0) of four phases; quick when they are below 2^50.
inline V HalfCycleFraction(V phase, bool quick)
{
    const V x = 2.0 * phase;
    if (!quick)
        return Fraction(x);
    V whole = (x + Two52) - Two52;
    whole = Select(whole > x, whole - 1.0, whole);
    return x - whole;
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
            total[g] += (1.0 - t) * p + t * c;
        }
    } else {
        for (int g = 0; g < Groups; ++g) {
            const V t = HalfCycleFraction(Load(phase + first + g * Lanes), false);
            total[g] += (1.0 - t) * p + t * c;
        }
    }
}

// RowSums over Groups vectors of four frames from frame first, the accumulators in registers.
template <int Groups>
inline void RowSumsOf(uint32_t waveform, const double (*phases)[BlockFrames], const uint32_t* masks,
                      const double (*drawn)[BlockFrames], double* previous, double* current, int count, int first,
                      int to, uint32_t window, bool keep, double* sum)
{
    V total[Groups];
    for (int g = 0; g < Groups; ++g)
        total[g] = Splat(0.0);
    const bool hold = waveform == SampleAndHold;  // else Noise
    for (int k = 0; k < count; ++k) {
        double pk = previous[k];
        double ck = current[k];
        // Phases only grow: below 2^50 in the span's last frame, the quick fraction holds in all.
        const bool quick = phases[k][to - 1] < 0x1p50;
        const uint32_t mask = masks[k] & window;
        if (mask == 0) {
            AddSteadyKey<Groups>(hold, quick, phases[k], first, pk, ck, total);
            continue;
        }
        for (int g = 0; g < Groups; ++g) {
            const int f = first + g * Lanes;
            const uint32_t draws = (mask >> f) & 15u;
            V p = Splat(pk);
            V c = Splat(ck);
            if (draws == 15u) {
                // A draw in every frame (a key far above hearing): each value follows the one before.
                c = Load(drawn[k] + f);
                p = __builtin_shufflevector(Splat(ck), c, 0, 4, 5, 6);
                pk = c[2];
                ck = c[3];
            } else if (draws != 0) {
                double pl[Lanes], cl[Lanes];
                for (int l = 0; l < Lanes; ++l) {
                    if ((draws >> l) & 1u) {
                        pk = ck;
                        ck = drawn[k][f + l];
                    }
                    pl[l] = pk;
                    cl[l] = ck;
                }
                p = Load(pl);
                c = Load(cl);
            }
            if (hold) {
                total[g] += c;
            } else {
                const V t = HalfCycleFraction(Load(phases[k] + f), quick);
                total[g] += (1.0 - t) * p + t * c;
            }
        }
        if (keep) {
            previous[k] = pk;
            current[k] = ck;
        }
    }
    for (int g = 0; g < Groups; ++g)
        Store(sum + first + g * Lanes, total[g]);
}

// The sum of a SampleAndHold or Noise row in frames from..to-1 of a block, written to sum[i] for
// those frames (the others of their groups of four are written too, with no meaning), given each
// key's phases, its two random values before frame `from`, and its draw mask and drawn values for
// the block. With keep, the two values are updated to after frame to-1.
// Kept out of line (as VoiceSteps): inlined into the interleaved path's loop over groups of
// frames, it crowds that loop's registers.
__attribute__((noinline)) inline void RowSums(uint32_t waveform, const double (*phases)[BlockFrames],
                                              const uint32_t* masks, const double (*drawn)[BlockFrames],
                                              double* previous, double* current, int count, int from, int to,
                                              bool keep, double* sum)
{
    // Four frames per vector from the one holding frame `from`; the keys added lowest first in
    // every frame, as one frame adds them.
    const uint32_t window = (to >= 32 ? ~0u : (1u << to) - 1u) & ~((1u << from) - 1u);
    const int first = from & ~(Lanes - 1);
    if (to - first <= Lanes)
        RowSumsOf<1>(waveform, phases, masks, drawn, previous, current, count, first, to, window, keep, sum);
    else
        RowSumsOf<BlockFrames / Lanes>(waveform, phases, masks, drawn, previous, current, count, 0, to, window, keep,
                                       sum);
}

// The phase increment of each voice in one frame: the frequency of its pitch (baseFrequency where
// the pitch is basePitch) as a phase step. The arrays hold count rounded up to a multiple of 4.
// Kept out of line, as RowSums.
__attribute__((noinline)) inline void VoiceSteps(const double* pitch, const double* basePitch,
                                                 const double* baseFrequency, int count, double* step)
{
    for (int i = 0; i < count; i += Lanes) {
        const V pv = Load(pitch + i);
        // A pitch that FM leaves where it was has the frequency already known.
        const V frequency = Select(pv == Load(basePitch + i), Load(baseFrequency + i), FrequencyVector(pv));
        Store(step + i, frequency / double(SampleRate));
    }
}

// The phase increment of each of count voices in each frame of a block in which FM moves their
// pitch: step[a][i] = the frequency of basePitch[a] + fmSum[i] (as Frequencies gives it;
// baseFrequency[a] where that is basePitch[a]) as a phase step, in the voice's first sounding[a]
// frames, and 0.0 after them.
inline void BlockSteps(const double* fmSum, const double* basePitch, const double* baseFrequency, const int* sounding,
                       int count, double (*step)[BlockFrames])
{
    const V frame0 = V{0.0, 1.0, 2.0, 3.0};
    for (int a = 0; a < count; ++a) {
        const double base = basePitch[a];
        const V known = Splat(baseFrequency[a]);
        const double frames = sounding[a];
        for (int i = 0; i < BlockFrames; i += Lanes) {
            const V pv = base + Load(fmSum + i);
            // A pitch that FM leaves where it was has the frequency already known.
            const V frequency = Select(pv == base, known, FrequencyVector(pv));
            Store(step[a] + i, Select(frame0 + double(i) < frames, frequency / double(SampleRate), Splat(0.0)));
        }
    }
}

inline V SampleValues(V mix, double gain, double ceiling)
{
    V m = gain * mix;
    m = Select(m < -ceiling, Splat(-ceiling), m);
    m = Select(m > ceiling, Splat(ceiling), m);
    // As SampleFromMix: NaN is silence, and the ends of the 16-bit range hold.
    m = Select(m == m, m, Splat(0.0));
    m = Select(m >= 32767.0, Splat(32767.0), m);
    return Select(m <= -32768.0, Splat(-32768.0), m);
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
