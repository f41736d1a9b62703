// The single-call steps: their conversions against the routines called
// directly with arguments worked out by hand (the documented edge values among
// them), the height map of "Refraction" (its list, empty buffers, no item
// chosen, a buffer of another size), and what a stop leaves: "Median" and
// "Draw Edges" return what their calls so far made, "Oil Painting 2" and
// "Linear Auto Level" the copy of their input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/auto_levels.h"
#include "filters/equalize.h"
#include "filters/geometric_transforms.h"
#include "filters/mean_shift.h"
#include "filters/median_kuwahara.h"
#include "filters/oil_painting2.h"
#include "filters/perlin_noise.h"
#include "filters/point_filters.h"
#include "filters/quantize.h"
#include "filters/stamp_texture.h"
#include "filters/symmetric_nearest_neighbour.h"
#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/levels.h"
#include "pixel/pencil_sketch.h"
#include "pixel/pixel_core.h"
#include "pixel/plasma.h"
#include "pixel/resize.h"
#include "pixel/sharpen_blur.h"
#include "step_family_fixture.h"

namespace {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapPtr;
using testing_support::SamePixels;
using testing_support::TConversionRow;
using TCall = std::function<void(TBitmap&, TBitmapPtr&)>;

TCall Clean(TCall call)
{
    return [=](TBitmap& source, TBitmapPtr& dest) {
        call(source, dest);
        pixel::CleanBitmap(*dest);
    };
}

TCall Perlin(uint8_t grain, uint8_t mode, uint8_t twoLevel, uint8_t plain)
{
    return Clean([=](TBitmap&, TBitmapPtr& d) { filters::PerlinNoise(*d, grain, mode, twoLevel, plain); });
}

TCall DrawEdges(float radius)
{
    return [=](TBitmap& source, TBitmapPtr& dest) {
        TBitmapPtr negative = std::make_shared<TBitmap>(source);
        pixel::GaussianBlur(negative, radius, true);
        pixel::Negative(negative);
        pixel::ImageBlend(*dest, *negative, false, pixel::bbmColorDodge32, 255);
    };
}

TCall Refraction(const TBitmap& map, bool invert, uint8_t edge, float amount)
{
    return Clean([=](TBitmap& source, TBitmapPtr& dest) {
        TBitmapPtr m = std::make_shared<TBitmap>(map);
        if (invert) pixel::Negative(m);
        filters::RefractionFilter(source, *dest, *m, {.edgeAction = edge, .amount = amount});
    });
}

TCall Texture(float scale, float stretch, float angle, float amount, float turbulence)
{
    return Clean([=](TBitmap&, TBitmapPtr& d) {
        filters::TextureFilter(*d, scale, stretch, angle, amount, turbulence, 0.5f, 0.5f);
    });
}

TCall Median(int passes)
{
    return Clean([=](TBitmap&, TBitmapPtr& d) {
        for (int i = 0; i < passes; ++i) {
            TBitmap temporary(*d);
            filters::MedianFilter(temporary, *d);
        }
    });
}

class SingleCallStepsTest : public testing_support::StepFamilyTest {};

TEST_F(SingleCallStepsTest, ConversionsAgainstTheRoutines)
{
    const std::vector<TConversionRow> rows = {
        // Grain 255 x 50 % = 127.5 -> 128 (ties to even); "Smoothen" on -> 0.
        {"Perlin Noise", "defaults", {}, Perlin(128, 0, 0, 0)},
        {"Perlin Noise", "grain 30 -> 76, mode 7, monochrome, not smoothed",
         {{"Slider132", 30}, {"Slider133", 7}, {"CheckBox24", 1}, {"CheckBox25", 0}}, Perlin(76, 7, 1, 1)},
        // Level 15 % -> radius 1.5; 0 -> 0.2, not 0.
        {"Draw Edges", "defaults", {}, DrawEdges(1.5f)},
        {"Draw Edges", "level 0", {{"Slider135", 0}}, DrawEdges(0.2f)},
        {"Draw Edges", "level 100", {{"Slider135", 100}}, DrawEdges(10.0f)},
        {"Tones Change", "defaults", {}, Clean([](TBitmap&, TBitmapPtr& d) { filters::ToneFilter(*d, 6); })},
        {"Tones Change", "levels 0", {{"Slider137", 0}},
         Clean([](TBitmap&, TBitmapPtr& d) { filters::ToneFilter(*d, 0); })},
        {"Painting 4", "defaults", {},
         [](TBitmap& s, TBitmapPtr& d) { filters::SymmetricNearestNeighbour(s, *d, 6); }},
        {"Painting 4", "radius 0", {{"Slider138", 0}},
         [](TBitmap& s, TBitmapPtr& d) { filters::SymmetricNearestNeighbour(s, *d, 0); }},
        // Levels / 3: 15 -> 5, 23 -> 7.6666665.
        {"Quantize Colors", "defaults", {}, [](TBitmap& s, TBitmapPtr& d) { filters::QuantizeFilter(s, *d, 5.0f); }},
        {"Quantize Colors", "levels 23", {{"Slider139", 23}},
         [](TBitmap& s, TBitmapPtr& d) { filters::QuantizeFilter(s, *d, 7.6666665f); }},
        {"Equalize Brightness", "defaults", {},
         Clean([](TBitmap& s, TBitmapPtr& d) { filters::EqualizeBrightness(s, *d, 0.4f, 0.8f); })},
        {"Equalize Brightness", "correction 100, variance 0", {{"Slider144", 100}, {"Slider145", 0}},
         Clean([](TBitmap& s, TBitmapPtr& d) { filters::EqualizeBrightness(s, *d, 1.0f, 0.0f); })},
        // Stretch 0 -> -0.99, 100 -> 0.01; angle 180 -> pi.
        {"Texture", "defaults", {}, Texture(20.0f, -0.99f, 0.0f, 1.0f, 100.0f)},
        {"Texture", "stretch 100, angle 180, amount 0, turbulence 0, scale 1",
         {{"Slider148", 100}, {"Slider149", 180}, {"Slider150", 0}, {"Slider151", 0}, {"Slider147", 1}},
         Texture(1.0f, 0.01f, 3.1415927f, 0.0f, 0.0f)},
        // Mode 1: colour distance tripled, 100 iterations; mode 2 unscaled.
        {"Mean Shift", "defaults", {},
         Clean([](TBitmap&, TBitmapPtr& d) { filters::MeanShift(*d, *d, 8.0f, 75.0f, 100); })},
        {"Mean Shift", "mode 2", {{"Slider165", 2}},
         Clean([](TBitmap&, TBitmapPtr& d) { filters::MeanShiftImageJ(*d, *d, 8, 25.0f); })},
        {"Mean Shift", "radius 3, distance 70", {{"Slider163", 3}, {"Slider164", 70}},
         Clean([](TBitmap&, TBitmapPtr& d) { filters::MeanShift(*d, *d, 3.0f, 210.0f, 100); })},
        {"Plasma", "no controls", {}, [](TBitmap&, TBitmapPtr& d) { pixel::RunPlasma(*d); }},
        {"Pencil Sketch", "defaults", {},
         [](TBitmap& s, TBitmapPtr& d) { pixel::PencilSketchExe(&s, d.get(), 6, -70.0f); }},
        {"Pencil Sketch", "radius 20, value 100", {{"Slider181", 20}, {"Slider182", 100}},
         [](TBitmap& s, TBitmapPtr& d) { pixel::PencilSketchExe(&s, d.get(), 20, 100.0f); }},
        // Amount / 10; radius 10 x px / 255, both in double.
        {"Unsharp Mask 2", "defaults", {},
         Clean([](TBitmap&, TBitmapPtr& d) { pixel::UnsharpMaskExe(d.get(), 3.0, 1000.0 / 255.0, 0); })},
        {"Unsharp Mask 2", "amount 50, radius 250, threshold 255",
         {{"Slider183", 50}, {"Slider184", 250}, {"Slider185", 255}},
         Clean([](TBitmap&, TBitmapPtr& d) { pixel::UnsharpMaskExe(d.get(), 5.0, 2500.0 / 255.0, 255); })},
        {"Unsharp Mask 2", "amount 7, radius 0", {{"Slider183", 7}, {"Slider184", 0}},
         Clean([](TBitmap&, TBitmapPtr& d) { pixel::UnsharpMaskExe(d.get(), 0.7, 0.0, 0); })},
        {"Motion Blur", "defaults", {}, [](TBitmap& s, TBitmapPtr& d) { pixel::MBlur(s, *d, 10, 45); }},
        {"Motion Blur", "radius 0, angle -90", {{"Slider186", 0}, {"Slider187", -90}},
         [](TBitmap& s, TBitmapPtr& d) { pixel::MBlur(s, *d, 0, -90); }},
        {"Motion Blur", "radius 50, angle 90", {{"Slider186", 50}, {"Slider187", 90}},
         [](TBitmap& s, TBitmapPtr& d) { pixel::MBlur(s, *d, 50, 90); }},
        // Amount n runs n + 1 passes.
        {"Median", "defaults: six passes", {}, Median(6)},
        {"Median", "amount 0: one pass", {{"Slider188", 0}}, Median(1)},
        {"Median", "amount 10: eleven passes", {{"Slider188", 10}}, Median(11)},
        // Intensity 255 x 10 % = 25.5 -> 26 (ties to even).
        {"Oil Painting 2", "defaults", {},
         [](TBitmap& s, TBitmapPtr& d) { filters::OilPainting2Filter(s, *d, 5, 26); }},
        {"Oil Painting 2", "radius 20, intensity 50 -> 128", {{"Slider203", 20}, {"Slider204", 50}},
         [](TBitmap& s, TBitmapPtr& d) { filters::OilPainting2Filter(s, *d, 20, 128); }},
        {"Linear Auto Level", "defaults", {},
         Clean([](TBitmap&, TBitmapPtr& d) { filters::LinearAutoLevelFilter(*d, 5.0f, 5.0f); })},
        {"Linear Auto Level", "shadows 0, highlights 100", {{"Slider205", 0}, {"Slider206", 100}},
         Clean([](TBitmap&, TBitmapPtr& d) { filters::LinearAutoLevelFilter(*d, 0.0f, 10.0f); })},
        // The four values unscaled.
        {"Levels Adjustment", "defaults", {},
         [](TBitmap&, TBitmapPtr& d) { pixel::LevelsAdjustment(*d, -30.0f, 10.0f, -10.0f, 10.0f); }},
        {"Levels Adjustment", "extremes",
         {{"Slider152", -100}, {"Slider153", 100}, {"Slider154", 0}, {"Slider155", 100}},
         [](TBitmap&, TBitmapPtr& d) { pixel::LevelsAdjustment(*d, -100.0f, 100.0f, 0.0f, 100.0f); }},
    };
    CheckConversions(rows);
}

TEST_F(SingleCallStepsTest, RefractionHeightMapFromItsList)
{
    const TBitmap input = *engine_->Internals().FSource;
    const TBitmap ownInput = Direct(Refraction(input, false, 1, 1.0f));
    EXPECT_TRUE(SamePixels(Step("Refraction"), ownInput));

    // Invert the height, not clamped (edge action 2), amount 250 % -> 2.5.
    Check("CheckBox28", true);
    Check("CheckBox29", false);
    Set("Slider146", 250);
    EXPECT_TRUE(SamePixels(Step("Refraction"), Direct(Refraction(input, true, 2, 2.5f))));
    Check("CheckBox28", false);
    Check("CheckBox29", true);
    Set("Slider146", 100);

    // "From Buffer#2" while buffer 2 is empty, and a list left without a
    // chosen item: the step's input.
    Controls().SelectItem("cbr", "From Buffer#2", chain::TWriter::Program);
    EXPECT_TRUE(SamePixels(Step("Refraction"), ownInput));
    Controls().SelectItem("cbr", "From Buffer#9", chain::TWriter::Program);
    ASSERT_EQ(Controls().ItemIndex("cbr"), -1);
    EXPECT_TRUE(SamePixels(Step("Refraction"), ownInput));

    // A buffer of the step's size is the map as it is.
    const TBitmap stripes = [] {
        TBitmap b(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) b.SetPixel(x, y, (x / 3) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
        return b;
    }();
    *engine_->Internals().Layers.ImageBuffer3 = stripes;
    Controls().SelectItem("cbr", "From Buffer#3", chain::TWriter::Program);
    const TBitmap fromStripes = Step("Refraction");
    EXPECT_TRUE(SamePixels(fromStripes, Direct(Refraction(stripes, false, 1, 1.0f))));
    EXPECT_FALSE(SamePixels(fromStripes, ownInput));

    // A buffer of another size is brought to the step's size first.
    TBitmap small(6, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) small.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 40) << 16 | y * 50));
    *engine_->Internals().Layers.ImageBuffer1 = small;
    Controls().SelectItem("cbr", "From Buffer#1", chain::TWriter::Program);
    TBitmap fitted = small;
    pixel::SmoothResize(fitted, kWidth, kHeight);
    const TBitmap fromSmall = Step("Refraction");
    EXPECT_EQ(fromSmall.Width(), kWidth);
    EXPECT_TRUE(SamePixels(fromSmall, Direct(Refraction(fitted, false, 1, 1.0f))));
    EXPECT_FALSE(SamePixels(fromSmall, Direct(Refraction(small, false, 1, 1.0f))));
}

