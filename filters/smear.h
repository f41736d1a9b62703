// Smear: many small random marks (crosses, short lines at one angle, filled
// discs or filled squares), each in the source colour at its centre, mixed
// into the destination. Every draw comes from pixel::Rnd through
// randomGenerator, in a fixed order per mark, so a step replays from its seed.
#pragma once

#include <cstdint>

#include "pixel/pixel_core.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;

// The smear shapes (also the stamp shapes of the bokeh filters).
inline constexpr uint8_t CROSSES = 0;
inline constexpr uint8_t LINES = 1;
inline constexpr uint8_t CIRCLES = 2;
inline constexpr uint8_t SQUARES = 3;

// Round(Rnd.Random($7FFFFFFF)): 0 .. 2147483646, one draw.
int32_t randomGenerator();

// The range mark centres are drawn from: one less than the side when the side
// is a multiple of 8 (so the last column or row is never a centre).
constexpr int32_t CentreRange(int32_t side) { return side % 8 == 0 ? side - 1 : side; }

// The parameters of SmearFilter; density, distance and mix default to the
// smear steps' values.
struct TSmearParams {
    double angle = 0;         // radians; lines only
    double density = 0.5;     // sets the number of marks (see SmearFilter)
    int32_t distance = 9;     // cross arm, longest half line, or the radius less one
    uint8_t shape = CROSSES;  // CROSSES, LINES, CIRCLES or SQUARES
    double mix = 0.5;         // 0..1, the weight of the mark's colour
    bool background = false;  // marks over opaque white instead of the source
};

// Smears `source` into `destination`. The destination first becomes a copy of
// the source, or opaque white when `background` is set (it takes the source's
// size when it differs). Then n marks are drawn, n = Trunc(2 x density x W x H
// / (distance + 1)) for crosses, discs and squares, Trunc(2 x density x W x H
// / 2) for lines. A mark
// mixes its colour c into each pixel it covers: pixel := mixColors(mix, base,
// c), base being the pixel (or white with background set). Crosses: arms of a
// random length 0..distance (the centre mixed twice); lines: Bresenham from
// centre - (dx, dy) to centre + (dx, dy), (dx, dy) = Trunc(len x (cos, sin)
// of `angle`) with len 0..distance; discs and squares: radius distance + 1.
// Draws per mark: x, y, then the length (crosses and lines). Yields before
// every 50th mark (5th for discs and squares), tests FlagEnd before every
// mark and keeps the marks drawn when stopped. A negative distance counts as
// 0; another shape value leaves the prepared destination.
void SmearFilter(const TBitmap& source, TBitmap& destination, const TSmearParams& params);

}  // namespace filters
