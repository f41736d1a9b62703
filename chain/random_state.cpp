/*
 * Draws the noise key first, then rebuilds the tables that noise uses.
 */
#include "chain/random_state.h"

#include "filters/noise.h"
#include "pixel/random.h"

namespace chain {

void InitRandom()
{
    filters::noise::KRandom = pixel::Rnd::Random(50);
    filters::noise::InitNoise();
}

}  // namespace chain
