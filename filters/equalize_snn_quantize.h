// Three whole-picture passes from a source into a destination of the same
// size: brightness equalising (uneven lighting evened out towards the mean
// brightness), symmetric nearest-neighbour smoothing (edge-preserving) and
// colour quantizing to multiples of a power-of-two step. Each calls
// RefreshFilter first and yields once per row; a destination of another size
// is left unchanged.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

namespace unit2 {
// Squared colour distance (r1 - r2)^2 + (g1 - g2)^2 + (b1 - b2)^2.
float deltaE(float r1, float g1, float b1, float r2, float g2, float b2);
// Round(Floor(c / step) x step).
int32_t quantize(int32_t c, float step);
}  // namespace unit2

// Pulls every pixel's brightness towards the picture's mean brightness
// (sampled every tenth column and row) by `correction` 0..1; the correction
// is smoothed along each row by `variance` 0..1 (1 keeps the row's first
// correction, 0 follows every pixel) and limited so no channel leaves 0..255.
// Pixels by linear index; alpha kept. The two factors, each pixel's
// brightness and the mean are singles; the running correction is a double.
void EqualizeBrightness(TBitmap& source, TBitmap& destination, float correction, float variance);

// For every pair of pixels placed symmetrically about the centre within the
// (2 radius + 1) square (coordinates clamped to the picture), the one nearer
// in colour to the centre is kept (the second of the pair on ties), and the
// kept colours are averaged; the centre's alpha is kept. One bitmap as both
// source and destination reads the picture as it was before the call.
void SymmetricNearestNeighbour(TBitmap& source, TBitmap& destination, uint8_t radius);

// Red, green and blue each become quantize(channel, 2^level); alpha kept.
void QuantizeFilter(TBitmap& source, TBitmap& destination, float level);

}  // namespace filters
