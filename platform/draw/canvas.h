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

#include <QPainterPath>
#include <cstdint>
#include <memory>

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

// ---- Paths, stroke brushes and drawing scenes ----

namespace platform {

// How the corners of a stroked path are drawn.
enum class TStrokeJoin : uint8_t { Miter, Round, Bevel };
// How the open ends of a stroked path are drawn.
enum class TStrokeCap : uint8_t { Flat, Round, Square };

// A solid stroke brush: colour, thickness in pixels, joins and caps. A
// thickness of 0 or less (or NaN) draws nothing.
struct TStrokeBrush {
    TAlphaColor Color = TAlphaColors::Black;
    float Thickness = 1.0f;
    TStrokeJoin Join = TStrokeJoin::Miter;
    TStrokeCap Cap = TStrokeCap::Flat;
};

// Path data: figures of straight lines and cubic Bezier curves in pixel
// coordinates (the centre of pixel (x, y) is at (x + 0.5, y + 0.5)).
// A figure starts with MoveTo; LineTo and CurveTo without a MoveTo start at
// (0, 0). Points that are not finite make the path draw nothing.
class TPathData {
public:
    void Clear();
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    // A cubic Bezier curve from the current point through the control
    // points (x1, y1), (x2, y2) to the end point (x3, y3).
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // Closes the current figure with a line back to its first point.
    void ClosePath();
    bool IsEmpty() const { return path_.elementCount() == 0; }
    bool IsFinite() const { return finite_; }
    const QPainterPath& Path() const { return path_; }

private:
    QPainterPath path_;
    bool finite_ = true;
};

// A drawing scene on a bitmap's canvas: everything drawn between its
// construction and its end (EndScene or the destructor) goes straight into
// the bitmap's pixels, anti-aliased, composited source over in straight alpha
// as described at the top of this file (QPainter on the bitmap's own pixels).
// Pixels a drawing does not touch keep their exact value. Drawings show in
// the bitmap at once, so the pixels may be read between two drawings of one
// scene. The bitmap must keep its size while the scene is open. A scene on an
// empty bitmap draws nothing.
class TCanvasScene {
public:
    explicit TCanvasScene(TBitmap& target);
    ~TCanvasScene();
    TCanvasScene(const TCanvasScene&) = delete;
    TCanvasScene& operator=(const TCanvasScene&) = delete;

    void EndScene();

    // The canvas transform: identity at the start of a scene. MultiplyRotation
    // multiplies it by a rotation about (cx, cy) by `degrees`; a positive
    // angle turns clockwise on the image (y points down).
    void MultiplyRotation(double degrees, double cx, double cy);
    void ResetTransform();

    // Fills the path's figures (closed implicitly, non-zero winding).
    void FillPath(const TPathData& path, TAlphaColor color, double opacity = 1.0);
    // Strokes the path's outline with the brush.
    void DrawPath(const TPathData& path, const TStrokeBrush& brush, double opacity = 1.0);
    // A straight line stroked with the brush.
    void DrawLine(double x0, double y0, double x1, double y1, const TStrokeBrush& brush, double opacity = 1.0);
    // Fills the ellipse inscribed in `rect`.
    void FillEllipse(const TRectF& rect, TAlphaColor color, double opacity = 1.0);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
