// Colour helpers of the pixel-by-pixel filters (halftone, median, Kuwahara,
// contour, glint): the brightness of a colour and the two ways of laying one
// colour over another. The packing and channel helpers, smoothStep and clamp
// are those of pixel/pixel_core.h.
#pragma once

#include <cstdint>

#include "pixel/pixel_core.h"

namespace filters::unit2 {

using pixel::TAlphaColor;

// Round((red + green + blue) / 3). A third never ends in one half, so the
// rounding is the integer (sum + 1) div 3.
constexpr int32_t brightness(TAlphaColor c)
{
    return (pixel::RedComponent(c) + pixel::GreenComponent(c) + pixel::BlueComponent(c) + 1) / 3;
}

// `first` laid over `second` with the extra weight `extra`; the result keeps
// the alpha of `second`. An opaque first colour at full weight replaces the
// second's red, green and blue.
TAlphaColor combinePixels(TAlphaColor first, TAlphaColor second, uint8_t extra);

// Red, green and blue added channel by channel, each limited to 255; the
// alpha of `first`.
constexpr TAlphaColor combinePixelsAdd(TAlphaColor first, TAlphaColor second)
{
    const int32_t r = pixel::RedComponent(first) + pixel::RedComponent(second);
    const int32_t g = pixel::GreenComponent(first) + pixel::GreenComponent(second);
    const int32_t b = pixel::BlueComponent(first) + pixel::BlueComponent(second);
    return pixel::Color32(r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b, pixel::AlphaComponent(first));
}

}  // namespace filters::unit2
