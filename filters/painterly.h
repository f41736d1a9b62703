// The Painterly renderer: repaints a picture as curved brush strokes, in
// layers from the largest brush down. Each layer compares the painting with
// the picture on a grid, starts a stroke wherever a cell still differs too
// much, traces every stroke along the contours of a blurred grey copy
// (perpendicular to its brightness gradient) and paints the strokes in random
// order in jittered source colours. An optional last layer draws thin black
// strokes along the strongest edges. Every draw comes from pixel::Rnd, so the
// same seed paints the same picture. The parameters come as one struct and
// the working state (coverage, gradient field, stroke starts) belongs to the
// rendering; one rendering runs at a time (Rnd, DstData and the yields are
// shared).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pixel/pixel_core.h"

namespace filters::painterly {

using platform::TAlphaColor;
using platform::TBitmap;

inline constexpr TAlphaColor clBlack32 = 0xFF000000u;
inline constexpr TAlphaColor clWhite32 = 0xFFFFFFFFu;
// The colour error of a pixel no stroke has reached yet (2^31).
inline constexpr double kUnpainted = 2147483648.0;

// The parameters of Painting, as the Painterly step passes them; the
// defaults are the step's.
struct TPainterlyParams {
    double blurFactor = 0.5;           // reference blur radius = R x factor
    double gridSize = 1.0;             // grid step = Round(factor x R)
    double curvatureFilter = 1.0;      // weight c of a stroke's new direction
    double threshold = 100;            // mean error above which a cell gets a stroke
    int32_t maximumStrokeLength = 16;  // most points in a stroke
    int32_t minimumStrokeLength = 4;   // points kept before the error test may end it
    int32_t brushSize = 5;             // the first radius is Round(brush size x 1.4)
    int32_t colorOpacity = 255;        // alpha of every stroke colour (low 8 bits)
    double hueJitter = 0, saturationJitter = 0, valueJitter = 0;  // HSL units 0..1
    double redJitter = 0, greenJitter = 0, blueJitter = 0;        // channel units 0..255
    bool drawEdges = false;                                       // paint the edge layer
    double edgeThreshold = 100;         // percent of the largest gradient magnitude
    TAlphaColor paperColor = clWhite32;  // what the painting starts from
    bool transparentPaper = false;       // start from colour 0 instead
};

// A gradient: the Sobel sums of grey bytes, at most 4 x 255 either way.
struct TSobelVector {
    int16_t x;
    int16_t y;
    bool operator==(const TSobelVector&) const = default;
};
// A stroke start.
struct AListF {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const AListF&) const = default;
};

// Rows from the row above to the row below, columns from left to right.
inline constexpr float sobelXMatrix[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
inline constexpr float sobelYMatrix[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};

// The stroke starts of a layer. TakeAt(i) gives and removes the i-th of the
// starts still waiting, in the order they were added, exactly as removing it
// from a plain list would, but in O(log n) (an order-statistic tree over the
// positions), so a layer of millions of starts costs no quadratic shifting.
class TStrokeList {
public:
    void Add(AListF start);
    int32_t Count() const { return count_; }
    AListF TakeAt(int32_t index);
    void Clear();

private:
    void Build();
    std::vector<AListF> entries_;
    std::vector<int32_t> tree_;  // Fenwick tree of the entries still waiting
    int32_t count_ = 0;
    int32_t bit_ = 0;  // highest power of two not above the size
    bool built_ = false;
};

// sqrt(dR^2 + dG^2 + dB^2) over red, green and blue (alpha ignored).
double getDifferenceColor(TAlphaColor a, TAlphaColor b);
double clamp(double value, double low, double high);
int32_t clampint(int32_t value, int32_t low, int32_t high);

// Paints `source` into `destination`, which must have the source's size (a
// destination of another size, an empty source or one that cannot be mapped
// leaves the destination unchanged). The destination starts as the paper
// colour (colour 0 with transparentPaper) and keeps every stroke drawn, also
// when stopped. The source is never written. Layers of radius R =
// Round(brushSize x 1.4), R / 2, ... while Round(R) > 1; then, when drawEdges
// is set, the edge layer (unjittered black strokes, no dots). FlagEnd is tested before every stroke and after
// every layer; yields come once per 300 strokes of a layer (and once when a
// stop releases the starts still waiting). A stroke steps R times its
// filtered direction c x contour + (1 - c) x previous, not renormalised.
// The grid samples and the strokes between two yields are worked on by
// several threads; the painting, the draws from Rnd and what a yield sees
// are those of one stroke after the other. Working memory besides the two
// bitmaps: a byte per pixel of coverage and, per layer, the blurred grey
// reference (while its gradients are taken) and 4 bytes per pixel of
// gradients.
void Painting(const TBitmap& source, TBitmap& destination, const TPainterlyParams& params);

}  // namespace filters::painterly
