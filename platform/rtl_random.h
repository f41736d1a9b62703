// The run-time library's own random generator: a stream of its own, separate
// from the program's Rnd, so drawing from one never advances the other.
#pragma once

#include <cstdint>

#include "platform/numeric.h"

namespace platform::rtl {

extern uint32_t RandSeed;

void Randomize();                          // seeds from the clock
int32_t Random(int32_t range);             // 0..range-1 (0 for range <= 0)
double Random();                           // [0, 1)
double RandG(double mean, double stdDev);  // Gaussian deviate

// The generator's step, s -> s x 134775813 + 1, on a state of the caller's
// own, for passes that draw on several threads.
inline uint32_t NextState(uint32_t state) { return state * 134775813u + 1u; }
// Random(range) drawn from `state` instead of RandSeed (one step, as always).
inline int32_t RandomFrom(uint32_t& state, int32_t range)
{
    state = NextState(state);
    if (range <= 0) return 0;
    return static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(range)) * state) >> 32);
}
// The state `steps` steps after `state`, in O(log steps).
inline uint32_t Jump(uint32_t state, uint64_t steps)
{
    return JumpLinearCongruential(state, steps, 134775813u, 1u);
}

}  // namespace platform::rtl
