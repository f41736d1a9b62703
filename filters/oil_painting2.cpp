/*
 * Repaints a picture by letting each pixel's surrounding window vote by intensity and averaging
 * the colours of the winning bin. The entry point checks the sizes, builds the intensity table,
 * opens the bitmaps and hands out chunks of rows. Each chunk first unpacks the source rows its
 * windows reach into byte planes, then keeps one running histogram per row, so a step costs two
 * columns, not a whole window.
 */
#include "filters/oil_painting2.h"

#include <algorithm>
#include <vector>

#include "filters/filter_pass.h"
#include "filters/row_passes.h"
#include "platform/numeric.h"

namespace filters {

using pixel::TAlphaColor;
using pixel::TBitmapData;

namespace unit2 {

// The division rounds down, so with levels = 20 intensity 128 gives 2560 / 255 = 10, and only 255
// reaches bin 20. Zero levels puts everything in bin 0.
std::array<uint8_t, 256> IntensityLUT(uint8_t levels)
{
    std::array<uint8_t, 256> lut{};
    for (int i = 0; i < 256; ++i) lut[static_cast<size_t>(i)] = static_cast<uint8_t>(i * levels / 255);
    return lut;
}

}  // namespace unit2

namespace {

// Rows y0..y1-1 of the oil painting with a histogram that slides along each
// row: one column of the window leaves and one enters per pixel.
struct OilScratch {
    std::vector<uint8_t> bin, red, green, blue;
};

void OilRows(const TBitmapData& s, const TBitmapData& d, int w, int h, int r, const std::array<uint8_t, 256>& lut,
             int bins, int y0, int y1, OilScratch& scratch)
{
    const int a = std::max(0, y0 - r), b = std::min(h, y1 + r + 1);
    const size_t n = static_cast<size_t>(b - a) * w;
    // The planes only grow, so a reused scratch may hold old bytes; the loop below overwrites all
    // n entries before they are read.
    for (auto* plane : {&scratch.bin, &scratch.red, &scratch.green, &scratch.blue})
        if (plane->size() < n) plane->resize(n);
    uint8_t* bin = scratch.bin.data();
    uint8_t* red = scratch.red.data();
    uint8_t* green = scratch.green.data();
    uint8_t* blue = scratch.blue.data();
    for (int y = a; y < b; ++y) {
        const TAlphaColor* line = s.GetScanline(y);
        const size_t base = static_cast<size_t>(y - a) * w;
        for (int x = 0; x < w; ++x) {
            const int32_t cr = pixel::RedComponent(line[x]), cg = pixel::GreenComponent(line[x]),
                          cb = pixel::BlueComponent(line[x]);
            red[base + x] = static_cast<uint8_t>(cr);
            green[base + x] = static_cast<uint8_t>(cg);
            blue[base + x] = static_cast<uint8_t>(cb);
            bin[base + x] = lut[static_cast<size_t>((cr + cg + cb) / 3)];
        }
    }
    std::array<uint32_t, 256> count{}, sr{}, sg{}, sb{};
    for (int y = y0; y < y1; ++y) {
        const int top = std::max(0, y - r), bottom = std::min(h - 1, y + r);
        count.fill(0);
        sr.fill(0);
        sg.fill(0);
        sb.fill(0);
        auto column = [&](int x, int sign) {
            for (int yy = top; yy <= bottom; ++yy) {
                // Planes start at picture row a, not row 0, hence yy - a.
                const size_t k = static_cast<size_t>(yy - a) * w + x;
                const int i = bin[k];
                // With sign -1 the cast wraps modulo 2^32, so the addition subtracts exactly what
                // the column added earlier.
                count[i] += static_cast<uint32_t>(sign);
                sr[i] += static_cast<uint32_t>(sign * red[k]);
                sg[i] += static_cast<uint32_t>(sign * green[k]);
                sb[i] += static_cast<uint32_t>(sign * blue[k]);
            }
        };
        // Loads the window of x = 0; the w - 1 limit matters when the picture is narrower than the
        // radius.
        for (int x = 0; x <= std::min(r, w - 1); ++x) column(x, 1);
        const TAlphaColor* line = s.GetScanline(y);
        TAlphaColor* out = d.GetScanline(y);
        for (int x = 0; x < w; ++x) {
            if (x > 0) {
                // With r = 2, moving to x = 5 drops column 2 and adds column 7, leaving 3..7.
                if (x - r - 1 >= 0) column(x - r - 1, -1);
                if (x + r <= w - 1) column(x + r, 1);
            }
            int best = 0;
            for (int i = 1; i < bins; ++i)
                if (count[i] > count[best]) best = i;
            // Never zero: the window holds the pixel itself, so the fullest bin has at least one
            // entry.
            const uint32_t c = count[best];
            out[x] = pixel::Color32(static_cast<int32_t>(sr[best] / c), static_cast<int32_t>(sg[best] / c),
                                    static_cast<int32_t>(sb[best] / c), pixel::AlphaComponent(line[x]));
        }
    }
}

}  // namespace

void OilPainting2Filter(TBitmap& source, TBitmap& destination, uint32_t radius, uint8_t levels)
{
    const int w = source.Width(), h = source.Height();
    if (w <= 0 || h <= 0) return;
    if (destination.Width() != w || destination.Height() != h) return;
    // Clamped while still unsigned, so a huge radius cannot turn negative in the cast.
    const int r = static_cast<int>(std::clamp<uint32_t>(radius, 1, 100));
    const std::array<uint8_t, 256> lut = unit2::IntensityLUT(levels);
    const pass::TwoMaps maps(source, destination, true);
    if (!maps.ok) return;
    const TBitmapData& s = maps.s;
    const TBitmapData& d = pixel::DstData;
    const int bins = levels + 1;  // the table never goes above `levels`
    unit2::WorkerScratch<OilScratch> scratch;
    unit2::PassRowChunks(
        h, 1, 64, 8, [&](int y0, int y1) { OilRows(s, d, w, h, r, lut, bins, y0, y1, *scratch.Take()); },
        [](int, int) {});
}

}  // namespace filters
