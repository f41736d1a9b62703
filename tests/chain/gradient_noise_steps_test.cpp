// Gradient and noise steps: the colours read from the gradient text (even
// spacing, the last replaced by the first, the reader's end stop) without
// touching the shared gradient or ramp, the centre and radius, and noise
// that repeats for the same values, with the source's alpha.
#include <gtest/gtest.h>

#include <set>

#include "adapter_fixture.h"
#include "chain/executor.h"
#include "chain/steps/gradient_noise_steps.h"
#include "chain/steps/steps.h"
#include "pixel/gradient.h"
#include "pixel/services.h"
#include "platform/gradient.h"
#include "platform/draw/skia2d.h"
#include "support/bitmaps.h"

namespace {

using chain::TRunMode;
using chain::TWriter;
using chain::steps::GradientStepColors;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::SamePixels;

class GradientNoiseStepsTest : public testing_support::AdapterFixture {
protected:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        UsePicture(testing_support::NoiseBitmap(20, 14, 5));
    }
    TBitmap Step(const std::string& name) { return UnseededPreviewStep(name); }
    void Gradient(const std::string& text)
    {
        engine_->Controls.SetGradientText("GradientEditor5", text, TWriter::Program);
    }
    // `noise` has the colour channels of `drawn` and the alpha of the source.
    void ExpectNoiseColoursWithSourceAlpha(const TBitmap& noise, const TBitmap& drawn)
    {
        const TBitmap& source = *engine_->Internals().FSource;
        ASSERT_EQ(noise.Width(), drawn.Width());
        ASSERT_EQ(noise.Height(), drawn.Height());
        int wrong = 0;
        for (int y = 0; y < noise.Height(); ++y)
            for (int x = 0; x < noise.Width(); ++x) {
                const TAlphaColor n = noise.Pixel(x, y), d = drawn.Pixel(x, y), s = source.Pixel(x, y);
                wrong += n % 0x1000000u != d % 0x1000000u || n / 0x1000000u != s / 0x1000000u;
            }
        EXPECT_EQ(wrong, 0);
    }
    static TBitmap Drawn(int w, int h, const platform::sk::TShaderPtr& shader)
    {
        TBitmap b(w, h);
        platform::sk::SkiaDraw(b, [&](platform::sk::TCanvas& c) {
            platform::sk::TPaint paint;
            paint.Shader = shader;
            c.DrawPaint(paint);
        });
        return b;
    }
};

TEST_F(GradientNoiseStepsTest, ColoursAreTheStopsWithTheLastReplacedByTheFirst)
{
    using V = std::vector<TAlphaColor>;
    EXPECT_EQ(GradientStepColors("$FF000000$FFFFFFFF,$0000$2710"), (V{0xFF000000u, 0xFF000000u}));
    EXPECT_EQ(GradientStepColors("$FFFF0000$FF00FF00$FF0000FF,$0000$1388$2710"),
              (V{0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u}));
    // The last offset is not 1: the reader's end stop joins, so the fourth
    // colour stays and the added fifth becomes the first.
    EXPECT_EQ(GradientStepColors("$FFC75F00$FF0000F0$FFFFFFFF$FF1C92FF,$0000$0F37$12E2$17D9"),
              (V{0xFFC75F00u, 0xFF0000F0u, 0xFFFFFFFFu, 0xFF1C92FFu, 0xFFC75F00u}));
    // Colours beyond the offsets are not stops.
    EXPECT_EQ(GradientStepColors("$FF112233$FF445566$FF778899,$0000$2710"), (V{0xFF112233u, 0xFF112233u}));
    for (const char* bad :
         {"", ",", "$FF000000", "$FF000000,", "$FF00000G,$0000", "$FF000000,$00001", "$FF000000,$0000$2710"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GradientStepColors(bad), platform::EConvertError);
    }
}

