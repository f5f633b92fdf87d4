// The same kernels compiled for AVX2 (chosen at start-up when the processor has it).
#include "synth/fast_math.h"

#define FASTMATH_KERNELS avx2Kernels
#include "synth/fast_math_kernels.inc"
