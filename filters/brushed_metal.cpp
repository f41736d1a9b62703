/*
 * Fills the destination row by row with noise around a base colour and smears each row sideways. A
 * row's worker moves its own random stream to that row's first draw, builds three channel arrays
 * and hands them to the blur, which writes straight into the mapped scanline. The workers share
 * the shine table, which they only read, and the done flags, one per row. After the pass these
 * flags decide how far Rnd is advanced.
 */
#include "filters/brushed_metal.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "filters/random_stream.h"
#include "filters/texture_helpers.h"
#include "pixel/pixel_core.h"
#include "pixel/services.h"

namespace filters {

using platform::Single;
using platform::Trunc;

namespace metal {

int32_t frandom(TRandomStream& rnd, int32_t v, float amount)
{
    const double r = rnd.Random();
    // The noise lies on both sides of v: with amount 0.5 a draw of 0.75 adds Trunc(63.75) = 63, so
    // v = 200 gives 263, limited to 255.
    return pixel::clamp(static_cast<int32_t>(v + Trunc(255.0 * (2.0 * r - 1.0) * amount)));
}

void blur(const int32_t* red, const int32_t* green, const int32_t* blue, int W, int32_t radius, TAlphaColor* row)
{
    const int64_t n = 2 * static_cast<int64_t>(radius) + 1;
    int64_t sR = 0, sG = 0, sB = 0;
    for (int64_t i = -radius; i <= radius; ++i) {
        // A window wider than the row counts columns more than once: W = 4 and radius 3 take
        // columns 1, 2, 3, 0, 1, 2, 3.
        const int32_t col = pixel::fmod(static_cast<int32_t>(i), W);
        sR += red[col];
        sG += green[col];
        sB += blue[col];
    }
    for (int x = 0; x < W; ++x) {
        row[x] = pixel::Color32(static_cast<int32_t>(sR / n), static_cast<int32_t>(sG / n),
                                static_cast<int32_t>(sB / n), 255);
        int32_t i1 = x + radius + 1;
        if (i1 > W - 1) i1 = pixel::fmod(i1, W);
        int32_t i2 = x - radius;
        if (i2 < 0) i2 = pixel::fmod(i2, W);
        // Done after the pixel is written: the window of x + 1 gains column x + radius + 1 and
        // loses column x - radius.
        sR += red[i1] - red[i2];
        sG += green[i1] - green[i2];
        sB += blue[i1] - blue[i2];
    }
}

}  // namespace metal

void BrushedMetalFilter(const TBitmap& /*source*/, TBitmap& destination, int32_t radius, float amount,
                        TAlphaColor colour, float shine, bool monochrome)
{
    pixel::RefreshFilter();
    const int W = destination.Width();
    const int H = destination.Height();
    const int32_t r = pixel::RedComponent(colour);
    const int32_t g = pixel::GreenComponent(colour);
    const int32_t b = pixel::BlueComponent(colour);
    pixel::ScopedMap map(destination, pixel::DstData);
    if (!map) return;
    if (radius < 1) radius = 1;
    // Must equal the draws made per row in the loop below, or the rows' streams would overlap or
    // leave gaps.
    const uint64_t drawsPerRow = static_cast<uint64_t>(W) * (monochrome ? 1 : 3);
    const uint32_t start = TRandomStream::FromRnd().State();

    // The shine of each column, the same on every row.
    std::vector<int32_t> shineOf(static_cast<size_t>(W), 0);
    // Half a sine wave, 0 at the left edge and strongest in the middle: shine 0.5 and W = 100 give
    // 127 at x = 50.
    if (shine != 0.0f)
        for (int x = 0; x < W; ++x)
            shineOf[x] =
                static_cast<int32_t>(Trunc(static_cast<double>(shine) * 255.0 * std::sin(std::numbers::pi * x / W)));

    std::vector<uint8_t> done(static_cast<size_t>(H), 0);
    pixel::PassRowsParallel(H, [&](int y) {
        TRandomStream rnd(TRandomStream::Jump(start, drawsPerRow * static_cast<uint64_t>(y)));
        std::vector<int32_t> red(static_cast<size_t>(W)), green(static_cast<size_t>(W)), blue(static_cast<size_t>(W));
        for (int x = 0; x < W; ++x) {
            // Not limited yet, so a strongly lit column can stay at 255 even where the noise
            // darkens it.
            const int32_t tr = r + shineOf[x], tg = g + shineOf[x], tb = b + shineOf[x];
            if (monochrome) {
                const double R = rnd.Random();
                const int32_t k = static_cast<int32_t>(Trunc((2.0 * R - 1.0) * 255.0 * amount));
                red[x] = pixel::clamp(tr + k);
                green[x] = pixel::clamp(tg + k);
                blue[x] = pixel::clamp(tb + k);
            } else {
                red[x] = metal::frandom(rnd, tr, amount);
                green[x] = metal::frandom(rnd, tg, amount);
                blue[x] = metal::frandom(rnd, tb, amount);
            }
        }
        metal::blur(red.data(), green.data(), blue.data(), W, radius, pixel::DstData.GetScanline(y));
        done[y] = 1;
    });
    TRandomStream(TRandomStream::Jump(start, drawsPerRow * static_cast<uint64_t>(RowsDone(done)))).StoreInRnd();
}

}  // namespace filters
