#include "filters/stamp_texture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/noise.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"
#include "texture_fixture.h"

namespace {

using filters::StampFilter;
using filters::TextureFilter;
using platform::TAlphaColor;
using testing_support::Filled;

class StampTexture : public texture_testing::TextureTest {};

constexpr TAlphaColor kLow = 0x40102030u;   // alpha 0x40, never reaches a pixel
constexpr TAlphaColor kHigh = 0xC0F0E0D0u;  // alpha 0xC0, likewise

// A uniform picture keeps its colour through the blur, so the stamp's band
// alone decides the result.
TAlphaColor StampOfUniform(TAlphaColor colour, float threshold, float softness)
{
    auto bitmap = std::make_shared<platform::TBitmap>(Filled(6, 5, colour));
    StampFilter(bitmap, 2.0f, threshold, softness, kLow, kHigh);
    return bitmap->Pixel(3, 2);
}

TEST_F(StampTexture, StampMapsBrightnessThroughTheBand)
{
    // Threshold 0.5, softness 0.2: the band runs from 306 to 459.
    struct Case {
        TAlphaColor colour;
        TAlphaColor expected;
    } cases[] = {
        {0xFF666666u, 0xFF102030u},  // s = 306: the lower colour
        {0x80999999u, 0x80F0E0D0u},  // s = 459: the upper colour, own alpha kept
        {0xFF656666u, 0xFF102030u},  // s = 305: below the band
        {0xFFFFFFFFu, 0xFFF0E0D0u},
    };
    for (const Case& c : cases) EXPECT_EQ(StampOfUniform(c.colour, 0.5f, 0.2f), c.expected) << std::hex << c.colour;

    // s = 383: u = 77 / 153, t = u^2 (3 - 2u), just above 0.5.
    const double u = 77.0 / 153.0;
    const double t = static_cast<float>(u * u * (3.0 - 2.0 * u));
    ASSERT_GT(t, 0.5);
    const TAlphaColor mid = StampOfUniform(0x337F8080u, 0.5f, 0.2f);
    EXPECT_EQ(mid >> 24, 0x33u);
    EXPECT_EQ((mid >> 16) & 0xFF, static_cast<uint32_t>(0x10 + t * (0xF0 - 0x10)));
    EXPECT_EQ(mid & 0xFF, static_cast<uint32_t>(0x30 + t * (0xD0 - 0x30)));
}

TEST_F(StampTexture, StampWithoutSoftnessIsAHardThreshold)
{
    // lower = upper = 765 x 0.4 = 306.
    EXPECT_EQ(StampOfUniform(0xFF656666u, 0.4f, 0.0f), 0xFF102030u);
    EXPECT_EQ(StampOfUniform(0xFF666666u, 0.4f, 0.0f), 0xFFF0E0D0u);
}

TEST_F(StampTexture, StampStopKeepsTheRowsDone)
{
    testing_support::StopTrigger stop(3);
    auto bitmap = std::make_shared<platform::TBitmap>(Filled(5, 6, 0xFFFFFFFFu));
    StampFilter(bitmap, 1.0f, 0.5f, 0.0f, kLow, kHigh);
    for (int y = 0; y < 6; ++y) EXPECT_EQ(bitmap->Pixel(2, y), y < 2 ? 0xFFF0E0D0u : 0xFFFFFFFFu) << y;
    EXPECT_EQ(stop.Yields(), 3);
}

// The texture's grey at (x, y) with angle 0, gain = bias = 0.5, computed from
// the noise routines directly.
int ExpectedTexture(int x, int y, float scale, float stretch, float amount, float turbulence)
{
    const float nx = static_cast<float>(static_cast<double>(x) / scale);
    const float ny = static_cast<float>(static_cast<double>(y) / scale * stretch);
    const float n =
        turbulence == 0.0f ? filters::noise::noise2(nx, ny) : filters::noise::turbulence2(nx, ny, turbulence);
    const double v = static_cast<float>(n * 0.5 + 0.5) * static_cast<double>(amount) * 255.0;
    return std::clamp(static_cast<int>(std::trunc(v)), 0, 255);
}

TEST_F(StampTexture, TextureIsOpaqueGreyNoiseOrTurbulence)
{
    for (float turbulence : {0.0f, 0.5f, 6.0f}) {
        platform::TBitmap bitmap = testing_support::NoiseBitmap(9, 7, 3);  // content and alpha ignored
        TextureFilter(bitmap, 3.0f, 0.5f, 0.0f, 1.0f, turbulence, 0.5f, 0.5f);
        int differsFromPlainNoise = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                const int g = ExpectedTexture(x, y, 3.0f, 0.5f, 1.0f, turbulence);
                EXPECT_EQ(bitmap.Pixel(x, y), pixel::Color32(g, g, g, 255)) << turbulence << " " << x << "," << y;
                differsFromPlainNoise += g != ExpectedTexture(x, y, 3.0f, 0.5f, 1.0f, 0.0f);
            }
        // Any turbulence other than exactly 0, even 0.5, sums turbulence.
        if (turbulence != 0.0f) {
            EXPECT_GT(differsFromPlainNoise, 0) << turbulence;
        }
    }
}

TEST_F(StampTexture, TextureEdgeCases)
{
    platform::TBitmap black = testing_support::NoiseBitmap(8, 4, 9);
    TextureFilter(black, 5.0f, 1.0f, 0.7f, 0.0f, 0.0f, 0.5f, 0.5f);
    EXPECT_TRUE(testing_support::SamePixels(black, Filled(8, 4, 0xFF000000u)));  // amount 0: opaque black

    // A scale of 0 never divides a coordinate into an infinity: it acts as 1.
    platform::TBitmap zero(8, 4), one(8, 4);
    EXPECT_NO_THROW(TextureFilter(zero, 0.0f, 1.0f, 0.3f, 1.0f, 2.0f, 0.5f, 0.5f));
    TextureFilter(one, 1.0f, 1.0f, 0.3f, 1.0f, 2.0f, 0.5f, 0.5f);
    EXPECT_TRUE(testing_support::SamePixels(zero, one));
}

TEST_F(StampTexture, TextureStopKeepsTheRowsDone)
{
    platform::TBitmap full(6, 5), stopped(6, 5);
    stopped.Clear(0x12345678u);
    TextureFilter(full, 2.0f, 1.0f, 0.2f, 1.0f, 0.0f, 0.5f, 0.5f);
    testing_support::StopTrigger stop(4);
    TextureFilter(stopped, 2.0f, 1.0f, 0.2f, 1.0f, 0.0f, 0.5f, 0.5f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(stopped.Pixel(x, y), y < 3 ? full.Pixel(x, y) : 0x12345678u);
}

}  // namespace
