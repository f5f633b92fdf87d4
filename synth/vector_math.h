// The scalar side of the vector maths (vector_math_simd.h): what the vector sine leaves to the
// library, and the exact reduction of huge angles.
#pragma once

#include <cmath>
#include <cstdint>

namespace vectormath {

// sin(TwoPi * phase) as the library gives it, but with angles from 2^40 radians on reduced exactly
// by ReduceLargeAngle (the library does the same, far more slowly than one refill of extreme
// frequency modulation can afford).
double SineFallback(double phase);

// Angles from 2^40 radians on, where the vector sine's own reduction no longer holds.
constexpr double LargeAngle = 0x1p40;

inline bool IsLargeAngle(double x)
{
    return std::isfinite(x) && (x >= LargeAngle || x <= -LargeAngle);
}

// x = angle + quarter pi/2 (mod 2 pi) with |angle| <= pi/4, reduced exactly, for a large angle.
void ReduceLargeAngle(double x, double& angle, int64_t& quarter);

}  // namespace vectormath
