#include "pixel/resize.h"

#include <algorithm>

#include "platform/draw/canvas.h"

namespace pixel {

namespace {

// Draws the whole bitmap, smoothly stretched, into a new transparent bitmap of
// the new size, which then takes its place.
void Resample(TBitmap& bitmap, int32_t width, int32_t height)
{
    TBitmap resized(width, height);
    platform::DrawBitmap(resized, bitmap, platform::BoundsOf(bitmap), platform::BoundsOf(resized), 1.0, false);
    bitmap = std::move(resized);
}

}  // namespace

void ResizeB(TBitmap& bitmap, float factorX, float factorY)
{
    if (factorX == 1.0f && factorY == 1.0f) return;
    if (bitmap.IsEmpty()) return;
    const int64_t w = platform::Round(static_cast<double>(bitmap.Width()) * factorX);
    const int64_t h = platform::Round(static_cast<double>(bitmap.Height()) * factorY);
    // A factor small enough to round a side to 0 keeps one pixel.
    Resample(bitmap, static_cast<int32_t>(std::clamp<int64_t>(w, 1, INT32_MAX / 4)),
             static_cast<int32_t>(std::clamp<int64_t>(h, 1, INT32_MAX / 4)));
}

void SmoothResize(TBitmap& bitmap, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    // An empty bitmap still takes the new size (transparent: nothing to draw).
    Resample(bitmap, width, height);
}

}  // namespace pixel
