// Inverse-mapping geometric transforms. For every destination pixel a
// coordinate function gives the source position whose colour it takes,
// sampled bilinearly from the four source pixels around it; samples outside
// the source follow the edge action. TransformFilter is the pass; the front
// routines (KaleidoscopeFilter, MarbleFilter, ...) store their parameters in
// the variables of filters::transforms and start it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapData;

namespace transforms {

// Edge actions. The names are swapped against what they do: 1 tiles the
// source over the plane, 2 repeats the nearest edge pixel. Any other value
// acts as ZERO (opaque black).
inline constexpr uint8_t ZERO = 0;
inline constexpr uint8_t MCLAMP = 1;
inline constexpr uint8_t WRAP = 2;

// Transform kinds handed to TransformFilter and transformInverse.
inline constexpr uint8_t kKaleidoscope = 0, kMarble = 1, kPolar = 2, kRipple = 3, kRotate = 4, kShear = 5, kWater = 6,
                         kDisplace = 7, kRefraction = 8;

extern uint8_t edgeAction;  // initially MCLAMP

// Kaleidoscope (angles in radians, centre as fractions and in pixels).
extern float angle, angle2, centreX, centreY, radius, icentreX, icentreY;
extern int32_t sides;
// Marble.
extern float xScale, yScale, amount, turbulence;
extern std::array<float, 256> sinTable, cosTable;
// Polar (centreX, centreY in pixels here; radius shared).
extern uint8_t PolarMode;
extern float width, height;
// Ripple (wave type 0 sine, 1 sawtooth, 2 triangle, 3 noise; others act as 0).
extern float xAmplitude, yAmplitude, xWavelength, yWavelength;
extern uint8_t waveType;
// Rotate.
extern float vcos, vsin;
// Shear.
extern float shx, shy, xoffset, yoffset;
// Water (no front routine; radius and icentreX/Y shared).
extern float amplitude, wavelength, phase, radius2;
// Displace and refraction: map size; the displacement's tables, one entry
// per map pixel (gradients of values up to 95: they fit 16 bits; the
// refraction keeps one value per map pixel, R + G + B, read in place).
extern int32_t dw, dh;
extern std::vector<int16_t> xmap, ymap;

// The colour of source pixel (x, y) under edgeAction; `pixels` holds the
// source in linear order, w x h pixels.
TAlphaColor getPixel(const TAlphaColor* pixels, int32_t w, int32_t h, int32_t x, int32_t y);

// The raw 32-bit value of pixel i (linear index) of a mapped map bitmap.
uint32_t mapPixels(const TBitmap& map, const TBitmapData& data, int64_t i);

}  // namespace transforms

// The coordinate functions: the source position (out[0], out[1]) of the
// destination pixel (x, y). Each returns having written the pair, except
// polar mode 2 at the exact centre and polar modes above 2, which leave it.
void transformKaleidoscope(int32_t x, int32_t y, float* out);
void transformMarble(int32_t x, int32_t y, float* out);
void transformPolar(int32_t x, int32_t y, float* out);
void transformRipple(int32_t x, int32_t y, float* out);
void transformRotate(int32_t x, int32_t y, float* out);
void transformShear(int32_t x, int32_t y, float* out);
void transformWater(int32_t x, int32_t y, float* out);
void transformDisplace(int32_t x, int32_t y, float* out);
void transformRefraction(int32_t x, int32_t y, float* out);

// Dispatches on the kind 0..8; a kind above 8 leaves the pair as it is.
void transformInverse(uint8_t kind, int32_t x, int32_t y, float* out);

// The pass: RefreshFilter, then every destination pixel sampled at
// transformInverse of its position (the pair carried from pixel to pixel in
// raster order), one yield and stop test per row.
void TransformFilter(const TBitmap& source, TBitmap& destination, uint8_t kind);

void KaleidoscopeFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, float angle, float angle2,
                        float centreX, float centreY, int32_t sides, float radius);
// The amount has no effect on the result; xScale divides both coordinates.
void MarbleFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, float xScale, float yScale, float amount,
                  float turbulence);
// Mode 0 rectangular to polar, 1 polar to rectangular, 2 inversion in a circle.
void PolarFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, uint8_t mode);
void RippleFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, float xAmplitude, float yAmplitude,
                  float xWavelength, float yWavelength, uint8_t waveType);
// About the top-left corner.
void RotateFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, float angle);
void ShearFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, float xAngle, float yAngle, float xOffset,
                 float yOffset);
// Offsets from the map's brightness gradients (the map tiles the picture).
// The map is only read.
void DisplaceFilter(const TBitmap& source, TBitmap& destination, const TBitmap& map, uint8_t edge, float amount);
// Offsets from the map's brightness: pixel (x, y) samples (x + s, y + s),
// s = amount x (R + G + B) / 3 of the map pixel there; a smaller map tiles.
// The map is only read.
void RefractionFilter(const TBitmap& source, TBitmap& destination, const TBitmap& map, uint8_t edge, float amount);

// The map's values for the refraction: R + G + B of each map pixel, in linear
// order (read as RefractionFilter reads them).
std::vector<uint16_t> RefractionValues(const TBitmap& map);
// RefractionFilter of a bitmap onto itself over a map given by its values
// (mapWidth x mapHeight) and rolled by (dx, dy), as RollEx rolls a bitmap:
// the same pixels as RefractionFilter(bitmap, bitmap, m, edge, amount) with m
// the map rolled, without a rolled copy or tables of the map's size. The
// walk over the map yields as RefractionFilter's does; a stop there leaves
// the bitmap as it is. The values are read during the call only: afterwards
// transformRefraction gives the identity.
void RefractionFilterRolled(TBitmap& bitmap, const std::vector<uint16_t>& values, int32_t mapWidth, int32_t mapHeight,
                            int32_t dx, int32_t dy, uint8_t edge, float amount);

}  // namespace filters
