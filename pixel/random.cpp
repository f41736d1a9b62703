/*
 * Draws pseudo-random numbers by stepping one shared, unlocked seed, so the order of calls decides
 * each result.
 */
#include "pixel/random.h"

#include "platform/rtl_random.h"

namespace pixel::Rnd {

int64_t RandSeed = 0;

namespace {
uint32_t Step()
{
    const uint32_t s = static_cast<uint32_t>(RandSeed) * 134775813u + 1u;
    RandSeed = static_cast<int32_t>(s);  // sign-extended
    return s;
}
}  // namespace

int32_t Random(int32_t n)
{
    const uint32_t s = Step();
    // The product's high half lies in 0..n-1 for positive n and is 0 for n = 0.
    return static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(n)) * s) >> 32);
}

double Random() { return Step() * 2.3283064365386963e-10; }

void Randomize()
{
    platform::rtl::Randomize();
    RandSeed = platform::rtl::Random(0x7FFFFFFF);
}

}  // namespace pixel::Rnd
