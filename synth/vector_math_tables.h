// The tables of the vector sine and 2^x.
#pragma once

namespace vectormath {

constexpr int InverseTwoPiChunkCount = 1088;

struct VectorMathTables {
    // 2^(j/128) as a sum of two doubles.
    double exp2[128][2];
    // 1 / (2 pi) in pieces of 26 bits for the reduction of large angles: entry k + 12 holds bits
    // k + 1 to k + 26 after the binary point as an integer times 2^-26 (bits before the point are
    // zero), for k from -12, the last place of an angle of 2^40, to 1075, beyond the largest.
    double inverseTwoPiChunks[InverseTwoPiChunkCount];
};

// The one instance, built once before main (vector_math.cpp) and only read from then on.
extern VectorMathTables vectorMathTables;

}  // namespace vectormath
