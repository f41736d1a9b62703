#include "filters/median_kuwahara.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "filters/filter_pass.h"
#include "filters/colour_mixing.h"
#include "filters/row_passes.h"
#include "pixel/row_wavefront.h"
#include "platform/numeric.h"

namespace filters {

using pixel::TAlphaColor;
using pixel::TBitmapData;

int rgbMedian(const std::array<int32_t, 9>& red, const std::array<int32_t, 9>& green,
              const std::array<int32_t, 9>& blue)
{
    int best = 0;
    int64_t bestSum = 0;
    for (int i = 0; i < 9; ++i) {
        int64_t sum = 0;
        for (int j = 0; j < 9; ++j)
            sum += std::abs(red[i] - red[j]) + std::abs(green[i] - green[j]) + std::abs(blue[i] - blue[j]);
        if (i == 0 || sum < bestSum) {
            best = i;
            bestSum = sum;
        }
    }
    return best;
}

namespace {

constexpr TAlphaColor kFiller = 0xFF000000u;

// The median of one pixel the plain way: the picture's pixels of the 3 x 3
// neighbourhood in raster order, then fillers up to nine.
TAlphaColor MedianAt(const TBitmapData& s, int w, int h, int x, int y)
{
    std::array<TAlphaColor, 9> colour{};
    std::array<int32_t, 9> r{}, g{}, b{};
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx < 0 || xx >= w || yy < 0 || yy >= h) continue;
            const TAlphaColor c = s.GetPixel(xx, yy);
            colour[n] = c;
            r[n] = pixel::RedComponent(c);
            g[n] = pixel::GreenComponent(c);
            b[n] = pixel::BlueComponent(c);
            ++n;
        }
    for (; n < 9; ++n) colour[n] = kFiller;  // channels stay 0
    return colour[rgbMedian(r, g, b)];
}

// The distance of candidates i and j, lane by lane, added to both sums.
// Integer work only: the wider vector units give the very same sums.
__attribute__((target_clones("avx2", "default"))) void MedianPairPass(
    const int16_t* __restrict ri, const int16_t* __restrict gi, const int16_t* __restrict bi,
    const int16_t* __restrict rj, const int16_t* __restrict gj, const int16_t* __restrict bj, int16_t* __restrict si,
    int16_t* __restrict sj, int n)
{
    for (int k = 0; k < n; ++k) {
        const int dr = ri[k] - rj[k], dg = gi[k] - gj[k], db = bi[k] - bj[k];
        const int16_t d = static_cast<int16_t>((dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db));
        si[k] = static_cast<int16_t>(si[k] + d);
        sj[k] = static_cast<int16_t>(sj[k] + d);
    }
}

// Keeps, lane by lane, the first candidate with the smallest sum.
__attribute__((target_clones("avx2", "default"))) void MedianArgMinPass(const int16_t* __restrict sum, int16_t index,
                                                                        int16_t* __restrict best,
                                                                        int16_t* __restrict bestIndex, int n)
{
    for (int k = 0; k < n; ++k) {
        const bool smaller = sum[k] < best[k];
        best[k] = smaller ? sum[k] : best[k];
        bestIndex[k] = smaller ? index : bestIndex[k];
    }
}

// One inner row (1 <= y <= h - 2, w >= 3) of the median: the 36 pair
// distances of the nine candidates are computed once and added to both
// members' sums, lane by lane across the row. Sums stay below 8 x 765.
void MedianInnerRow(const TBitmapData& s, int w, int y, TAlphaColor* out)
{
    thread_local std::vector<int16_t> planes, sums;
    planes.assign(static_cast<size_t>(9) * w, 0);  // [row 0..2][channel 0..2][x]
    sums.assign(static_cast<size_t>(9) * w, 0);
    for (int row = 0; row < 3; ++row) {
        const TAlphaColor* line = s.GetScanline(y - 1 + row);
        int16_t* r = planes.data() + static_cast<size_t>(row * 3 + 0) * w;
        int16_t* g = planes.data() + static_cast<size_t>(row * 3 + 1) * w;
        int16_t* b = planes.data() + static_cast<size_t>(row * 3 + 2) * w;
        for (int x = 0; x < w; ++x) {
            r[x] = static_cast<int16_t>(pixel::RedComponent(line[x]));
            g[x] = static_cast<int16_t>(pixel::GreenComponent(line[x]));
            b[x] = static_cast<int16_t>(pixel::BlueComponent(line[x]));
        }
    }
    const int n = w - 2;  // lanes: x = 1..w-2
    auto plane = [&](int candidate, int channel) {
        const int row = candidate / 3, dx = candidate % 3;  // dx 0..2 is offset -1..1
        return planes.data() + static_cast<size_t>(row * 3 + channel) * w + dx;  // lane 0 is x = 1
    };
    for (int i = 0; i < 9; ++i)
        for (int j = i + 1; j < 9; ++j)
            MedianPairPass(plane(i, 0), plane(i, 1), plane(i, 2), plane(j, 0), plane(j, 1), plane(j, 2),
                           sums.data() + static_cast<size_t>(i) * w, sums.data() + static_cast<size_t>(j) * w, n);
    thread_local std::vector<int16_t> bestSum, bestIndex;
    bestSum.assign(sums.begin(), sums.begin() + n);
    bestIndex.assign(static_cast<size_t>(n), 0);
    for (int i = 1; i < 9; ++i) MedianArgMinPass(sums.data() + static_cast<size_t>(i) * w, static_cast<int16_t>(i),
                                                 bestSum.data(), bestIndex.data(), n);
    for (int k = 0; k < n; ++k) {
        const int best = bestIndex[k];
        out[k + 1] = s.GetPixel(k + 1 + best % 3 - 1, y + best / 3 - 1);
    }
}

