/*
 * Checks the fractal noise texture on two levels: whole pictures drawn through FBMFilter, and the
 * helpers that weigh octaves, sum them at a point and sample their range. The helper tests rebuild
 * the expected numbers with the same single-precision steps, since most compare for exact
 * equality. The picture tests start from one default argument set and change a few fields, so a
 * difference between two pictures comes from those fields. Degenerate input is covered too: zero
 * lacunarity, an unknown basis and less than one octave.
 */
#include "filters/fbm_texture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/noise.h"
#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"
#include "texture_fixture.h"

namespace {

using filters::FBMFilter;
using platform::TAlphaColor;
using platform::TBitmap;
namespace fbm = filters::fbm;

class Fbm : public texture_testing::TextureTest {};

const std::string kGradient = "$FF000000$FFFFFFFF,$0000$2710";

// The defaults give four octaves of basis 1 in opaque grey. H, octaves and lacunarity here match
// the Exponents(1, 4, 2) call in the monochrome test, which has to use the same weights as the
// picture.
struct Args {
    uint8_t basis = 1;
    float scale = 6;
    float stretch = 1;
    float angle = 0.3f;
    float H = 1;
    float octaves = 4;
    float lacunarity = 2;
    std::array<float, 2> coefficients{1, 0};
    bool monochrome = true;
    bool transparent = false;
};

TBitmap RunFbm(const Args& a, TBitmap bitmap)
{
    FBMFilter(bitmap, {.basis = a.basis, .scale = a.scale, .stretch = a.stretch, .angle = a.angle, .H = a.H,
                       .octaves = a.octaves, .lacunarity = a.lacunarity, .coefficients = a.coefficients,
                       .monochrome = a.monochrome, .transparent = a.transparent, .gradientText = kGradient});
    return bitmap;
}
TBitmap RunFbm(const Args& a) { return RunFbm(a, TBitmap(14, 9)); }

TEST_F(Fbm, ExponentsWeighOctaves)
{
    // Octave i weighs lacunarity^(-H i), here 1, 1/2, 1/4, 1/8, and a closing 0 follows the whole
    // octaves. These powers of two are exact in a float, so the vectors can be compared with ==.
    EXPECT_EQ(fbm::Exponents(1.0f, 4.0f, 2.0f), (std::vector<float>{1.0f, 0.5f, 0.25f, 0.125f, 0.0f}));
    EXPECT_EQ(fbm::Exponents(0.0f, 3.5f, 0.0f), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));  // H = 0: 0^0 = 1
    // Lacunarity 0 with H > 0: the octaves of frequency 0 weigh nothing, not infinity.
    EXPECT_EQ(fbm::Exponents(1.5f, 4.0f, 0.0f), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
    // Half an octave has no whole octave in it, which leaves just the closing 0.
    EXPECT_EQ(fbm::Exponents(1.0f, 0.5f, 2.0f), (std::vector<float>{0.0f}));
}

TEST_F(Fbm, OnlyWholeOctavesCount)
{
    Args a;
    a.octaves = 1.2f;
    const TBitmap one = RunFbm(a);
    // A fraction must not blend in part of the next octave: 1.2, 1.5 and 1.99 all count as one,
    // and the picture changes only at 2.
    for (float octaves : {1.5f, 1.99f}) {
        a.octaves = octaves;
        EXPECT_TRUE(testing_support::SamePixels(RunFbm(a), one)) << octaves;
    }
    a.octaves = 2.0f;
    EXPECT_FALSE(testing_support::SamePixels(RunFbm(a), one));
}

TEST_F(Fbm, LacunarityZero)
{
    // With H > 0 the octaves at frequency 0 add nothing: the picture of one octave.
    Args a;
    // Basis 4 is also the one whose sum is worked out by hand further down, through SCNoise.
    a.basis = 4;
    a.octaves = 1;
    const TBitmap one = RunFbm(a);
    a.octaves = 4;
    a.lacunarity = 0;
    TBitmap zero;
    ASSERT_NO_THROW(zero = RunFbm(a));
    EXPECT_TRUE(testing_support::SamePixels(zero, one));

    // With H = 0 each later octave adds the basis at (0, 0) with weight 1.
    const std::vector<float> e = fbm::Exponents(0.0f, 3.0f, 0.0f);
    fbm::TFbmParams params;
    params.basis = 4;
    params.lacunarity = 0;
    fbm::TCellularBasis search;
    const float x = 2.7f, y = -1.3f;
    // The offsets 371 and 529 are added once, before the first octave. Lacunarity 0 then
    // multiplies the shifted point to (0, 0) for the two octaves left.
    float expected = filters::noise::SCNoise(static_cast<float>(x + 371.0), static_cast<float>(y + 529.0));
    // The sum is cut back to float after each octave, as exact equality depends on rounding at the
    // same places.
    for (int i = 0; i < 2; ++i) expected = static_cast<float>(expected + double(filters::noise::SCNoise(0, 0)));
    EXPECT_EQ(fbm::run_evaluate(params, e, search, x, y), expected);
}

TEST_F(Fbm, ZeroRangeDrawsTheBottomOfTheRange)
{
    // A basis outside 1..5 and less than one octave are constant: the range
    // is empty and every sum normalises to 0 instead of 0 / 0.
    for (auto [basis, octaves] : {std::pair<uint8_t, float>{9, 4.0f}, {1, 0.5f}}) {
        Args a;
        a.basis = basis;
        a.octaves = octaves;
        TBitmap out;
        ASSERT_NO_THROW(out = RunFbm(a));
        EXPECT_TRUE(testing_support::SamePixels(out, testing_support::Filled(14, 9, 0xFF000000u)));
        // In colour only the absence of an exception is checked, not the pixels.
        a.monochrome = false;
        ASSERT_NO_THROW(out = RunFbm(a));
    }
}

TEST_F(Fbm, RangeStartsFromTheFirstSample)
{
    // The cellular basis is positive off its points: a range started from 0
    // would have minimum 0.
    fbm::TFbmParams params;
    params.basis = 5;
    params.octaves = 3;
    const std::vector<float> e = fbm::Exponents(1.0f, 3.0f, 2.0f);
    fbm::TCellularBasis search;
    float lo = 1e30f, hi = -1e30f;
    int samples = 0;
    for (int row = 0; row < 20; ++row) {
        // y is built by repeated addition in float instead of row * step, because the rounding
        // errors pile up differently and the extremes are compared exactly.
        float y = -100.0f;
        for (int k = 0; k < row; ++k) y = static_cast<float>(y + 10.35173);
        float x = -100.0f;
        // 20 rows of 19 columns run from -100 to about 97 in y and 94 in x.
        for (int col = 0; col < 19; ++col, x = static_cast<float>(x + 10.77139)) {
            const float v = fbm::run_evaluate(params, e, search, x, y);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            ++samples;
        }
    }
    const fbm::TRange range = fbm::SampleRange(params, e, search);
    EXPECT_EQ(samples, 380);
    EXPECT_EQ(range.minimum, lo);
    EXPECT_EQ(range.maximum, hi);
    // Fails if the minimum was seeded with 0 and not with a sample.
    EXPECT_GT(range.minimum, 0.0f);
}

// The cellular basis with coefficients (1, 0) is the distance to the nearest
// of the four points of the 3 x 3 cubes around the sample.
TEST_F(Fbm, CellularBasisIsTheNearestDistance)
{
    fbm::TCellularBasis search;
    const int32_t key = filters::noise::KRandom;
    uint32_t s = 7;
    for (int n = 0; n < 300; ++n) {
        s = texture_testing::Step(s);
        // The samples stay positive, about 371 to 423 in x and 529 to 585 in y, so the integer
        // cast below finds the cube by truncation just as floor would.
        const float x = 371.0f + static_cast<float>(s % 5000) / 97.0f;
        s = texture_testing::Step(s);
        const float y = 529.0f + static_cast<float>(s % 5000) / 89.0f;
        const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
        double best = 1e300;
        for (int cx = ix - 1; cx <= ix + 1; ++cx)
            for (int cy = iy - 1; cy <= iy + 1; ++cy) {
                // Each cube seeds its own generator from its coordinates, so its four points are
                // the same whichever sample asks. Every point takes two steps, x first and then y;
                // swapping them would move the points.
                uint32_t r = static_cast<uint32_t>(key * cx + 571 + 23 * cy);
                for (int i = 0; i < 4; ++i) {
                    r = texture_testing::Step(r);
                    const double px = static_cast<float>(r * 2.3283064365386963e-10);
                    r = texture_testing::Step(r);
                    const double py = static_cast<float>(r * 2.3283064365386963e-10);
                    best = std::min(best, std::hypot(x - (cx + px), y - (cy + py)));
                }
            }
        // The search and this double-precision distance round differently, hence a tolerance.
        EXPECT_NEAR(search.cellular(x, y, {1.0f, 0.0f}), best, 1e-3) << x << "," << y;
    }
    // On a point the distance is 0 (cube (0, 0), where the offset is exact).
    uint32_t r = 571u;
    // 571 is the seed formula at cx = cy = 0, where the key drops out. The offsets are then the
    // coordinates themselves, with no cube number added that could round them.
    r = texture_testing::Step(r);
    const float px = static_cast<float>(r * 2.3283064365386963e-10);
    r = texture_testing::Step(r);
    const float py = static_cast<float>(r * 2.3283064365386963e-10);
    EXPECT_EQ(search.cellular(px, py, {1.0f, 0.0f}), 0.0f);
}

TEST_F(Fbm, AlphaColourAndPictureSize)
{
    TBitmap picture = testing_support::NoiseBitmap(14, 9, 4);
    // A pixel with alpha 0 tells the two modes apart: it must stay 0 when transparent is set and
    // become 255 when it is not, with the same colour in both.
    picture.SetPixel(3, 3, 0x00123456u);
    Args a;
    a.basis = 3;
    a.transparent = true;
    a.monochrome = false;
    const TBitmap kept = RunFbm(a, picture);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 14; ++x) EXPECT_EQ(kept.Pixel(x, y) >> 24, picture.Pixel(x, y) >> 24);
    a.transparent = false;
    const TBitmap opaque = RunFbm(a, picture);
    EXPECT_EQ(opaque.Pixel(3, 3) >> 24, 0xFFu);
    EXPECT_EQ(opaque.Pixel(3, 3) & 0xFFFFFFu, kept.Pixel(3, 3) & 0xFFFFFFu);

