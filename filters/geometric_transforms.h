// Inverse-mapping geometric transforms. For every destination pixel a
// coordinate function gives the source position whose colour it takes,
// sampled bilinearly from the four source pixels around it; samples outside
// the source follow the edge action. TransformFilter is the pass over one
// TTransform: the kind, the edge action and the values its coordinate
// function reads, which the front routines (KaleidoscopeFilter, MarbleFilter,
// ...) derive once from their parameter structs before the pass.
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

// One pass of a transform: what its coordinate function reads, derived from
// the front routine's parameters (the values of the other kinds keep their
// defaults). Passed by const reference to every row of the pass.
struct TTransform {
    uint8_t kind = kKaleidoscope;
    uint8_t edgeAction = MCLAMP;
    // Kaleidoscope (angles in radians), water and polar: the centre in pixels
    // and the radius.
    float angle = 0, angle2 = 0;
    int32_t sides = 0;
    float radius = 0, icentreX = 0, icentreY = 0;
    // Marble: the noise scale and the offsets of the 256 noise levels.
    float xScale = 0;
    std::array<float, 256> sinTable{}, cosTable{};
    // Polar: the source size and centre as floats.
    uint8_t PolarMode = 0;
    float width = 0, height = 0, centreX = 0, centreY = 0;
    // Ripple (wave type 0 sine, 1 sawtooth, 2 triangle, 3 noise; others act as 0).
    float xAmplitude = 0, yAmplitude = 0, xWavelength = 0, yWavelength = 0;
    uint8_t waveType = 0;
    // Rotate.
    float vcos = 1, vsin = 0;
    // Shear.
    float shx = 0, shy = 0, xoffset = 0, yoffset = 0;
    // Water (radius2 the squared radius).
    float amplitude = 0, wavelength = 0, phase = 0, radius2 = 0;
    // Displace and refraction: the amount and the map's size. Displace reads
    // its tables, one entry per map pixel (gradients of values up to 95: they
    // fit 16 bits); refraction reads one value per map pixel, R + G + B, at
    // the position rolled by (rollX, rollY). A map of no pixels (or tables
    // that do not cover it) gives the identity.
    float amount = 0;
    int32_t dw = 0, dh = 0;
    std::vector<int16_t> xmap{}, ymap{};
    const uint16_t* rolledMap = nullptr;
    int32_t rollX = 0, rollY = 0;
};

// The colour of source pixel (x, y) under the edge action; `pixels` holds
// the source in linear order, w x h pixels.
TAlphaColor getPixel(uint8_t edgeAction, const TAlphaColor* pixels, int32_t w, int32_t h, int32_t x, int32_t y);

// The raw 32-bit value of pixel i (linear index) of a mapped map bitmap.
uint32_t mapPixels(const TBitmap& map, const TBitmapData& data, int64_t i);

}  // namespace transforms

// The parameters of the front routines, as the steps pass them (angles in
// radians, lengths in pixels).
struct TKaleidoscopeParams {
    uint8_t edgeAction = transforms::MCLAMP;
    float angle = 0, angle2 = 0;
    float centreX = 0.5f, centreY = 0.5f;  // fractions of the width and height
    int32_t sides = 6;
    float radius = 0;  // 0: no folding of the distance
};
struct TMarbleParams {
    uint8_t edgeAction = transforms::MCLAMP;
    float xScale = 1;  // divides both coordinates of the noise
    float yScale = 1;  // the length of the offsets
    float amount = 0;  // no effect on the result
    float turbulence = 1;
};
struct TPolarParams {
    uint8_t edgeAction = transforms::MCLAMP;
    uint8_t mode = 0;  // 0 rectangular to polar, 1 polar to rectangular, 2 inversion in a circle
};
struct TRippleParams {
    uint8_t edgeAction = transforms::MCLAMP;
    float xAmplitude = 0, yAmplitude = 0, xWavelength = 0, yWavelength = 0;
    uint8_t waveType = 0;  // 0 sine, 1 sawtooth, 2 triangle, 3 noise
};
struct TRotateParams {
    uint8_t edgeAction = transforms::MCLAMP;
    float angle = 0;  // about the top-left corner
};
struct TShearParams {
    uint8_t edgeAction = transforms::MCLAMP;
    float xAngle = 0, yAngle = 0, xOffset = 0, yOffset = 0;
};
// Water has no front routine: WaterTransform makes its pass.
struct TWaterParams {
    uint8_t edgeAction = transforms::MCLAMP;
    float amplitude = 0, wavelength = 0, phase = 0;
    float radius = 0, icentreX = 0, icentreY = 0;  // the circle, in pixels
};
struct TDisplaceParams {
    uint8_t edgeAction = transforms::MCLAMP;
    float amount = 0;
};
struct TRefractionParams {
    uint8_t edgeAction = transforms::MCLAMP;
    float amount = 0;
};
// A refraction map given by its values (R + G + B of each pixel, linear
// order), mapWidth x mapHeight, rolled by (dx, dy) as RollEx rolls a bitmap.
struct TRolledMap {
    const std::vector<uint16_t>& values;
    int32_t mapWidth = 0, mapHeight = 0;
    int32_t dx = 0, dy = 0;
};

