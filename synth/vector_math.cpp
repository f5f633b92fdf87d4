// The vector maths' tables and its scalar side: the exact reduction of huge angles and the sine
// for arguments the vector sine leaves to the library.
#include "synth/vector_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "synth/oscillator.h"
#include "synth/vector_math_tables.h"


namespace vectormath {

// The vector maths' tables: written once by BuildTables, before main; then only read, by the
// kernels' sine, 2^x and the reduction of huge angles (vector_math_simd.h).
VectorMathTables vectorMathTables;

// sin(TwoPi * phase) for phases the kernels leave alone. Past 2^40 radians the angle is reduced
// exactly: x / (2 pi) = m 2^e / (2 pi), whose fraction only needs the 192 bits of 1 / (2 pi) that
// follow bit e, because m 2^e times every earlier bit is a whole number of cycles. The library
// does the same, but far more slowly than one refill of extreme frequency modulation can afford.
namespace {

// The bits of 1 / (2 pi) after the binary point, most significant first.
const uint64_t inverseTwoPiBits[24] = {
    0x28be60db9391054au, 0x7f09d5f47d4d3770u, 0x36d8a5664f10e410u, 0x7f9458eaf7aef158u,
    0x6dc91b8e909374b8u, 0x01924bba82746487u, 0x3f877ac72c4a69cfu, 0xba208d7d4baed121u,
    0x3a671c09ad17df90u, 0x4e64758e60d4ce7du, 0x272117e2ef7e4a0eu, 0xc7fe25fff7816603u,
    0xfbcbc462d6829b47u, 0xdb4d9fb3c9f2c26du, 0xd3d18fd9a797fa8bu, 0x5d49eeb1faf97c5eu,
    0xcf41ce7de294a4bau, 0x9afed7ec47e35742u, 0x1580cc11bf1edaeau, 0xfc33ef0826bd0d87u,
    0x6a78e45857b986c2u, 0x19666157c5281a10u, 0x237ff620135cc9ccu, 0x41818555b29cea32u,
};

// 64 bits of 1 / (2 pi) starting at bit `first` after the binary point (bit 1 is the first).
uint64_t InverseTwoPiWord(int first)
{
    const int at = first - 1;
    if (at < 0) {
        // Bits before the binary point are zero.
        return at <= -64 ? 0u : inverseTwoPiBits[0] >> -at;
    }
    const int word = at / 64;
    const int shift = at % 64;
    const uint64_t high = inverseTwoPiBits[word] << shift;
    return shift == 0 ? high : high | (inverseTwoPiBits[word + 1] >> (64 - shift));
}

}  // namespace

void ReduceLargeAngle(double x, double& angle, int64_t& quarter)
{
    const bool negative = x < 0.0;
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // A large finite angle is a normal number: |x| = m 2^e with the hidden bit, e >= -12 here.
    const uint64_t m = (bits & 0x000fffffffffffffu) | 0x0010000000000000u;
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1075;

    // The fraction of a cycle as 128 fixed-point bits: the middle of m times the 192-bit window.
    using u128 = unsigned __int128;
    const uint64_t w0 = InverseTwoPiWord(e + 1);
    const uint64_t w1 = InverseTwoPiWord(e + 65);
    const uint64_t w2 = InverseTwoPiWord(e + 129);
    const u128 p2 = static_cast<u128>(m) * w2;
    const u128 p1 = static_cast<u128>(m) * w1;
    const u128 p0 = static_cast<u128>(m) * w0;
    const u128 fraction = (p1 + (p2 >> 64)) + (static_cast<u128>(static_cast<uint64_t>(p0)) << 64);

    // The nearest quarter cycle, and what is left of the fraction beside it, within 1/8 cycle.
    const u128 shifted = fraction + (static_cast<u128>(1) << 125);
    const int64_t nearest = static_cast<int64_t>(shifted >> 126);
    const __int128 rest = static_cast<__int128>(shifted & ((static_cast<u128>(1) << 126) - 1)) -
                          (static_cast<__int128>(1) << 125);
    // rest = high 2^64 + low, |high| < 2^61; as cycles, a double and the small part it misses.
    const int64_t high = static_cast<int64_t>(rest >> 64);
    const uint64_t low = static_cast<uint64_t>(rest);
    const double highRounded = static_cast<double>(high);
    const int64_t highMissed = high - static_cast<int64_t>(highRounded);
    const double cyclesHigh = highRounded * 0x1p-64;
    const double cyclesLow = static_cast<double>(highMissed) * 0x1p-64 + static_cast<double>(low) * 0x1p-128;
    const double reduced = cyclesHigh * 0x1.921fb54442d18p+2 +
                           (cyclesHigh * 0x1.1a62633145c07p-52 + cyclesLow * 0x1.921fb54442d18p+2);

    // sin(-x) = sin(-h - q pi/2).
    angle = negative ? -reduced : reduced;
    quarter = negative ? (4 - nearest) & 3 : nearest;
}

double SineFallback(double phase)
{
    const double x = TwoPi * phase;
    if (!IsLargeAngle(x))
        return std::sin(x);
    double angle;
    int64_t quarter;
    ReduceLargeAngle(x, angle, quarter);
    switch (quarter) {
    case 0: return std::sin(angle);
    case 1: return std::cos(angle);
    case 2: return -std::sin(angle);
    default: return -std::cos(angle);
    }
}

namespace {

// From the extended-precision library: each entry's two halves carry the value to about 64 bits.
bool BuildTables()
{
    VectorMathTables& t = vectorMathTables;
    for (int j = 0; j < 128; ++j) {
        const long double e = std::exp2(static_cast<long double>(j) / 128.0L);
        t.exp2[j][0] = static_cast<double>(e);
        t.exp2[j][1] = static_cast<double>(e - static_cast<long double>(t.exp2[j][0]));
    }
    for (int i = 0; i < InverseTwoPiChunkCount; ++i) {
        // Bits k + 1 to k + 26 of 1 / (2 pi), k = i - 12: the 26 bits below bit k.
        const int k = i - 12;
        uint64_t chunk = 0;
        for (int b = k + 1; b <= k + 26; ++b) {
            const uint64_t bit = b < 1 ? 0u : (inverseTwoPiBits[(b - 1) / 64] >> (63 - (b - 1) % 64)) & 1u;
            chunk = chunk << 1 | bit;
        }
        t.inverseTwoPiChunks[i] = static_cast<double>(chunk) * 0x1p-26;
    }
    return true;
}

const bool tablesBuilt = BuildTables();

}  // namespace
}  // namespace vectormath
