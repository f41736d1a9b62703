// Anti-aliased round-capped strokes and filled discs drawn straight into a
// TBitmap's pixels, without a painter: the brush strokes of the painterly
// renderer, millions per picture, each a few pixels long.
//
// Geometry. Pixel (x, y) covers [x, x + 1) x [y, y + 1); its centre is at
// (x + 0.5, y + 0.5). The stroke of width w along a path is the set of points
// within w / 2 of the path: a round cap at each end, no corner anywhere. A
// cubic curve is followed by a polyline that never strays more than 1/32 pixel
// from it (the chord bound of the second derivative), so the stroke's edge is
// within 1/32 pixel of the exact one. A path of one point strokes as a disc of
// diameter w around it.
//
// Coverage. A pixel whose centre lies at distance d from the path is covered by
// min(1, max(0, w / 2 + 0.5 - d)): 1 inside, 0 outside, falling linearly
// across the one-pixel band around the edge (the area a straight edge cuts
// from the pixel). Each stroke covers a pixel once, also where the path comes
// back near itself. Distances are computed in single precision with SIMD
// instructions chosen at run time; every instruction set gives the same bits.
//
// Compositing. The colour's alpha times the coverage, rounded to a whole
// number (a), is composited source over the pixel in straight alpha, with
// integer arithmetic rounded to nearest:
//   out alpha x 255 = a x 255 + da x (255 - a)
//   out colour = (sc x a x 255 + dc x da x (255 - a)) / (out alpha x 255)
// so a pixel covered at a = 0 keeps its exact value, a = 255 takes the colour
// exactly, and an opaque pixel stays opaque.
//
// Nothing is drawn for a width that is not positive and finite or for a path
// with a point that is not finite; pixels outside the bitmap are never
// touched. Points farther than 2^22 pixels out are pulled in to that distance.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

namespace platform {

struct TStrokePoint {
    double x = 0;
    double y = 0;
};

// One path, stroked as often as wanted: the distances of its last stroke are
// kept, so stroking it again no wider (into the same or another bitmap of the
// same size) costs only the compositing.
class TStrokePath {
public:
    // The cubic Bezier curve p0 .. p3 (p1 and p2 its control points).
    void SetCubic(TStrokePoint p0, TStrokePoint p1, TStrokePoint p2, TStrokePoint p3);
    // The straight line p0 .. p1.
    void SetLine(TStrokePoint p0, TStrokePoint p1);
    // A single point (stroked: a disc).
    void SetPoint(TStrokePoint p);

    void Stroke(TBitmap& target, double width, TAlphaColor colour);
    // Sets mask[y x W + x] to 1 at every pixel of a W x H picture that a
    // stroke of this width in an opaque colour would change (coverage above
    // 0); the other bytes keep their value.
    void Mark(uint8_t* mask, int W, int H, double width);
    // Stroke(target, width, colour), then Mark(mask, target's size,
    // markWidth), the same pixels and bytes; for a markWidth not above the
    // width in one pass over the rows.
    void StrokeAndMark(TBitmap& target, double width, TAlphaColor colour, uint8_t* mask, double markWidth);

    // A straight piece of the polyline in single precision.
    struct Piece {
        float ax, ay;  // start
        float dx, dy;  // start to end
        float inv;     // 1 / |d|^2, 0 for a single point
    };

private:
    // The pixels [x0, x1] x [y0, y1] a stroke of some width may reach, and
    // that reach (half the width plus half a pixel).
    struct Region {
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        float reach = 0;
    };
    // The region of a stroke of `width` on a W x H picture; false when
    // nothing is drawn.
    bool Bounds(int W, int H, double width, Region& region) const;
    // The region of a stroke of `width` on a W x H picture, with the field
    // over it ready (the rows of `prefetch`, when given, are fetched
    // meanwhile); false when nothing is drawn.
    bool Prepare(int W, int H, double width, Region& region, TBitmap* prefetch);
    // row(y, alphas, count): the whole-number coverage times `alpha` of the
    // region's pixels x0 .. x1 of row y.
    template <typename Row>
    void ForEachRow(const Region& region, uint32_t alpha, Row&& row);
    void SetPolyline(const TStrokePoint* points, int count);

    std::vector<Piece> pieces_;
    float minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
    bool drawable_ = false;
    // Squared distances of the pixels [fieldX0, fieldX1] x [fieldY0, fieldY1]
    // up to fieldFar (a value of fieldFar or more: at least that far).
    std::vector<float> field_;
    int fieldX0_ = 0, fieldX1_ = -1, fieldY0_ = 0, fieldY1_ = -1;
    size_t fieldStride_ = 0;
    float fieldFar_ = -1;
};

}  // namespace platform
