// The rule of dotted lengths, which the parser lays notes out by and the MIDI placement and the
// score writer reckon with. Portable.
#pragma once

#include <cstdint>

// The steps of a note of base steps with dots: base, then half of it again for the first dot, half
// of the half for the second, and so on, every half truncated.
inline int32_t DottedSteps(int32_t base, int32_t dots)
{
    int32_t steps = base;
    int32_t part = base;
    for (int32_t i = 0; i < dots && part > 0; ++i) {
        part /= 2;
        steps += part;
    }
    return steps;
}

// More dots add nothing, even to a whole note at tempo 1 (11520 steps).
constexpr int32_t MaxDots = 15;
