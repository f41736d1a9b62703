#include "filters/mean_shift.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "filters/filter_pass.h"
#include "filters/row_passes.h"
#include "pixel/row_wavefront.h"
#include "platform/numeric.h"

namespace filters {

using pixel::TAlphaColor;
using pixel::TBitmapData;

namespace {

// Half-width of a disc's row dy: the largest dx in 0..r with dx^2 + dy^2 <=
// limit, or -1 when the row holds no offset.
std::vector<int> DiscSpans(int r, double limit)
{
    std::vector<int> spans(static_cast<size_t>(2 * r + 1), -1);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = 0; dx <= r; ++dx)
            if (static_cast<double>(dx) * dx + static_cast<double>(dy) * dy <= limit) spans[dy + r] = dx;
    return spans;
}

// Lanes of the window sums: rows are read in blocks of this many pixels.
constexpr int kLanes = 16;

// The picture's red, green and blue as three planes holding the bitmap's
// slots row by row (padding included), so that reads by (x, y) and writes by
// slot see what the bitmap holds; each row has kLanes bytes more at its end
// for the block reads past the row's last pixel, which thus never touch the
// next row.
struct Planes {
    int slots = 0;   // slots per row of the bitmap
    int stride = 0;  // bytes per row of a plane
    std::vector<uint8_t> red, green, blue;
    void Load(const TBitmapData& s)
    {
        slots = s.Pitch / 4;
        stride = slots + kLanes;
        const size_t n = static_cast<size_t>(stride) * s.Height;
        red.assign(n, 0);
        green.assign(n, 0);
        blue.assign(n, 0);
        platform::ParallelFor(0, s.Height, [&](int y) {
            const TAlphaColor* line = s.GetScanline(y);
            const size_t base = static_cast<size_t>(y) * stride;
            for (int x = 0; x < slots; ++x) Set(base + x, line[x]);
        });
    }
    // The colour of bitmap slot `slot`.
    void Put(int64_t slot, TAlphaColor c)
    {
        Set(static_cast<size_t>(slot / slots) * stride + static_cast<size_t>(slot % slots), c);
    }
    void Set(size_t at, TAlphaColor c)
    {
        red[at] = static_cast<uint8_t>(c >> 16);
        green[at] = static_cast<uint8_t>(c >> 8);
        blue[at] = static_cast<uint8_t>(c);
    }
};

struct DiscSums {
    int64_t x = 0, y = 0, red = 0, green = 0, blue = 0, n = 0;
};

// Sums over the disc around (cx, cy) (row dy spans cx - spans[dy + r] ..
// cx + spans[dy + r], clipped to the picture) of the pixels whose squared
// distance to (r0, g0, b0) is at most `limit`; rows up to `lastRow` come from
// the planes `planeR`..., the rows after it from `belowR`... (of the same
// layout). Rows are read in blocks of kLanes lanes with the lanes past a
// span's end masked out (the planes' rows carry kLanes bytes of padding);
// the lanes are added up at the end, or earlier when they could overflow.
// Integer work only, so the wider vector units give the very same sums.
__attribute__((target_clones("avx2", "default"))) void SumDisc(
    const uint8_t* __restrict planeR, const uint8_t* __restrict planeG, const uint8_t* __restrict planeB,
    const uint8_t* __restrict belowR, const uint8_t* __restrict belowG, const uint8_t* __restrict belowB,
    int64_t lastRow, int stride, int w, int h, const int* __restrict spans, int r, int64_t cx, int64_t cy, int32_t r0,
    int32_t g0, int32_t b0, int32_t limit, DiscSums& out)
{
    int32_t ax[kLanes] = {}, ay[kLanes] = {}, ar[kLanes] = {}, ag[kLanes] = {}, ab[kLanes] = {}, an[kLanes] = {};
    DiscSums total;
    int blocks = 0;
    auto flush = [&] {
        for (int k = 0; k < kLanes; ++k) {
            total.x += ax[k];
            total.y += ay[k];
            total.red += ar[k];
            total.green += ag[k];
            total.blue += ab[k];
            total.n += an[k];
            ax[k] = ay[k] = ar[k] = ag[k] = ab[k] = an[k] = 0;
        }
        blocks = 0;
    };
    for (int dy = -r; dy <= r; ++dy) {
        const int64_t yy = cy + dy;
        const int half = spans[dy + r];
        if (yy < 0 || yy >= h || half < 0) continue;
        const int lo = static_cast<int>(std::max<int64_t>(cx - half, 0));
        const int hi = static_cast<int>(std::min<int64_t>(cx + half, w - 1));
        const size_t base = static_cast<size_t>(yy) * stride;
        const bool above = yy <= lastRow;
        const uint8_t* pr = (above ? planeR : belowR) + base;
        const uint8_t* pg = (above ? planeG : belowG) + base;
        const uint8_t* pb = (above ? planeB : belowB) + base;
        const int32_t row = static_cast<int32_t>(yy);
        for (int start = lo; start <= hi; start += kLanes) {
            const int count = hi - start + 1;
            for (int k = 0; k < kLanes; ++k) {
                const int32_t qr = pr[start + k], qg = pg[start + k], qb = pb[start + k];
                const int32_t dr = r0 - qr, dg = g0 - qg, db = b0 - qb;
                const int32_t in = (k < count) & (dr * dr + dg * dg + db * db <= limit);
                ax[k] += in * (start + k);
                ay[k] += in * row;
                ar[k] += in * qr;
                ag[k] += in * qg;
                ab[k] += in * qb;
                an[k] += in;
            }
            if (++blocks == 4096) flush();  // a lane gains at most max(w, h) per block
        }
    }
    flush();
    out = total;
}

struct ShiftParams {
    int w, h, r;
    int64_t colourLimit;  // squared distances up to this pass the colour test
    int32_t maxIterations;
    const std::vector<int>* spans;
};

// One pixel of MeanShift; returns the destination colour (alpha from p).
// Without `wave` every window reads `planes`. With it (the pass in place, as
// a wavefront) the rows up to y come from `planes`, which hold what the pass
// wrote, after a wait for the row above to have finished every column the
// window's blocks read; the rows below y from `original`, the picture as it
// was, which is what they hold in raster order when this pixel's turn comes.
TAlphaColor ShiftPixel(const Planes& planes, const Planes& original, const ShiftParams& prm, int x, int y,
                       TAlphaColor p, pixel::TWaveRow* wave)
{
    const int32_t r0 = pixel::RedComponent(p), g0 = pixel::GreenComponent(p), b0 = pixel::BlueComponent(p);
    float rm = static_cast<float>(r0), gm = static_cast<float>(g0), bm = static_cast<float>(b0);
    int64_t cx = x, cy = y;
    float shift = 3.0f;
    int32_t iterations = 0;
    const int r = prm.r;
    while (shift > 2.0f && iterations < prm.maxIterations) {
        const int64_t pcx = cx, pcy = cy;
        const float prm_ = rm, pgm = gm, pbm = bm;
        DiscSums sums;
        if (wave) wave->WaitAbove(static_cast<int>(std::min<int64_t>(cx + r, prm.w - 1)) + kLanes);
        SumDisc(planes.red.data(), planes.green.data(), planes.blue.data(), original.red.data(), original.green.data(),
                original.blue.data(), wave ? y : prm.h, planes.stride, prm.w, prm.h, prm.spans->data(), r, cx, cy, r0,
                g0, b0, static_cast<int32_t>(prm.colourLimit), sums);
        const int64_t sx = sums.x, sy = sums.y, sr = sums.red, sg = sums.green, sb = sums.blue, n = sums.n;
        if (n == 0) break;  // nothing similar under the moved window: keep the last mean
        const float inv = platform::Single(1.0 / static_cast<double>(n));
        rm = platform::Single(static_cast<double>(sr) * inv);
        gm = platform::Single(static_cast<double>(sg) * inv);
        bm = platform::Single(static_cast<double>(sb) * inv);
        cx = platform::Round(static_cast<double>(sx) * inv);
        cy = platform::Round(static_cast<double>(sy) * inv);
        // A window that did not move would be summed again to the very same
        // means (the colour test is against the fixed starting colour), and
        // that repeat ends the loop with a shift of 0: skip it.
        if (cx == pcx && cy == pcy) break;
        const double ddx = static_cast<double>(cx - pcx), ddy = static_cast<double>(cy - pcy);
        const double dr = static_cast<double>(rm) - prm_, dg = static_cast<double>(gm) - pgm,
                     db = static_cast<double>(bm) - pbm;
        shift = platform::Single(ddx * ddx + ddy * ddy + dr * dr + dg * dg + db * db);
        ++iterations;
    }
    return pixel::Color32(platform::Round32(rm), platform::Round32(gm), platform::Round32(bm), pixel::AlphaComponent(p));
}

// Squared colour distances (whole numbers) up to this pass a test "<= cs".
int64_t ColourLimit(float cs)
{
    if (!(cs >= 0.0f)) return -1;  // NaN: nothing passes
    const double f = std::floor(static_cast<double>(cs));
    return f > static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(f);
}

}  // namespace

