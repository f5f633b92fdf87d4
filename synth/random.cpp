#include "synth/random.h"

#include "synth/engine.h"

namespace {

constexpr int StateSize = RandomWords;
constexpr int ShiftSize = 397;
constexpr uint32_t MatrixA = 0x9908b0dfu;
constexpr uint32_t UpperMask = 0x80000000u;
constexpr uint32_t LowerMask = 0x7fffffffu;
constexpr int32_t NeverSeeded = RandomNeverSeeded;
constexpr uint32_t FallbackSeed = 5489u;  // the seed of a draw made before any seeding
constexpr int MostTwistsAhead = RandomMostTwistsAhead;

// The twist of `from` into `to`, as the words are twisted in place: from word 227 on, the word
// ShiftSize ahead, and for the last word the one after it, are already the new ones.
uint32_t TwistWord(uint32_t word, uint32_t after, uint32_t ahead)
{
    const uint32_t y = (word & UpperMask) | (after & LowerMask);
    return ahead ^ (y >> 1) ^ ((y & 1u) ? MatrixA : 0u);
}

void TwistInto(const uint32_t* from, uint32_t* to)
{
    constexpr int Wrap = StateSize - ShiftSize;
    for (int i = 0; i < Wrap; ++i)
        to[i] = TwistWord(from[i], from[i + 1], from[i + ShiftSize]);
    for (int i = Wrap; i < StateSize - 1; ++i)
        to[i] = TwistWord(from[i], from[i + 1], to[i - Wrap]);
    to[StateSize - 1] = TwistWord(from[StateSize - 1], to[0], to[StateSize - 1 - Wrap]);
}

void Twist(RandomGenerator& g)
{
    if (g.aheadCount > 0) {
        for (int i = 0; i < StateSize; ++i)
            g.words[i] = g.aheadWords[g.aheadFirst][i];
        g.aheadFirst = (g.aheadFirst + 1) % MostTwistsAhead;
        --g.aheadCount;
    } else {
        TwistInto(g.words, g.words);
    }
    g.index = 0;
}

// The words of the j-th twist from now (j from 1), twisted on first need.
const uint32_t* FutureWords(RandomGenerator& g, int j)
{
    while (g.aheadCount < j) {
        const uint32_t* from =
            g.aheadCount == 0 ? g.words : g.aheadWords[(g.aheadFirst + g.aheadCount - 1) % MostTwistsAhead];
        TwistInto(from, g.aheadWords[(g.aheadFirst + g.aheadCount) % MostTwistsAhead]);
        ++g.aheadCount;
    }
    return g.aheadWords[(g.aheadFirst + j - 1) % MostTwistsAhead];
}

// Before a word is taken: once every word is taken, the next twist, and before that a generator
// never seeded is seeded with the fall-back seed, as the reference does.
void MakeWordsReady(RandomGenerator& g)
{
    if (g.index < StateSize)
        return;
    if (g.index == NeverSeeded)
        RandomSeed(g, FallbackSeed);
    Twist(g);
}

uint32_t Temper(uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

// A 32-bit value as a real on [0, 1], both ends included.
double UnitOf(uint32_t value)
{
    return value * (1.0 / 4294967295.0);
}

}  // namespace

void RandomSeed(RandomGenerator& g, uint32_t seed)
{
    g.aheadCount = 0;
    g.words[0] = seed;
    for (int i = 1; i < StateSize; ++i)
        g.words[i] = 1812433253u * (g.words[i - 1] ^ (g.words[i - 1] >> 30)) + static_cast<uint32_t>(i);
    g.index = StateSize;
}

uint32_t RandomNext(RandomGenerator& g)
{
    MakeWordsReady(g);
    return Temper(g.words[g.index++]);
}

double RandomUnit(RandomGenerator& g)
{
    return UnitOf(RandomNext(g));
}

void RandomPeekUnits(RandomGenerator& g, double* out, int count)
{
    if (g.index <= StateSize - count) {
        // Within the words already twisted: the generator need not move.
        for (int i = 0; i < count; ++i)
            out[i] = UnitOf(Temper(g.words[g.index + i]));
        return;
    }
    const int left = StateSize - g.index;
    if (g.index <= StateSize && count - left <= MostTwistsAhead * StateSize) {
        // The rest of the words, then those of the next twists, kept for when they come.
        for (int i = 0; i < left; ++i)
            out[i] = UnitOf(Temper(g.words[g.index + i]));
        for (int i = left, j = 1; i < count; i += StateSize, ++j) {
            const uint32_t* next = FutureWords(g, j);
            const int n = count - i < StateSize ? count - i : StateSize;
            for (int w = 0; w < n; ++w)
                out[i + w] = UnitOf(Temper(next[w]));
        }
        return;
    }
    const RandomState saved = RandomGetState(g);
    for (int i = 0; i < count; ++i)
        out[i] = RandomUnit(g);
    RandomSetState(g, saved);
}

void RandomSkip(RandomGenerator& g, int count)
{
    while (count > 0) {
        MakeWordsReady(g);
        const int take = count < StateSize - g.index ? count : StateSize - g.index;
        g.index += take;
        count -= take;
    }
}

RandomState RandomGetState(const RandomGenerator& g)
{
    RandomState state;
    for (int i = 0; i < StateSize; ++i)
        state.words[i] = g.words[i];
    state.index = g.index;
    return state;
}

void RandomSetState(RandomGenerator& g, const RandomState& state)
{
    g.aheadCount = 0;
    for (int i = 0; i < StateSize; ++i)
        g.words[i] = state.words[i];
    g.index = state.index;
}

void RandomSeed(uint32_t seed)
{
    RandomSeed(appEngine.random, seed);
}

uint32_t RandomNext()
{
    return RandomNext(appEngine.random);
}

double RandomUnit()
{
    return RandomUnit(appEngine.random);
}

void RandomPeekUnits(double* out, int count)
{
    RandomPeekUnits(appEngine.random, out, count);
}

void RandomSkip(int count)
{
    RandomSkip(appEngine.random, count);
}

RandomState RandomGetState()
{
    return RandomGetState(appEngine.random);
}

void RandomSetState(const RandomState& state)
{
    RandomSetState(appEngine.random, state);
}
