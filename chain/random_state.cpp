#include "chain/random_state.h"

#include "filters/noise.h"
#include "pixel/random.h"

namespace chain {

void InitRandom()
{
    filters::KRandom = pixel::Rnd::Random(50);
    filters::InitNoise();
}

}  // namespace chain
