#include "pixel/grey_keying.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pixel/hsl.h"
#include "platform/hooks.h"

namespace pixel {

using platform::Round;

namespace inversion {
platform::TFilterPtr Filter;
}

namespace {

// A linear pass over `bitmap`, already mapped in DstData: each pixel i (at
// slot Fix(bitmap, i)) is replaced by op(pixel); after every pixel whose
// index is a multiple of the width, yield and test FlagEnd. Returns false
// when stopped.
//
// Pixels are independent and distinct indices have distinct slots, so the
// pixels between two yields run in bands on several threads: pixel 0 first,
// then, after yield y, the pixels y x width + 1 .. (y + 1) x width (the last
// such run ends with the picture). A stop at yield y leaves pixels
// 0 .. y x width done, as the pixel-by-pixel pass does.
template <class Op>
bool LinearPass(const TBitmap& bitmap, Op&& op)
{
    const int64_t width = bitmap.Width();
    const int64_t count = width * bitmap.Height();
    if (count == 0) return true;
    TAlphaColor* slots = DstData.Slots();
    auto apply = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) {
            const int64_t slot = Fix(bitmap, i);
            slots[slot] = op(slots[slot]);
        }
    };
    apply(0, 1);
    return PassRowsParallel(bitmap.Height(),
                            [&](int y) { apply(y * width + 1, std::min((y + 1) * width + 1, count)); });
}

// Runs a linear pass on one bitmap mapped into DstData, then unmaps and
// cleans it (also after a stop). Nothing happens when it cannot be mapped.
template <class Op>
void InPlaceLinearPass(TBitmap& bitmap, Op&& op)
{
    {
        ScopedMap map(bitmap, DstData);
        if (!map) return;
        LinearPass(bitmap, op);
    }
    CleanBitmap(bitmap);
}

// A coordinate pass: the source mapped in SrcData, the destination in
// DstData; row(destinationRow, sourceRow, width) for every row of the area
// both bitmaps have, with the yield and stop test before each row. Rows are
// independent, so bands of them run on several threads.
template <class Row>
void CoordinatePass(TBitmap& destination, const TBitmap& source, Row&& row)
{
    ScopedMap sourceMap(const_cast<TBitmap&>(source), SrcData);  // read only
    if (!sourceMap) return;
    ScopedMap destinationMap(destination, DstData);
    if (!destinationMap) return;
    const int width = std::min(destination.Width(), source.Width());
    const int height = std::min(destination.Height(), source.Height());
    PassRowsParallel(height, [&](int y) { row(y, DstData.GetScanline(y), SrcData.GetScanline(y), width); });
}

uint8_t LowByte(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFFu); }

// The channel tolerance of the keyers for a tolerance of 0..1.
int32_t ChannelTolerance(float tolerance) { return LowByte(Round(static_cast<double>(tolerance) * 250.0)); }

// Red, green and blue each within t of the key's.
bool NearKey(TAlphaColor c, TAlphaColor key, int32_t t)
{
    return std::abs(RedComponent(c) - RedComponent(key)) <= t &&
           std::abs(GreenComponent(c) - GreenComponent(key)) <= t &&
           std::abs(BlueComponent(c) - BlueComponent(key)) <= t;
}

}  // namespace

void ColorToGrayscale(TBitmap& bitmap)
{
    InPlaceLinearPass(bitmap, [](TAlphaColor c) { return Gray32(Intensity(c), AlphaComponent(c)); });
}

void GrayScale(TBitmap& bitmap) { ColorToGrayscale(bitmap); }

void CheckParams(TBitmap& destination, const TBitmap& source) { destination.SetSize(source.Width(), source.Height()); }

void AlphaToGrayscale(TBitmap& destination, const TBitmap& source)
{
    if (&destination == &source) {
        // Resizing the destination would lose the source: read from a copy.
        const TBitmap copy(source);
        AlphaToGrayscale(destination, copy);
        return;
    }
    // Every pixel of the destination is written below: sized without the
    // clear of CheckParams, which no pixel would keep.
    const int w = source.Width(), h = source.Height();
    if (destination.Width() != w || destination.Height() != h || destination.Pitch() != 4 * w)
        destination = TBitmap::ForOverwrite(w, h);
    ScopedMap sourceMap(const_cast<TBitmap&>(source), SrcData);  // read only
    if (!sourceMap) return;
    {
        ScopedMap destinationMap(destination, DstData);
        if (!destinationMap) return;
        // The destination's rows are unpadded; each pixel is read from the
        // same place of the source, padded or not. Rows are independent:
        // they go to the workers in bands of about 2 MB, so each worker
        // first touches pages of its own.
        const int width = source.Width();
        const TBitmapData from = SrcData, to = DstData;
        platform::ParallelForBlocks(0, h, std::max(1, (2 << 20) / to.Pitch), [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const TAlphaColor* f = from.GetScanline(y);
                TAlphaColor* t = to.GetScanline(y);
                for (int x = 0; x < width; ++x) {
                    const int32_t a = AlphaComponent(f[x]);
                    t[x] = Color32(a, a, a, 255);
                }
            }
        });
    }
    CleanBitmap(destination);
}

