// Vector maths on four doubles at a time: the vector type and its lane operations, the sine of
// oscillator phases, 2^x for note frequencies, and fmod(x, 1). Every step is a single IEEE
// operation on each lane (no fused multiply-add), so every instruction-set build gives the same
// bits. The sine and the frequency are within a unit or two in the last place of the exact values,
// and most often the library's own doubles; arguments outside the fast range go through the
// library itself (vector_math.h).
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

#ifndef BLOCK_ISA
#error "BLOCK_ISA names the instruction-set build (baseline or avx2)"
#endif

namespace BLOCK_ISA {

using vectormath::exp2Table;
using vectormath::inverseTwoPiChunks;
using vectormath::ReduceLargeAngle;
using vectormath::SineFallback;

typedef double V __attribute__((vector_size(32)));
typedef int64_t VI __attribute__((vector_size(32)));
typedef uint64_t VU __attribute__((vector_size(32)));

constexpr int Lanes = 4;

inline V Load(const double* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(double* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

inline V Splat(double x)
{
    return V{x, x, x, x};
}

inline VI Bits(V v)
{
    VI i;
    std::memcpy(&i, &v, sizeof i);
    return i;
}

inline V FromBits(VI i)
{
    V v;
    std::memcpy(&v, &i, sizeof v);
    return v;
}

// Bit l set for each lane l of the mask (every lane all ones or all zeros).
inline uint32_t LaneBits(VI mask)
{
#if defined(__AVX__)
    return static_cast<uint32_t>(__builtin_ia32_movmskpd256(FromBits(mask)));
#elif defined(__SSE2__)
    typedef double V2 __attribute__((vector_size(16)));
    const V m = FromBits(mask);
    const V2 low = {m[0], m[1]};
    const V2 high = {m[2], m[3]};
    return static_cast<uint32_t>(__builtin_ia32_movmskpd(low) | (__builtin_ia32_movmskpd(high) << 2));
#else
    // Any other processor: the sign bit of each lane.
    const VU bits = (VU)mask >> 63;
    return static_cast<uint32_t>(bits[0] | bits[1] << 1 | bits[2] << 2 | bits[3] << 3);
#endif
}

// Whether every lane of a comparison's mask is set.
inline bool AllSet(VI mask)
{
    return LaneBits(mask) == 15u;
}

inline V Select(VI mask, V a, V b)
{
    return FromBits((Bits(a) & mask) | (Bits(b) & ~mask));
}

inline V Abs(V v)
{
    return FromBits(Bits(v) & INT64_MAX);
}

// out[i] = f(in[i]) four lanes at a time, two vectors per step so that their long chains overlap;
// the last lanes are padded with pad.
template <class F>
inline void Map(const double* in, double* out, int count, double pad, F f)
{
    int i = 0;
    for (; i + 2 * Lanes <= count; i += 2 * Lanes) {
        const V a = f(Load(in + i));
        const V b = f(Load(in + i + Lanes));
        Store(out + i, a);
        Store(out + i + Lanes, b);
    }
    if (i < count) {
        double lanes[2 * Lanes];
        const int n = count - i;
        for (int k = 0; k < 2 * Lanes; ++k)
            lanes[k] = k < n ? in[i + k] : pad;
        const V a = f(Load(lanes));
        const V b = f(Load(lanes + Lanes));
        Store(lanes, a);
        Store(lanes + Lanes, b);
        for (int k = 0; k < n; ++k)
            out[i + k] = lanes[k];
    }
}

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

// sin(h + q*pi/2) for |h| <= pi/4 (a little beyond is fine) and quarter count q: sin h or cos h,
// negated in the second half of the cycle. Lanes in quarters of one parity (the usual case for
// nearby angles) need only one of the two polynomials.
inline V SineFromReduced(V h, VI quarter)
{
    const V z = h * h;
    const VI odd = (quarter & 1) != 0;
    const uint32_t oddLanes = LaneBits(odd);
    V value;
    if (oddLanes == 0)
        value = SinePolynomial(h, z);
    else if (oddLanes == 15u)
        value = CosinePolynomial(z);
    else
        value = Select(odd, CosinePolynomial(z), SinePolynomial(h, z));
    return FromBits(Bits(value) ^ ((quarter & 2) << 62));
}

// x - m * pi/2 for a whole number m below 2^44 in magnitude near x / (pi/2).
inline V ReduceQuarters(V x, V m)
{
    if (AllSet(Abs(m) < 8589934592.0)) {
        // The first three products are exact and the first difference exact (Sterbenz); the rest
        // stays within 2^-56 of the true reduced angle.
        return (((x - m * QuarterHigh) - m * QuarterMid) - m * QuarterLow) - m * QuarterTail;
    }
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
    InversePieces pieces;
    for (int j = 0; j < 5; ++j)
        pieces.c[j] = V{inverseTwoPiChunks[row[0] + 26 * j], inverseTwoPiChunks[row[1] + 26 * j],
                        inverseTwoPiChunks[row[2] + 26 * j], inverseTwoPiChunks[row[3] + 26 * j]};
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
    return AllSet(Abs(cycles) >= 0x1p-20);
}

// The sine of four phases of which some lie beyond the ordinary reduction (kept out of line, so
// that the ordinary one stays short).
__attribute__((noinline)) inline V SineOfLargePhases(V p, V x)
{
    if (AllSet((Abs(x) >= 0x1p40) & (Abs(x) < INFINITY))) {  // as IsLargeAngle, in every lane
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
inline V SineVector(V p)
{
    const V x = TwoPi * p;  // rounded exactly as the oscillator rounds it
    const V biased = p * 4.0 + RoundingBias;
    const V m = biased - RoundingBias;  // nearest number of quarter cycles
    // Below 2^44 quarter cycles the rounding of x itself (half its last place) keeps the reduced
    // angle within 0.003 of [-pi/4, pi/4], where the polynomials hold.
    if (AllSet(Abs(m) < 17592186044416.0))  // false for NaN too
        return SineFromReduced(ReduceQuarters(x, m), Bits(biased));
    return SineOfLargePhases(p, x);
}

// The sine and cosine of four angles below 2^40 in magnitude.
inline void SineCosineOfAngle(V x, V& sine, V& cosine)
{
    const V biased = x * 0.63661977236758138 + RoundingBias;
    const V m = biased - RoundingBias;
    const V h = ReduceQuarters(x, m);
    const VI quarter = Bits(biased);
    sine = SineFromReduced(h, quarter);
    cosine = SineFromReduced(h, quarter + 1);
}

// Whether SineVector takes every lane of both to ReduceLargeAngles: from 2^42 cycles on (2^44
// quarters) to finite angles.
inline bool HugePhases(V a, V b)
{
    if (!(std::fabs(a[0]) >= 0x1p42))
        return false;  // the usual case, decided at once
    return AllSet((Abs(a) >= 0x1p42) & (Abs(TwoPi * a) < INFINITY) & (Abs(b) >= 0x1p42) & (Abs(TwoPi * b) < INFINITY));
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

inline V FrequencyVector(V pitch)
{
    const V y = (pitch - 57.0) / 12.0;  // the exponent, rounded as NoteFrequency rounds it
    if (!AllSet((y > -1000.0) & (y < 1000.0))) {
        V value;
        for (int k = 0; k < Lanes; ++k)
            value[k] = NoteFrequency(pitch[k]);
        return value;
    }
    // 2^y = 2^(n/128) * 2^r with n the nearest integer to 128 y and |r| <= 1/256, both exact.
    const V biased = y * 128.0 + RoundingBias;
    const V nearest = biased - RoundingBias;
    const V r = y - nearest * 0.0078125;
    const VI ni = Bits(biased) - Bits(Splat(RoundingBias));
    const VI j = ni & 127;
    // 2^floor(n/128) as a double: n/128 > -1001, so the shifted value stays positive.
    const VU exponent = ((VU)(ni + 131072) >> 7) - 1u;
    const V scale = FromBits((VI)(exponent << 52));
    const V q = r * (E1 + r * (E2 + r * (E3 + r * (E4 + r * E5))));  // 2^r - 1
    const V high = V{exp2Table[j[0]][0], exp2Table[j[1]][0], exp2Table[j[2]][0], exp2Table[j[3]][0]};
    const V low = V{exp2Table[j[0]][1], exp2Table[j[1]][1], exp2Table[j[2]][1], exp2Table[j[3]][1]};
    return 440.0 * ((high + (low + high * q)) * scale);
}

inline void Frequencies(const double* pitch, double* out, int count)
{
    Map(pitch, out, count, 57.0, FrequencyVector);
}

constexpr double Two52 = 4503599627370496.0;

// fmod(x, 1.0) for x >= 0, exactly: x - floor(x); NaN for an infinite or NaN x.
inline V Fraction(V x)
{
    V t = (x + Two52) - Two52;  // the nearest integer, for x below 2^52
    t = Select(t > x, t - 1.0, t);
    t = Select(x < Two52, t, x);  // from 2^52 on every double is an integer; inf and NaN stay
    return x - t;
}

}  // namespace BLOCK_ISA
