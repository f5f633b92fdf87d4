// The 32-bit Mersenne Twister, reference form with the improved initialisation.
#pragma once

#include <cstdint>

constexpr int RandomWords = 624;

// A copy of the whole generator, to take and put back (for rendering the same sound twice).
struct RandomState {
    uint32_t words[RandomWords];
    int32_t index;
};

// One generator: its words, the index of the next word to take, and the words of the next twists
// once values beyond the current words have been read ahead (RandomPeekUnits), kept for when the
// generator comes to them. Each engine record holds its own (synth/engine.h); reseeding or putting
// a state back empties the twists ahead.
constexpr int32_t RandomNeverSeeded = RandomWords + 1;  // the index of a generator never seeded
constexpr int RandomMostTwistsAhead = 12;
struct RandomGenerator {
    uint32_t words[RandomWords] = {};
    int32_t index = RandomNeverSeeded;
    uint32_t aheadWords[RandomMostTwistsAhead][RandomWords] = {};  // a ring of aheadCount twists from aheadFirst
    int aheadFirst = 0;
    int aheadCount = 0;
};

void RandomSeed(RandomGenerator& g, uint32_t seed);
uint32_t RandomNext(RandomGenerator& g);
double RandomUnit(RandomGenerator& g);  // on [0, 1], both ends included

// The next count values RandomUnit would give, without taking them.
void RandomPeekUnits(RandomGenerator& g, double* out, int count);
// Takes count values, as that many calls of RandomNext would.
void RandomSkip(RandomGenerator& g, int count);

RandomState RandomGetState(const RandomGenerator& g);
void RandomSetState(RandomGenerator& g, const RandomState& state);

// The same on the app's engine record (the window's, the renderer's and the page's).
void RandomSeed(uint32_t seed);
uint32_t RandomNext();
double RandomUnit();
void RandomPeekUnits(double* out, int count);
void RandomSkip(int count);
RandomState RandomGetState();
void RandomSetState(const RandomState& state);
