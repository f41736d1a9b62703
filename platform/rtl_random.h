// The run-time library's own random generator: a stream of its own, separate
// from the program's Rnd, so drawing from one never advances the other.
#pragma once

#include <cstdint>

namespace platform::rtl {

extern uint32_t RandSeed;

void Randomize();                          // seeds from the clock
int32_t Random(int32_t range);             // 0..range-1 (0 for range <= 0)
double Random();                           // [0, 1)
double RandG(double mean, double stdDev);  // Gaussian deviate

}  // namespace platform::rtl
