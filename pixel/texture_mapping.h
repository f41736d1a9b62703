// Spray, mosaic, spread and texture mapping: toolbox routines that move or
// recolour the pixels of a bitmap in place.
//
// Spray, Mosaic and MapTexture2 yield once per row and stop at once when
// FlagEnd is set; MapChromaTexture runs to its end; Spread only draws.
// (clamps and clampint, which the colour jitter uses, are those of
// pixel_core.h.)
#pragma once

#include <array>
#include <cstdint>

#include "platform/bitmap.h"

namespace pixel {

using platform::TAlphaColor;
using platform::TBitmap;

// The texture curves of the last MapTexture2 / MapChromaTexture call:
// entry k = D x sin(k / 255) with D = (depth, or 0.001 for depth 0) / 10, as
// singles. MapVal scales colour channels, MapVal2 drives the colour jitter.
extern std::array<float, 256> MapVal;
extern std::array<float, 256> MapVal2;

// Every pixel is copied from a random neighbour at most Amount pixels away
// (offsets -(b - 1)..b with b = Random(Amount) per pixel, drawn from the
// run-time library's generator, not Rnd). Amount 0 counts as 1; Amount 1 or
// less changes nothing. A stop leaves the bitmap unchanged. The rows run in
// bands on the workers; pixels and the generator's final state (after a whole
// pass or a stop) are those of drawing row by row on one thread.
void Spray(int32_t Amount, TBitmap& Bitmap);

// Square cells of Size x Size pixels, each filled with its centre pixel; the
// partial cells at the right and bottom take the last column's / row's pixel.
// A size below 2 changes nothing. A stop keeps the cell rows done. The cell
// rows run in bands on the workers.
void Mosaic(TBitmap& Bitmap, int32_t Size);

// Dst becomes Tex tiled CountX by CountY times (counts below 1 count as 1),
// scaled to Width x Height (Dst's current width / height where 0).
void Spread(const TBitmap& Tex, TBitmap& Dst, int32_t CountX, int32_t CountY, int32_t Width, int32_t Height);
// The same, with Tex emptied (0 x 0) as soon as it has been read, so its
// pixels are not held through the tiling and the scaling. Tex and Dst must be
// different bitmaps.
void Spread(TBitmap&& Tex, TBitmap& Dst, int32_t CountX, int32_t CountY, int32_t Width, int32_t Height);

// Tex is turned grey in place; then each of red, green and blue of the bitmap
// becomes Round(channel x MapVal[the texture's channel]) clamped to 0..255,
// alpha kept. Bitmap pixel number i (in row order) meets texture pixel number
// i of the texture's own row order. A texture with fewer pixels than the
// bitmap leaves both unchanged. A stop keeps the rows done.
void MapTexture2(TBitmap& Bitmap, TBitmap& Tex, float Depth);

// An opaque colour jittered in float HSL and then in RGB by
// m = Amount x Factor - Amount (no jitter when m is 0).
TAlphaColor createStrokeColor(TAlphaColor Color, float HueJitter, float SaturationJitter, float LightnessJitter,
                              float RedJitter, float GreenJitter, float BlueJitter, float Amount, float Factor);

// Tex is turned grey in place; each bitmap pixel becomes createStrokeColor of
// itself with the factor MapVal2[texture blue], times MapVal of the texture
// per channel when DrawRelief is set, with its own alpha kept. A texture with
// fewer pixels than the bitmap leaves both unchanged. Does not yield.
void MapChromaTexture(TBitmap& Bitmap, TBitmap& Tex, float Depth, float HueJitter, float SaturationJitter,
                      float LightnessJitter, float RedJitter, float GreenJitter, float BlueJitter, float Amount,
                      bool DrawRelief);

}  // namespace pixel
