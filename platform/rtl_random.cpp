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

uint32_t Jump(uint32_t state, uint64_t steps)
{
    uint32_t mul = 1, add = 0;                 // the map so far: s -> mul s + add
    uint32_t a = 134775813u, c = 1u;           // the map of 2^k steps
    for (; steps != 0; steps >>= 1) {
        if (steps & 1u) {
            mul = a * mul;
            add = a * add + c;
        }
        c = a * c + c;
        a = a * a;
    }
    return mul * state + add;
}

void Randomize()
{
    RandSeed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                     std::chrono::system_clock::now().time_since_epoch().count());
}

int32_t Random(int32_t range) { return RandomFrom(RandSeed, range); }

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
