/*
 * Checks the auto levels filter against a plain reference that works out each colour channel's
 * clip points from a histogram and stretches what lies between them to 0..255. ExpectedLevels
 * reads the untouched source while the filter changes its own copy in place, and the two pictures
 * must match. Other tests fix the edge cases: flat channels, empty bitmaps, and the yield and
 * refresh hooks, where the oil painting filter is tried too.
 */
#include "filters/auto_levels.h"
#include "filters/oil_painting2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/stop_trigger.h"

namespace {

using platform::TBitmap;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class AutoLevels : public testing_support::FreshServices {};

using namespace testing_support::channels;

// Auto levels straight from the description.
TBitmap ExpectedLevels(const TBitmap& s, float lowClip, float highClip)
{
    const long n = long(s.Width()) * s.Height();
    // nearbyint settles the rounding, halves to even: 50 pixels at 5 % make 2.5 and so 2, where
    // lround alone would give 3. After it, lround only changes the type.
    const long lowCount = std::lround(std::nearbyint(n * double(lowClip) * 0.01));
    const long highCount = std::lround(std::nearbyint(n * double(highClip) * 0.01));
    int lo[3], hi[3];
    bool same = true;
    for (int c = 0; c < 3; ++c) {
        std::vector<long> hist(256);
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) ++hist[(s.Pixel(x, y) >> (16 - 8 * c)) & 0xFF];
        lo[c] = hi[c] = 0;
        long sum = 0;
        for (int v = 0; v < 256; ++v)
            if ((sum += hist[v]) >= lowCount) {
                lo[c] = v;
                break;
            }
        sum = 0;
        for (int v = 255; v >= 0; --v)
            if ((sum += hist[v]) >= highCount) {
                hi[c] = v;
                break;
            }
        // One channel with distinct bounds is enough to send all three through the mapping, flat
        // ones included.
        same = same && lo[c] == hi[c];
    }
    TBitmap out = s;
    if (same) return out;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            uint32_t p = s.Pixel(x, y) & 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const int v = (s.Pixel(x, y) >> (16 - 8 * c)) & 0xFF;
                // The lower bound is tested first, so in a flat channel, where lo equals hi, a
                // value of 100 becomes 0 and not 255. Values that reach the division lie strictly
                // between the bounds, so the divisor is never 0.
                const int e = v <= lo[c] ? 0
                              : v >= hi[c]
                                  ? 255
                                  : std::min(255, int(std::nearbyint(double(v - lo[c]) / (hi[c] - lo[c]) * 255)));
                p |= uint32_t(e) << (16 - 8 * c);
            }
            out.SetPixel(x, y, p);
        }
    return out;
}

TEST_F(AutoLevels, AutoLevelsStretchesEachChannel)
{
    // A low-contrast picture: channels within 60..180.
    TBitmap src = NoiseBitmap(100, 100, 3);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint32_t c = src.Pixel(x, y);
            src.SetPixel(x, y, pixel::Color32(60 + R(c) * 120 / 255, 60 + G(c) * 120 / 255, 60 + B(c) * 120 / 255, c >> 24));
        }
    for (const auto& [low, high] : std::vector<std::pair<float, float>>{{5, 5}, {0, 10}, {0, 0}, {50, 50}}) {
        TBitmap b = src;
        filters::LinearAutoLevelFilter(b, low, high);
        EXPECT_TRUE(SamePixels(b, ExpectedLevels(src, low, high))) << low << " " << high;
    }
    // With both counts 0 the first bin already meets the test from either end, so lo is 0, hi is
    // 255 and every value maps to itself.
    TBitmap zero = src;
    filters::LinearAutoLevelFilter(zero, 0, 0);
    EXPECT_TRUE(SamePixels(zero, ExpectedLevels(src, 0, 0)));
}

TEST_F(AutoLevels, AutoLevelsOfOneColourChangesNothingAndFlatChannelsThreshold)
{
    TBitmap flat = Filled(7, 5, 0x80405060u), b = flat;
    filters::LinearAutoLevelFilter(b, 5, 5);
    EXPECT_TRUE(SamePixels(b, flat));
    // Red varies, green and blue are flat: green and blue become a hard
    // threshold (at or below low -> 0).
    TBitmap mixed(10, 1);
    // Red runs 0, 20, ..., 180 and 10 % of ten pixels is a count of 1, so red's bounds are 0 and
    // 180: the last pixel's 180 becomes 255.
    for (int x = 0; x < 10; ++x) mixed.SetPixel(x, 0, pixel::Color32(x * 20, 100, 100, 255));
    filters::LinearAutoLevelFilter(mixed, 10, 10);
    EXPECT_EQ(mixed.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(mixed.Pixel(9, 0), 0xFFFF0000u);
}

TEST_F(AutoLevels, AutoLevelsNeverYieldsAndOilPaintingNeverRefreshes)
{
    int refreshes = 0;
    pixel::RefreshFilter = [&] { ++refreshes; };
    testing_support::StopTrigger stop(1);  // a stop at the first yield would show
    TBitmap src = NoiseBitmap(20, 20, 9), expected = ExpectedLevels(src, 5, 5);
    filters::LinearAutoLevelFilter(src, 5, 5);
    EXPECT_TRUE(SamePixels(src, expected));
    EXPECT_EQ(stop.Yields(), 0);
    TBitmap dst(20, 20);
    filters::OilPainting2Filter(src, dst, 2, 26);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(AutoLevels, EmptyBitmapsAreLeftAlone)
{
    TBitmap empty, dst(3, 3);
    filters::OilPainting2Filter(empty, dst, 2, 26);
    filters::LinearAutoLevelFilter(empty, 5, 5);
    EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