// Rounded mean, halves to the even neighbour.
inline int32_t RoundDiv(int32_t sum, int32_t count)
{
    const int32_t q = sum / count, rem = sum % count;
    if (2 * rem > count || (2 * rem == count && (q & 1))) return q + 1;
    return q;
}

// Brightness / 255, and the range of two of them.
struct BrightnessScale {
    double of[256];
    BrightnessScale()
    {
        for (int v = 0; v < 256; ++v) of[v] = v / 255.0;
    }
    double Range(int low, int high) const { return of[high] - of[low]; }
};
const BrightnessScale& Scale()
{
    static const BrightnessScale scale;
    return scale;
}

// The Kuwahara rule read straight from a mapped picture: mean and brightness
// range of one clipped quadrant.
struct Quadrant {
    int32_t red, green, blue;
    double range;
};
Quadrant MeanAndRange(const TBitmapData& s, int w, int h, int x1, int y1, int x2, int y2)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, w - 1);
    y2 = std::min(y2, h - 1);
    int low = 255, high = 0;
    int32_t r = 0, g = 0, b = 0, n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const TAlphaColor c = s.GetPixel(x, y);
            const int v = unit2::brightness(c);
            low = std::min(low, v);
            high = std::max(high, v);
            r += pixel::RedComponent(c);
            g += pixel::GreenComponent(c);
            b += pixel::BlueComponent(c);
            ++n;
        }
    return {RoundDiv(r, n), RoundDiv(g, n), RoundDiv(b, n), Scale().Range(low, high)};
}

// Chosen colour of one pixel, or false when no quadrant's range is below 1.
bool KuwaharaAt(const TBitmapData& s, int w, int h, int x, int y, int r, uint32_t& rgb)
{
    const Quadrant q[4] = {MeanAndRange(s, w, h, x - r, y - r, x, y), MeanAndRange(s, w, h, x, y - r, x + r, y),
                           MeanAndRange(s, w, h, x, y, x + r, y + r), MeanAndRange(s, w, h, x - r, y, x, y + r)};
    double best = 1.0;
    bool chosen = false;
    for (const Quadrant& k : q)
        if (k.range < best) {
            best = k.range;
            rgb = pixel::Color32(k.red, k.green, k.blue, 0);
            chosen = true;
        }
    return chosen;
}

uint32_t UpperLeftMean(const TBitmapData& s, int w, int h, int x, int y, int r)
{
    const Quadrant q = MeanAndRange(s, w, h, x - r, y - r, x, y);
    return pixel::Color32(q.red, q.green, q.blue, 0);
}

// Windows of one source row: brightness minimum and maximum and channel sums
// over [x - r, x] (left) and [x, x + r] (right), clipped to the row.
struct RowWindows {
    std::vector<uint8_t> lmin, lmax, rmin, rmax;
    std::vector<int32_t> lsum[3], rsum[3];
};

void FillRowWindows(const TAlphaColor* line, int w, int r, RowWindows& out, std::vector<int32_t>& prefix,
                    std::vector<uint8_t>& v)
{
    v.resize(w);
    for (int x = 0; x < w; ++x) v[x] = static_cast<uint8_t>(unit2::brightness(line[x]));
    out.lmin.assign(v.begin(), v.end());
    out.lmax.assign(v.begin(), v.end());
    out.rmin.assign(v.begin(), v.end());
    out.rmax.assign(v.begin(), v.end());
    const int reach = std::min(r, w - 1);
    for (int k = 1; k <= reach; ++k) {
        uint8_t* __restrict lmin = out.lmin.data() + k;
        uint8_t* __restrict lmax = out.lmax.data() + k;
        uint8_t* __restrict rmin = out.rmin.data();
        uint8_t* __restrict rmax = out.rmax.data();
        const uint8_t* __restrict vl = v.data();
        const uint8_t* __restrict vr = v.data() + k;
        for (int x = 0; x < w - k; ++x) {
            lmin[x] = std::min(lmin[x], vl[x]);
            lmax[x] = std::max(lmax[x], vl[x]);
            rmin[x] = std::min(rmin[x], vr[x]);
            rmax[x] = std::max(rmax[x], vr[x]);
        }
    }
    prefix.resize(static_cast<size_t>(w) + 1);
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        prefix[0] = 0;
        for (int x = 0; x < w; ++x) prefix[x + 1] = prefix[x] + static_cast<int32_t>((line[x] >> shift) & 0xFFu);
        out.lsum[c].resize(w);
        out.rsum[c].resize(w);
        for (int x = 0; x < w; ++x) {
            out.lsum[c][x] = prefix[x + 1] - prefix[std::max(0, x - r)];
            out.rsum[c][x] = prefix[std::min(w, x + r + 1)] - prefix[x];
        }
    }
}

