#include "pixel/rectangles.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace pixel {

using platform::TRectF;

TBitmapPtr PrimaBitmap;

void CopyRect(TBitmap& dest, const TBitmap& source, const platform::TRectF& destRect,
              const platform::TRectF& sourceRect)
{
    if (&dest == &source) {
        const TBitmap copy = source;  // the canvas cannot draw a bitmap onto itself
        platform::DrawBitmap(dest, copy, sourceRect, destRect, 1.0, false);
        return;
    }
    platform::DrawBitmap(dest, source, sourceRect, destRect, 1.0, false);
}

bool IntersectRect(TRect& result, const TRect& a, const TRect& b)
{
    const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    if (r.Right >= r.Left && r.Bottom >= r.Top) {
        result = r;
        return true;
    }
    result = ZERO_RECT;
    return false;
}

void OffsetRect(TRect& rect, int32_t dx, int32_t dy)
{
    rect.Left += dx;
    rect.Right += dx;
    rect.Top += dy;
    rect.Bottom += dy;
}

TRect BoundsRect(const TBitmap& bitmap) { return TRect{0, 0, bitmap.Width(), bitmap.Height()}; }

void MoveLongword(const void* source, void* dest, int32_t count)
{
    if (count > 0) std::memmove(dest, source, static_cast<size_t>(count) * 4);
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0) return -1;
    const double q = static_cast<double>(static_cast<int64_t>(a) * static_cast<int64_t>(b)) / c;
    return q >= 0 ? platform::Trunc32(q + 0.5) : platform::Trunc32(q - 0.5);
}

void BlendBlock(TBitmap& dest, const TRect& rect, TBitmap& source, int32_t sx, int32_t sy)
{
    ScopedMap src(source, SrcData);
    if (!src) return;
    ScopedMap dst(dest, DstData);
    if (!dst) return;
    const int32_t count = rect.Right - rect.Left;
    if (count <= 0) return;
    // Each bitmap moves on by its own pitch: the two may differ in width.
    for (int32_t j = 0; rect.Top + j < rect.Bottom; ++j)
        MoveLongword(SrcData.GetScanline(sy + j) + sx, DstData.GetScanline(rect.Top + j) + rect.Left, count);
}

void BlockTransfer(TBitmap& dest, int32_t x, int32_t y, TRect clip, TBitmap& source, TRect sourceRect)
{
    const int32_t sx = sourceRect.Left;
    const int32_t sy = sourceRect.Top;
    IntersectRect(clip, clip, BoundsRect(dest));
    IntersectRect(sourceRect, sourceRect, BoundsRect(source));
    TRect block = sourceRect;
    OffsetRect(block, x - sx, y - sy);
    IntersectRect(block, clip, block);
    if (block.Width() <= 0 || block.Height() <= 0) return;
    TRect corner = block;
    OffsetRect(corner, sx - x, sy - y);
    BlendBlock(dest, block, source, corner.Left, corner.Top);
}

void RollEx(TBitmap& source, TBitmap* dest, int32_t dx, int32_t dy)
{
    const int32_t W = source.Width();
    const int32_t H = source.Height();
    if (W == 0 || H == 0) return;
    dy %= H;
    dx %= W;
    TBitmap copy;
    TBitmap* read = &source;
    TBitmap* written = dest;
    if (dest == nullptr || dest == &source) {
        copy = source;
        read = &copy;
        written = &source;
    } else if (dest->Width() != W) {
        throw std::invalid_argument("RollEx: the destination is " + std::to_string(dest->Width()) +
                                    " pixels wide, the source " + std::to_string(W));
    }
    const TRect full{0, 0, W, H};
    BlockTransfer(*written, dx, dy, full, *read, full);
    if (dy > 0)
        BlockTransfer(*written, dx, 0, full, *read, TRect{0, H - dy, W, H});
    else if (dy < 0)
        BlockTransfer(*written, dx, H + dy, full, *read, TRect{0, 0, W, H - dy});
    if (dx > 0)
        BlockTransfer(*written, 0, dy, full, *read, TRect{W - dx, 0, W, H});
    else if (dx < 0)
        BlockTransfer(*written, W + dx, dy, full, *read, TRect{0, 0, W - dx, H});
    if (dx < 0 && dy < 0)
        BlockTransfer(*written, W + dx, H + dy, full, *read, TRect{0, 0, -dx, -dy});
    else if (dx < 0 && dy > 0)
        BlockTransfer(*written, W + dx, 0, full, *read, TRect{0, H - dy, -dx, H});
    else if (dx > 0 && dy < 0)
        BlockTransfer(*written, 0, H + dy, full, *read, TRect{W - dx, 0, W, -dy});
    else if (dx > 0 && dy > 0)
        BlockTransfer(*written, 0, 0, full, *read, TRect{W - dx, H - dy, W, H});
}

