// Anti-aliased round-capped strokes and filled discs drawn straight into a
// TBitmap's pixels, without a painter: the brush strokes of the painterly
// renderer, millions per picture, each a few pixels long.
//
// Geometry. Pixel (x, y) covers [x, x + 1) x [y, y + 1); its centre is at
// (x + 0.5, y + 0.5). A stroke of width w along a curve is the set of points
// within w / 2 of the curve: a round cap at each end, no corner anywhere. A
// cubic curve is followed by a polyline that never strays more than 1/32 pixel
// from it (the chord bound of the second derivative), so the stroke's edge is
// within 1/32 pixel of the exact one. A disc is the set of points within its
// radius of its centre.
//
// Coverage. A pixel whose centre lies at distance d from the curve (from the
// centre of a disc) is covered by min(1, max(0, w / 2 + 0.5 - d)): 1 inside,
// 0 outside, falling linearly across the one-pixel band around the edge (the
// area a straight edge cuts from the pixel). Each drawing covers a pixel once,
// also where the stroke overlaps itself.
//
// Compositing. The colour's alpha times the coverage, rounded to a byte (a),
// is composited source over the pixel in straight alpha, with integer
// arithmetic rounded to nearest:
//   out alpha x 255 = a x 255 + da x (255 - a)
//   out colour = (sc x a x 255 + dc x da x (255 - a)) / (out alpha x 255)
// so a pixel covered at a = 0 keeps its exact value, a = 255 takes the colour
// exactly, and an opaque pixel stays opaque.
//
// Nothing is drawn for a width (radius) that is not positive and finite or for
// a point that is not finite; pixels outside the bitmap are never touched.
#pragma once

#include "platform/bitmap.h"

namespace platform {

struct TStrokePoint {
    double x = 0;
    double y = 0;
};

// The cubic Bezier curve p0 .. p3 (p1 and p2 its control points).
void StrokeCubic(TBitmap& target, TStrokePoint p0, TStrokePoint p1, TStrokePoint p2, TStrokePoint p3, double width,
                 TAlphaColor colour);
// The straight line p0 .. p1.
void StrokeLine(TBitmap& target, TStrokePoint p0, TStrokePoint p1, double width, TAlphaColor colour);
// The disc of the given centre and radius.
void FillDisc(TBitmap& target, TStrokePoint centre, double radius, TAlphaColor colour);

}  // namespace platform
