// Rnd: the program's own random generator, a 32-bit linear congruential
// generator whose whole state is RandSeed. The engine sets RandSeed from each
// step's variant, so every routine drawing from it replays identically.
#pragma once

#include <cstdint>

namespace pixel::Rnd {

// Only the low 32 bits take part in a step; after a step it holds the new
// 32-bit state sign-extended.
extern int64_t RandSeed;

int32_t Random(int32_t n);  // (n x s) shr 32 after one step, n taken unsigned
double Random();            // s x 2^-32 after one step
void Randomize();           // from the run-time library's generator

}  // namespace pixel::Rnd
