// Polygon aperture and bokeh: the lens aperture (a regular polygon with a
// number of sides and a rotation) is painted once per call into a 1000 x 1000
// stamp bitmap, whose red byte is the coverage of a stamp pixel (0 outside,
// 255 inside, about 127 on a drawn outline), and the bokeh filters scatter
// stamps of it, of random size and strength, over the picture. Every draw
// comes from pixel::Rnd, per stamp in this order: radius, mix (twice in
// Bokeh2Filter), centre x, centre y.
#pragma once

#include <cstdint>

#include "filters/smear.h"
#include "pixel/pixel_core.h"
#include "platform/draw/canvas.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapPtr;

// The lens aperture of one bokeh call: the polygon's number of sides and
// its rotation in degrees (clockwise for positive angles), both rounded from
// the call's float parameters.
struct TAperture {
    int32_t numberOfSides = 0;
    int32_t angle = 0;
};

inline constexpr int32_t kStampSize = 1000;

// min(a, b) + Rnd.Random(|a - b|): one draw, a itself when a = b.
int32_t RandomRange(int32_t a, int32_t b);

// The polygon of numberOfSides sides in a w x h box: vertex i at (w / 2 +
// cos(i x step) x radius, h / 2 - sin(i x step) x radius), step = 2 Pi /
// numberOfSides, radius = min(w, h) / 2; vertex 0 on the right, the
// vertices counter-clockwise on the image; closed, then a move to the centre.
// Fewer than one side gives an empty path (nothing is painted); more than
// 100000 sides are drawn as 100000, which no eye tells from a disc.
platform::TPathData RegularPolygon_CreatePath(int32_t numberOfSides, int32_t w, int32_t h);

// A 1000 x 1000 stamp bitmap of colour 0 with the aperture painted into it:
// the polygon of RegularPolygon_CreatePath(numberOfSides, 900, 900) rotated
// about (500, 450) by the aperture's angle, filled opaque white and outlined in
// grey $FF7F7F7F of `thickness` pixels with round joins (a thickness of 0
// draws no outline).
TBitmapPtr RegularPolygon_Paint(const TAperture& aperture, double thickness);

// The parameters of BokehFilter, as the "Bokeh Effect" step passes them.
struct TBokehParams {
    double density = 0;        // number of stamps = Trunc(density x 6 x 100)
    double sides = 6;          // rounded into the aperture's number of sides
    double rotation = 0;       // degrees, rounded into the aperture's angle
    int32_t minRadius = 0;     // pixels
    int32_t maxRadius = 0;     // pixels
    uint8_t shape = CIRCLES;   // the smear shape; only CIRCLES and SQUARES draw
    int32_t minMix = 0;        // percent
    int32_t maxMix = 0;        // percent
    bool transparent = false;  // stamps over colour 0 instead of the picture
};

// The parameters of Bokeh2Filter, as the "Bokeh Effect 2" step passes them:
// those of BokehFilter (keepPicture in place of transparent) and the colours
// and outline.
struct TBokeh2Params {
    double density = 0;
    double sides = 6;
    double rotation = 0;
    int32_t minRadius = 0;
    int32_t maxRadius = 0;
    uint8_t shape = CIRCLES;
    int32_t minMix = 0;
    int32_t maxMix = 0;
    bool keepPicture = false;         // stamps over the picture, not the background
    TAlphaColor brushColor = 0;       // the outline's colour (coverage below 129)
    TAlphaColor fillColor = 0;        // the inside's colour
    TAlphaColor backgroundColor = 0;  // under the stamps without keepPicture
    double outlineThickness = 0;      // pixels of the 1000-pixel stamp
    double hueAlteration = 0;         // percent
    double blendLevelLess100 = 0;     // -100..0
    double brushOpacity = 0;          // percent
    bool clearAlpha = false;          // with keepPicture: over colour 0
    bool aroundCentre = false;        // centres in the middle half of the picture
};

// Bokeh from the source's colours. The destination becomes a copy of the
// source (colour 0 with `transparent`), then n = Trunc(density x 6 x 100)
// stamps are drawn for the shapes CIRCLES and SQUARES: radius r and mix drawn
// by RandomRange, centre drawn modulo CentreRange(W), CentreRange(H), c the
// source pixel there. Only a fully opaque c stamps: every pixel of the box
// (within radius r for CIRCLES) with stamp coverage above 0 becomes
// mixColors(mix / 100, pixel, c). With 26 sides or more the coverage is 255
// (a plain disc or square), also for a stamp of radius 0, which stamps its
// one pixel; otherwise a radius of 0 covers nothing. Yields (and calls
// PollPort while FlagOutEdit is set) before every (n div 10)-th stamp when n
// > 10; tests FlagEnd before every stamp.
void BokehFilter(const TBitmap& source, TBitmap& destination, const TBokehParams& params);

// Bokeh painted in a fill colour (coverage 129 and above) and a brush colour
// (the outline, below 129), over the background colour or, with keepPicture,
// over the picture (or over colour 0 with clearAlpha too). Per stamp: r, m1 =
// RandomRange(mix) / 100, m2 = RandomRange(mix), a = (m2 / 100) / (100 /
// (blendLevelLess100 + 100)) (exactly 0 at a blend level of 0), the centre
// (in the middle half of the picture with aroundCentre). A covered pixel
// becomes mixColorsBokeh(m1, a, pixel, colour) (with keepPicture first mixed
// with the source pixel by a / 1.5); below coverage 250, with an outline,
// lightness and hue are raised by brushOpacity and hueAlteration percent
// (lightness limited to 235, hue not limited). Alpha: 255, or with
// keepPicture the smaller of the source's and the mix's. At the end (not after
// a stop) the destination's alpha is limited by the source's alpha
// (MergeAlpha).
void Bokeh2Filter(const TBitmap& source, TBitmap& destination, const TBokeh2Params& params);

}  // namespace filters