    // The range depends on the arguments only: a larger picture begins with the smaller one.
    a.basis = 5;
    // If the range were taken from the drawn pixels, the two sizes would normalise differently and
    // the shared corner would not match.
    const TBitmap small = RunFbm(a, TBitmap(7, 5));
    const TBitmap large = RunFbm(a, TBitmap(14, 9));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(small.Pixel(x, y), large.Pixel(x, y));
}

TEST_F(Fbm, MonochromeSpansTheSampledRange)
{
    // Scale 1 at angle 0 with stretch 1 puts pixel (c, r) at noise point (c, r):
    // compare the grey with the normalised sum computed here.
    Args a;
    a.angle = 0;
    a.scale = 1;
    a.basis = 1;
    const TBitmap out = RunFbm(a);
    fbm::TFbmParams params;
    // Only the basis is set, so the remaining fields rely on the defaults of TFbmParams agreeing
    // with those of Args.
    params.basis = 1;
    const std::vector<float> e = fbm::Exponents(1.0f, 4.0f, 2.0f);
    fbm::TCellularBasis search;
    const fbm::TRange range = fbm::SampleRange(params, e, search);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 14; ++c) {
            const double f =
                static_cast<float>((fbm::run_evaluate(params, e, search, float(c), float(r)) - double(range.minimum)) /
                                   (double(range.maximum) - range.minimum));
            // The pixels are not the points the range was sampled at, so f can fall outside 0..1
            // and needs the clamp. Inside it the grey is cut, not rounded: f = 0.5 gives 127.5 and
            // so 127.
            const int g = std::clamp(static_cast<int>(std::trunc(f * 255.0)), 0, 255);
            EXPECT_EQ(out.Pixel(c, r), pixel::Color32(g, g, g, 255)) << c << "," << r;
        }
}

}  // namespace
