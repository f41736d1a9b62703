// What the peer table's Cellular rows and the Cellular benchmark share: the
// run services and noise tables seeded the same way, and the preset itself
// (colour ramp, feature points about 30 pixels apart, stretched along the rows).
#pragma once

#include "filters/cellular.h"
#include "filters/noise.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "platform/bitmap.h"
#include "platform/hooks.h"

namespace bench_support {

// Fresh run services, no pause, and the noise tables built from a fixed seed.
inline void SeedNoiseServices()
{
    pixel::ResetServices();
    platform::Pause = [](int) {};
    pixel::Rnd::RandSeed = 20261217;
    filters::noise::KRandom = pixel::Rnd::Random(50);
    filters::noise::InitNoise();
}

// The Cellular preset at the given turbulence (1 one octave, 6 three).
inline void CellularPreset(platform::TBitmap& source, platform::TBitmap& work, float turbulence)
{
    filters::CellularFilter(source, work,
                            {.mode = 0, .scale = 30.0f, .stretch = 0.01f, .amount = 0.6f, .turbulence = turbulence,
                             .useColour = true, .randomness = 0.5f},
                            {.colours = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu}});
}

}  // namespace bench_support
