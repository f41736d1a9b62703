#include "filters/equalize.h"
#include "filters/quantize.h"
#include "filters/symmetric_nearest_neighbour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using platform::TBitmap;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class Equalize : public testing_support::FreshServices {};

using namespace testing_support::channels;

// The pass as its contract reads: the grid's mean is a single; each
// brightness, the factors and the running correction are doubles.
TBitmap ExpectedEqualize(const TBitmap& src, double correction, double variance)
{
    const int w = src.Width(), h = src.Height();
    auto bright = [](uint32_t c) { return (R(c) + G(c) + B(c)) / 3.0; };
    double sum = 0;
    int n = 0;
    for (int y = 0; y < h; y += 10)
        for (int x = 0; x < w; x += 10) {
            sum += bright(src.Pixel(x, y));
            ++n;
        }
    const float mean = static_cast<float>(sum / n);
    TBitmap out(w, h);
    for (int y = 0; y < h; ++y) {
        double d = 0;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = src.Pixel(x, y);
            const double diff = static_cast<double>(mean) - bright(p);
            if (x == 0) d = diff;
            d = d + (1.0 - variance) * (diff - d);
            for (const int c : {R(p), G(p), B(p)})
                if (c + d > 255) d = 255 - c;
            for (const int c : {R(p), G(p), B(p)})
                if (c + d < 0) d = -c;
            auto ch = [&](int c) { return static_cast<int>(std::nearbyint(c + d * correction)); };
            out.SetPixel(x, y, pixel::Color32(ch(R(p)), ch(G(p)), ch(B(p)), pixel::AlphaComponent(p)));
        }
    }
    return out;
}

TEST_F(Equalize, EqualizeMatchesTheRunningCorrection)
{
    for (const auto& [w, h, correction, variance] :
         std::vector<std::tuple<int, int, double, double>>{{25, 31, 0.4, 0.8}, {7, 5, 1.0, 0.0}, {30, 12, 0.7, 1.0}}) {
        TBitmap src = NoiseBitmap(w, h, static_cast<uint32_t>(w + h)), dst(w, h);
        filters::EqualizeBrightness(src, dst, correction, variance);
        EXPECT_TRUE(SamePixels(dst, ExpectedEqualize(src, correction, variance))) << w << "x" << h;
    }
}

TEST_F(Equalize, EqualizeHoldsTheMeanInSinglePrecision)
{
    // Worked by hand. The samples at x = 0 and 10 have brightness 0 and
    // 5 / 3; their mean, a single, is 0.83333331347. The pixel at x = 5 has
    // brightness 193 / 3 = 64.33333333333, so with variance 0 its correction
    // is -63.50000002, just below -63.5: 64 + it rounds to 0 and 65 + it to
    // 1. (With the mean in double, 0.83333333333, the correction would be
    // just above -63.5 and give 1 and 2.)
    TBitmap src = Filled(11, 1, 0xFF000000u);
    src.SetPixel(10, 0, 0xFF010202u);
    src.SetPixel(5, 0, 0xFF404041u);
    TBitmap dst(11, 1);
    filters::EqualizeBrightness(src, dst, 1.0, 0.0);
    EXPECT_EQ(dst.Pixel(5, 0), 0xFF000001u);
    EXPECT_TRUE(SamePixels(dst, ExpectedEqualize(src, 1.0, 0.0)));
}

TEST_F(Equalize, EqualizeLeavesGreyAndZeroCorrectionAlone)
{
    TBitmap grey = Filled(12, 12, 0x80777777u), out(12, 12);
    filters::EqualizeBrightness(grey, out, 1.0, 0.5);
    EXPECT_TRUE(SamePixels(out, grey));
    TBitmap noise = NoiseBitmap(12, 12, 4), out2(12, 12);
    filters::EqualizeBrightness(noise, out2, 0.0, 0.5);
    EXPECT_TRUE(SamePixels(out2, noise));
}

TEST_F(Equalize, EveryPassCallsRefreshFilterOnce)
{
    int refreshes = 0;
    pixel::RefreshFilter = [&] { ++refreshes; };
    TBitmap src = NoiseBitmap(4, 4, 1), dst(4, 4);
    filters::EqualizeBrightness(src, dst, 0.4, 0.8);
    filters::SymmetricNearestNeighbour(src, dst, 1);
    filters::QuantizeFilter(src, dst, 2);
    EXPECT_EQ(refreshes, 3);
}

}  // namespace
