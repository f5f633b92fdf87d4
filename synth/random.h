// The 32-bit Mersenne Twister, reference form with the improved initialisation.
#pragma once

#include <cstdint>

void RandomSeed(uint32_t seed);
uint32_t RandomNext();
double RandomUnit();  // on [0, 1], both ends included

// The next count values RandomUnit would give, without taking them.
void RandomPeekUnits(double* out, int count);
// Takes count values, as that many calls of RandomNext would.
void RandomSkip(int count);

// A copy of the whole generator, to take and put back (for rendering the same sound twice).
struct RandomState {
    uint32_t words[624];
    int32_t index;
};

RandomState RandomGetState();
void RandomSetState(const RandomState& state);
