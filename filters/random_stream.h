// A copy of Rnd's generator for passes that compute rows on several
// threads: the same 32-bit linear congruential step and the same two draws,
// on a state of the pass's own, plus an exact jump ahead by any number of
// steps. A row that starts from Rnd's state advanced by the draws of the rows
// before it draws exactly what a one-thread pass would.
#pragma once

#include <cstdint>

#include "pixel/random.h"
#include "platform/numeric.h"

namespace filters {

class TRandomStream {
public:
    static constexpr uint32_t kMultiplier = 134775813u;
    static constexpr uint32_t kIncrement = 1u;

    explicit TRandomStream(uint32_t state = 0) : state_(state) {}
    // Starts from Rnd's current state.
    static TRandomStream FromRnd() { return TRandomStream(static_cast<uint32_t>(pixel::Rnd::RandSeed)); }

    uint32_t State() const { return state_; }
    void Seed(uint32_t state) { state_ = state; }
    // Hands the state to Rnd, as Rnd itself leaves it (sign-extended).
    void StoreInRnd() const { pixel::Rnd::RandSeed = static_cast<int32_t>(state_); }

    // Rnd's Random(n): (n x s) shr 32 after one step, n taken unsigned.
    int32_t Random(int32_t n)
    {
        const uint32_t s = Step();
        return static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(n)) * s) >> 32);
    }
    // Rnd's Random(): s x 2^-32 after one step.
    double Random() { return Step() * 2.3283064365386963e-10; }

    // The state after `steps` more steps, in O(log steps).
    static uint32_t Jump(uint32_t state, uint64_t steps)
    {
        return platform::JumpLinearCongruential(state, steps, kMultiplier, kIncrement);
    }
    void Skip(uint64_t steps) { state_ = Jump(state_, steps); }

private:
    uint32_t Step()
    {
        state_ = state_ * kMultiplier + kIncrement;
        return state_;
    }
    uint32_t state_;
};

}  // namespace filters
