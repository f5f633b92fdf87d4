// RenderFrames against the formula-by-formula renderer: the same samples (within 1, nearly all
// identical), the same draws from the random source in the same order, and the same state.
// Also the sine and frequency kernels against independent high-precision values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "app/control_ids.h"
#include "app/synth_state.h"
#include "ui/trackbars.h"
#include "synth/block_builds.h"
#include "synth/oscillator.h"
#include "synth/random.h"
#include "synth/reference_renderer.h"
#include "synth/renderer.h"
#include "synth/vector_math.h"

namespace {

// The kernels of the build RenderFrames uses.
const BlockKernels& Kernels()
{
    return ChosenBuild().kernels;
}

// ---------------------------------------------------------------------------------------------
// Independent values of sin(x) for any finite double x: x / (2 pi) reduced exactly with 1280 bits
// of 1 / (2 pi) to the nearest quarter cycle and a remainder of 128 bits, then the sine or cosine
// of the small remainder in extended precision. The bits of 1 / (2 pi) are worked out here, in
// integers: pi from Machin's formula, then 2^1280 / (2 pi) by long division.

constexpr int InverseWords = 20;

// A non-negative fixed-point number of PiLimbs 32-bit limbs, least significant first, with
// PiFractionBits bits after the binary point: 64 more than the 1280 needed, which the truncated
// terms of the series cannot reach.
constexpr int PiFractionBits = 64 * InverseWords + 64;
constexpr int PiLimbs = PiFractionBits / 32 + 2;
using Big = std::vector<uint32_t>;

// a / d, truncated.
Big Divided(const Big& a, uint32_t d)
{
    Big q(a.size());
    uint64_t rest = 0;
    for (size_t i = a.size(); i-- > 0;) {
        const uint64_t n = rest << 32 | a[i];
        q[i] = static_cast<uint32_t>(n / d);
        rest = n % d;
    }
    return q;
}

// a += sign * b; a stays non-negative.
void Add(Big& a, const Big& b, int sign)
{
    int64_t carry = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int64_t sum = int64_t{a[i]} + sign * int64_t{b[i]} + carry;
        a[i] = static_cast<uint32_t>(sum);
        carry = sum < 0 ? -1 : sum >> 32;  // -1, 0 or 1
    }
}

// atan(1 / k) = 1/k - 1/(3 k^3) + 1/(5 k^5) - ..., to PiFractionBits bits.
Big ArcTangentOfInverse(uint32_t k)
{
    Big one(PiLimbs);
    one[PiFractionBits / 32] = 1u << (PiFractionBits % 32);
    Big sum(PiLimbs);
    Big power = Divided(one, k);  // 1 / k^(2n+1)
    for (uint32_t n = 0;; ++n) {
        const Big term = Divided(power, 2 * n + 1);
        bool zero = true;
        for (uint32_t limb : term)
            zero = zero && limb == 0;
        if (zero)
            return sum;
        Add(sum, term, n % 2 == 0 ? 1 : -1);
        power = Divided(power, k * k);
    }
}

// The bits of 1 / (2 pi) after the binary point, most significant first.
std::vector<uint64_t> InverseTwoPiBits()
{
    // 2 pi = 32 atan(1/5) - 8 atan(1/239).
    Big twoPi(PiLimbs);
    const Big a = ArcTangentOfInverse(5);
    const Big b = ArcTangentOfInverse(239);
    for (int i = 0; i < 32; ++i)
        Add(twoPi, a, 1);
    for (int i = 0; i < 8; ++i)
        Add(twoPi, b, -1);
    // 2^(1280 + PiFractionBits) / twoPi, one quotient bit at a time from the top.
    std::vector<uint64_t> words(InverseWords);
    Big rest(PiLimbs + 1);
    twoPi.push_back(0);
    for (int bit = 64 * InverseWords + PiFractionBits; bit >= 0; --bit) {
        uint32_t carry = bit == 64 * InverseWords + PiFractionBits ? 1u : 0u;
        for (uint32_t& limb : rest) {
            const uint32_t out = limb >> 31;
            limb = limb << 1 | carry;
            carry = out;
        }
        bool atLeast = true;  // rest >= twoPi
        for (size_t i = rest.size(); i-- > 0;) {
            if (rest[i] != twoPi[i]) {
                atLeast = rest[i] > twoPi[i];
                break;
            }
        }
        if (!atLeast)
            continue;
        Add(rest, twoPi, -1);
        if (bit < 64 * InverseWords)
            words[InverseWords - 1 - bit / 64] |= uint64_t{1} << (bit % 64);
    }
    return words;
}

const std::vector<uint64_t> inverseTwoPi = InverseTwoPiBits();

long double TrueSine(double x)
{
    if (x == 0.0)
        return 0.0L;
    if (x < 0.0)
        return -TrueSine(-x);
    int exponent;
    const double mantissa = std::frexp(x, &exponent);  // x = mantissa * 2^exponent, 0.5 <= mantissa < 1
    const uint64_t m = static_cast<uint64_t>(std::ldexp(mantissa, 53));
    const int e = exponent - 53;  // x = m * 2^e
    // The product m * W, W = inverseTwoPi as an integer of 64 * InverseWords bits;
    // x / (2 pi) = product * 2^(e - 64 * InverseWords).
    uint64_t product[InverseWords + 1] = {};
    for (int j = InverseWords - 1; j >= 0; --j) {
        const unsigned __int128 p = static_cast<unsigned __int128>(m) * inverseTwoPi[j];
        const int at = InverseWords - 1 - j;  // word index from the least significant end
        unsigned __int128 sum = static_cast<unsigned __int128>(product[at]) + static_cast<uint64_t>(p);
        product[at] = static_cast<uint64_t>(sum);
        sum = static_cast<unsigned __int128>(product[at + 1]) + static_cast<uint64_t>(p >> 64) + (sum >> 64);
        product[at + 1] = static_cast<uint64_t>(sum);
        for (int c = at + 2; c <= InverseWords && (sum >> 64) != 0; ++c) {
            sum = static_cast<unsigned __int128>(product[c]) + 1;
            product[c] = static_cast<uint64_t>(sum);
        }
    }
    // The fraction of a cycle: the 128 bits just below bit 64 * InverseWords - e.
    auto bit = [&](int b) -> uint64_t {
        return (b < 0 || b >= 64 * (InverseWords + 1)) ? 0u : (product[b / 64] >> (b % 64)) & 1u;
    };
    const int top = 64 * InverseWords - e;
    unsigned __int128 fraction = 0;
    for (int b = 1; b <= 128; ++b)
        fraction = fraction << 1 | bit(top - b);
    // The nearest quarter cycle, and the signed remainder beside it (within 1/8 cycle), exactly.
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << 125;
    const unsigned __int128 shifted = fraction + half;
    const int quarter = static_cast<int>(shifted >> 126);
    const __int128 rest = static_cast<__int128>(shifted & ((static_cast<unsigned __int128>(1) << 126) - 1)) -
                          static_cast<__int128>(half);
    const long double angle =
        std::ldexp(static_cast<long double>(rest), -128) * 6.283185307179586476925286766559005768L;
    switch (quarter) {
    case 0: return std::sin(angle);
    case 1: return std::cos(angle);
    case 2: return -std::sin(angle);
    default: return -std::cos(angle);
    }
}

// |a - b| in units of 2^-53, the spacing of doubles just below 1.
double AbsoluteUnits(double a, long double b)
{
    return static_cast<double>(std::fabs(static_cast<long double>(a) - b) * 9007199254740992.0L);
}

TEST(FastSine, WithinTwoUnitsOfTheTrueSineOverTheWholePhaseRange)
{
    // Phases from a fresh oscillator up to and beyond where the kernel hands over to the library.
    const double starts[] = {0.0, 0.25, 1e-9, 3.0, 1000.123, 262144.7, 3.3e7, 1073741823.9,
                             2147483647.6, 8589934591.3, 1.7e11, 5.0e13, 5.6e14, 2.2e15};
    std::vector<double> phase, out;
    for (double s : starts) {
        double p = s;
        for (int i = 0; i < 512; ++i) {
            phase.push_back(p);
            p += 0.0137 * (1.0 + i % 7);
        }
    }
    out.resize(phase.size());
    Kernels().sine(phase.data(), out.data(), static_cast<int>(phase.size()));
    double worst = 0.0;
    size_t sameAsLibrary = 0;
    for (size_t i = 0; i < phase.size(); ++i) {
        const double x = 6.283185307179586 * phase[i];
        const double error = AbsoluteUnits(out[i], TrueSine(x));
        worst = std::fmax(worst, error);
        ASSERT_LE(error, 2.0) << "phase " << phase[i];
        sameAsLibrary += out[i] == std::sin(x);
    }
    std::printf("sine kernel: worst %.2f units of 2^-53, %zu of %zu equal to the library\n", worst, sameAsLibrary,
                phase.size());
}