void InvertRGB(TBitmapPtr& bitmap)
{
    if (!bitmap) return;
    auto copy = platform::MakeBitmap();
    copy->Assign(*bitmap);
    auto filter = platform::TFilterManager::FilterByName("Invert");
    inversion::Filter = filter;
    platform::Pause(200);
    filter->SetValueAsBitmap("Input", copy);
    bitmap = filter->ValueAsBitmap("output");
    filter->SetValueAsBitmap("Input", nullptr);  // the copy is freed now
}

void Negative(TBitmapPtr& bitmap) { InvertRGB(bitmap); }

void CromaKey(TBitmap& bitmap, TAlphaColor key, float tolerance)
{
    const int32_t t = ChannelTolerance(tolerance);
    InPlaceLinearPass(bitmap, [&](TAlphaColor c) { return NearKey(c, key, t) ? c & 0x00FFFFFFu : c | 0xFF000000u; });
}

void ChromaKey(TBitmap& bitmap, TAlphaColor key, float tolerance, bool hueTest, int32_t targetLightness,
               int32_t targetSaturation)
{
    const int32_t l0 = targetLightness, s0 = targetSaturation;
    int32_t t = 0;
    int32_t keyHue = 0;
    if (hueTest || l0 != 0 || s0 != 0) {
        int32_t t0 = LowByte(Round(static_cast<double>(tolerance) * 127.5));
        if (t0 == 0) t0 = 1;
        t = LowByte(Round(t0 * std::log(static_cast<double>(t0)) / std::log(127.5)));
        int32_t s = 0, l = 0;
        RGBtoHSL2(key, keyHue, s, l);
    } else {
        t = ChannelTolerance(tolerance);
    }
    // Distances wrap around the scale: 0 against 255 counts as near.
    const auto isNear = [t](int32_t d) { return d < t || 255 - d < t; };
    InPlaceLinearPass(bitmap, [&](TAlphaColor c) -> TAlphaColor {
        bool match;
        int32_t h = 0, s = 0, l = 0;
        if (hueTest) {
            RGBtoHSL2(c, h, s, l);
            match = isNear(std::abs(keyHue - h));
        } else {
            match = NearKey(c, key, t);
        }
        if (s0 > 0 || l0 > 0) {
            RGBtoHSL2(c, h, s, l);
            match = isNear(std::abs(s0 - s)) || isNear(std::abs(l0 - l));
        }
        return match ? 0xFF000000u : 0xFFFFFFFFu;
    });
}

void ResetAlpha(TBitmap& destination, const TBitmap& source)
{
    CoordinatePass(destination, source, [](int, TAlphaColor* to, const TAlphaColor* from, int width) {
        for (int x = 0; x < width; ++x) to[x] = from[x] | 0xFF000000u;
    });
}

void NormalBlend(TBitmap& destination, const TBitmap& source, bool alphaOnly)
{
    ImageBlend(destination, source, alphaOnly, bbmNormal32, 255);
}

void NormalBlendRect(TBitmap& destination, const TBitmap& source, bool alphaOnly, const TRectF& rect)
{
    const auto inside = [](int v, float low, float high) {
        const float f = static_cast<float>(v);
        return low <= f && f <= high;
    };
    CoordinatePass(destination, source, [&](int y, TAlphaColor* to, const TAlphaColor* from, int width) {
        if (!inside(y, rect.Top, rect.Bottom)) return;
        for (int x = 0; x < width; ++x) {
            if (!inside(x, rect.Left, rect.Right)) continue;
            const TAlphaColor f = alphaOnly ? (from[x] & 0xFF000000u) : from[x];
            to[x] = ARGBBlendByMode(f, to[x], 255u, bbmNormal32);
        }
    });
}

void ImageBlend(TBitmap& destination, const TBitmap& source, bool alphaOnly, TBlendMode32 mode, int32_t opacity)
{
    ImageBlend(destination, source, alphaOnly, static_cast<int32_t>(mode), opacity);
}

void ImageBlend(TBitmap& destination, const TBitmap& source, bool alphaOnly, int32_t modeValue, int32_t opacity)
{
    const TAlphaColor m = static_cast<TAlphaColor>(opacity);  // only its low byte counts
    CoordinatePass(destination, source, [&](int, TAlphaColor* to, const TAlphaColor* from, int width) {
        ARGBBlendRowByMode(from, to, static_cast<std::size_t>(width), m, modeValue, alphaOnly);
    });
}

}  // namespace pixel
