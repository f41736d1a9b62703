// Canvas drawing on a TBitmap: the few framework canvas operations the pixel
// code uses, done with QPainter over the bitmap's own pixels (AsQImage view)
// or with plain loops where the result must be exact.
//
// Every drawing composites "source over" what the target holds, in straight
// (non-premultiplied) alpha, like the framework canvas of a bitmap:
//   out alpha = sa + da x (1 - sa)
//   out colour = (sc x sa + dc x da x (1 - sa)) / out alpha
// rounded to the nearest byte. Consequences callers rely on:
//   - an opaque source pixel drawn at opacity 1 replaces the target pixel exactly;
//   - any source pixel drawn at opacity 1 onto a fully transparent target pixel
//     is copied exactly;
//   - a fully transparent source pixel leaves the target pixel alone.
// Pixels outside the destination rectangle are never touched.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"
#include "platform/gradient.h"

namespace platform {

// A rectangle in pixels, Right and Bottom exclusive, single precision like the
// framework's TRectF.
struct TRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    constexpr TRectF() = default;
    constexpr TRectF(float left, float top, float right, float bottom)
        : Left(left), Top(top), Right(right), Bottom(bottom)
    {
    }
    constexpr float Width() const { return Right - Left; }
    constexpr float Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return !(Right > Left) || !(Bottom > Top); }
    bool operator==(const TRectF&) const = default;
};

// The whole of a bitmap as a rectangle.
inline TRectF BoundsOf(const TBitmap& bitmap)
{
    return TRectF(0, 0, static_cast<float>(bitmap.Width()), static_cast<float>(bitmap.Height()));
}

// Draws the `srcRect` part of `source` into the `dstRect` part of `target`,
// stretched as needed, at `opacity` (0..1), compositing over the target.
//  - When both rectangles have the same size and integer corners, the pixels
//    are copied one for one (no resampling): exact.
//  - Otherwise the source is resampled with bilinear (smooth) interpolation,
//    or nearest-neighbour when `highSpeed` is true.
// The source rectangle is clipped to the source bitmap; nothing is drawn when
// it is empty, when either bitmap is empty or when opacity <= 0.
// `source` and `target` may not be the same bitmap.
void DrawBitmap(TBitmap& target, const TBitmap& source, const TRectF& srcRect, const TRectF& dstRect,
                double opacity = 1.0, bool highSpeed = false);

// The whole of `source` stretched over the whole of `target` (smooth, opacity 1).
void DrawBitmapStretched(TBitmap& target, const TBitmap& source);

// Fills `rect` (clipped to the target) with one colour at `opacity`,
// compositing over the target. Whole pixels: a pixel is filled when its
// centre lies inside the rectangle.
void FillRect(TBitmap& target, const TRectF& rect, TAlphaColor color, double opacity = 1.0);

// Fills `rect` (clipped to the target) with a horizontal linear gradient that
// starts at the rectangle's left edge and ends at its right edge, at
// `opacity`, compositing over the target. Sampling: pixel column x of the
// rectangle (x = 0 .. w - 1, w its width in whole pixels) takes the gradient's
// colour at offset x / (w - 1) (offset 0 when w is 1), so the first column is
// exactly the colour at offset 0 and the last exactly the colour at offset 1.
// Every row of the rectangle gets the same colours.
void FillLinearGradient(TBitmap& target, const TGradient& gradient, const TRectF& rect, double opacity = 1.0);

// The colour of a gradient at `offset`: the stops taken in order of offset
// (stable for equal offsets); before the first stop its colour, after the
// last stop its colour, in between each channel (alpha too) interpolated
// linearly between the two neighbouring stops and rounded to nearest (ties to
// even). A gradient without stops gives transparent black.
TAlphaColor GradientColorAt(const TGradient& gradient, double offset);

// Source-over of one straight-alpha pixel onto another (the rule above);
// `opacity` scales the source's alpha.
TAlphaColor BlendSourceOver(TAlphaColor dst, TAlphaColor src, double opacity = 1.0);

}  // namespace platform
