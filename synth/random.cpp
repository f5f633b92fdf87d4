#include "synth/random.h"

namespace {

constexpr int StateSize = 624;
constexpr int ShiftSize = 397;
constexpr uint32_t MatrixA = 0x9908b0dfu;
constexpr uint32_t UpperMask = 0x80000000u;
constexpr uint32_t LowerMask = 0x7fffffffu;

uint32_t words[StateSize];
int32_t index = StateSize + 1;  // never seeded
// The words of the next twists, once values beyond the current words have been read ahead: a
// ring of `ahead` of them from `aheadFirst`.
constexpr int MostTwistsAhead = 12;
uint32_t future[MostTwistsAhead][StateSize];
int aheadFirst = 0;
int ahead = 0;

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

void Twist()
{
    if (ahead > 0) {
        for (int i = 0; i < StateSize; ++i)
            words[i] = future[aheadFirst][i];
        aheadFirst = (aheadFirst + 1) % MostTwistsAhead;
        --ahead;
    } else {
        TwistInto(words, words);
    }
    index = 0;
}

// The words of the j-th twist from now (j from 1), twisted on first need.
const uint32_t* FutureWords(int j)
{
    while (ahead < j) {
        const uint32_t* from = ahead == 0 ? words : future[(aheadFirst + ahead - 1) % MostTwistsAhead];
        TwistInto(from, future[(aheadFirst + ahead) % MostTwistsAhead]);
        ++ahead;
    }
    return future[(aheadFirst + j - 1) % MostTwistsAhead];
}

uint32_t Temper(uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace

void RandomSeed(uint32_t seed)
{
    ahead = 0;
    words[0] = seed;
    for (int i = 1; i < StateSize; ++i)
        words[i] = 1812433253u * (words[i - 1] ^ (words[i - 1] >> 30)) + static_cast<uint32_t>(i);
    index = StateSize;
}

uint32_t RandomNext()
{
    if (index >= StateSize) {
        if (index == StateSize + 1)
            RandomSeed(5489u);
        Twist();
    }
    return Temper(words[index++]);
}

double RandomUnit()
{
    return RandomNext() * (1.0 / 4294967295.0);
}

void RandomPeekUnits(double* out, int count)
{
    if (index <= StateSize - count) {
        // Within the words already twisted: the generator need not move.
        for (int i = 0; i < count; ++i)
            out[i] = Temper(words[index + i]) * (1.0 / 4294967295.0);
        return;
    }
    const int left = StateSize - index;
    if (index <= StateSize && count - left <= MostTwistsAhead * StateSize) {
        // The rest of the words, then those of the next twists, kept for when they come.
        for (int i = 0; i < left; ++i)
            out[i] = Temper(words[index + i]) * (1.0 / 4294967295.0);
        for (int i = left, j = 1; i < count; i += StateSize, ++j) {
            const uint32_t* next = FutureWords(j);
            const int n = count - i < StateSize ? count - i : StateSize;
            for (int w = 0; w < n; ++w)
                out[i + w] = Temper(next[w]) * (1.0 / 4294967295.0);
        }
        return;
    }
    const RandomState saved = RandomGetState();
    for (int i = 0; i < count; ++i)
        out[i] = RandomUnit();
    RandomSetState(saved);
}

void RandomSkip(int count)
{
    while (count > 0) {
        if (index >= StateSize) {
            if (index == StateSize + 1)
                RandomSeed(5489u);
            Twist();
        }
        const int take = count < StateSize - index ? count : StateSize - index;
        index += take;
        count -= take;
    }
}

RandomState RandomGetState()
{
    RandomState state;
    for (int i = 0; i < StateSize; ++i)
        state.words[i] = words[i];
    state.index = index;
    return state;
}

void RandomSetState(const RandomState& state)
{
    ahead = 0;
    for (int i = 0; i < StateSize; ++i)
        words[i] = state.words[i];
    index = state.index;
}