TEST(FastSine, HugeAnglesAreReducedExactly)
{
    // Extreme frequency modulation drives phases far past 2^53 cycles.
    double worst = 0.0;
    uint64_t state = 88172645463325252u;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const int exponent = 40 + static_cast<int>(state % 960);
        const double phase = std::ldexp(1.0 + static_cast<double>(state >> 12) * 0x1p-52, exponent);
        const double x = 6.283185307179586 * phase;
        if (!std::isfinite(x))
            continue;
        const double value = vectormath::SineFallback(phase);
#ifndef _WIN32
        // The host library reduces every argument exactly; the Windows one does not.
        const double error = AbsoluteUnits(value, static_cast<long double>(std::sin(x)));
        worst = std::fmax(worst, error);
        ASSERT_LE(error, 2.0) << "phase " << phase;
#endif
        ASSERT_TRUE(value >= -1.0 && value <= 1.0) << "phase " << phase;
    }
    for (double phase : {4.4e12, 7.9e13, 5.6e14, 2.2e15}) {
        const double error = AbsoluteUnits(vectormath::SineFallback(phase), TrueSine(6.283185307179586 * phase));
        worst = std::fmax(worst, error);
        EXPECT_LE(error, 2.0) << "phase " << phase;
    }
    std::printf("huge angles: worst %.2f units of 2^-53\n", worst);
}

// |a - b| in units in the last place of the double nearest b (b not zero).
double RelativeUnits(double a, long double b)
{
    int exponent;
    std::frexp(static_cast<double>(b), &exponent);  // 2^(exponent - 1) <= |b| < 2^exponent, about
    return static_cast<double>(std::fabs(static_cast<long double>(a) - b) / std::ldexp(1.0L, exponent - 53));
}

// A phase whose angle, rounded as the oscillator rounds it, is exactly x; NaN if none is found.
// Every large x whose mantissa is below 1.5 is such an angle: the products of neighbouring
// phases lie closer together than its last place.
// sum[i] = ((0.0 + rows[0][i]) + rows[1][i]) + ... + rows[count - 1][i]: rows added in their order,
// as a row's keys and a block's voices are mixed.
void SumRows(const double (*rows)[BlockFrames], int count, double* sum)
{
    for (int i = 0; i < BlockFrames; ++i) {
        sum[i] = 0.0;
        for (int k = 0; k < count; ++k)
            sum[i] += rows[k][i];
    }
}

double PhaseOfAngle(double x)
{
    const double near = x / 6.283185307179586;
    double up = near, down = near;
    for (int i = 0; i < 3; ++i) {
        if (6.283185307179586 * up == x)
            return up;
        if (6.283185307179586 * down == x)
            return down;
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
    }
    return NAN;
}

// The sine kernel on the phases, side by side, against the true sine of each rounded angle:
// within 2 units of 2^-53 as everywhere, and from 2^42 cycles on, where the kernel reduces the
// angle exactly, within 2.5 units in the last place of the true value itself, however small it
// is near a multiple of pi (the polynomials' unit of 2^-53 is already two units in the last
// place of a value just below 1/2); NaN for an infinite or NaN angle.
void ExpectKernelNearTrueSine(const std::vector<double>& phase, const char* what)
{
    double worstAbsolute = 0.0, worstRelative = 0.0;
    std::vector<double> out(phase.size());
    Kernels().sine(phase.data(), out.data(), static_cast<int>(phase.size()));
    for (size_t i = 0; i < phase.size(); ++i) {
        const double x = 6.283185307179586 * phase[i];
        if (!std::isfinite(x)) {
            EXPECT_TRUE(std::isnan(out[i])) << "phase " << phase[i];
            continue;
        }
        const long double exact = TrueSine(x);
        const double absolute = AbsoluteUnits(out[i], exact);
        worstAbsolute = std::fmax(worstAbsolute, absolute);
        EXPECT_LE(absolute, 2.0) << "phase " << phase[i];
        if (std::fabs(phase[i]) < 0x1p42)
            continue;
        const double relative = RelativeUnits(out[i], exact);
        worstRelative = std::fmax(worstRelative, relative);
        EXPECT_LE(relative, 2.5) << "phase " << phase[i] << " angle " << x;
    }
    std::printf("%s: worst %.2f units of 2^-53, %.2f units in the last place\n", what, worstAbsolute, worstRelative);
}

TEST(FastSine, HugeAnglesInTheKernelAgreeWithTheTrueSine)
{
    // Phases of every size from 2^38 cycles (angles past 2^40) to beyond the largest angle, and
    // negative ones, in runs of either sign and mixed; and below them, phases from 2^30 cycles in
    // runs of one sign. (A vector with angles on both sides of 2^40 leaves the smaller ones to
    // the library, which is not exact on Windows.)
    std::vector<double> phase;
    uint64_t state = 2463534242u;
    for (int i = 0; i < 48000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const bool below = i < 8000;
        const int exponent = below ? 30 + static_cast<int>(state % 10) : 38 + static_cast<int>(state % 990);
        const double p = std::ldexp(1.0 + static_cast<double>(state >> 12) * 0x1p-52, exponent);
        const bool negative = i < 28000 ? (i / 16) % 2 == 1 : (state >> 7) % 2 == 1;
        phase.push_back(negative ? -p : p);
    }
    ExpectKernelNearTrueSine(phase, "huge angles in the kernel");
}

TEST(FastSine, HugeAnglesNearMultiplesOfHalfPi)
{
    // Angles m 2^e near multiples of pi/2 (found from the continued fraction of 2^e / (pi/2)), in
    // steps of m that move them by 2^-26 to 2^-21 quarter cycles: from within 2^-50 of the
    // multiple (2^-61.5 for the closest of all doubles, 6381956970095103 2^797) out past 2^-16,
    // on both sides, across the distance where the kernel hands over to the exact reduction.
    struct Near {
        int e;
        int64_t m, step;
    };
    const Near cases[] = {
        {-12, 4615509997160240, 1762911}, {-1, 6134899525417045, 1146408}, {0, 6134899525417045, 573204},
        {7, 5867910060948080, 503586},    {30, 6027922217680669, 295336},  {61, 6523487016474164, 1126547},
        {113, 6336483603786205, 388717},  {250, 4767122492224374, 1183463}, {621, 6351585914533378, 269024},
        {797, 6381956970095103, 2118417}, {900, 6364473688930782, 319495},  {971, 6221301883130153, 2463403},
    };
    std::vector<double> phase;
    for (const Near& c : cases) {
        for (int j = -128; j <= 128; ++j) {
            const double x = std::ldexp(static_cast<double>(c.m + j * c.step), c.e);
            const double p = PhaseOfAngle(x);
            ASSERT_FALSE(std::isnan(p)) << "angle " << x;
            phase.push_back(p);
            phase.push_back(-p);
        }
    }
    ExpectKernelNearTrueSine(phase, "near multiples of pi/2");
}

TEST(FastSine, HugeAngleEdges)
{
    std::vector<double> phase;
    // Each binade's first and last angles, from 2^40 to the largest double.
    for (int k = 40; k <= 1023; ++k) {
        const double power = std::ldexp(1.0, k);
        for (double x : {power, std::nextafter(power, INFINITY), std::nextafter(power, 0.0)}) {
            phase.push_back(x / 6.283185307179586);
            phase.push_back(-x / 6.283185307179586);
        }
    }
    // Around 2^40, where the exact reduction takes over: angles on both sides in one vector.
    for (int i = -6; i <= 6; ++i)
        phase.push_back(std::ldexp(1.0 + i * 0x1p-50, 40) / 6.283185307179586);
    // The largest phases, up to those whose angle overflows; and infinite and NaN phases among
    // huge ones.
    const double largest = DBL_MAX / 6.283185307179586;
    double p = largest;
    for (int i = 0; i < 6; ++i) {
        phase.push_back(p);
        phase.push_back(-p);
        p = std::nextafter(p, 0.0);
    }
    for (double q : {std::nextafter(largest, INFINITY), DBL_MAX, double(INFINITY), double(NAN), -DBL_MAX, 1e300})
        phase.push_back(q);
    ExpectKernelNearTrueSine(phase, "huge angle edges");
}