TEST_F(GradientNoiseStepsTest, TwoStopGradientDrawsUniformBlackAndLeavesTheSharedGradient)
{
    pixel::StringToGradient("$FF102030$FF405060,$0000$2710");
    const platform::TGradient shared = pixel::Gradient;
    const TBitmap ramp = *pixel::Ramp;
    Gradient("$FF000000$FFFFFFFF,$0000$2710");
    for (const char* step : {"Gradient Sweep", "Gradient Radial"}) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(SamePixels(Step(step), testing_support::Filled(20, 14, 0xFF000000u)));
    }
    EXPECT_EQ(pixel::Gradient, shared);
    EXPECT_TRUE(SamePixels(*pixel::Ramp, ramp));
}

TEST_F(GradientNoiseStepsTest, CentreAndRadiusComeFromThePicture)
{
    const std::string rgb = "$FFFF0000$FF00FF00$FF0000FF,$0000$1388$2710";
    const std::vector<TAlphaColor> colours{0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u};
    Gradient(rgb);
    UsePicture(testing_support::Filled(40, 30, 0xFF000000u));
    struct Case {
        double x, y;  // percent
        float cx, cy;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{100, 100, 40, 30}, Case{25, 50, 10, 15}}) {
        SCOPED_TRACE(c.x);
        Set("TrackBar47", c.x);
        Set("TrackBar46", c.y);
        EXPECT_TRUE(SamePixels(Step("Gradient Sweep"),
                               Drawn(40, 30, platform::sk::MakeSweepGradient(c.cx, c.cy, colours, 0, 360))));
        // The radius is the whole smaller side.
        EXPECT_TRUE(SamePixels(Step("Gradient Radial"),
                               Drawn(40, 30, platform::sk::MakeRadialGradient(c.cx, c.cy, 30, colours))));
    }
    EXPECT_FALSE(
        SamePixels(Step("Gradient Radial"), Drawn(40, 30, platform::sk::MakeRadialGradient(10, 15, 15, colours))));
}

TEST_F(GradientNoiseStepsTest, NoiseRepeatsForTheSameValuesAndFollowsTheSwitch)
{
    Set("TrackBar42", 60);
    Set("TrackBar43", 30);
    Set("TrackBar44", 5);
    Set("TrackBar45", 37);  // seed 3.7, truncated to 3
    const TBitmap fractal = Step("Fractal Noise");
    EXPECT_TRUE(SamePixels(Step("Fractal Noise"), fractal));
    ExpectNoiseColoursWithSourceAlpha(fractal, Drawn(20, 14, platform::sk::MakePerlinFractalNoise(0.02f, 0.01f, 5, 3.7f)));
    const TBitmap turbulence = Step("Noise Turbulence");
    ExpectNoiseColoursWithSourceAlpha(turbulence,
                                      Drawn(20, 14, platform::sk::MakePerlinTurbulence(0.02f, 0.01f, 5, 3.7f)));
    EXPECT_FALSE(SamePixels(turbulence, fractal));
    EXPECT_GT(engine_->Internals().ProgressBar1, 0);  // the three progress ticks
}

// The noise has a noise of its own in its alpha: an opaque photo must not
// come out half transparent.
TEST_F(GradientNoiseStepsTest, NoiseOverAnOpaquePictureIsOpaqueAndStillNoise)
{
    UsePicture(testing_support::OpaqueNoiseBitmap(32, 24, 9));
    for (const char* step : {"Fractal Noise", "Noise Turbulence"}) {
        SCOPED_TRACE(step);
        const TBitmap noise = Step(step);
        int opaque = 0;
        std::set<TAlphaColor> colours;
        for (int y = 0; y < noise.Height(); ++y)
            for (int x = 0; x < noise.Width(); ++x) {
                opaque += (noise.Pixel(x, y) >> 24) == 255;
                colours.insert(noise.Pixel(x, y));
            }
        EXPECT_EQ(opaque, 32 * 24);
        EXPECT_GT(colours.size(), 100u);
    }
}

TEST_F(GradientNoiseStepsTest, PendingStopLeavesTheSourceCopy)
{
    for (const char* step : {"Gradient Sweep", "Gradient Radial", "Fractal Noise", "Noise Turbulence"}) {
        SCOPED_TRACE(step);
        pixel::FlagEnd = 1;
        EXPECT_TRUE(SamePixels(Step(step), *engine_->Internals().FSource));
    }
}

}  // namespace
