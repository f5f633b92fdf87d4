#include "synth/random.h"

namespace {

constexpr int StateSize = 624;
constexpr int ShiftSize = 397;
constexpr uint32_t MatrixA = 0x9908b0dfu;
constexpr uint32_t UpperMask = 0x80000000u;
constexpr uint32_t LowerMask = 0x7fffffffu;

uint32_t words[StateSize];
int32_t index = StateSize + 1;  // never seeded

void Twist()
{
    for (int i = 0; i < StateSize; ++i) {
        uint32_t y = (words[i] & UpperMask) | (words[(i + 1) % StateSize] & LowerMask);
        words[i] = words[(i + ShiftSize) % StateSize] ^ (y >> 1) ^ ((y & 1u) ? MatrixA : 0u);
    }
    index = 0;
}

}  // namespace

void RandomSeed(uint32_t seed)
{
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
    uint32_t y = words[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

double RandomUnit()
{
    return RandomNext() * (1.0 / 4294967295.0);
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
    for (int i = 0; i < StateSize; ++i)
        words[i] = state.words[i];
    index = state.index;
}
