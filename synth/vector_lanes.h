// The vector of four doubles that the block kernels work on, and the lane operations that every
// instruction set writes alike. The ones that differ, with the tuning of each instruction set,
// are in its own header (vector_ops.h chooses it).
//
// Included by the block renderer's sources, which are compiled once per instruction set: the
// definitions go into the namespace BLOCK_ISA names, so that the copies of two builds never meet.
#pragma once

#include <cstdint>
#include <cstring>

#ifndef BLOCK_ISA
#error "BLOCK_ISA names the instruction-set build (baseline or avx2)"
#endif

namespace BLOCK_ISA {

typedef double V __attribute__((vector_size(32)));
typedef int64_t VI __attribute__((vector_size(32)));
typedef uint64_t VU __attribute__((vector_size(32)));
// Half a vector: what one register holds on the builds without AVX (SSE2, WebAssembly SIMD128).
typedef double V2 __attribute__((vector_size(16)));
typedef int64_t VI2 __attribute__((vector_size(16)));

constexpr int Lanes = 4;

// A count of values rounded up to whole vectors.
constexpr int WholeVectors(int count)
{
    return (count + Lanes - 1) & ~(Lanes - 1);
}

inline V Load(const double* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Four 32-bit integers, as doubles.
inline V LoadInts(const int32_t* p)
{
    typedef int32_t VS __attribute__((vector_size(16)));
    VS s;
    std::memcpy(&s, p, sizeof s);
    return __builtin_convertvector(s, V);
}

inline V2 LowHalf(V v)
{
    return V2{v[0], v[1]};
}

inline V2 HighHalf(V v)
{
    return V2{v[2], v[3]};
}

inline V Splat(double x)
{
    return V{x, x, x, x};
}

// The bits of a vector as integers and back: a cast between vectors of one size keeps the bits
// (and the values in registers, where a copy through memory would not on two-register vectors).
inline VI Bits(V v)
{
    return (VI)v;
}

inline V FromBits(VI i)
{
    return (V)i;
}

// Two vectors, as one value.
struct VectorPair {
    V first;
    V second;
};

inline V Select(VI mask, V a, V b)
{
    return FromBits((Bits(a) & mask) | (Bits(b) & ~mask));
}

inline V Abs(V v)
{
    return FromBits(Bits(v) & INT64_MAX);
}

}  // namespace BLOCK_ISA