void MeanShift(TBitmap& source, TBitmap& destination, float spatialRadius, float colourDistance,
               int32_t maxIterations)
{
    const int w = source.Width(), h = source.Height();
    if (destination.Width() != w || destination.Height() != h) destination.SetSize(w, h);
    const int64_t rCeil = platform::Ceil(spatialRadius);
    const float rs = platform::Single(static_cast<double>(spatialRadius) * spatialRadius);
    const float cs = platform::Single(static_cast<double>(colourDistance) * colourDistance);
    const pass::TwoMaps maps(source, destination, false);
    if (!maps.ok) return;
    const TBitmapData& s = maps.s;
    const TBitmapData& d = pixel::DstData;

    // A negative radius leaves no offset in the window: every window is empty.
    const int r = rCeil < 0 ? -1 : static_cast<int>(std::min<int64_t>(rCeil, std::max(w, h)));
    const std::vector<int> spans = r >= 0 ? DiscSpans(r, rs) : std::vector<int>{};
    Planes planes;
    planes.Load(s);
    const ShiftParams prm{w, h, r, ColourLimit(cs), maxIterations, &spans};
    TAlphaColor* dst = d.Slots();

    if (&source != &destination) {
        unit2::PassRowsYielding(h, 6, true, [&](int y) {
            for (int x = 0; x < w; ++x) {
                const int64_t slot = pixel::FixMap(destination, d, static_cast<int64_t>(y) * w + x);
                dst[slot] = ShiftPixel(planes, planes, prm, x, y, unit2::SourceAtSlot(s, slot, w), nullptr);
            }
        });
        return;
    }
    // In place: later windows read what was written (the planes follow the
    // bitmap), so the rows run as a wavefront; the rows below a pixel are
    // read from a copy of the picture as it was.
    const Planes original = planes;
    const int64_t rowStart = static_cast<int64_t>(planes.slots);
    pixel::PassRowsWavefront(
        h, w,
        [] {
            for (int k = 0; k < 6; ++k) pixel::ApplicationProcessMessages();
            return pixel::FlagEnd != 0;
        },
        [&](int y, pixel::TWaveRow& wave) {
            for (int x = 0; x < w; ++x) {
                const int64_t slot = pixel::FixMap(destination, d, static_cast<int64_t>(y) * w + x);
                // Padded rows: the first pixel's slot may round down into the
                // row above's padding, which that row must be done with.
                if (slot < y * rowStart) wave.WaitAbove(w);
                const TAlphaColor out = ShiftPixel(planes, original, prm, x, y, unit2::SourceAtSlot(s, slot, w), &wave);
                dst[slot] = out;
                planes.Put(slot, out);
                wave.Finished(x + 1);
            }
        });
}