int32_t SeamSize(int32_t side, double percentage, bool on)
{
    int64_t seam = 10;
    if (on && percentage != 0) seam = platform::Round(side / (100 / (percentage / 2)));
    // The tile keeps at least one pixel of the side; a negative share is no seam.
    return static_cast<int32_t>(std::clamp<int64_t>(seam, 0, std::max(side - 1, 0)));
}

namespace {

inline TRectF RectF(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return TRectF(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                  static_cast<float>(bottom));
}

// One channel of the fade: the far value plus the share `pos` / `last` of the
// way to the near value, kept as a byte. A seam of one pixel (last = 0) takes
// the far value, as the first column of every wider seam does.
inline int32_t FadeChannel(int32_t f, int32_t n, int32_t pos, int32_t last)
{
    if (last == 0) return f;
    return (f + MulDiv(pos, n - f, last)) & 0xFF;
}

inline TAlphaColor Fade(TAlphaColor far, TAlphaColor near, int32_t pos, int32_t last)
{
    return Color32(FadeChannel(RedComponent(far), RedComponent(near), pos, last),
                   FadeChannel(GreenComponent(far), GreenComponent(near), pos, last),
                   FadeChannel(BlueComponent(far), BlueComponent(near), pos, last), AlphaComponent(far));
}

// Fades the strip of w x h pixels at the start of `work` into the strip of the
// same size that starts at (farX, farY): the fade runs along x (`alongX`) or
// along y, from the far strip's colours at the first column or row to the
// strip's own at the last. `far` and `near` are the caller's scratch bitmaps.
void FadeSeam(TBitmap& work, TBitmap& far, TBitmap& near, int32_t w, int32_t h, int32_t farX, int32_t farY, bool alongX)
{
    far.SetSize(w, h);
    near.SetSize(w, h);
    CopyRect(far, work, RectF(0, 0, w, h), RectF(farX, farY, farX + w, farY + h));
    CopyRect(near, work, RectF(0, 0, w, h), RectF(0, 0, w, h));
    {
        ScopedMap dst(near, DstData);
        ScopedMap src(far, SrcData);
        const int32_t last = (alongX ? w : h) - 1;
        if (dst && src)
            for (int32_t y = 0; y < h; ++y) {
                TAlphaColor* n = DstData.GetScanline(y);
                const TAlphaColor* f = SrcData.GetScanline(y);
                for (int32_t x = 0; x < w; ++x) n[x] = Fade(f[x], n[x], alongX ? x : y, last);
            }
    }
    CopyRect(work, near, RectF(0, 0, w, h), RectF(0, 0, w, h));
}

}  // namespace

void MakeSeamlessEx(const TBitmap& bitmap, double horizontalPercent, double verticalPercent, bool horizontal,
                    bool vertical)
{
    if (!PrimaBitmap) PrimaBitmap = platform::MakeBitmap();
    const int32_t W = bitmap.Width();
    const int32_t H = bitmap.Height();
    if (W <= 0 || H <= 0) return;
    const int32_t sw = SeamSize(W, horizontalPercent, horizontal);
    const int32_t sh = SeamSize(H, verticalPercent, vertical);

    // The caller's picture stays as it is: the strips are faded in a copy.
    TBitmap work = bitmap;
    TBitmap far, near;

    if (horizontal && sw > 0) FadeSeam(work, far, near, sw, H, W - sw, 0, true);
    if (vertical && sh > 0) FadeSeam(work, far, near, W, sh, 0, H - sh, false);

    PrimaBitmap->SetSize(W - sw, H - sh);
    CopyRect(*PrimaBitmap, work, RectF(0, 0, W - sw, H - sh), RectF(0, 0, W - sw, H - sh));
}

void MakeSeamless(const TBitmap& source, TBitmap& dest, double horizontalPercent, double verticalPercent)
{
    // The tile is made before dest is emptied to the source's size, so the
    // source may be the destination, and the two are never held at once
    // beside the tile's working copy.
    const int width = source.Width(), height = source.Height();
    PrimaBitmap = platform::MakeBitmap();
    try {
        ApplicationProcessMessages();
        MakeSeamlessEx(source, horizontalPercent, verticalPercent, true, true);
        dest.SetSize(width, height);
        ApplicationProcessMessages();
        CopyRect(dest, *PrimaBitmap, BoundsOf(dest), BoundsOf(*PrimaBitmap));
    } catch (...) {
        PrimaBitmap.reset();
        throw;
    }
    PrimaBitmap.reset();
}

}  // namespace pixel
