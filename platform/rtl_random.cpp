/*
 * Draws pseudo-random numbers from one global 32-bit state, RandSeed; each Random call steps it
 * once, so a result depends on the seed and on the order of calls.
 */
#include "platform/rtl_random.h"

#include <chrono>
#include <cmath>

namespace platform::rtl {

uint32_t RandSeed = 0;

namespace {
uint32_t Step()
{
    RandSeed = NextState(RandSeed);
    return RandSeed;
}
}  // namespace

void Randomize()
{
    RandSeed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                     std::chrono::system_clock::now().time_since_epoch().count());
}

int32_t Random(int32_t range) { return RandomFrom(RandSeed, range); }

// The largest state, 4294967295, divided by 2^32 still stays below 1.
double Random() { return Step() * (1.0 / 4294967296.0); }

double RandG(double mean, double stdDev)
{
    // Marsaglia's polar method.
    double u1, u2, s;
    do {
        u1 = 2.0 * Random() - 1.0;
        u2 = 2.0 * Random() - 1.0;
        s = u1 * u1 + u2 * u2;
    } while (s >= 1.0 || s == 0.0);
    return std::sqrt(-2.0 * std::log(s) / s) * u1 * stdDev + mean;
}

}  // namespace platform::rtl