// What a row of the banded pass leaves for the raster-order fix-up: pixels
// 0..leadEnd-1 found no quadrant and wait for the colour carried from the
// rows before; lastRgb is the colour carried out of the row when it chose any.
struct RowCarry {
    int leadEnd = 0;
    uint32_t lastRgb = 0;
};

// What one chunk of the banded pass works in; kept from chunk to chunk.
struct KuwaharaScratch {
    std::vector<RowWindows> rows;
    std::vector<int32_t> prefix;
    std::vector<uint8_t> v;
    std::vector<uint8_t> qmin[4], qmax[4];
    std::vector<int32_t> qsum[4][3];
};

void KuwaharaChunk(const TBitmapData& s, TAlphaColor* dst, int dstStride, int w, int h, int r, int y0, int y1,
                   std::vector<RowCarry>& carry, KuwaharaScratch& k)
{
    const int a = std::max(0, y0 - r), b = std::min(h, y1 + r);
    if (k.rows.size() < static_cast<size_t>(b - a)) k.rows.resize(static_cast<size_t>(b - a));
    std::vector<RowWindows>& rows = k.rows;
    for (int sy = a; sy < b; ++sy) FillRowWindows(s.GetScanline(sy), w, r, rows[sy - a], k.prefix, k.v);

    auto& qmin = k.qmin;
    auto& qmax = k.qmax;
    auto& qsum = k.qsum;
    const BrightnessScale& scale = Scale();
    for (int y = y0; y < y1; ++y) {
        const int top = std::max(0, y - r), bottom = std::min(h - 1, y + r);
        // Quadrants 0 (upper left) and 3 (lower left) use the left windows,
        // 1 (upper right) and 2 (lower right) the right ones.
        for (int q = 0; q < 4; ++q) {
            const bool left = q == 0 || q == 3;
            const int r0 = q < 2 ? top : y, r1 = q < 2 ? y : bottom;
            const RowWindows& first = rows[r0 - a];
            qmin[q] = left ? first.lmin : first.rmin;
            qmax[q] = left ? first.lmax : first.rmax;
            for (int c = 0; c < 3; ++c) qsum[q][c] = left ? first.lsum[c] : first.rsum[c];
            for (int sy = r0 + 1; sy <= r1; ++sy) {
                const RowWindows& row = rows[sy - a];
                const uint8_t* __restrict mn = left ? row.lmin.data() : row.rmin.data();
                const uint8_t* __restrict mx = left ? row.lmax.data() : row.rmax.data();
                uint8_t* __restrict qmn = qmin[q].data();
                uint8_t* __restrict qmx = qmax[q].data();
                for (int x = 0; x < w; ++x) {
                    qmn[x] = std::min(qmn[x], mn[x]);
                    qmx[x] = std::max(qmx[x], mx[x]);
                }
                for (int c = 0; c < 3; ++c) {
                    const int32_t* __restrict add = left ? row.lsum[c].data() : row.rsum[c].data();
                    int32_t* __restrict sum = qsum[q][c].data();
                    for (int x = 0; x < w; ++x) sum[x] += add[x];
                }
            }
        }
        const int upRows = y - top + 1, downRows = bottom - y + 1;
        const TAlphaColor* srcLine = s.GetScanline(y);
        TAlphaColor* out = dst + static_cast<int64_t>(y) * dstStride;
        RowCarry rc{w, 0};
        bool any = false;
        uint32_t last = 0;
        for (int x = 0; x < w; ++x) {
            const int leftCols = std::min(x, r) + 1, rightCols = std::min(w - 1 - x, r) + 1;
            const int counts[4] = {leftCols * upRows, rightCols * upRows, rightCols * downRows, leftCols * downRows};
            double best = 1.0;
            int chosen = -1;
            for (int q = 0; q < 4; ++q) {
                const double range = scale.Range(qmin[q][x], qmax[q][x]);
                if (range < best) {
                    best = range;
                    chosen = q;
                }
            }
            if (chosen >= 0) {
                const int n = counts[chosen];
                last = pixel::Color32(RoundDiv(qsum[chosen][0][x], n), RoundDiv(qsum[chosen][1][x], n),
                                      RoundDiv(qsum[chosen][2][x], n), 0);
                if (!any) rc.leadEnd = x;
                any = true;
            }
            if (any) out[x] = last | (srcLine[x] & 0xFF000000u);
        }
        rc.lastRgb = last;
        carry[y] = rc;
    }
}

}  // namespace

