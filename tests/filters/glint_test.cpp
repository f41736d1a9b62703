/*
 * Checks the glint filter by drawing the same rays again with a plain model and comparing whole
 * bitmaps. Spots makes pictures whose bright pixels throw rays, Table turns the colour ramp into
 * one colour per ray step, and Expected adds those colours to a copy of the destination. The model
 * takes the ramp from pixel::Ramp, which GlintFilter fills, so the filter has to run before
 * Expected. Other tests use small pictures for the limits: nothing to draw, a huge length, a stop
 * halfway, a blurred mask and a ramp that cannot be mapped.
 */
#include "filters/glint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "filters/colour_mixing.h"
#include "pixel/gradient.h"
#include "pixel/pixel_core.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/stop_trigger.h"

namespace {

using platform::TBitmap;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

constexpr uint32_t kC1 = 0xFFFFFF00u, kC2 = 0xFFFF8040u, kC3 = 0xFF00FFFFu, kC4 = 0xFF0000FFu;
// The calls below take the ray colours from the parameters' defaults.
static_assert(filters::TGlintParams{}.begin == kC1 && filters::TGlintParams{}.middle1 == kC2 &&
              filters::TGlintParams{}.middle2 == kC3 && filters::TGlintParams{}.end == kC4);

class Glint : public testing_support::FreshServices {
protected:
    void TearDown() override
    {
        // A test that ends early with one worker must not pass that count on to the next test.
        platform::SetWorkerCount(4);
        FreshServices::TearDown();
    }
};

// The ray tables from the ramp GlintFilter left in Ramp.
std::vector<uint32_t> Table(int n, float amount)
{
    // One entry more than the ray has colours: the loop fills 0 to n - 1, and entry n stays 0 and
    // adds nothing to the pixel it reaches.
    std::vector<uint32_t> t(static_cast<size_t>(n) + 1, 0);
    pixel::ScopedMap map(*pixel::Ramp, pixel::RampData);
    for (int i = 0; i < n; ++i) {
        const uint32_t c = filters::colormap_getColor(static_cast<float>(double(i) / n));
        // Halves go to the even number: amount 0.5 turns 255 into 127.5 and then 128, but 5 into
        // 2.5 and then 2. The top byte of the ramp colour is kept unscaled.
        auto s = [&](int v) { return static_cast<uint32_t>(std::nearbyint(double(amount) * v)); };
        t[i] = (c & 0xFF000000u) | (s(pixel::RedComponent(c)) << 16) | (s(pixel::GreenComponent(c)) << 8) |
               s(pixel::BlueComponent(c));
    }
    return t;
}

// The ray pass as described: bright pixel after bright pixel in row order,
// each ray pixel by pixel with a saturating addition; `rows` limits the bright
// rows processed (a stop before row `rows`).
TBitmap Expected(const TBitmap& src, const TBitmap& start, float threshold, int len, float amount, int rows)
{
    const int w = src.Width(), h = src.Height();
    // A diagonal step is about 1.414 pixels long, so the diagonal rays get fewer steps: length 6
    // gives 4.24 and so 4 steps, length 25 gives 17.68 and so 18.
    const int len2 = static_cast<int>(std::nearbyint(len / 1.414));
    const std::vector<uint32_t> t = Table(len, amount), t2 = Table(len2, amount);
    TBitmap out = start;
    auto add = [&](int x, int y, uint32_t c) { out.SetPixel(x, y, filters::unit2::combinePixelsAdd(out.Pixel(x, y), c)); };
    const long t3 = std::lround(std::nearbyint(threshold * 3.0 * 255));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            // Brightness is taken from src, not from out, so rays already drawn do not make
            // further pixels shine.
            const uint32_t p = src.Pixel(x, y);
            const int s = pixel::RedComponent(p) + pixel::GreenComponent(p) + pixel::BlueComponent(p);
            // A pixel has to pass two limits. With threshold 0.9, t3 is 688 and the grey limit
            // about 229.5: a sum of 688 passes the first, but its grey 229 fails the second, while
            // 689 gives 230 and shines.
            const int grey = s < t3 ? 0 : static_cast<int>(std::nearbyint(s / 3.0));
            if (!(grey > threshold * 255.0)) continue;
            const int xmax = std::min(x + len, w - 1) - x, xmin = std::max(x - len, 0) - x;
            const int ymax = std::min(y + len, h - 1) - y, ymin = std::max(y - len, 0) - y;
            const int xmax2 = std::min(x + len2, w - 1) - x, xmin2 = std::max(x - len2, 0) - x;
            const int ymax2 = std::min(y + len2, h - 1) - y, ymin2 = std::max(y - len2, 0) - y;
            // Only the east ray starts at m = 0, so the bright pixel itself gets t[0] once. East
            // and west read entry m and end on the zero entry at m = len; the other six rays read
            // entry m - 1, so they start with the first colour one pixel away and do not reach the
            // zero entry.
            for (int m = 0; m <= xmax; ++m) add(x + m, y, t[m]);
            for (int m = 1; m <= -xmin; ++m) add(x - m, y, t[m]);
            for (int m = 1; m <= ymax; ++m) add(x, y + m, t[m - 1]);
            for (int m = 1; m <= -ymin; ++m) add(x, y - m, t[m - 1]);
            for (int m = 1; m <= std::min(xmax2, ymax2); ++m) add(x + m, y + m, t2[m - 1]);
            for (int m = 1; m <= std::min(-xmin2, -ymin2); ++m) add(x - m, y - m, t2[m - 1]);
            for (int m = 1; m <= std::min(xmax2, -ymin2); ++m) add(x + m, y - m, t2[m - 1]);
            for (int m = 1; m <= std::min(-xmin2, ymax2); ++m) add(x - m, y + m, t2[m - 1]);
        }
    return out;
}