TEST_F(SingleCallStepsTest, StoppedMedianEndsWithThePassInProgress)
{
    // The first pass yields once per row; the stop on the third yield keeps
    // two rows of it, and no later pass yields again.
    Set("Slider188", 10);
    StopOnYield(3);
    const TBitmap expected = Direct(Median(1));
    StopOnYield(3);
    const TBitmap partial = Step("Median");
    EXPECT_EQ(Yields(), 3);
    EXPECT_TRUE(SamePixels(partial, expected));
    EXPECT_FALSE(SamePixels(partial, *engine_->Internals().FSource));
}

TEST_F(SingleCallStepsTest, StoppedDrawEdgesReturnsTheBlurredPicture)
{
    StopOnYield(1);
    const TBitmap partial = Step("Draw Edges");
    EXPECT_EQ(Yields(), 1);
    TBitmapPtr blurred = std::make_shared<TBitmap>(*engine_->Internals().FSource);
    pixel::GaussianBlur(blurred, 1.5f, true);
    EXPECT_TRUE(SamePixels(partial, *blurred));
}

TEST_F(SingleCallStepsTest, StopRequestedBeforehandLeavesTheInputOfTheStopTestingSteps)
{
    for (const char* name : {"Oil Painting 2", "Linear Auto Level"}) {
        SCOPED_TRACE(name);
        StopOnYield(0);
        pixel::FlagEnd = 1;
        EXPECT_TRUE(SamePixels(Step(name), *engine_->Internals().FSource));
        EXPECT_EQ(Yields(), 0);
    }
}

}  // namespace