TEST(FastSine, BlockRowsAgreeWithTheTrueSine)
{
    // Oscillators advancing by a fixed step, as the modulator keys and unmodulated voices do.
    const double steps[8] = {0.0, 1.43e-4, 2.18e-2, 0.5, 2.79, 61.0, 358.7, 1e-7};
    const double starts[8] = {0.0, 12.5, 3.0e5, 7.7e7, 1.0e9, 4.2e8, 2.0e6, 5.0};
    StepTable tables[8];
    Kernels().tables(steps, 8, tables);
    const StepTable* tablePointers[8];
    for (int k = 0; k < 8; ++k)
        tablePointers[k] = &tables[k];
    double phase[8];
    double rows[8][BlockFrames];
    for (int k = 0; k < 8; ++k)
        phase[k] = starts[k];
    double worst = 0.0;
    for (int block = 0; block < 200; ++block) {
        Kernels().advance(phase, steps, 8, BlockFrames, rows);
        double saved[8][BlockFrames];
        std::memcpy(saved, rows, sizeof saved);
        Kernels().sineRows(rows, tablePointers, 8, BlockFrames, rows);
        for (int k = 0; k < 8; ++k) {
            for (int i = 0; i < BlockFrames; ++i) {
                const double error = AbsoluteUnits(rows[k][i], TrueSine(6.283185307179586 * saved[k][i]));
                worst = std::fmax(worst, error);
                ASSERT_LE(error, 4.0) << "oscillator " << k << " phase " << saved[k][i];
            }
        }
    }
    std::printf("sine rows: worst %.2f units of 2^-53\n", worst);
}

// SineSums against its steps taken one at a time: the phases advanced frame by frame, their sines
// by the sine rows, each weighed as a voice's contribution where levels are given, then summed;
// and the sums of those rows in one pass.
TEST(FastSine, SineSumsAreTheAdvancedRowsSineAndSum)
{
    struct Case {
        int count;
        int frames;
        bool stopping;  // some oscillators stop sounding within the block
        bool weighed;   // voices: weighed by the amplitude modulation and their levels
        double start;   // phase of the first oscillator before the first block
    };
    const Case cases[] = {
        {1, 32, false, false, 0.0},        {3, 32, false, false, 12.5},     {8, 32, false, true, 3.0e5},
        {13, 7, false, false, 1000.0},     {16, 32, true, true, 0.0},       {16, 1, true, true, 77.7},
        {6, 32, false, false, 3.0e7},      {9, 31, true, false, 1.2e9},     {12, 32, false, true, 2.0e13},
        {5, 19, false, true, 16777000.0},  {88, 32, false, false, 0.25},    {2, 32, true, true, 5.0e15},
    };
    constexpr int Most = 88;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " oscillators, " << c.frames << " frames, from " << c.start);
        const int lanes = (c.count + 3) & ~3;
        double steps[Most + 3] = {}, phase[Most + 3] = {}, expectedPhase[Most + 3] = {};
        int sounding[Most + 3] = {};
        for (int k = 0; k < c.count; ++k) {
            steps[k] = 1.43e-4 * std::pow(1.37, k % 23) * (k % 5 == 4 ? 1e-3 : 1.0);
            phase[k] = expectedPhase[k] = c.start * (1.0 + 0.013 * k) + 0.0731 * k;
            sounding[k] = c.stopping ? (7 * k + 3) % (c.frames + 1) : c.frames;
        }
        StepTable tables[Most];
        Kernels().tables(steps, c.count, tables);
        const StepTable* tablePointers[Most];
        double level[Most][BlockFrames];
        const double* levels[Most];
        int slots[Most];
        for (int k = 0; k < c.count; ++k) {
            tablePointers[k] = &tables[k];
            for (int i = 0; i < BlockFrames; ++i)
                level[k][i] = 0.3 + 0.01 * ((k + 3 * i) % 17);
            levels[k] = level[k];
            slots[k] = k;
        }
        StepTableGroup groups[Most / 4];
        Kernels().groupTables(tablePointers, c.count, groups);
        double amSum[BlockFrames];
        for (int i = 0; i < BlockFrames; ++i)
            amSum[i] = 0.7 * std::sin(0.3 * i + c.start);
        for (int block = 0; block < 40; ++block) {
            double rows[Most][BlockFrames];
            for (int k = 0; k < c.count; ++k) {
                for (int i = 0; i < c.frames; ++i) {
                    expectedPhase[k] += i < sounding[k] ? steps[k] : 0.0;
                    rows[k][i] = expectedPhase[k];
                }
                for (int i = c.frames; i < BlockFrames; ++i)
                    rows[k][i] = expectedPhase[k];  // the frames after the block stay where it ends
            }
            double values[Most][BlockFrames], expected[BlockFrames];
            Kernels().sineRows(rows, tablePointers, c.count, c.frames, values);
            if (c.weighed) {
                Kernels().contributions(values, level, slots, sounding, c.count, amSum, expected);
            } else {
                SumRows(values, c.count, expected);
            }
            double sum[BlockFrames];
            Kernels().sineSums(phase, steps, groups, c.stopping ? sounding : nullptr, c.weighed ? levels : nullptr,
                     amSum, c.count, c.frames, sum);
            ASSERT_EQ(std::memcmp(phase, expectedPhase, lanes * sizeof(double)), 0) << "block " << block;
            ASSERT_EQ(std::memcmp(sum, expected, c.frames * sizeof(double)), 0) << "block " << block;
            if (!c.weighed && !c.stopping) {
                // The same sums from the rows of phases.
                Kernels().sineRowSums(rows, tablePointers, c.count, c.frames, sum);
                ASSERT_EQ(std::memcmp(sum, expected, c.frames * sizeof(double)), 0) << "row sums, block " << block;
            }
        }
    }
}

// 440 * 2^y rounded twice (the power, then the product) lies within 1.36 units in the last place
// of the exact value even when the power is correctly rounded.
TEST(FastFrequency, WithinTheLibrarysErrorOfExactTwoToThePower)
{
    std::vector<double> pitch, out;
    for (double p = -12100.0; p < 12100.0; p += 0.9173)
        pitch.push_back(p);
    for (int n = -300; n <= 400; ++n)
        pitch.push_back(n);  // every whole note any octave setting reaches
    pitch.push_back(NAN);
    pitch.push_back(INFINITY);
    out.resize(pitch.size());
    Kernels().frequencies(pitch.data(), out.data(), static_cast<int>(pitch.size()));
    size_t same = 0;
    for (size_t i = 0; i < pitch.size(); ++i) {
        const double p = pitch[i];
        if (!std::isfinite(p) || std::fabs((p - 57.0) / 12.0) >= 1000.0) {
            // left to the library
            EXPECT_TRUE(out[i] == NoteFrequency(p) || (std::isnan(out[i]) && std::isnan(NoteFrequency(p))));
            continue;
        }
        const long double exact = 440.0L * std::exp2(static_cast<long double>((p - 57.0) / 12.0));
        const double ulp = std::nextafter(out[i], INFINITY) - out[i];
        ASSERT_LE(std::fabs(static_cast<long double>(out[i]) - exact), 1.4L * ulp) << "pitch " << p;
        same += out[i] == NoteFrequency(p);
    }
    std::printf("frequency kernel: %zu of %zu equal to the library\n", same, pitch.size());
}