// The passes of the front routines, for a source of the given size.
transforms::TTransform KaleidoscopeTransform(const TBitmap& source, const TKaleidoscopeParams& params);
transforms::TTransform MarbleTransform(const TMarbleParams& params);
transforms::TTransform PolarTransform(const TBitmap& source, const TPolarParams& params);
transforms::TTransform RippleTransform(const TRippleParams& params);
transforms::TTransform RotateTransform(const TRotateParams& params);
transforms::TTransform ShearTransform(const TShearParams& params);
transforms::TTransform WaterTransform(const TWaterParams& params);
// The displacement's tables from the map's brightness gradients (the map
// tiles the picture), one yield and stop test per destinationWidth map
// pixels; false after a stop.
bool DisplaceTransform(const TBitmap& map, int32_t destinationWidth, const TDisplaceParams& params,
                       transforms::TTransform& transform);
// The refraction over a map given by its values, which the transform points
// to (they must outlive it).
transforms::TTransform RefractionTransform(const TRolledMap& map, const TRefractionParams& params);

// The coordinate functions: the source position (out[0], out[1]) of the
// destination pixel (x, y). Each returns having written the pair, except
// polar mode 2 at the exact centre and polar modes above 2, which leave it.
void transformKaleidoscope(const transforms::TTransform& t, int32_t x, int32_t y, float* out);
void transformMarble(const transforms::TTransform& t, int32_t x, int32_t y, float* out);
void transformPolar(const transforms::TTransform& t, int32_t x, int32_t y, float* out);
void transformRipple(const transforms::TTransform& t, int32_t x, int32_t y, float* out);
void transformRotate(const transforms::TTransform& t, int32_t x, int32_t y, float* out);
void transformShear(const transforms::TTransform& t, int32_t x, int32_t y, float* out);
void transformWater(const transforms::TTransform& t, int32_t x, int32_t y, float* out);
void transformDisplace(const transforms::TTransform& t, int32_t x, int32_t y, float* out);
void transformRefraction(const transforms::TTransform& t, int32_t x, int32_t y, float* out);

// Dispatches on the transform's kind 0..8; a kind above 8 leaves the pair as
// it is.
void transformInverse(const transforms::TTransform& t, int32_t x, int32_t y, float* out);

// The pass: RefreshFilter, then every destination pixel sampled at
// transformInverse of its position (the pair carried from pixel to pixel in
// raster order), one yield and stop test per row.
void TransformFilter(const TBitmap& source, TBitmap& destination, const transforms::TTransform& transform);

// The front routines: RefreshFilter, then the pass of their transform.
void KaleidoscopeFilter(const TBitmap& source, TBitmap& destination, const TKaleidoscopeParams& params);
void MarbleFilter(const TBitmap& source, TBitmap& destination, const TMarbleParams& params);
void PolarFilter(const TBitmap& source, TBitmap& destination, const TPolarParams& params);
void RippleFilter(const TBitmap& source, TBitmap& destination, const TRippleParams& params);
void RotateFilter(const TBitmap& source, TBitmap& destination, const TRotateParams& params);
void ShearFilter(const TBitmap& source, TBitmap& destination, const TShearParams& params);
// Offsets from the map's brightness gradients (the map tiles the picture).
// The map is only read.
void DisplaceFilter(const TBitmap& source, TBitmap& destination, const TBitmap& map, const TDisplaceParams& params);
// Offsets from the map's brightness: pixel (x, y) samples (x + s, y + s),
// s = amount x (R + G + B) / 3 of the map pixel there; a smaller map tiles.
// The map is only read.
void RefractionFilter(const TBitmap& source, TBitmap& destination, const TBitmap& map, const TRefractionParams& params);

// The map's values for the refraction: R + G + B of each map pixel, in linear
// order (read as RefractionFilter reads them).
std::vector<uint16_t> RefractionValues(const TBitmap& map);
// RefractionFilter of a bitmap onto itself over a map given by its values
// and rolled: the same pixels as RefractionFilter(bitmap, bitmap, m, params)
// with m the map rolled, without a rolled copy or tables of the map's size.
// The walk over the map yields as RefractionFilter's does; a stop there
// leaves the bitmap as it is. The values are read during the call only.
void RefractionFilterRolled(TBitmap& bitmap, const TRolledMap& map, const TRefractionParams& params);

}  // namespace filters
