// Shared set-up of the texture generator tests: fresh run services, a seeded
// Rnd with the key and the noise tables the engine would draw for a step, and
// the Rnd step written out so a test can tell how many draws a pass made.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>

#include "filters/noise.h"
#include "pixel/random.h"
#include "platform/thread_pool.h"
#include "support/fresh_services.h"
#include "support/rnd_steps.h"

namespace texture_testing {

// Rnd's step, written out independently of the generator's code.
using testing_support::rnd::Advance;
using testing_support::rnd::Step;
inline uint32_t RndState() { return testing_support::rnd::State(); }

// What the engine does before a step: seed, key, noise tables.
inline void PrepareStep(int64_t variant)
{
    pixel::Rnd::RandSeed = variant;
    filters::noise::KRandom = pixel::Rnd::Random(50);
    filters::noise::InitNoise();
}

class TextureTest : public testing_support::FreshServices {
protected:
    void SetUp() override
    {
        FreshServices::SetUp();
        PrepareStep(1234);
    }
    void TearDown() override
    {
        platform::SetWorkerCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        FreshServices::TearDown();
    }
};

}  // namespace texture_testing
