// Mean-shift smoothing: for every pixel a window is moved repeatedly to the
// mean position of the nearby pixels of similar colour, and the pixel takes
// the mean colour found at the end. MeanShift works in RGB, MeanShiftImageJ
// in YIQ with its own stopping rules. Neither calls RefreshFilter; both
// yield six times per row and give the destination the source's size.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

// RGB mean shift over a disc of `spatialRadius` (offsets up to its ceiling),
// counting pixels within `colourDistance` of the pixel's own starting colour;
// iterates while the squared move of centre and mean exceeds 2 and fewer than
// `maxIterations` were made. The source alpha is kept. Pixels by linear index
// for the centre and the result, window pixels by (x, y). With one bitmap as
// both (as the mean-shift step calls it) the windows read the pixels already
// written above and to the left, as a raster-order pass would (its rows run
// as a wavefront). An empty window ends the iterations with the previous mean.
void MeanShift(TBitmap& source, TBitmap& destination, float spatialRadius, float colourDistance,
               int32_t maxIterations);

// YIQ mean shift over a disc of `radius`, counting pixels within
// `colourDistance` of the current mean; at least one and at most 100
// iterations, ending when the squared move is 3 or less. Reads only a YIQ
// table made from the source first, so one bitmap as both gives the same
// result as two. The result is opaque. An empty window ends the iterations
// with the previous mean.
void MeanShiftImageJ(TBitmap& source, TBitmap& destination, int32_t radius, float colourDistance);

}  // namespace filters
