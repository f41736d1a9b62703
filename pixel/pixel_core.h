// The floor of every pixel routine: packing and channel helpers, the small
// arithmetic helpers the filters share, the linear pixel index, CleanBitmap,
// the shared mapped-bitmap records and the pixel-pass convention (yield once
// per row, stop at once when FlagEnd is set, keep the rows already done).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "pixel/services.h"
#include "platform/bitmap.h"
#include "platform/numeric.h"
#include "platform/thread_pool.h"

namespace pixel {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapData;

// ---- Packing and channels ----

// Packs four channel values, each keeping its low eight bits.
constexpr TAlphaColor Color32(int32_t red, int32_t green, int32_t blue, int32_t alpha = 255)
{
    return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (static_cast<uint32_t>(red & 0xFF) << 16) |
           (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
}
constexpr int32_t RedComponent(TAlphaColor c) { return static_cast<int32_t>((c & 0xFF0000u) >> 16); }
constexpr int32_t GreenComponent(TAlphaColor c) { return static_cast<int32_t>((c & 0xFF00u) >> 8); }
constexpr int32_t BlueComponent(TAlphaColor c) { return static_cast<int32_t>(c & 0xFFu); }
constexpr int32_t AlphaComponent(TAlphaColor c) { return static_cast<int32_t>(c >> 24); }

constexpr int32_t clamp(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The alpha byte replaced by `alpha` clamped to 0..255.
constexpr TAlphaColor SetAlpha(TAlphaColor c, int32_t alpha)
{
    return (c & 0x00FFFFFFu) | (static_cast<uint32_t>(clamp(alpha)) << 24);
}

constexpr int32_t clamp3(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }
// High is tested first, then low: low wins when low >= high.
constexpr float clamps(float v, float low, float high)
{
    const float r = v >= high ? high : v;
    return r <= low ? low : r;
}
constexpr int32_t clampint(int32_t v, int32_t low, int32_t high)
{
    const int32_t r = v >= high ? high : v;
    return r <= low ? low : r;
}

// ---- Arithmetic helpers (singles in and out, double inside) ----

int32_t fmod(int32_t a, int32_t b);
float fmod2(float a, float b);
float fbias(float a, float b);
float fgain(float a, float b);
float smoothStep(float a, float b, float x);
int32_t lerp(float t, int32_t a, int32_t b);
float triangle(float x);
TAlphaColor mixColors(float t, TAlphaColor c1, TAlphaColor c2);
TAlphaColor mixColorsBokeh(float fa, float fc, TAlphaColor c1, TAlphaColor c2);
TAlphaColor combinePixelsMax(TAlphaColor c1, TAlphaColor c2);
TAlphaColor combinePixelsMin(TAlphaColor c1, TAlphaColor c2);
TAlphaColor bilinearInterpolate(float x, float y, TAlphaColor nw, TAlphaColor ne, TAlphaColor sw, TAlphaColor se);

// ---- Shared mapped-bitmap records ----

extern TBitmapData DstData;   // destination of the running pass (read by the live preview)
extern TBitmapData RampData;  // the colour ramp while a gradient-mapped pass looks it up
extern TBitmapData SrcData;   // source of a toolbox pass

// ---- Linear pixel index ----

// Slot of linear pixel i with the pitch of `data`: Trunc(i x (pitch / (4 x
// width))). Rows without padding make the quotient exactly 1, so the slot is
// i itself and is returned without the floating-point work.
inline int64_t FixMap(const TBitmap& bitmap, const TBitmapData& data, int64_t i)
{
    if (data.Pitch > 0 && data.Pitch == 4 * bitmap.Width()) return i;
    const double quotient = static_cast<double>(data.Pitch) / (4.0 * bitmap.Width());
    return platform::Trunc(static_cast<double>(i) * quotient);
}
// The same with the pitch from DstData.
inline int64_t Fix(const TBitmap& bitmap, int64_t i) { return FixMap(bitmap, DstData, i); }
inline int64_t FixRamp(const TBitmap& bitmap, const TBitmapData& data, int64_t i) { return FixMap(bitmap, data, i); }

// The pixel of `other` at the place of slot `slot` of `layout`, a mapping of a
// bitmap `width` pixels wide: the same slot when the two have one pitch, else
// the pixel at that column and row of `other` (a padding slot reads the row's
// last pixel).
inline TAlphaColor PixelAtSlot(const TBitmapData& other, const TBitmapData& layout, int64_t slot, int width)
{
    if (other.Pitch == layout.Pitch) return other.Slots()[slot];
    const int stride = layout.Pitch / 4;
    return other.GetPixel(std::min<int>(static_cast<int>(slot % stride), width - 1), static_cast<int>(slot / stride));
}

// Fills the columns a linear-index pass skipped in padded rows with copies of
// the pixel two columns to their left. No-op for unpadded bitmaps.
void CleanBitmap(TBitmap& bitmap);
// The same copies over rows of any element type: `row(y)` gives row y of a
// picture `width` pixels wide whose rows are `pitch` bytes apart.
template <class Row>
void CleanRows(int width, int pitch, int height, Row&& row)
{
    const int padding = pitch / 4 - width;
    if (padding == 0) return;
    const float d = platform::Single(static_cast<double>(pitch) / (4.0 * padding));
    const int q = pitch / (4 * padding);
    const float f = platform::Single(static_cast<double>(d) - q) <= 0.5f ? 0.5f : 0.0f;
    const int64_t k = platform::Round(width / static_cast<double>(d));
    for (int y = 0; y < height; ++y) {
        auto* r = row(y);
        float position = 0.0f;
        for (int64_t step = 1; step <= k; ++step) {
            position = platform::Single(static_cast<double>(position) + d);
            int64_t j = platform::Round(static_cast<double>(position) - (f + 0.5));
            if (j < 2 || j >= width) continue;
            if (d > 80.0f) {
                r[j] = r[j - 2];
                ++j;
            }
            r[j] = r[j - 2];
        }
    }
}

// ---- The pixel-pass convention ----

// Maps a bitmap into a record for the life of the scope; unmaps on every way out.
class ScopedMap {
public:
    ScopedMap(TBitmap& bitmap, TBitmapData& record) : bitmap_(bitmap), record_(record) { ok_ = bitmap_.Map(record_); }
    ~ScopedMap()
    {
        if (ok_) bitmap_.Unmap(record_);
    }
    ScopedMap(const ScopedMap&) = delete;
    ScopedMap& operator=(const ScopedMap&) = delete;
    explicit operator bool() const { return ok_; }

private:
    TBitmap& bitmap_;
    TBitmapData& record_;
    bool ok_ = false;
};

// One yield of a pass: pump messages, then tell whether a stop was requested.
inline bool YieldAndTestStop()
{
    ApplicationProcessMessages();
    return FlagEnd != 0;
}

// A pass by rows: before each row (also the first) yield and test FlagEnd.
// Returns false when the pass was stopped; the rows before stay as written.
template <class RowBody>
bool PassRows(int height, RowBody&& row)
{
    for (int y = 0; y < height; ++y) {
        if (YieldAndTestStop()) return false;
        row(y);
    }
    return true;
}

// The same pass with the rows of each band computed on several threads. Only
// for passes whose rows are independent (no random draws, no reads of rows the
// pass writes). The yields of a band's rows happen first, on this thread; a
// stop at row y leaves exactly rows 0..y-1 done, as the serial pass does.
//
// Waking the pool costs tens of microseconds, more than a whole band of a
// cheap pass: the first kRowsPerBand rows run on this thread and are timed;
// later bands hold about kBandMicroseconds of work per worker (at least
// kRowsPerBand rows), so every worker has several rows between two waits and
// a band takes about kBandMicroseconds of wall time; a band with less than
// kSerialMicroseconds of work (the end of a small picture, a cheap pass) runs
// on this thread too.
inline constexpr int kRowsPerBand = 16;
inline constexpr double kBandMicroseconds = 4000;
inline constexpr double kSerialMicroseconds = 400;
// `yieldAndTest` is the yield owed before a row; it tells whether to stop.
template <class YieldAndTest, class RowBody>
bool PassRowsParallelWith(int height, YieldAndTest&& yieldAndTest, RowBody&& row)
{
    using TClock = std::chrono::steady_clock;
    double perRow = -1;  // microseconds, once the first band was timed
    int band = kRowsPerBand;
    for (int start = 0; start < height;) {
        const int end = start + band < height ? start + band : height;
        int stopAt = end;
        for (int y = start; y < end; ++y)
            if (yieldAndTest()) {
                stopAt = y;
                break;
            }
        if (perRow < 0) {
            const TClock::time_point t0 = TClock::now();
            for (int y = start; y < stopAt; ++y) row(y);
            const double spent = std::chrono::duration<double, std::micro>(TClock::now() - t0).count();
            perRow = stopAt > start ? std::max(spent / (stopAt - start), 1e-3) : -1;
            if (perRow > 0)
                band = static_cast<int>(
                    std::clamp(kBandMicroseconds * platform::WorkerCount() / perRow, double{kRowsPerBand}, 1e6));
        } else if (perRow * (stopAt - start) < kSerialMicroseconds || platform::WorkerCount() == 1) {
            for (int y = start; y < stopAt; ++y) row(y);
        } else {
            platform::ParallelFor(start, stopAt, [&](int y) { row(y); });
        }
        if (stopAt < end) return false;
        start = end;
    }
    return true;
}
template <class RowBody>
bool PassRowsParallel(int height, RowBody&& row)
{
    return PassRowsParallelWith(height, YieldAndTestStop, row);
}

}  // namespace pixel