// Dark picture with bright spots (some touching the edges), half transparent.
TBitmap Spots(int w, int h, uint32_t seed)
{
    TBitmap b = NoiseBitmap(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t n = b.Pixel(x, y);
            // Alpha drops to 0..127. A low byte under 20, about one pixel in 13, makes a bright
            // spot with channels from 240 to 255; the others stay at 63 or below. 0xF0 plus at
            // most 0x0F cannot carry into the next channel.
            b.SetPixel(x, y, (n & 0x7F000000u) | ((n & 0xFF) < 20 ? 0xF0F0F0u + (n & 0x0F0F0Fu) : (n & 0x3F3F3Fu)));
        }
    b.SetPixel(0, 0, 0xFFFFFFFFu);
    b.SetPixel(w - 1, h - 1, 0xFFFFFFFFu);
    return b;
}

TEST_F(Glint, AddsTheRaysOfEveryBrightPixel)
{
    struct Case {
        int w, h, len;
        float threshold, amount;
    };
    for (const Case& c : {Case{20, 15, 6, 0.9f, 0.5f}, Case{31, 70, 25, 0.8f, 1.0f}, Case{9, 9, 1, 0.5f, 0.3f},
                          Case{12, 40, 50, 0.95f, 0.7f}, Case{9, 7, 1000, 0.8f, 0.9f}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " length " << c.len);
        const TBitmap src = Spots(c.w, c.h, static_cast<uint32_t>(c.len));
        TBitmap dst = NoiseBitmap(c.w, c.h, 77);
        const TBitmap start = dst;
        TBitmap s = src;
        filters::GlintFilter(s, dst, {.threshold = c.threshold, .length = c.len, .amount = c.amount});
        EXPECT_TRUE(SamePixels(dst, Expected(src, start, c.threshold, c.len, c.amount, c.h)));
    }
}

TEST_F(Glint, ThresholdOneAmountZeroAndLengthZeroDrawNothing)
{
    TBitmap src = Spots(10, 8, 3);
    // The white corners have grey 255, which is not above 1.0 * 255, so at threshold 1 even they
    // throw no rays.
    for (const auto& [threshold, len, amount] :
         std::vector<std::tuple<float, int, float>>{{1.0f, 5, 1.0f}, {0.5f, 0, 1.0f}, {0.5f, 5, 0.0f}}) {
        TBitmap dst = src;
        filters::GlintFilter(src, dst, {.threshold = threshold, .length = len, .amount = amount});
        EXPECT_TRUE(SamePixels(dst, src));
    }
}

TEST_F(Glint, AHugeLengthIsBoundByThePicture)
{
    TBitmap src = Spots(8, 6, 2), dst = src;
    // Expected cannot model this length: x + len would overflow int from x = 1 on, and Table would
    // need 2^31 entries. The check is therefore only that something was drawn.
    filters::GlintFilter(src, dst, {.threshold = 0.5f, .length = 2147483647, .amount = 0.5f});
    EXPECT_FALSE(SamePixels(dst, src));
}

