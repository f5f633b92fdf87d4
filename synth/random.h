// The 32-bit Mersenne Twister, reference form with the improved initialisation.
#pragma once

#include <cstdint>

void RandomSeed(uint32_t seed);
uint32_t RandomNext();
double RandomUnit();  // on [0, 1], both ends included
