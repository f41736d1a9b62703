// In-place point filters: each output pixel depends only on the same input
// pixel (and, for the grain, on random draws). All walk the bitmap by linear
// pixel index with one yield and stop test per row's worth of pixels, keep
// alpha, begin with RefreshFilter, and leave CleanBitmap to the caller.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;

// Noise distributions (byte constants the step adapters pass).
inline constexpr uint8_t GAUSSIAN = 0;
inline constexpr uint8_t UNIFORM = 1;

// Grain. For every pixel one Rnd draw u; when u > density the pixel is left
// alone. Otherwise a deviation (one for all three channels when mono, else one
// per channel, red first) is added with a clamp. Uniform deviations are
// Trunc((2v - 1) x amount) with v drawn from Rnd, so they replay from the
// seed; Gaussian ones are Trunc(g x amount) with g from the run-time
// library's generator (polar method), so they do not. Distribution 0 is
// Gaussian, every other value uniform.
void NoiseFilter(TBitmap& bitmap, int32_t amount, int32_t distribution, bool mono, float density);

// One Gaussian deviate of mean 0 and deviation 1 from the run-time library's
// generator by the polar method; pairs with s = 0 or s >= 1 are drawn again.
float GaussianDeviate();

// Channel mixing: red takes intoRed/255 of a blueGreen mix of green and blue,
// green takes intoGreen/255 of a redBlue mix of blue and red, blue takes
// intoBlue/255 of a greenRed mix of red and green (each parameter 0..255).
void ChannelMixFilter(TBitmap& bitmap, int32_t blueGreen, int32_t redBlue, int32_t greenRed, int32_t intoRed,
                      int32_t intoGreen, int32_t intoBlue);

// The gain-then-bias curve on red, green and blue (0.5, 0.5 is the identity).
void GainFilter(TBitmap& bitmap, float gain, float bias);

// Each channel reduced to `levels` values spread over 0..255 (below 2 counts as 2).
void PosterizeFilter(TBitmap& bitmap, int32_t levels);

// Posterize through integer HSL with the saturation of coloured pixels
// posterized and limited to 64..192. Levels are limited to 2..256.
void ToneFilter(TBitmap& bitmap, int32_t levels);

// Pixels whose R + G + B is below 3 x low take lowColour, else those above
// 3 x high take highColour, each keeping its own alpha.
void ThresholdFilter(TBitmap& bitmap, uint8_t low, uint8_t high, TAlphaColor lowColour, TAlphaColor highColour);

}  // namespace filters
