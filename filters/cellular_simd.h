// The nearest-point search of the cellular texture for several samples at
// once, one sample a lane, dispatched to the best instruction set of the
// machine at run time. Each lane walks the neighbour cubes exactly as
// TCellular::evaluate does (the same tests of the third distance, the same
// order, the same double operations and float roundings), so its three keys
// are the ones the one-at-a-time search ends with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/cellular.h"

namespace filters::cellular::simd {

// Samples a batch holds at most.
inline constexpr size_t kBatch = 8;

// One batch of samples, a field a lane. A key holds the distance's double
// bits (a float's value, so the low 29 bits are free) or'ed with the
// candidate's number in the order of examination: 0..2 the entries as they
// were, then 3 + 16 x (place of the cube in the walk) + (point in the cube).
struct TBatch {
    int64_t ix[kBatch], iy[kBatch];  // the sample's cube (32-bit values)
    double fx[kBatch], fy[kBatch];                // the sample inside it (floats)
    double fx1[kBatch], fxm[kBatch];              // fx + 1 and fx - 1 as floats
    double fy1[kBatch], fym[kBatch];              // fy + 1 and fy - 1 as floats
    uint64_t k0[kBatch], k1[kBatch], k2[kBatch];  // out: the three nearest, ascending
};

// The bits of a key that hold its number.
inline constexpr uint64_t kNumberBits = (uint64_t{1} << 29) - 1;

// The key of an entry reset to 1e14, number k.
uint64_t FarKey(int k);
// The distance a key holds.
inline double DistanceOfKey(uint64_t key)
{
    const uint64_t bits = key & ~kNumberBits;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Searches the first `count` samples of `batch` with the distance power 1 or
// 2 (weighted: some point of the grid has a weight other than 1), looking
// the cubes up through `search`. Returns false, with the keys
// undefined, when two lanes needed cubes that share a cache slot at once.
bool Search(TCellular& search, int power, bool weighted, TBatch& batch, size_t count);

}  // namespace filters::cellular::simd