namespace {

// A drawn scene of `side` x `side` * 3 / 4: dark and light shapes with soft
// edges, the same at every size (drawn in proportion), plus a pixel noise of
// +-noise levels like a camera's.
TBitmap Scene(int side, int noise)
{
    const int w = side, h = side * 3 / 4;
    TBitmap b(w, h);
    uint32_t s = 5;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            double l = 200 - 120 * v;
            if ((u - 0.35) * (u - 0.35) + (v - 0.5) * (v - 0.5) < 0.04) l = 40;
            if (u > 0.6 && u < 0.85 && v > 0.2 && v < 0.7) l = 90 + 100 * u;
            s = s * 1664525u + 1013904223u;
            const int level = std::clamp(static_cast<int>(l) + (noise > 0 ? static_cast<int>(s >> 24) % (2 * noise + 1) - noise : 0), 0, 255);
            b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(level * 0x010101));
        }
    return b;
}

// The mean of |a - b| over the blue channel (the sketches are grey).
double MeanDifference(const TBitmap& a, const TBitmap& b)
{
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            sum += std::abs(static_cast<int>(a.Pixel(x, y) & 0xFF) - static_cast<int>(b.Pixel(x, y) & 0xFF));
    return sum / (static_cast<double>(a.Width()) * a.Height());
}

}  // namespace

// The radius is measured on a picture of 640 pixels: on a noisy picture four
// times as large (a camera's photo, where the small one is clean), the sketch
// brought back to the small size is close to the small one's, where the bare
// routine with the same radius gives thin strokes and a stipple of the noise.
TEST_F(SingleCallStepsTest, PencilSketchKeepsItsStrokesOnALargePicture)
{
    Set("Slider181", 8);
    Set("Slider182", -80);
    UsePicture(Scene(640, 0));
    const TBitmap small = Step("Pencil Sketch", 99, chain::TRunMode::Apply);
    const TBitmap large = Scene(2560, 12);
    UsePicture(large);
    TBitmap scaled = Step("Pencil Sketch", 99, chain::TRunMode::Apply);
    TBitmap bare(large);
    pixel::PencilSketchExe(&large, &bare, 8, -80.0f);
    pixel::SmoothResize(scaled, small.Width(), small.Height());
    pixel::SmoothResize(bare, small.Width(), small.Height());
    const double scaledOff = MeanDifference(scaled, small), bareOff = MeanDifference(bare, small);
    EXPECT_LT(scaledOff, bareOff / 2);
}