// The voices' steps of a block under FM against the frequencies of their pitches one by one: for
// the whole block voice by voice, and frame by frame for the whole block and for a few frames.
TEST(FastFrequency, BlockVoiceStepsAreTheFrequenciesOfTheModulatedPitches)
{
    struct Case {
        double fmScale;  // fmSum[i] = fmScale * (a wave through the block)
        bool someUnmoved;  // fmSum is 0.0 in some frames
    };
    // At 12010 the quick range of the exponent ends among the voices of a few frames.
    const Case cases[] = {{0.37, false}, {24.0, true}, {1500.0, false}, {1e5, true}, {12010.0, false}, {0.0, true},
                          {1e-12, false}};
    const double basePitch[VoiceCount] = {24, 29, 34, 39, 44, 49, 54, 59, 64, 69, 74, 79, 84, 89, 94, 99};
    double baseFrequency[VoiceCount];
    int sounding[VoiceCount];
    for (int a = 0; a < VoiceCount; ++a) {
        baseFrequency[a] = NoteFrequency(basePitch[a]);
        sounding[a] = (11 * a) % (BlockFrames + 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "FM scale " << c.fmScale);
        double fmSum[BlockFrames];
        for (int i = 0; i < BlockFrames; ++i)
            fmSum[i] = (c.someUnmoved && i % 5 == 0) ? 0.0 : c.fmScale * std::sin(0.7 * i + 0.2);
        double step[VoiceCount][BlockFrames];
        Kernels().blockSteps(fmSum, basePitch, baseFrequency, sounding, VoiceCount, step);
        double byFrame[BlockFrames][VoiceCount], someFrames[3][VoiceCount];
        Kernels().frameVoiceSteps(fmSum, 0, BlockFrames, basePitch, baseFrequency, sounding, VoiceCount,
                                  byFrame[0]);
        constexpr int Some = 9;  // frames 9 to 11
        Kernels().frameVoiceSteps(fmSum + Some, Some, 3, basePitch, baseFrequency, sounding, VoiceCount,
                                  someFrames[0]);
        for (int a = 0; a < VoiceCount; ++a) {
            double pitch[BlockFrames], frequency[BlockFrames];
            for (int i = 0; i < BlockFrames; ++i)
                pitch[i] = basePitch[a] + fmSum[i];
            Kernels().frequencies(pitch, frequency, BlockFrames);
            for (int i = 0; i < BlockFrames; ++i) {
                const double f = pitch[i] == basePitch[a] ? baseFrequency[a] : frequency[i];
                const double expected = i < sounding[a] ? f / 192000.0 : 0.0;
                ASSERT_EQ(std::memcmp(&step[a][i], &expected, sizeof expected), 0) << "voice " << a << " frame " << i;
                ASSERT_EQ(std::memcmp(&byFrame[i][a], &expected, sizeof expected), 0)
                    << "frame by frame: voice " << a << " frame " << i;
                if (i >= Some && i < Some + 3) {
                    ASSERT_EQ(std::memcmp(&someFrames[i - Some][a], &expected, sizeof expected), 0)
                        << "frames " << Some << " to " << Some + 2 << ": voice " << a << " frame " << i;
                }
            }
        }
    }
}

// The frames in which a random oscillator draws, found from the whole numbers its half-cycle count
// reaches, against the frame-by-frame rule: slow and fast keys, fresh ones (nextStep 0), a
// nextStep that the count only reaches late in the block, and a block cut short.
TEST(FastKernels, DrawMaskOfCrossingsIsTheFrameByFrameRule)
{
    struct Case {
        double start;  // phase before the block
        double step;
        int32_t ahead;  // nextStep less the count before the block
        int frames;
    };
    const Case cases[] = {
        {0.0, 0.004, 0, BlockFrames},         {0.49, 0.004, 1, BlockFrames},   {0.3, 0.0218, 1, BlockFrames},
        {0.3, 0.0218, 1, 13},                 {7.26, 0.031, 2, BlockFrames},   {1e6 + 0.49, 0.006, 1, BlockFrames},
        {0.0, 0.0, 0, BlockFrames},           {2.495, 0.0157, 1, 1},             {3e8 + 0.24, 0.0155, 1, BlockFrames},
    };
    for (const Case& c : cases) {
        double phase[BlockFrames];
        double p = c.start;
        for (int i = 0; i < BlockFrames; ++i)
            phase[i] = p += c.step;
        const int32_t before = c.start == 0.0 ? 0 : HalfCycleIndex(c.start);
        const int32_t nextStep = c.start == 0.0 ? 0 : before + c.ahead;
        const int32_t lastCount = HalfCycleIndex(phase[c.frames - 1]);
        ASSERT_GE(lastCount, nextStep) << "each case draws somewhere, as the renderer asks only then";
        int32_t next = nextStep;
        const uint32_t expected = DrawScan(phase, 0, c.frames, next);
        EXPECT_EQ(Kernels().drawMaskOfCrossings(phase, c.frames, nextStep, lastCount), expected)
            << "start " << c.start << " step " << c.step << " frames " << c.frames;
    }
}

// The page's floats: every 16-bit value over 32768, left and right apart, for counts of frames
// that end anywhere in a group of eight and at any start.
TEST(FastKernels, FloatSamplesAreEachSampleOver32768SplitIntoChannels)
{
    std::vector<int16_t> frames(2 * (32768 + 64));  // room for the longest count from the latest start
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 40503u + 7u));
    for (const int32_t special : {-32768, 32767, 0, -1, 1})
        frames[std::abs(special) % 97] = static_cast<int16_t>(special);
    const int counts[] = {0, 1, 7, 8, 9, 15, 16, 17, 128, 32768 + 31};
    for (const int count : counts) {
        for (const int start : {0, 1, 5}) {
            std::vector<float> left(static_cast<size_t>(count) + 1, 9.0f), right(static_cast<size_t>(count) + 1, 9.0f);
            Kernels().floatSamples(frames.data() + 2 * start, count, left.data(), right.data());
            int wrong = 0;
            for (int f = 0; f < count; ++f) {
                wrong += left[f] != static_cast<float>(frames[2 * (start + f)] / 32768.0);
                wrong += right[f] != static_cast<float>(frames[2 * (start + f) + 1] / 32768.0);
            }
            EXPECT_EQ(wrong, 0) << count << " frames from " << start;
            EXPECT_EQ(left[count], 9.0f) << "nothing written past the frames";
            EXPECT_EQ(right[count], 9.0f);
        }
    }
}

