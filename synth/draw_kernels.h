// The block kernels of the random waveforms (SampleAndHold and Noise): the frames in which each
// oscillator draws, its values given the drawn numbers, and the row sums of a modulator row of them.
// Every value is exactly the oscillator's.
// Compiled into each instruction-set build of the block renderer, in the namespace BLOCK_ISA names.
#pragma once

#include <cstdint>

#include "app/synth_state.h"
#include "synth/block_builds.h"
#include "synth/block_lanes.h"
#include "synth/oscillator.h"
#include "synth/vector_ops.h"

namespace BLOCK_ISA {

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

}  // namespace BLOCK_ISA
