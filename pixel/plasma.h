// The plasma generator: a random, opaque, coloured texture made of three
// layers of turbulence from integer gradient noise, each coloured through a
// random ramp, inverted and squared, and multiplied together. Every random
// number comes from Rnd in a fixed order, so a seed replays its picture. The
// work is done at no more than 1024 pixels on the long side and stretched
// back to the bitmap's size.
//
// The noise is fixed point with 10 fraction bits (1024 is 1.0); all its
// integer arithmetic is 32-bit two's complement and wraps.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pixel/pixel_core.h"

namespace pixel {

namespace plasma {

// Lattice size.
inline constexpr int32_t B = 256;
inline constexpr int kTableSize = 2 * B + 3;  // indices 0..514

struct TGradient2i {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TGradient2i&) const = default;
};

// One cell per pixel in row order: a colour (red bits 16-23, green 8-15,
// blue 0-7) or, straight after generation, a grey level.
// Growing it leaves the new cells unset (they are written next).
using TLongArray = std::vector<uint64_t, platform::UninitialisedAllocator<uint64_t>>;

// The generator's state (one generator at a time).
extern std::array<int32_t, kTableSize> P;        // 0..255 a permutation, 256..513 repeat 0..257, 514 is 0
extern std::array<TGradient2i, kTableSize> G2i;  // unit gradients x 1024, truncated; 256..513 repeat 0..257
extern TLongArray Map;
extern TLongArray Map1;
extern int32_t MapSizeX;
extern int32_t MapSizeY;

// Working size and fresh zeroed maps from the bitmap's size; builds the tables.
void InitPlasma(const TBitmap& bitmap);
// Builds P and G2i from Rnd; n is not used.
void InitPlasmaNoise(int32_t n);

// a div 2^20 (SAR) or a div 2^10 (SAR10), rounding toward zero.
void SAR(int32_t& a);
void SAR10(int32_t& a);

// 2-D gradient noise at a fixed-point position; result in fixed point.
int32_t noise2Di(int32_t x, int32_t y);
// Sum over octaves k of |noise2Di(x 2^k, y 2^k)| div 2^k; 0 for octaves <= 0.
int32_t turbulence2Dia(int32_t x, int32_t y, int32_t octaves);

// Fills a map with turbulence grey levels. A parameter asking for a default
// (Octaves < 0, a scale or offset of 0) draws it from Rnd, in the order
// octaves, scale x, scale y, offset x, offset y.
void GenerateMap(TLongArray& cells, int32_t width, int32_t height, double scaleX, double scaleY, int32_t octaves,
                 double offsetX, double offsetY);
// Maps every cell's low byte through a 256-entry ramp towards `color` (a
// random bright colour when 0).
void ColorizeBaseMap(TLongArray& cells, int32_t color);
// Each channel c becomes (255 - c)^2 div 256.
void PowMap(TLongArray& cells);
// Each channel of target becomes min(((a x 3) div 2 + 127) x b div 256, 255).
void MultMap(TLongArray& target, const TLongArray& other);
// Builds the final colour map in Map.
void CreateMap();

// The working size for a bitmap of width x height: at most 1024 on the long side.
void WorkingSize(int32_t width, int32_t height, int32_t& workWidth, int32_t& workHeight);

// Renders the plasma into the bitmap, every pixel replaced, alpha 255. A stop
// keeps the rows written so far; the bitmap always keeps its size.
void RunPlasma(TBitmap& bitmap);

}  // namespace plasma

using plasma::RunPlasma;

}  // namespace pixel
