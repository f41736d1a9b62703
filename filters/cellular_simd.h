// The nearest-point search of the cellular texture for several samples at
// once, one sample a lane, dispatched to the best instruction set of the
// machine at run time. Each lane walks the neighbour cubes exactly as
// TCellular::evaluate does (the same tests of the third distance, the same
// order, the same double operations and float roundings), so its three
// nearest distances are the ones the one-at-a-time search ends with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/cellular.h"

namespace filters::cellular::simd {

// Samples handled together.
inline constexpr size_t kBatch = TCellular::kLaneColumns;

// What the lanes compute: the cellular value of mode 0 (evaluate, or the
// sum of turbulence2 over `terms` odd frequencies 1, 3, 5, ...).
struct TLaneSettings {
    int power = 2;          // 1 or 2
    bool weighted = false;  // some point of the grid has a weight other than 1
    bool single = true;     // one evaluate, not a sum of terms
    int terms = 1;
    double coefficients[3] = {1, 0, 0};
};

// values[k] := the cellular value at noise coordinates (nx[k], ny[k]) (floats)
// for k below kBatch, the cubes looked up through `search`. Returns false,
// with the values undefined, when a sample lies too far out for the lanes
// or two lanes needed cubes that share a cache slot at once.
bool Values(TCellular& search, const TLaneSettings& settings, const double* nx, const double* ny, double* values);

}  // namespace filters::cellular::simd
