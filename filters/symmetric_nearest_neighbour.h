// Symmetric nearest-neighbour smoothing (edge-preserving) from a source into
// a destination of the same size. It calls RefreshFilter first and yields
// once per row; a destination of another size is left unchanged.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

namespace unit2 {
// Squared colour distance (r1 - r2)^2 + (g1 - g2)^2 + (b1 - b2)^2.
float deltaE(float r1, float g1, float b1, float r2, float g2, float b2);
}  // namespace unit2

// For every pair of pixels placed symmetrically about the centre within the
// (2 radius + 1) square (coordinates clamped to the picture), the one nearer
// in colour to the centre is kept (the second of the pair on ties), and the
// kept colours are averaged; the centre's alpha is kept. One bitmap as both
// source and destination reads the picture as it was before the call.
void SymmetricNearestNeighbour(TBitmap& source, TBitmap& destination, uint8_t radius);

}  // namespace filters
