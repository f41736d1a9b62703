// Geometric helpers of the pixel toolbox: the general bitmap copy CopyRect,
// integer rectangles, a clipped block copy between bitmaps, a wrap-around
// roll of a whole bitmap, a rounding multiply-divide, and the seamless-tile
// maker that cross-fades opposite edge strips.
#pragma once

#include <cstdint>

#include "pixel/pixel_core.h"
#include "platform/draw/canvas.h"

namespace pixel {

using platform::TBitmapPtr;

// Integer rectangle; Right and Bottom are exclusive.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

inline constexpr TRect ZERO_RECT{0, 0, 0, 0};

// Draws the `sourceRect` part of `source` into the `destRect` part of `dest`
// at opacity 1 with smooth scaling, composited over what `dest` holds. Same
// size and integer corners: an exact copy of opaque pixels.
void CopyRect(TBitmap& dest, const TBitmap& source, const platform::TRectF& destRect,
              const platform::TRectF& sourceRect);

// Intersection of a and b into `result` (which may be a or b). True when they
// overlap or touch (the result may then be empty); false leaves ZERO_RECT.
bool IntersectRect(TRect& result, const TRect& a, const TRect& b);
void OffsetRect(TRect& rect, int32_t dx, int32_t dy);
TRect BoundsRect(const TBitmap& bitmap);

// Copies `count` 32-bit words; the ranges may overlap.
void MoveLongword(const void* source, void* dest, int32_t count);

// a x b / c with a 64-bit product, rounded half away from zero; -1 when c = 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Copies the block `rect` of `dest` from `source` starting at (sx, sy), row by
// row; each bitmap advances by its own row pitch. No clipping: the block must
// lie inside both bitmaps (BlockTransfer clips before calling it).
void BlendBlock(TBitmap& dest, const TRect& rect, TBitmap& source, int32_t sx, int32_t sy);

// Copies `sourceRect` of `source` so that its corner lands on (x, y) of
// `dest`, clipped to both bitmaps and to `clip`.
void BlockTransfer(TBitmap& dest, int32_t x, int32_t y, TRect clip, TBitmap& source, TRect sourceRect);

// Wrap-around shift: dest(x, y) = source((x - dx) mod W, (y - dy) mod H).
// `dest` null or equal to `source` works in place. A destination whose width
// differs from the source's raises std::invalid_argument, nothing changed.
void RollEx(TBitmap& source, TBitmap* dest, int32_t dx, int32_t dy);

// The result bitmap of MakeSeamlessEx (MakeSeamless creates and frees it).
extern TBitmapPtr PrimaBitmap;

// Seam sizes MakeSeamlessEx uses for a picture side and a percentage: the
// percentage's share of the side (side x percentage / 200, rounded) when the
// switch is on and the percentage is not 0, else 10; always less than the
// side, so the cropped tile keeps at least one pixel (0 for a side of 1).
int32_t SeamSize(int32_t side, double percentage, bool on);

// Cross-fades the far edge strips of `bitmap` into its near (left and top)
// strips and leaves the tile without the far strips in PrimaBitmap (created
// when null). `bitmap` itself is not changed.
void MakeSeamlessEx(const TBitmap& bitmap, double horizontalPercent, double verticalPercent, bool horizontal,
                    bool vertical);

// dest := the seamless tile of `source`, stretched back to the source's size.
// `source` is not changed.
void MakeSeamless(const TBitmap& source, TBitmap& dest, double horizontalPercent, double verticalPercent);

}  // namespace pixel