void MedianFilter(TBitmap& source, TBitmap& destination)
{
    const int w = source.Width(), h = source.Height();
    if (destination.Width() != w || destination.Height() != h) return;
    // One bitmap as both: the neighbourhoods come from a copy of the picture.
    const pass::TwoMaps maps(source, destination, true);
    if (!maps.ok) return;
    const TBitmapData& s = maps.s;
    const TBitmapData& d = pixel::DstData;

    unit2::PassRowsYielding(h, 1, true, [&](int y) {
        TAlphaColor* out = d.GetScanline(y);
        if (y >= 1 && y <= h - 2 && w >= 3) {
            MedianInnerRow(s, w, y, out);
            out[0] = MedianAt(s, w, h, 0, y);
            out[w - 1] = MedianAt(s, w, h, w - 1, y);
        } else {
            for (int x = 0; x < w; ++x) out[x] = MedianAt(s, w, h, x, y);
        }
    });
}

void KuwaharaFilter(TBitmap& source, TBitmap& destination, uint8_t radius)
{
    pixel::RefreshFilter();
    const int w = source.Width(), h = source.Height();
    if (destination.Width() != w || destination.Height() != h) return;
    const int r = radius;
    const pass::TwoMaps maps(source, destination, false);
    if (!maps.ok) return;
    const TBitmapData& s = maps.s;
    const TBitmapData& d = pixel::DstData;

    if (&source == &destination) {
        // In place: every quadrant reads the picture as the raster-order pass
        // would have left it: the rows above rewritten, this row rewritten to
        // the left of x, the rest as it was. The rows run as a wavefront:
        // pixel x reads the row above up to column x + r, so it waits for
        // that row's first x + r + 1 columns, which keeps every row below at
        // least r + 1 columns behind, clear of this pixel's lower quadrants
        // (columns x - r and on). A pixel with no uniform quadrant before
        // the row's first choice takes the colour carried out of the row
        // above, once that row has ended.
        std::vector<uint32_t> carried(static_cast<size_t>(h));
        pixel::PassRowsWavefront(h, w, pixel::YieldAndTestStop, [&](int y, pixel::TWaveRow& wave) {
            bool known = false;  // a colour chosen in this row or carried in
            uint32_t colour = 0;
            for (int x = 0; x < w; ++x) {
                wave.WaitAbove(x + r + 1);
                const uint32_t alpha = s.GetPixel(x, y) & 0xFF000000u;
                uint32_t rgb = 0;
                if (KuwaharaAt(s, w, h, x, y, r, rgb)) {
                    colour = rgb;
                    known = true;
                } else if (!known) {
                    if (y == 0) {  // the very first pixel of the pass
                        colour = UpperLeftMean(s, w, h, x, y, r);
                    } else {
                        wave.WaitAbove(w);
                        colour = carried[static_cast<size_t>(y) - 1];
                    }
                    known = true;
                }
                d.SetPixel(x, y, colour | alpha);
                wave.Finished(x + 1);
            }
            carried[static_cast<size_t>(y)] = colour;
        });
        return;
    }

    bool haveColour = false;
    uint32_t colour = 0;
    std::vector<RowCarry> carry(static_cast<size_t>(h));
    const int stride = d.Pitch / 4;
    TAlphaColor* dst = d.Slots();
    unit2::WorkerScratch<KuwaharaScratch> scratch;
    unit2::PassRowChunks(
        h, 1, 64, 8,
        [&](int y0, int y1) { KuwaharaChunk(s, dst, stride, w, h, r, y0, y1, carry, *scratch.Take()); },
        [&](int y0, int y1) {
            // Raster-order fix-up: pixels that found no quadrant before the
            // row's first choice take the colour carried from earlier rows.
            for (int y = y0; y < y1; ++y) {
                const RowCarry& rc = carry[y];
                for (int x = 0; x < rc.leadEnd; ++x) {
                    if (!haveColour) {
                        colour = UpperLeftMean(s, w, h, x, y, r);
                        haveColour = true;
                    }
                    d.SetPixel(x, y, colour | (s.GetPixel(x, y) & 0xFF000000u));
                }
                if (rc.leadEnd < w) {
                    colour = rc.lastRgb;
                    haveColour = true;
                }
            }
        });
}

}  // namespace filters