TEST_F(Glint, TheOutermostEastAndWestRayPixelsStayUnchanged)
{
    // One bright pixel in the middle of a black row: the east and west rays
    // reach `length` pixels, the last of which gets the zero entry.
    TBitmap src = testing_support::Filled(21, 1, 0xFF000000u);
    src.SetPixel(10, 0, 0xFFFFFFFFu);
    TBitmap dst = testing_support::Filled(21, 1, 0xFF000000u);
    // With length 4, entries 0 to 3 hold colours and entry 4 is 0: x = 13 and x = 7 get entry 3, x
    // = 14 and x = 6 get entry 4. A picture one row high leaves no room for the other six rays.
    filters::GlintFilter(src, dst, {.threshold = 0.5f, .length = 4, .amount = 1.0f});
    EXPECT_EQ(dst.Pixel(14, 0), 0xFF000000u);
    EXPECT_EQ(dst.Pixel(6, 0), 0xFF000000u);
    EXPECT_NE(dst.Pixel(13, 0), 0xFF000000u);
    EXPECT_NE(dst.Pixel(7, 0), 0xFF000000u);
}

TEST_F(Glint, AStopKeepsTheRaysOfTheBrightRowsDone)
{
    const int w = 30, h = 60, len = 20;
    const TBitmap src = Spots(w, h, 5);
    for (const int workers : {1, 4}) {
        platform::SetWorkerCount(workers);
        TBitmap s = src, dst = src;
        // h yields for the mask pass, then stop before ray row 37.
        testing_support::StopTrigger stop(h + 38);
        filters::GlintFilter(s, dst, {.threshold = 0.85f, .length = len, .amount = 0.6f});
        // Ray rows 0 to 36 are finished, 37 in all, and that must hold with one worker as well as
        // with four.
        EXPECT_TRUE(SamePixels(dst, Expected(src, src, 0.85f, len, 0.6f, 37)));
    }
}

// The blur weighs colours by alpha and the bright mask pixels have alpha 0,
// so a blurred mask picks other (fewer) bright pixels than the sharp one.
TEST_F(Glint, ABlurredMaskChangesWhichPixelsShine)
{
    TBitmap src = testing_support::Filled(21, 21, 0xFF000000u);
    for (int y = 8; y <= 12; ++y)
        for (int x = 8; x <= 12; ++x) src.SetPixel(x, y, 0xFFFFFFFFu);
    TBitmap sharp = src, blurred = src;
    filters::GlintFilter(src, sharp, {.threshold = 0.3f, .length = 5, .amount = 1.0f});
    filters::GlintFilter(src, blurred, {.threshold = 0.3f, .length = 5, .blur = 2.0f, .amount = 1.0f});
    EXPECT_FALSE(SamePixels(sharp, src));
    EXPECT_FALSE(SamePixels(blurred, sharp));
}

TEST_F(Glint, ColormapGetColorIsUnclampedAndNeedsTheRamp)
{
    EXPECT_THROW(filters::colormap_getColor(0.5f), std::logic_error);
    pixel::GenColorMap(kC1, kC2, kC3, kC4);
    pixel::Ramp->SetPixel(0, 3, 0xFF123456u);
    pixel::ScopedMap map(*pixel::Ramp, pixel::RampData);
    EXPECT_EQ(filters::colormap_getColor(1.0f), 0xFF123456u);  // column 256 is the fourth row's first
    EXPECT_EQ(filters::colormap_getColor(0.0f), pixel::Ramp->Pixel(0, 2));
    EXPECT_EQ(filters::colormap_getColor(0.5f), pixel::Ramp->Pixel(128, 2));
    // Position 100 means column 25600 counted from row 2, which lies past the end of the ramp.
    EXPECT_THROW(filters::colormap_getColor(100.0f), std::out_of_range);
}

TEST_F(Glint, DrawsNothingWhenTheRampCannotBeMapped)
{
    pixel::Ramp = std::make_shared<TBitmap>();  // empty: cannot be mapped
    TBitmap src = Spots(10, 8, 4), dst = src;
    filters::GlintFilter(src, dst, {.threshold = 0.5f, .length = 5, .amount = 1.0f});
    EXPECT_TRUE(SamePixels(dst, src));
    EXPECT_FALSE(pixel::RampData.IsMapped());
}

}  // namespace