// The baseline and AVX2 builds of the kernels give the same bits (the renderer uses whichever the
// processor runs; the tests above only see that one).
TEST(FastKernels, BaselineAndAvx2BuildsAgreeBitForBit)
{
#if defined(DORVANE_HAVE_AVX2_BUILD)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";
    const BlockKernels& g = baseline::build.kernels;
    const BlockKernels& a = avx2::build.kernels;
    constexpr int Rows = 12;
    double phase[Rows][BlockFrames];
    double steps[Rows];
    for (int k = 0; k < Rows; ++k) {
        steps[k] = 1e-4 * std::pow(3.1, k);
        for (int i = 0; i < BlockFrames; ++i)
            phase[k][i] = std::pow(10.0, k * 1.3 - 2.0) + i * steps[k];
    }
    phase[Rows - 1][5] = NAN;
    const int n = Rows * BlockFrames - 3;  // a ragged end
    double x[Rows * BlockFrames], y[Rows * BlockFrames];
    auto same = [](const double* p, const double* q, int count) {
        return std::memcmp(p, q, count * sizeof(double)) == 0;
    };
    g.sine(phase[0], x, n);
    a.sine(phase[0], y, n);
    EXPECT_TRUE(same(x, y, n)) << "sine";
    // Huge phases of either sign, as extreme frequency modulation makes them; one angle close to
    // a multiple of pi/2, and an infinite one.
    double huge[Rows * BlockFrames];
    for (int i = 0; i < n; ++i)
        huge[i] = (i % 3 ? 1.0 : -1.0) * std::ldexp(1.0 + 0.0917 * (i % 11), 42 + (37 * i) % 975);
    huge[13] = PhaseOfAngle(std::ldexp(6381956970095103.0, 797));
    huge[22] = INFINITY;
    g.sine(huge, x, n);
    a.sine(huge, y, n);
    EXPECT_TRUE(same(x, y, n)) << "sine of huge phases";
    for (uint32_t w = 1; w <= 3; ++w) {
        g.shapes(w, phase[0], x, n, 0.37, 0.81);
        a.shapes(w, phase[0], y, n, 0.37, 0.81);
        EXPECT_TRUE(same(x, y, n)) << "waveform " << w;
        // The row sums in one pass: the same as the values summed.
        double sums[2][BlockFrames];
        g.shapeSums(w, phase, Rows, 0.37, 0.81, sums[0]);
        a.shapeSums(w, phase, Rows, 0.37, 0.81, sums[1]);
        double values[Rows][BlockFrames], expected[BlockFrames];
        g.shapes(w, phase[0], values[0], Rows * BlockFrames, 0.37, 0.81);
        SumRows(values, Rows, expected);
        EXPECT_TRUE(same(sums[0], sums[1], BlockFrames)) << "row sums of waveform " << w;
        EXPECT_TRUE(same(sums[0], expected, BlockFrames)) << "row sums of waveform " << w << " as values summed";
    }
    double pitch[Rows * BlockFrames];
    for (int i = 0; i < n; ++i)
        pitch[i] = -400.0 + 1.37 * i;
    g.frequencies(pitch, x, n);
    a.frequencies(pitch, y, n);
    EXPECT_TRUE(same(x, y, n)) << "frequencies";
    StepTable tg[Rows], ta[Rows];
    g.tables(steps, Rows, tg);
    a.tables(steps, Rows, ta);
    EXPECT_EQ(std::memcmp(tg, ta, sizeof tg), 0) << "step tables";
    const StepTable* pointers[Rows];
    for (int k = 0; k < Rows; ++k)
        pointers[k] = &tg[k];
    double rg[Rows][BlockFrames], ra[Rows][BlockFrames];
    g.sineRows(phase, pointers, Rows, BlockFrames, rg);
    a.sineRows(phase, pointers, Rows, BlockFrames, ra);
    EXPECT_TRUE(same(rg[0], ra[0], Rows * BlockFrames)) << "sine rows";
    double sumG[BlockFrames], sumA[BlockFrames], summed[BlockFrames];
    g.sineRowSums(phase, pointers, Rows, BlockFrames, sumG);
    a.sineRowSums(phase, pointers, Rows, BlockFrames, sumA);
    SumRows(rg, Rows, summed);
    EXPECT_TRUE(same(sumG, sumA, BlockFrames) && same(sumG, summed, BlockFrames)) << "sine row sums";
    {
        // Phases past 2^24 and past 2^30 cycles (the other sine forms), stopping oscillators, levels.
        double start[Rows], phaseG[Rows], phaseA[Rows], level[Rows][BlockFrames], amSum[BlockFrames];
        const double* levels[Rows];
        int sounding[Rows];
        for (int k = 0; k < Rows; ++k) {
            start[k] = std::pow(10.0, k * 1.3 - 2.0);
            sounding[k] = (5 * k) % (BlockFrames + 1);
            for (int i = 0; i < BlockFrames; ++i)
                level[k][i] = 0.5 + 0.01 * (k + i);
            levels[k] = level[k];
        }
        for (int i = 0; i < BlockFrames; ++i)
            amSum[i] = 0.1 * i - 1.0;
        StepTableGroup groups[Rows / 4];
        Kernels().groupTables(pointers, Rows, groups);
        for (int frames : {BlockFrames, 13}) {
            for (bool weighed : {false, true}) {
                double sg[BlockFrames], sa[BlockFrames];
                std::memcpy(phaseG, start, sizeof start);
                std::memcpy(phaseA, start, sizeof start);
                g.sineSums(phaseG, steps, groups, weighed ? sounding : nullptr, weighed ? levels : nullptr, amSum,
                           Rows, frames, sg);
                a.sineSums(phaseA, steps, groups, weighed ? sounding : nullptr, weighed ? levels : nullptr, amSum,
                           Rows, frames, sa);
                EXPECT_TRUE(same(sg, sa, frames) && same(phaseG, phaseA, Rows)) << "sine sums, " << frames << " frames";
            }
        }
    }
    int frames[Rows];
    int32_t next[Rows];
    uint32_t mg[Rows], ma[Rows];
    constexpr int Small = 6;  // the rows whose phases stay below 2^29, as the draw masks need
    for (int k = 0; k < Small; ++k) {
        frames[k] = BlockFrames - k;
        next[k] = HalfCycleIndex(phase[k][0]) + (k % 3) - 1;
    }
    double fg[Small][BlockFrames], fa[Small][BlockFrames];
    g.drawMasks(phase, frames, next, Small, mg, fg);
    a.drawMasks(phase, frames, next, Small, ma, fa);
    EXPECT_EQ(std::memcmp(mg, ma, Small * sizeof(uint32_t)), 0) << "draw masks";
    EXPECT_TRUE(same(fg[0], fa[0], Small * BlockFrames)) << "half-cycle fractions";
    for (int k = 0; k < Small; ++k) {
        uint32_t alone;
        g.drawMasks(&phase[k], &frames[k], &next[k], 1, &alone, nullptr);
        EXPECT_EQ(alone, mg[k]) << "draw mask without the fractions";
        for (int i = 0; i < BlockFrames; ++i)
            ASSERT_EQ(fg[k][i], std::fmod(2.0 * phase[k][i], 1.0));
    }
    for (uint32_t w = 4; w <= 5; ++w) {
        double pg[Rows], cg[Rows], pa[Rows], ca[Rows];
        for (int k = 0; k < Rows; ++k)
            pg[k] = pa[k] = -0.25, cg[k] = ca[k] = 0.5;
        g.randomValues(w, phase, mg, phase, nullptr, pg, cg, Small, rg);
        a.randomValues(w, phase, mg, phase, fa, pa, ca, Small, ra);
        EXPECT_TRUE(same(rg[0], ra[0], Small * BlockFrames)) << "waveform " << w;
        EXPECT_TRUE(same(pg, pa, Small) && same(cg, ca, Small));
    }
    {
        double fmSum[BlockFrames], base[Rows], known[Rows], stepG[Rows][BlockFrames], stepA[Rows][BlockFrames];
        int sounding[Rows];
        for (int i = 0; i < BlockFrames; ++i)
            fmSum[i] = i % 7 == 0 ? 0.0 : 30.0 * std::sin(0.9 * i) * std::pow(2.0, i % 12);
        for (int k = 0; k < Rows; ++k) {
            base[k] = 20.0 + 7.0 * k;
            known[k] = NoteFrequency(base[k]);
            sounding[k] = (9 * k) % (BlockFrames + 1);
        }
        g.blockSteps(fmSum, base, known, sounding, Rows, stepG);
        a.blockSteps(fmSum, base, known, sounding, Rows, stepA);
        EXPECT_TRUE(same(stepG[0], stepA[0], Rows * BlockFrames)) << "block voice steps";
        g.frameVoiceSteps(fmSum, 0, BlockFrames, base, known, sounding, Rows, stepG[0]);
        a.frameVoiceSteps(fmSum, 0, BlockFrames, base, known, sounding, Rows, stepA[0]);
        EXPECT_TRUE(same(stepG[0], stepA[0], Rows * BlockFrames)) << "voice steps frame by frame";
    }
    int16_t sg[2 * BlockFrames * Rows], sa[2 * BlockFrames * Rows];
    for (int i = 0; i < n; ++i)
        x[i] = (i % 2 ? 1.0 : -1.0) * std::pow(1.1, i % 150) - 0.5;
    x[7] = NAN;
    g.samples(x, n, 1.7, 20000.0, sg);
    a.samples(x, n, 1.7, 20000.0, sa);
    EXPECT_EQ(std::memcmp(sg, sa, 2 * n * sizeof(int16_t)), 0) << "samples";
#else
    GTEST_SKIP() << "not an x86-64 build";
#endif
}

// ---------------------------------------------------------------------------------------------
// Two copies of the engine, one rendered by each renderer.

struct Engine {
    SynthState state;
    RandomState random;
};

Engine Take()
{
    return Engine{synth, RandomGetState()};
}

void Put(const Engine& e)
{
    synth = e.state;
    RandomSetState(e.random);
}

bool SameDraws(const Engine& a, const Engine& b)
{
    if (std::memcmp(&a.random, &b.random, sizeof a.random) != 0)
        return false;
    for (int r = 0; r < RowCount; ++r) {
        for (int n = 0; n < NoteCount; ++n) {
            if (a.state.modulatorNextStep[r][n] != b.state.modulatorNextStep[r][n] ||
                a.state.modulatorPrevious[r][n] != b.state.modulatorPrevious[r][n] ||
                a.state.modulatorCurrent[r][n] != b.state.modulatorCurrent[r][n])
                return false;
        }
    }
    for (int v = 0; v < VoiceCount; ++v) {
        if (a.state.voiceNextStep[v] != b.state.voiceNextStep[v] || a.state.voicePrevious[v] != b.state.voicePrevious[v] ||
            a.state.voiceCurrent[v] != b.state.voiceCurrent[v])
            return false;
    }
    return true;
}

struct Tally {
    long samples = 0;
    long identical = 0;
    int worst = 0;
    int boundaryShifts = 0;
    double worstVoicePhase = 0.0;  // relative difference, when FM moves the voices
    int loudest = 0;               // the largest magnitude of the reference's samples
};