void MeanShiftImageJ(TBitmap& source, TBitmap& destination, int32_t radius, float colourDistance)
{
    const int w = source.Width(), h = source.Height();
    if (destination.Width() != w || destination.Height() != h) destination.SetSize(w, h);
    const int64_t rad2 = static_cast<int64_t>(radius) * radius;
    const float cs = platform::Single(static_cast<double>(colourDistance) * colourDistance);
    const pass::TwoMaps maps(source, destination, false);
    if (!maps.ok) return;
    const TBitmapData& s = maps.s;
    const TBitmapData& d = pixel::DstData;

    struct Yiq {
        float y, i, q;
    };
    std::vector<Yiq> table(static_cast<size_t>(w) * h);
    platform::ParallelFor(0, h, [&](int y) {
        const TAlphaColor* line = s.GetScanline(y);
        for (int x = 0; x < w; ++x) {
            const double r = pixel::RedComponent(line[x]), g = pixel::GreenComponent(line[x]),
                         b = pixel::BlueComponent(line[x]);
            table[static_cast<size_t>(y) * w + x] = {platform::Single(0.299 * r + 0.587 * g + 0.114 * b),
                                                     platform::Single(0.5957 * r - 0.2744 * g - 0.3212 * b),
                                                     platform::Single(0.2114 * r - 0.5226 * g + 0.3111 * b)};
        }
    });
    const int rr = radius < 0 ? -1 : std::min(radius, std::max(w, h));
    const std::vector<int> spans = rr >= 0 ? DiscSpans(rr, static_cast<double>(rad2)) : std::vector<int>{};
    const double limit = cs;

    unit2::PassRowsYielding(h, 6, true, [&](int y) {
        TAlphaColor* out = d.GetScanline(y);
        for (int x = 0; x < w; ++x) {
            int64_t cx = x, cy = y;
            const Yiq& own = table[static_cast<size_t>(y) * w + x];
            float yc = own.y, ic = own.i, qc = own.q;
            int iterations = 0;
            float shift = 0.0f;
            do {
                const int64_t pcx = cx, pcy = cy;
                const float pyc = yc, pic = ic, pqc = qc;
                float sx = 0, sy = 0, sY = 0, sI = 0, sQ = 0;
                int32_t n = 0;
                for (int dy = -rr; dy <= rr; ++dy) {
                    const int64_t yy = cy + dy;
                    const int half = spans[dy + rr];
                    if (yy < 0 || yy >= h || half < 0) continue;
                    const int64_t lo = std::max<int64_t>(cx - half, 0), hi = std::min<int64_t>(cx + half, w - 1);
                    const Yiq* line = table.data() + static_cast<size_t>(yy) * w;
                    for (int64_t xx = lo; xx <= hi; ++xx) {
                        const Yiq& e = line[xx];
                        const double dY = static_cast<double>(yc) - e.y, dI = static_cast<double>(ic) - e.i,
                                     dQ = static_cast<double>(qc) - e.q;
                        if (dY * dY + dI * dI + dQ * dQ <= limit) {
                            sx += static_cast<float>(xx);
                            sy += static_cast<float>(yy);
                            sY += e.y;
                            sI += e.i;
                            sQ += e.q;
                            ++n;
                        }
                    }
                }
                if (n == 0) break;  // nothing similar under the moved window: keep the last mean
                const float inv = platform::Single(1.0 / n);
                yc = platform::Single(static_cast<double>(sY) * inv);
                ic = platform::Single(static_cast<double>(sI) * inv);
                qc = platform::Single(static_cast<double>(sQ) * inv);
                cx = platform::Trunc(static_cast<double>(sx) * inv + 0.5);
                cy = platform::Trunc(static_cast<double>(sy) * inv + 0.5);
                const double ddx = static_cast<double>(cx - pcx), ddy = static_cast<double>(cy - pcy);
                const double dY = static_cast<double>(yc) - pyc, dI = static_cast<double>(ic) - pic,
                             dQ = static_cast<double>(qc) - pqc;
                shift = platform::Single(ddx * ddx + ddy * ddy + dY * dY + dI * dI + dQ * dQ);
                ++iterations;
            } while (!(shift <= 3.0f || iterations == 100));
            const double yd = yc, id = ic, qd = qc;
            const int32_t red = pixel::clamp(platform::Trunc32(yd + 0.9563 * id + 0.621 * qd));
            const int32_t green = pixel::clamp(platform::Trunc32(yd - 0.2721 * id - 0.6473 * qd));
            const int32_t blue = pixel::clamp(platform::Trunc32(yd - 1.107 * id + 1.7046 * qd));
            out[x] = pixel::Color32(red, green, blue, 255);
        }
    });
}

}  // namespace filters
