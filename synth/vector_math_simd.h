// Vector maths on four doubles at a time, in the vector operations of vector_ops.h: the sine of
// oscillator phases and 2^x for note frequencies. Every step is a single IEEE operation on each
// lane (no fused multiply-add), so every instruction-set build gives the same bits. The sine and
// the frequency are within a unit or two in the last place of the exact values, and most often the
// library's own doubles; arguments outside the fast range go through the library itself
// (vector_math.h).
//
// Included by the block renderer's sources, which are compiled once per instruction set: the
// definitions go into the namespace BLOCK_ISA names, so that the copies of two builds never meet.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "synth/oscillator.h"
#include "synth/vector_math.h"
#include "synth/vector_math_tables.h"
#include "synth/vector_ops.h"

namespace BLOCK_ISA {

using vectormath::vectorMathTables;
using vectormath::ReduceLargeAngle;
using vectormath::SineFallback;

// 1.5 * 2^52: adding and subtracting it rounds a value below 2^51 in magnitude to an integer,
// which then sits in the low bits of the sum.
constexpr double RoundingBias = 6755399441055744.0;

// TwoPi / 4 (exact) in three pieces of 20, 20 and 13 bits, so that each piece times an integer
// below 2^33 is exact; and the rest of pi/2 beyond the double TwoPi / 4.
constexpr double QuarterHigh = 0x1.921fa00000000p+0;
constexpr double QuarterMid = 0x1.5444200000000p-20;
constexpr double QuarterLow = 0x1.a300000000000p-41;
constexpr double QuarterTail = 0x1.1a62633145c07p-54;
// TwoPi / 4 in two halves of 26 bits, for exact products with any integer (Dekker).
constexpr double Quarter = 0x1.921fb54442d18p+0;
constexpr double QuarterSplitHigh = 0x1.921fb58000000p+0;
constexpr double QuarterSplitLow = -0x1.dde9740000000p-27;

// Minimax polynomials of sin and cos on [-pi/4, pi/4].
constexpr double S1 = -1.66666666666666324348e-01;
constexpr double S2 = 8.33333333332248946124e-03;
constexpr double S3 = -1.98412698298579493134e-04;
constexpr double S4 = 2.75573137070700676789e-06;
constexpr double S5 = -2.50507602534068634195e-08;
constexpr double S6 = 1.58969099521155010221e-10;
constexpr double C1 = 4.16666666666666019037e-02;
constexpr double C2 = -1.38888888888741095749e-03;
constexpr double C3 = 2.48015872894767294178e-05;
constexpr double C4 = -2.75573143513906633035e-07;
constexpr double C5 = 2.08757232129817482790e-09;
constexpr double C6 = -1.13596475577881948265e-11;

// sin h and cos h for |h| <= pi/4 (a little beyond is fine), z = h * h.
inline V SinePolynomial(V h, V z)
{
    const V sinR = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    return h + (z * h) * (S1 + z * sinR);
}

inline V CosinePolynomial(V z)
{
    const V cosR = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    const V halfZ = 0.5 * z;
    const V w = 1.0 - halfZ;
    return w + (((1.0 - w) - halfZ) + z * cosR);
}

// x negated in the lanes whose quarter count lies in the second half of the cycle.
inline V SignOfHalfCycle(V x, VI quarter)
{
    return FromBits(Bits(x) ^ ((quarter & 2) << 62));
}

// sin(h + q*pi/2) from sin h and cos h (sine and cosine) and the quarter count q: the cosine in odd
// quarters, and either negated in the second half of the cycle.
inline V SineInQuarter(V sine, V cosine, VI quarter)
{
    return SignOfHalfCycle(Select(-(quarter & 1), cosine, sine), quarter);  // all ones in odd quarters
}

// sin(h + q*pi/2) for |h| <= pi/4 (a little beyond is fine) and quarter count q. Lanes in quarters
// of one parity (the usual case for nearby angles) need only one of the two polynomials.
inline V SineFromReduced(V h, VI quarter)
{
    const V z = h * h;
    const uint32_t oddLanes = SignBits((VI)((VU)quarter << 63));  // the low bit of each quarter count
    if (oddLanes == 0)
        return SignOfHalfCycle(SinePolynomial(h, z), quarter);
    if (oddLanes == 15u)
        return SignOfHalfCycle(CosinePolynomial(z), quarter);
    return SineInQuarter(SinePolynomial(h, z), CosinePolynomial(z), quarter);
}

// Below this many quarter cycles ReduceFewQuarters holds.
constexpr double FewQuarters = 8589934592.0;  // 2^33

// x - m * pi/2 for a whole number m below 2^33 in magnitude near x / (pi/2): the first three
// products are exact and the first difference exact (Sterbenz); the rest stays within 2^-56 of
// the true reduced angle.
inline V ReduceFewQuarters(V x, V m)
{
    return (((x - m * QuarterHigh) - m * QuarterMid) - m * QuarterLow) - m * QuarterTail;
}

// x - m * pi/2 for a whole number m below 2^44 in magnitude near x / (pi/2).
inline V ReduceQuarters(V x, V m)
{
    if (AllSet(Less(Abs(m), Splat(FewQuarters))))
        return ReduceFewQuarters(x, m);
    // Dekker's exact product of m and TwoPi/4: Quarter * m = prod + err exactly.
    const V split = m * 134217729.0;
    const V mHigh = split - (split - m);
    const V mLow = m - mHigh;
    const V prod = m * Quarter;
    const V err = (((QuarterSplitHigh * mHigh - prod) + QuarterSplitHigh * mLow) + QuarterSplitLow * mHigh) +
                  QuarterSplitLow * mLow;
    return (x - prod) - (err + m * QuarterTail);
}

// For |t| below 2^51: t less its nearest integer, exactly, within [-1/2, 1/2].
inline V WithoutWholeCycles(V t)
{
    return t - ((t + RoundingBias) - RoundingBias);
}

// 2 pi as a double and the rest of it.
constexpr double TwoPiHigh = 0x1.921fb54442d18p+2;
constexpr double TwoPiLow = 0x1.1a62633145c07p-52;

// The pieces c_0 to c_4 of 1 / (2 pi) that ReduceLargeAngles needs for four large angles.
struct InversePieces {
    V c[5];
};

__attribute__((always_inline)) inline InversePieces PiecesOf(V x)
{
    const VU row = (((VU)Bits(x) & INT64_MAX) >> 52) - 1063u;  // e + 12, from 0 at 2^40
    const auto& chunks = vectorMathTables.inverseTwoPiChunks;
    InversePieces pieces;
    for (int j = 0; j < 5; ++j)
        pieces.c[j] = V{chunks[row[0] + 26 * j], chunks[row[1] + 26 * j], chunks[row[2] + 26 * j],
                        chunks[row[3] + 26 * j]};
    return pieces;
}

// x = angle + quarter pi/2 (mod 2 pi), |angle| <= pi/4 and a little more, for four finite
// angles of at least 2^40 in magnitude; false where one of them lies too near a multiple of pi/2
// for this reduction (then the results are not to be used).
//
// |x| = M 2^e with M the 53-bit integer mantissa, and x / (2 pi) = M frac(2^e / (2 pi)) in whole
// cycles and a fraction; frac(2^e / (2 pi)) is the sum over j of the 26-bit pieces
// c_j = inverseTwoPiChunks[e + 12 + 26 j] times 2^-26j. M is split into h, a multiple of 2^27
// with 26 bits, and l below 2^27, so that every product with a piece is an exact double. h c_0
// is a whole even number, and the products that are left fall into three scales:
//   h c_1 2^-26 and l c_0, below 2^27 with 26 bits after the point,
//   h c_2 2^-52 and l c_1 2^-26, below 2 with 52 bits after the point,
//   h c_3 2^-78, l c_2 2^-52, h c_4 2^-104, l c_3 2^-78, below 2^-25.
// The first four lose their whole cycles exactly, and their sum is exact too (a multiple of
// 2^-52, at most 2). The last four are added as doubles; they and the pieces left out are wrong by
// less than 2^-75 cycles, under 2^-55 of the reduced angle from 2^-20 cycles away from a
// quarter. Nearer than that, the caller reduces exactly.
__attribute__((always_inline)) inline bool ReduceLargeAngles(V x, const InversePieces& pieces, V& angle, VI& quarter)
{
    const VU sign = (VU)Bits(x) & 0x8000000000000000u;
    const VU bits = (VU)Bits(x) ^ sign;  // |x|
    const V m = FromBits((VI)((bits & 0x000fffffffffffffu) | 0x4330000000000000u));  // M, as 2^52 + fraction
    const V h = FromBits((VI)((VU)Bits(m) & ~uint64_t{0x7ffffff}));
    const V l = m - h;
    const V* c = pieces.c;
    const V first = WithoutWholeCycles((h * 0x1p-26) * c[1]) + WithoutWholeCycles(l * c[0]);
    const V second = WithoutWholeCycles((h * 0x1p-52) * c[2]) + WithoutWholeCycles((l * 0x1p-26) * c[1]);
    const V fraction = first + second;  // exact, within [-2, 2]
    const V rest =
        (((h * 0x1p-78) * c[3]) + ((l * 0x1p-52) * c[2])) + (((h * 0x1p-104) * c[4]) + ((l * 0x1p-78) * c[3]));
    // The nearest quarter cycle (the sum's last place is a quarter, and its last bits count the
    // quarters), and what is left beside it, exactly, within 1/8 cycle.
    const V biased = fraction + 0.25 * RoundingBias;
    const V near = fraction - (biased - 0.25 * RoundingBias);
    const V cycles = near + rest;
    // rest is far below near: the rounding of their sum, exactly.
    const V cyclesLow = rest - (cycles - near);
    const V reduced = cycles * TwoPiHigh + (cycles * TwoPiLow + cyclesLow * TwoPiHigh);
    // A negative x is -|x| = -reduced - q pi/2.
    const VI negative = (VI)sign >> 63;
    angle = FromBits((VI)((VU)Bits(reduced) ^ sign));
    quarter = (Bits(biased) ^ negative) - negative;
    return AllSet(GreaterEqual(Abs(cycles), Splat(0x1p-20)));
}

// The sine of four phases of which some lie beyond the ordinary reduction (kept out of line, so
// that the ordinary one stays short).
__attribute__((noinline)) inline V SineOfLargePhases(V p, V x)
{
    if (AllSet(GreaterEqual(Abs(x), Splat(vectormath::LargeAngle)) & Less(Abs(x), Splat(INFINITY)))) {  // as IsLargeAngle, in every lane
        // Extreme frequency modulation.
        V h;
        VI quarter;
        if (ReduceLargeAngles(x, PiecesOf(x), h, quarter))
            return SineFromReduced(h, quarter);
        // Some angle near a multiple of pi/2: each reduced exactly, the sines side by side.
        for (int k = 0; k < Lanes; ++k) {
            double angle;
            int64_t q;
            ReduceLargeAngle(x[k], angle, q);
            h[k] = angle;
            quarter[k] = q;
        }
        return SineFromReduced(h, quarter);
    }
    V value;
    for (int k = 0; k < Lanes; ++k)
        value[k] = SineFallback(p[k]);
    return value;
}

// The sine of four phases.
__attribute__((always_inline)) inline V SineVector(V p)
{
    const V x = TwoPi * p;  // rounded exactly as the oscillator rounds it
    const V biased = p * 4.0 + RoundingBias;
    const V m = biased - RoundingBias;  // nearest number of quarter cycles
    // Below 2^44 quarter cycles the rounding of x itself (half its last place) keeps the reduced
    // angle within 0.003 of [-pi/4, pi/4], where the polynomials hold.
    const V quarters = Abs(m);
    if (AllSet(Less(quarters, Splat(FewQuarters))))  // the usual case; false for NaN too
        return SineFromReduced(ReduceFewQuarters(x, m), Bits(biased));
    if (AllSet(Less(quarters, Splat(17592186044416.0))))
        return SineFromReduced(ReduceQuarters(x, m), Bits(biased));
    return SineOfLargePhases(p, x);
}

// The sine and cosine of four angles below 2^40 in magnitude: as SineFromReduced at the quarter
// counts q and q + 1. Whatever their parities, the two take each polynomial once between them.
inline void SineCosineOfAngle(V x, V& sine, V& cosine)
{
    const V biased = x * 0.63661977236758138 + RoundingBias;
    const V m = biased - RoundingBias;
    const V h = ReduceQuarters(x, m);
    const VI quarter = Bits(biased);
    const V z = h * h;
    const V s = SinePolynomial(h, z);
    const V c = CosinePolynomial(z);
    sine = SineInQuarter(s, c, quarter);
    cosine = SineInQuarter(s, c, quarter + 1);
}

// Whether SineVector takes every lane of both to ReduceLargeAngles: from 2^42 cycles on (2^44
// quarters) to finite angles.
inline bool HugePhases(V a, V b)
{
    if (!(std::fabs(a[0]) >= 0x1p42))
        return false;  // the usual case, decided at once
    return AllSet(GreaterEqual(Abs(a), Splat(0x1p42)) & Less(Abs(TwoPi * a), Splat(INFINITY)) &
                  GreaterEqual(Abs(b), Splat(0x1p42)) & Less(Abs(TwoPi * b), Splat(INFINITY)));
}

inline void Sines(const double* phase, double* out, int count)
{
    // Extreme frequency modulation: eight huge angles at a time while they last, each step of the
    // two long reductions written side by side so that they overlap (both are made before either
    // result is tested): the pieces of 1 / (2 pi), the reductions, the sines.
    int i = 0;
    for (; i + 2 * Lanes <= count; i += 2 * Lanes) {
        const V pa = Load(phase + i);
        const V pb = Load(phase + i + Lanes);
        if (!HugePhases(pa, pb))
            break;
        const V xa = TwoPi * pa;
        const V xb = TwoPi * pb;
        const InversePieces ca = PiecesOf(xa);
        const InversePieces cb = PiecesOf(xb);
        V ha, hb;
        VI qa, qb;
        const bool reducedA = ReduceLargeAngles(xa, ca, ha, qa);
        const bool reducedB = ReduceLargeAngles(xb, cb, hb, qb);
        if (!(reducedA && reducedB))
            break;
        Store(out + i, SineFromReduced(ha, qa));
        Store(out + i + Lanes, SineFromReduced(hb, qb));
    }
    Map(phase + i, out + i, count - i, 0.0, SineVector);
}

constexpr double Ln2 = 0.6931471805599453;
constexpr double E1 = Ln2;
constexpr double E2 = Ln2 * Ln2 / 2.0;
constexpr double E3 = E2 * Ln2 / 3.0;
constexpr double E4 = E3 * Ln2 / 4.0;
constexpr double E5 = E4 * Ln2 / 5.0;

// The frequencies of N vectors of pitches, each step taken for all N before the next, so that
// their long chains overlap.
template <int N>
inline void FrequencyVectors(const V* pitch, V* frequency)
{
    V y[N];  // the exponents, rounded as NoteFrequency rounds them
    bool fast = true;
    for (int n = 0; n < N; ++n) {
        y[n] = (pitch[n] - 57.0) / 12.0;
        fast = fast && AllSet(Less(Abs(y[n]), Splat(1000.0)));  // false for NaN too
    }
    if (!fast) {
        // Each vector alone: the library's values for those outside the range, lane by lane.
        for (int n = 0; n < N; ++n) {
            if constexpr (N == 1) {
                for (int k = 0; k < Lanes; ++k)
                    frequency[n][k] = NoteFrequency(pitch[n][k]);
            } else {
                FrequencyVectors<1>(pitch + n, frequency + n);
            }
        }
        return;
    }
    // 2^y = 2^(m/128) * 2^r with m the nearest integer to 128 y and |r| <= 1/256, both exact.
    V r[N], scale[N], q[N], high[N], low[N];
    VI j[N];
    for (int n = 0; n < N; ++n) {
        const V biased = y[n] * 128.0 + RoundingBias;
        const V nearest = biased - RoundingBias;
        r[n] = y[n] - nearest * 0.0078125;
        const VI m = Bits(biased) - Bits(Splat(RoundingBias));
        j[n] = m & 127;
        // 2^floor(m/128) as a double: m/128 > -1001, so the shifted value stays positive.
        const VU exponent = ((VU)(m + 131072) >> 7) - 1u;
        scale[n] = FromBits((VI)(exponent << 52));
    }
    for (int n = 0; n < N; ++n)
        q[n] = E4 + r[n] * E5;
    for (int n = 0; n < N; ++n)
        q[n] = E3 + r[n] * q[n];
    for (int n = 0; n < N; ++n)
        q[n] = E2 + r[n] * q[n];
    for (int n = 0; n < N; ++n)
        q[n] = E1 + r[n] * q[n];
    for (int n = 0; n < N; ++n)
        q[n] = r[n] * q[n];  // 2^r - 1
    // Each lane's table entry, both halves in one load; then the high and the low halves apart.
    const auto& exp2 = vectorMathTables.exp2;
    for (int n = 0; n < N; ++n) {
        V2 entry[Lanes];
        for (int l = 0; l < Lanes; ++l)
            std::memcpy(&entry[l], exp2[j[n][l]], sizeof entry[l]);
        // Each half taken on its own (the compiler shares the shuffles of the two).
        high[n] = SplitPairs(entry).first;
        low[n] = SplitPairs(entry).second;
    }
    for (int n = 0; n < N; ++n)
        frequency[n] = 440.0 * ((high[n] + (low[n] + high[n] * q[n])) * scale[n]);
}

inline V FrequencyVector(V pitch)
{
    V frequency;
    FrequencyVectors<1>(&pitch, &frequency);
    return frequency;
}

inline void Frequencies(const double* pitch, double* out, int count)
{
    Map(pitch, out, count, 57.0, FrequencyVector);
}

}  // namespace BLOCK_ISA
