// Rnd's generator step written out here, apart from the generator's own
// code, so that a test can tell from the state a routine leaves how many
// draws it made.
#pragma once

#include <cstdint>

#include "pixel/random.h"

namespace testing_support::rnd {

inline uint32_t Step(uint32_t s) { return s * 134775813u + 1u; }

// The state n steps after s.
inline uint32_t Advance(uint32_t s, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i) s = Step(s);
    return s;
}

// Rnd's state now, as the 32 bits the steps work on.
inline uint32_t State() { return static_cast<uint32_t>(pixel::Rnd::RandSeed); }

}  // namespace testing_support::rnd
