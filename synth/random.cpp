#include "synth/random.h"

namespace {

constexpr int StateSize = 624;
constexpr int ShiftSize = 397;
constexpr uint32_t MatrixA = 0x9908b0dfu;
constexpr uint32_t UpperMask = 0x80000000u;
constexpr uint32_t LowerMask = 0x7fffffffu;
constexpr int32_t NeverSeeded = StateSize + 1;  // the index of a generator never seeded
constexpr uint32_t FallbackSeed = 5489u;  // the seed of a draw made before any seeding

// The generator: its words and the index of the next word to take. Written by RandomSeed (each
// front end seeds it once as the synthesizer starts: the window, the page's worklet,
// dorvane-render), RandomSetState and every draw; read by the draws of the random waveforms
// (oscillator.cpp, the block renderer's scheduled and interleaved paths) and RandomGetState.
uint32_t words[StateSize];
int32_t index = NeverSeeded;

// The words of the next twists, once values beyond the current words have been read ahead, kept
// for when the generator comes to them (RandomPeekUnits). Reseeding or putting a state back
// empties it. Written and read only by the draws above, as the generator's words are.
constexpr int MostTwistsAhead = 12;
struct TwistsAhead {
    uint32_t words[MostTwistsAhead][StateSize];  // a ring of `count` twists from `first`
    int first;
    int count;
};
TwistsAhead twistsAhead = {{}, 0, 0};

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
    TwistsAhead& t = twistsAhead;
    if (t.count > 0) {
        for (int i = 0; i < StateSize; ++i)
            words[i] = t.words[t.first][i];
        t.first = (t.first + 1) % MostTwistsAhead;
        --t.count;
    } else {
        TwistInto(words, words);
    }
    index = 0;
}

// The words of the j-th twist from now (j from 1), twisted on first need.
const uint32_t* FutureWords(int j)
{
    TwistsAhead& t = twistsAhead;
    while (t.count < j) {
        const uint32_t* from = t.count == 0 ? words : t.words[(t.first + t.count - 1) % MostTwistsAhead];
        TwistInto(from, t.words[(t.first + t.count) % MostTwistsAhead]);
        ++t.count;
    }
    return t.words[(t.first + j - 1) % MostTwistsAhead];
}

// Before a word is taken: once every word is taken, the next twist, and before that a generator
// never seeded is seeded with the fall-back seed, as the reference does.
void MakeWordsReady()
{
    if (index < StateSize)
        return;
    if (index == NeverSeeded)
        RandomSeed(FallbackSeed);
    Twist();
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

void RandomSeed(uint32_t seed)
{
    twistsAhead.count = 0;
    words[0] = seed;
    for (int i = 1; i < StateSize; ++i)
        words[i] = 1812433253u * (words[i - 1] ^ (words[i - 1] >> 30)) + static_cast<uint32_t>(i);
    index = StateSize;
}

uint32_t RandomNext()
{
    MakeWordsReady();
    return Temper(words[index++]);
}

double RandomUnit()
{
    return UnitOf(RandomNext());
}

void RandomPeekUnits(double* out, int count)
{
    if (index <= StateSize - count) {
        // Within the words already twisted: the generator need not move.
        for (int i = 0; i < count; ++i)
            out[i] = UnitOf(Temper(words[index + i]));
        return;
    }
    const int left = StateSize - index;
    if (index <= StateSize && count - left <= MostTwistsAhead * StateSize) {
        // The rest of the words, then those of the next twists, kept for when they come.
        for (int i = 0; i < left; ++i)
            out[i] = UnitOf(Temper(words[index + i]));
        for (int i = left, j = 1; i < count; i += StateSize, ++j) {
            const uint32_t* next = FutureWords(j);
            const int n = count - i < StateSize ? count - i : StateSize;
            for (int w = 0; w < n; ++w)
                out[i + w] = UnitOf(Temper(next[w]));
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
        MakeWordsReady();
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
    twistsAhead.count = 0;
    for (int i = 0; i < StateSize; ++i)
        words[i] = state.words[i];
    index = state.index;
}
