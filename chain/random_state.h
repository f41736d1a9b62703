// The engine's random initialisation: run after Rnd's RandSeed has been set
// (from a step's variant, or by a "Random" button) so that the cellular key
// and the noise tables follow from it.
#pragma once

namespace chain {

// Sets filters::noise::KRandom to Rnd's Random(50), then rebuilds the noise tables.
void InitRandom();

}  // namespace chain
