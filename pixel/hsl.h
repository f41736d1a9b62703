// Conversions between TAlphaColor and hue, saturation and lightness.
//
// Two independent pairs:
// - RGBtoHSL2 / HSLtoRGB2 work in whole numbers 0..255 (a full turn of hue is
//   255 steps: red 0, green 85, blue 170). HSLtoRGB2 returns alpha 0.
// - RGBtoHSL / HSLtoRGB work in single-precision fractions 0..1 (a full turn of
//   hue is 1). HSLtoRGB returns alpha 255.
// Neither pair reads the alpha of its input; callers set the alpha they need.
// The two pairs differ in their sector thresholds and rounding on purpose:
// stored presets replay pixel for pixel only with these exact formulas (the
// integer round trip of pure red, for one, gives (253, 1, 1)).
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace pixel {

using platform::TAlphaColor;

// Integer HSL of a colour: H 0..254, S 0..255, L 0..255. Greys give H = S = 0.
void RGBtoHSL2(TAlphaColor c, int32_t& H, int32_t& S, int32_t& L);

// Colour of an integer HSL triple, alpha 0. Inputs are not clamped: hue is
// corrected once by 255 in either direction and channels keep their low byte.
TAlphaColor HSLtoRGB2(int32_t H, int32_t S, int32_t L);

// Float HSL of a colour: H in [0, 1), S and L in 0..1.
void RGBtoHSL(TAlphaColor c, float& H, float& S, float& L);

// Colour of a float HSL triple, alpha 255. Hue of any size wraps through its
// fractional part; channels beyond 0..255 keep their low byte. A NaN or
// astronomically large input raises platform::EInvalidOp.
TAlphaColor HSLtoRGB(float H, float S, float L);

}  // namespace pixel