// The random state first differs after some frame: show that one oscillator drew one frame
// apart because its phase in the two renders lies on the two sides of a half-cycle boundary,
// within rounding distance.
void ExplainDrawShift(const Engine& refStart, const Engine& fastStart, int frames)
{
    std::vector<int16_t> scratch(2 * static_cast<size_t>(frames));
    auto after = [&](const Engine& start, bool reference, int n) {
        Put(start);
        if (reference)
            RenderFramesReference(scratch.data(), n);
        else
            RenderFrames(scratch.data(), n);
        return Take();
    };
    int lo = 1, hi = frames;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (SameDraws(after(refStart, true, mid), after(fastStart, false, mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    const Engine r = after(refStart, true, lo);
    const Engine f = after(fastStart, false, lo);
    int shifted = 0;
    auto check = [&](double pr, double pf, int32_t nr, int32_t nf) {
        if (nr == nf)
            return;
        ++shifted;
        EXPECT_NE(std::floor(2.0 * pr), std::floor(2.0 * pf)) << "a draw moved without a boundary between the phases";
        const double boundary = std::floor(2.0 * std::fmax(pr, pf)) / 2.0;
        const double rounding = 8.0 * (std::nextafter(boundary, INFINITY) - boundary);
        EXPECT_LE(std::fabs(pr - pf), rounding) << "the phases differ by more than rounding";
        EXPECT_LE(std::fabs(pr - boundary), rounding);
    };
    for (int row = FrequencyModulation; row <= AmplitudeModulation; ++row)
        for (int n = 0; n < NoteCount; ++n)
            check(r.state.modulatorPhase[row][n], f.state.modulatorPhase[row][n], r.state.modulatorNextStep[row][n],
                  f.state.modulatorNextStep[row][n]);
    for (int v = 0; v < VoiceCount; ++v)
        check(r.state.voicePhase[v], f.state.voicePhase[v], r.state.voiceNextStep[v], f.state.voiceNextStep[v]);
    EXPECT_EQ(shifted, 1) << "draws differ other than by one oscillator's boundary";
}

void ExpectSameState(const SynthState& r, const SynthState& f, bool fmMoves, Tally& tally)
{
    ASSERT_EQ(r.sampleClock, f.sampleClock);
    ASSERT_EQ(r.activeVoices, f.activeVoices);
    for (int v = 0; v < VoiceCount; ++v) {
        ASSERT_EQ(r.voices[v].stage, f.voices[v].stage) << "voice " << v;
        ASSERT_EQ(r.voices[v].stageEnd, f.voices[v].stageEnd) << "voice " << v;
        ASSERT_EQ(r.voices[v].level, f.voices[v].level) << "voice " << v;
        if (fmMoves) {
            const double scale = std::fmax(1.0, std::fabs(r.voicePhase[v]));
            const double relative = std::fabs(r.voicePhase[v] - f.voicePhase[v]) / scale;
            tally.worstVoicePhase = std::fmax(tally.worstVoicePhase, relative);
            ASSERT_LE(relative, 1e-12) << "voice " << v;
        } else {
            ASSERT_EQ(r.voicePhase[v], f.voicePhase[v]) << "voice " << v;
        }
    }
    for (int row = 0; row < RowCount; ++row)
        for (int n = 0; n < NoteCount; ++n)
            ASSERT_EQ(r.modulatorPhase[row][n], f.modulatorPhase[row][n]) << "row " << row << " key " << n;
}

struct Scenario {
    const char* name;
    uint32_t voiceWave, fmWave, amWave;
    std::vector<int> fmKeys, amKeys;
    double fmDepth, amDepth;
    std::vector<std::pair<int32_t, int32_t>> trackbars;  // (id, position), after the depths
    int buffers;
    std::vector<int> frameCounts;  // per RenderFrames call, cycled; 4000 if empty
    double startPhase;            // every oscillator's phase before the first frame
    int32_t startClock;
    bool voiceEvents;  // starts and releases between buffers
    std::vector<int32_t> envelopeFrames = {};  // attack, decay and release times, after the panel
    bool velocities = false;  // the first notes at MIDI velocities (gains other than 1)
    double pitchBend = 0.0;   // a MIDI pitch bend on every voice
};

// A failing scenario is named in the report by its name.
void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

std::vector<int> Range(int from, int to, int step)
{
    std::vector<int> keys;
    for (int n = from; n <= to; n += step)
        keys.push_back(n);
    return keys;
}

void Prepare(const Scenario& s)
{
    synth = SynthState{};
    RandomSeed(20240611u);
    synth.soundActive = 1;
    synth.sampleClock = s.startClock;
    synth.waveform[Play] = s.voiceWave;
    synth.waveform[FrequencyModulation] = s.fmWave;
    synth.waveform[AmplitudeModulation] = s.amWave;
    for (int n : s.fmKeys)
        synth.noteFlags[FrequencyModulation][n] = 1;
    for (int n : s.amKeys)
        synth.noteFlags[AmplitudeModulation][n] = 1;
    synth.fmDepth = s.fmDepth;
    synth.amDepth = s.amDepth;
    for (const auto& t : s.trackbars)
        SetTrackbarParameter(t.first, t.second);
    if (!s.envelopeFrames.empty()) {
        synth.attackTime = s.envelopeFrames[0];
        synth.decayTime = s.envelopeFrames[1];
        synth.releaseTime = s.envelopeFrames[2];
    }
    for (int row = 0; row < RowCount; ++row)
        for (int n = 0; n < NoteCount; ++n)
            synth.modulatorPhase[row][n] = s.startPhase == 0.0 ? 0.0 : s.startPhase + 0.0731 * n;
    for (int v = 0; v < VoiceCount; ++v) {
        synth.voicePhase[v] = s.startPhase == 0.0 ? 0.0 : s.startPhase + 0.377 * v;
        StartVoice(synth.voices[v], 24 + 5 * v);  // notes 24 to 99 across the slots
        if (s.velocities)
            synth.voiceGain[v] = (1 + 8 * v) / 127.0;  // notes restarted later have the full level
    }
    synth.pitchBend = s.pitchBend;
}

// Between buffers: release some voices, restart others, as the keyboard and the score do.
void VoiceEvents(int buffer)
{
    for (int v = 0; v < VoiceCount; ++v) {
        const int phase = (buffer + v) % 5;
        if (phase == 0)
            ReleaseVoice(synth.voices[v]);
        else if (phase == 2)
            StartVoice(synth.voices[v], 30 + (7 * v + 3 * buffer) % 60);
    }
}

Tally Compare(const Scenario& s)
{
    Tally tally;
    Prepare(s);
    auto ref = std::make_unique<Engine>(Take());
    auto fast = std::make_unique<Engine>(*ref);
    const bool fmMoves = !s.fmKeys.empty() && s.fmDepth != 0.0 && s.fmWave <= Noise;
    std::vector<int16_t> a(8000), b(8000);
    size_t call = 0;
    for (int buffer = 0; buffer < s.buffers; ++buffer) {
        if (s.voiceEvents) {
            Put(*ref);
            VoiceEvents(buffer);
            *ref = Take();
            Put(*fast);
            VoiceEvents(buffer);
            *fast = Take();
        }
        const int frames = s.frameCounts.empty() ? 4000 : s.frameCounts[call++ % s.frameCounts.size()];
        auto refStart = std::make_unique<Engine>(*ref);
        auto fastStart = std::make_unique<Engine>(*fast);
        Put(*ref);
        RenderFramesReference(a.data(), frames);
        *ref = Take();
        Put(*fast);
        RenderFrames(b.data(), frames);
        *fast = Take();

        for (int i = 0; i < 2 * frames; ++i) {
            const int d = std::abs(a[i] - b[i]);
            tally.worst = std::max(tally.worst, d);
            tally.identical += d == 0;
            tally.loudest = std::max(tally.loudest, std::abs(static_cast<int>(a[i])));
            ++tally.samples;
        }
        EXPECT_LE(tally.worst, 1) << s.name << ", buffer " << buffer;
        if (!SameDraws(*ref, *fast)) {
            ExplainDrawShift(*refStart, *fastStart, frames);
            ++tally.boundaryShifts;
            *fast = *ref;  // carry on from the same state
            continue;
        }
        ExpectSameState(ref->state, fast->state, fmMoves, tally);
        if (::testing::Test::HasFatalFailure())
            break;
    }
    std::printf("%-44s %ld of %ld samples identical, worst %d, boundary shifts %d, voice phase %.1e\n", s.name,
                tally.identical, tally.samples, tally.worst, tally.boundaryShifts, tally.worstVoicePhase);
    return tally;
}

// Trackbar ids and their ends (positions as the panel's thumbs reach them).
std::vector<std::pair<int32_t, int32_t>> PanelEnds(bool maximum)
{
    std::vector<std::pair<int32_t, int32_t>> ends;
    for (int i = 0; i < TrackbarCount; ++i) {
        const TrackbarSetup& t = trackbarSetups[i];
        if (t.id == 1305 || t.id == 1308)
            continue;  // the depths are set by the scenario
        ends.push_back({t.id, maximum ? t.maximum : t.minimum});
    }
    return ends;
}

const std::vector<int> fewFm = {21, 52, 88};
const std::vector<int> fewAm = {33, 64};

std::vector<Scenario> Scenarios()
{
    std::vector<Scenario> list;
    const char* names[6] = {"sine", "square", "sawtooth", "triangle", "sample-and-hold", "noise"};
    static char labels[6][64];
    for (uint32_t w = 0; w < 6; ++w) {
        std::snprintf(labels[w], sizeof labels[w], "%s everywhere, FM and AM at full depth", names[w]);
        list.push_back({labels[w], w, w, w, fewFm, fewAm, 24.0, 1.0, {}, 24, {}, 0.0, 0, true});
    }
    list.push_back({"noise voices, S&H FM, triangle AM", Noise, SampleAndHold, Triangle, fewFm, fewAm, 24.0, 1.0, {}, 8,
                    {}, 0.0, 0, true});
    list.push_back({"S&H voices, sine FM, noise AM", SampleAndHold, Sine, Noise, fewFm, fewAm, 24.0, 1.0, {}, 8, {}, 0.0,
                    0, true});
    list.push_back({"sine voices, noise FM at depth 0", Sine, Noise, Square, fewFm, fewAm, 0.0, 1.0, {}, 6, {}, 0.0, 0,
                    false});
    list.push_back({"waveform 6 in every group", 6, 6, 6, fewFm, fewAm, 24.0, 1.0, {}, 3, {}, 0.0, 0, false});
    list.push_back({"silent modulators, sine voices", Sine, 7, 9, fewFm, fewAm, 24.0, 1.0, {}, 3, {}, 0.0, 0, false});
    list.push_back({"all 176 keys, sine, light FM", Sine, Sine, Sine, Range(LowestKey, HighestKey, 1),
                    Range(LowestKey, HighestKey, 1), 0.05, 1.0, {}, 2, {}, 0.0, 0, false});
    list.push_back({"all 176 keys, noise, depth 0", Noise, Noise, SampleAndHold, Range(LowestKey, HighestKey, 1),
                    Range(LowestKey, HighestKey, 1), 0.0, 1.0, {}, 2, {}, 0.0, 0, false});
    // Random FM keys moving random voices: the FM sums are worked out ahead of the voice draws.
    list.push_back({"all 176 keys, S&H FM moving noise voices, noise AM", Noise, SampleAndHold, Noise,
                    Range(LowestKey, HighestKey, 1), Range(LowestKey, HighestKey, 1), 1.0, 1.0, {}, 3, {}, 0.0, 0,
                    true});
    list.push_back({"all 176 keys, noise FM moving S&H voices, S&H AM", SampleAndHold, Noise, SampleAndHold,
                    Range(LowestKey, HighestKey, 1), Range(LowestKey, HighestKey, 1), 1.0, 1.0, {}, 3,
                    {4000, 13, 4000}, 0.0, 0, true});
    // At full depth the voices soon draw in every frame, known beforehand.
    list.push_back({"all 176 keys, S&H FM at full depth moving S&H voices, sine AM", SampleAndHold, SampleAndHold,
                    Sine, Range(LowestKey, HighestKey, 1), Range(LowestKey, HighestKey, 1), 24.0, 1.0, {}, 3, {}, 0.0,
                    0, true});
    list.push_back({"all 176 keys, square FM at full depth moving noise voices, noise AM", Noise, Square, Noise,
                    Range(LowestKey, HighestKey, 1), Range(LowestKey, HighestKey, 1), 24.0, 1.0, {}, 3, {}, 0.0, 0,
                    true});
    list.push_back({"panel at its minimum ends, triangle", Triangle, Noise, Sine, fewFm, fewAm, 24.0, 1.0,
                    PanelEnds(false), 6, {}, 0.0, 0, true});
    list.push_back({"panel at its maximum ends, square", Square, Sine, SampleAndHold, fewFm, fewAm, 24.0, 1.0,
                    PanelEnds(true), 6, {}, 0.0, 0, true});
    list.push_back({"panel maxima, sine everywhere", Sine, Sine, Sine, fewFm, fewAm, 24.0, 1.0, PanelEnds(true), 6,
                    {}, 0.0, 0, true});
    list.push_back({"panel minima, S&H everywhere", SampleAndHold, SampleAndHold, SampleAndHold, fewFm, fewAm, 24.0,
                    1.0, PanelEnds(false), 6, {}, 0.0, 0, true});
    list.push_back({"phases of 2^28 cycles, clock about to wrap", Sine, Sine, Noise, fewFm, fewAm, 24.0, 1.0, {}, 8, {},
                    268435456.0, INT32_MAX - 9000, true});
    list.push_back({"phases of 2^34 cycles, sine", Sine, Sine, Sine, fewFm, fewAm, 0.0, 1.0, {}, 3, {},
                    17179869184.0, 0, false});
    list.push_back({"phases of 2^44 cycles, noise and sine", Noise, Sine, Noise, fewFm, fewAm, 2.0, 1.0, {}, 3, {},
                    17592186044416.0, 0, false});
    list.push_back({"phases of 2^50 cycles, noise everywhere", Noise, Noise, Noise, fewFm, fewAm, 0.5, 1.0, {}, 3, {},
                    1125899906842624.0, 0, true});
    list.push_back({"phases of 2^31 cycles, random everywhere", SampleAndHold, Noise, SampleAndHold, fewFm, fewAm,
                    24.0, 1.0, {}, 3, {}, 2147483648.0, 0, true});
    list.push_back({"odd buffer lengths", Sine, Triangle, Noise, fewFm, fewAm, 24.0, 1.0, {}, 16,
                    {1, 31, 33, 999, 4000, 2, 63, 64, 65}, 0.0, 0, true});
    list.push_back({"odd buffer lengths, random voices", Noise, Sine, Sawtooth, fewFm, fewAm, 24.0, 1.0, {}, 12,
                    {7, 32, 3001, 1}, 0.0, 0, true});
    // Stages of a few frames end inside a block, so voices fall silent part way through it.
    for (uint32_t w : {Square, Sawtooth}) {
        static char shortStages[2][64];
        char* label = shortStages[w == Sawtooth];
        std::snprintf(label, sizeof shortStages[0], "%s voices, no FM, stages of a few frames", names[w]);
        list.push_back({label, w, Sine, Triangle, {}, fewAm, 0.0, 1.0, {}, 40, {1, 31, 33, 999, 7, 65, 3001, 4000},
                        0.0, 0, true, {5, 7, 11}});
    }
    // MIDI notes at velocities below 127 and a pitch bend, on every path: steady with FM moving
    // the voices and with fixed sine tables, scheduled with random modulators or voices,
    // interleaved, and stages ending inside blocks.
    const struct {
        const char* name;
        double bend;
    } midi[] = {
        {"sine everywhere, FM and AM at full depth", 1.5},
        {"silent modulators, sine voices", 8191.0 / 4096},
        {"sine voices, noise FM at depth 0", -2.0},
        {"S&H voices, sine FM, noise AM", -0.5},
        {"all 176 keys, S&H FM moving noise voices, noise AM", 0.25},
        {"square voices, no FM, stages of a few frames", 1.0 / 4096},
    };
    static char midiLabels[6][96];
    const size_t plain = list.size();
    for (size_t m = 0; m < 6; ++m) {
        for (size_t k = 0; k < plain; ++k) {
            if (std::strcmp(list[k].name, midi[m].name) != 0)
                continue;
            Scenario s = list[k];
            std::snprintf(midiLabels[m], sizeof midiLabels[m], "%s, velocities, bend %g", s.name, midi[m].bend);
            s.name = midiLabels[m];
            s.velocities = true;
            s.pitchBend = midi[m].bend;
            list.push_back(s);
        }
    }
    return list;
}

class FastRenderer : public ::testing::TestWithParam<Scenario> {};

TEST_P(FastRenderer, SameSamplesDrawsAndStateAsTheFormulas)
{
    const Tally tally = Compare(GetParam());
    EXPECT_LE(tally.worst, 1);
    // Nearly every sample is the same number.
    EXPECT_GE(tally.identical, tally.samples - tally.samples / 1000);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FastRenderer, ::testing::ValuesIn(Scenarios()));

// Every waveform sounding, with square duty and triangle apex away from the middle, where the two
// sides of a cycle differ, FM and AM on: each build against the formulas.
std::vector<Scenario> ShapeScenarios()
{
    std::vector<Scenario> list;
    const char* names[6] = {"sine", "square", "sawtooth", "triangle", "sample-and-hold", "noise"};
    static char labels[6][3][64];
    const int32_t shapes[3] = {1, 30, 99};
    for (uint32_t w = 0; w < 6; ++w) {
        for (int k = 0; k < 3; ++k) {
            std::snprintf(labels[w][k], sizeof labels[w][k], "%s everywhere, duty and apex %d", names[w], shapes[k]);
            list.push_back({labels[w][k], w, w, w, fewFm, fewAm, 2.0, 1.0,
                            {{SquareDutyId, shapes[k]}, {TriangleApexId, shapes[k]}}, 3, {4000, 61, 3001}, 0.0, 0,
                            true});
        }
    }
    return list;
}

void CompareOnBuild(const char* isa, const Scenario& s)
{
    const BlockBuild& chosen = ChosenBuild();
    ASSERT_EQ(ForceBuild(isa), BuildForced);
    const Tally tally = Compare(s);
    ASSERT_EQ(ForceBuild(chosen.name), BuildForced);
    EXPECT_LE(tally.worst, 1);
    EXPECT_GE(tally.identical, tally.samples - tally.samples / 1000);
    EXPECT_GE(tally.loudest, 4000) << "the scenario is meant to be heard";
}

class BaselineShapes : public ::testing::TestWithParam<Scenario> {};

TEST_P(BaselineShapes, SameSamplesAsTheFormulas)
{
    CompareOnBuild("baseline", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BaselineShapes, ::testing::ValuesIn(ShapeScenarios()));

// The same on the AVX2 build, where the processor has it (an entry of its own in ctest).
class Avx2Shapes : public ::testing::TestWithParam<Scenario> {};

TEST_P(Avx2Shapes, SameSamplesAsTheFormulas)
{
#if defined(DORVANE_HAVE_AVX2_BUILD)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";
    CompareOnBuild("avx2", GetParam());
#else
    GTEST_SKIP() << "not an x86-64 build";
#endif
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Avx2Shapes, ::testing::ValuesIn(ShapeScenarios()));

// The baseline and AVX2 builds of the whole block renderer give the same samples and leave the
// same state, through every path a block can take (RenderFrames uses only the processor's one).
class BothBuilds : public ::testing::TestWithParam<Scenario> {};

TEST_P(BothBuilds, RenderTheSameBitsAndState)
{
#if defined(DORVANE_HAVE_AVX2_BUILD)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";
    const Scenario& s = GetParam();
    Prepare(s);
    auto narrow = std::make_unique<Engine>(Take());
    auto wide = std::make_unique<Engine>(*narrow);
    std::vector<int16_t> a(8000), b(8000);
    auto render = [](Engine& e, const BlockBuild& build, int buffer, bool events, int16_t* out, int frames) {
        Put(e);
        if (events)
            VoiceEvents(buffer);
        build.renderFrames(out, frames);
        e = Take();
    };
    size_t call = 0;
    for (int buffer = 0; buffer < s.buffers; ++buffer) {
        const int frames = s.frameCounts.empty() ? 4000 : s.frameCounts[call++ % s.frameCounts.size()];
        render(*narrow, baseline::build, buffer, s.voiceEvents, a.data(), frames);
        render(*wide, avx2::build, buffer, s.voiceEvents, b.data(), frames);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), 2 * frames * sizeof(int16_t)), 0) << s.name << ", buffer " << buffer;
        ASSERT_TRUE(SameDraws(*narrow, *wide)) << s.name << ", buffer " << buffer;
        Tally unused;
        ExpectSameState(narrow->state, wide->state, false, unused);
        if (::testing::Test::HasFatalFailure())
            return;
    }
#else
    GTEST_SKIP() << "not an x86-64 build";
#endif
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BothBuilds, ::testing::ValuesIn(Scenarios()));

// A buffer rendered in pieces, by one call of RenderFrames after another over its frames, each
// piece but the last a whole number of blocks, gives the bytes and leaves the state of the same
// buffer rendered in one call: the page's worklet renders its buffers 128 frames at a time.
// Pieces of several sizes, through every path.
class InPieces : public ::testing::TestWithParam<Scenario> {};

TEST_P(InPieces, SameBitsAndStateAsWholeBuffers)
{
    const Scenario& s = GetParam();
    // The sizes of the pieces, taken in turn from the buffer's first frame on.
    const std::vector<std::vector<int>> patterns = {
        {128}, {BlockFrames, 3 * BlockFrames, 100 * BlockFrames, 2 * BlockFrames}, {124 * BlockFrames, BlockFrames}};
    for (const std::vector<int>& pattern : patterns) {
        SCOPED_TRACE(::testing::Message() << "pieces of " << pattern[0] << " ...");
        Prepare(s);
        auto whole = std::make_unique<Engine>(Take());
        auto pieces = std::make_unique<Engine>(*whole);
        std::vector<int16_t> a(8000), b(8000, 0x5555);
        size_t call = 0;
        size_t piece = 0;
        for (int buffer = 0; buffer < s.buffers; ++buffer) {
            const int frames = s.frameCounts.empty() ? 4000 : s.frameCounts[call++ % s.frameCounts.size()];
            Put(*whole);
            if (s.voiceEvents)
                VoiceEvents(buffer);
            RenderFrames(a.data(), frames);
            *whole = Take();
            Put(*pieces);
            if (s.voiceEvents)
                VoiceEvents(buffer);
            for (int done = 0; done < frames;) {
                const int n = std::min(pattern[piece++ % pattern.size()], frames - done);
                RenderFrames(b.data() + 2 * done, n);
                done += n;
            }
            *pieces = Take();
            ASSERT_EQ(std::memcmp(a.data(), b.data(), 2 * frames * sizeof(int16_t)), 0)
                << s.name << ", buffer " << buffer;
            ASSERT_TRUE(SameDraws(*whole, *pieces)) << s.name << ", buffer " << buffer;
            Tally unused;
            ExpectSameState(whole->state, pieces->state, false, unused);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, InPieces, ::testing::ValuesIn(Scenarios()));

TEST(BuildChoice, ForcedByNameOnlyWhenTheProcessorHasIt)
{
    const BlockBuild& chosen = ChosenBuild();
    EXPECT_EQ(ForceBuild("sse9"), BuildUnknown);
    EXPECT_EQ(ForceBuild(""), BuildUnknown);
    EXPECT_EQ(&ChosenBuild(), &chosen);
    EXPECT_EQ(ForceBuild("baseline"), BuildForced);
    EXPECT_STREQ(ChosenBuild().name, "baseline");
#if defined(DORVANE_HAVE_AVX2_BUILD)
    __builtin_cpu_init();
    const bool hasAvx2 = __builtin_cpu_supports("avx2");
#else
    const bool hasAvx2 = false;
#endif
    EXPECT_EQ(ForceBuild("avx2"), hasAvx2 ? BuildForced : BuildNotOnThisProcessor);
    EXPECT_STREQ(ChosenBuild().name, hasAvx2 ? "avx2" : "baseline");
    ASSERT_EQ(ForceBuild(chosen.name), BuildForced);
    EXPECT_EQ(&ChosenBuild(), &chosen);
}

TEST(FastRendererEdges, NothingToRenderWritesNothing)
{
    synth = SynthState{};
    StartVoice(synth.voices[0], 57);
    int16_t buffer[4] = {7, 7, 7, 7};
    RenderFrames(buffer, 0);
    RenderFrames(buffer, -5);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(synth.sampleClock, 0);
    EXPECT_EQ(synth.voicePhase[0], 0.0);
}

}  // namespace
