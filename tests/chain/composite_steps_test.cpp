// The composite steps "Watercolor Painting", "Art Fragmentation" and
// "Watercolor Frame": sizes, the stops that return an intermediate mask, the
// asymmetric border, pictures from buffers of another size, lists without a
// chosen item, the layer shift rule and the frame rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include "adapter_fixture.h"
#include "chain/steps/step_helpers.h"
#include "pixel/levels.h"
#include "pixel/resize.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/numeric.h"
#include "support/stop_trigger.h"

namespace {

using chain::TRunMode;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::Filled;
using testing_support::SamePixels;

uint32_t Rgb(TAlphaColor c) { return c & 0x00FFFFFFu; }

class CompositeStepsTest : public testing_support::AdapterFixture {};

// ---- Watercolor Painting ----

TEST_F(CompositeStepsTest, WatercolorPaintingOnASmallPictureKeepsItsSizeAndChangesIt)
{
    const TBitmap picture = testing_support::OpaqueNoise(100, 80, 31);
    UsePicture(picture);
    const TBitmap painted = Step("Watercolor Painting");
    EXPECT_EQ(painted.Width(), 100);
    EXPECT_EQ(painted.Height(), 80);
    EXPECT_FALSE(SamePixels(painted, picture));
    const TBitmap second = Step("Watercolor Painting");
    const TBitmap third = Step("Watercolor Painting");
    EXPECT_TRUE(SamePixels(third, second));
    EXPECT_TRUE(SamePixels(second, painted));
    // Another variant, other grain.
    EXPECT_FALSE(SamePixels(Step("Watercolor Painting", TRunMode::Apply, 100), painted));
    for (const char* radio : {"RadioButton2", "RadioButton3"}) {
        Check(radio, true);
        EXPECT_FALSE(SamePixels(Step("Watercolor Painting"), painted)) << radio;
    }
}

// Left half pure black, right half grey. With the defaults the first mask is
// all black; after the alpha merge the left half is white and the right half
// black; the negative swaps them.
TEST_F(CompositeStepsTest, WatercolorPaintingStoppedReturnsTheIntermediateMask)
{
    TBitmap picture = Filled(20, 12, 0xFF808080u);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x) picture.SetPixel(x, y, 0xFF000000u);
    UsePicture(picture);
    const auto kind = [](const TBitmap& b) {
        bool firstMask = true, merged = true, negated = true;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const uint32_t c = Rgb(b.Pixel(x, y));
                firstMask = firstMask && (c == 0 || c == 0x808080u);
                merged = merged && c == (x < 10 ? 0xFFFFFFu : 0u);
                negated = negated && c == (x < 10 ? 0u : 0xFFFFFFu);
            }
        return firstMask ? 'A' : merged ? 'B' : negated ? 'C' : 'z';
    };
    // Stops at the yields of the two threshold passes.
    std::string kinds;
    for (int n = 1; n <= 2 * 12; ++n) {
        testing_support::StopTrigger stop(n);
        const TBitmap result = Step("Watercolor Painting");
        EXPECT_EQ(result.Width(), 20);
        kinds += kind(result);
    }
    // One yield per row: a stop in the first pass returns its partial mask,
    // one in the second the merged mask.
    EXPECT_EQ(kinds, std::string(12, 'A') + std::string(12, 'B'));
    // A stop while the negative is made (it waits through the pause hook).
    {
        testing_support::StopTrigger none;
        platform::Pause = [](int) { pixel::FlagEnd = 1; };
        EXPECT_EQ(kind(Step("Watercolor Painting")), 'C');
        platform::Pause = [](int) {};
    }
    pixel::FlagEnd = 0;
    EXPECT_EQ(kind(Step("Watercolor Painting")), 'z');
}

// ---- Art Fragmentation ----

TEST_F(CompositeStepsTest, ArtFragmentationBorderIsWiderAtTheTopAndLeft)
{
    const TBitmap picture = testing_support::OpaqueNoise(100, 60, 17);
    UsePicture(picture);
    Set("Slider160", 10);  // bw = Round(60 x 0.1) = 6
    Set("Slider161", 1);   // a stroke line one pixel wide
    Set("Slider162", 0);   // no blur: the border picture is the levelled picture
    const TAlphaColor stroke = 0xFF0000FEu;
    engine_->Controls.SetColor("cb57", stroke, chain::TWriter::Program);
    const TBitmap framed = Step("Art Fragmentation");
    TBitmap levelled = picture;
    pixel::LevelsAdjustment(levelled, -30, 10, -10, 10);
    const auto isStroke = [&](int x, int y) { return framed.Pixel(x, y) == stroke; };
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inFrame = x >= 6 && x <= 94 && y >= 6 && y <= 54;
            const bool line = inFrame && (x == 6 || x == 94 || y == 6 || y == 54);
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            ASSERT_EQ(isStroke(x, y), line);
            if (!line) {
                ASSERT_EQ(framed.Pixel(x, y), levelled.Pixel(x, y));
            }
        }

    // "Auto Stroke" inverts the border's colours instead.
    Check("CheckBox30", true);
    const TBitmap autoStroke = Step("Art Fragmentation");
    EXPECT_EQ(autoStroke.Pixel(6, 30), 0xFF000000u | (~levelled.Pixel(6, 30) & 0xFFFFFFu));
    EXPECT_EQ(autoStroke.Pixel(5, 30), levelled.Pixel(5, 30));
}

TEST_F(CompositeStepsTest, ArtFragmentationBorderPictureChoices)
{
    const TBitmap picture = testing_support::OpaqueNoise(48, 32, 5);
    UsePicture(picture);
    Check("CheckBox32", true);  // blend with the border too
    const TBitmap own = Step("Art Fragmentation");
    // An empty buffer, and no chosen item, give the levelled picture too.
    Select("cbaf", "From Buffer#2");
    EXPECT_TRUE(SamePixels(Step("Art Fragmentation"), own));
    Select("cbaf", "From Buffer#9");
    ASSERT_EQ(engine_->Controls.ItemIndex("cbaf"), -1);
    EXPECT_TRUE(SamePixels(Step("Art Fragmentation"), own));

    // A buffer of another size is brought to the step's size.
    const TBitmap small = testing_support::OpaqueNoise(30, 17, 6);
    *engine_->Internals().Layers.ImageBuffer3 = small;
    Select("cbaf", "From Buffer#3");
    const TBitmap fromSmall = Step("Art Fragmentation");
    EXPECT_EQ(fromSmall.Width(), 48);
    EXPECT_EQ(fromSmall.Height(), 32);
    TBitmap fitted = small;
    pixel::SmoothResize(fitted, 48, 32);
    *engine_->Internals().Layers.ImageBuffer3 = fitted;
    EXPECT_TRUE(SamePixels(Step("Art Fragmentation"), fromSmall));
    EXPECT_FALSE(SamePixels(fromSmall, own));
}

TEST_F(CompositeStepsTest, ArtFragmentationWithoutBorderLaysTheWholeBorderPictureOver)
{
    const TBitmap picture = testing_support::OpaqueNoise(40, 30, 8);
    UsePicture(picture);
    Set("Slider160", 0);
    Set("Slider162", 0);
    TBitmap levelled = picture;
    pixel::LevelsAdjustment(levelled, -30, 10, -10, 10);
    EXPECT_TRUE(SamePixels(Step("Art Fragmentation"), levelled));
}

// Results recorded from the painting with its second noise field held from
// the start and a copy of the picture made for the blur: opaque pictures and
// pictures with alpha, each tone reduction, with one worker and many.
TEST_F(CompositeStepsTest, WatercolorPaintingRecordedResultsWithOneWorkerAndMany)
{
    const struct {
        int w, h;
        bool opaque;
        const char* radio;
        uint64_t fingerprint;
    } cases[] = {
        {57, 41, true, nullptr, 0x229ca2de292d0203ull},
        {41, 57, false, "RadioButton2", 0x0bc6e30d128f9e40ull},
        {64, 48, true, "RadioButton3", 0xf09781943d34eb68ull},
    };
    for (const auto& c : cases)
        for (int workers : {1, 6}) {
            platform::SetWorkerCount(workers);
            UsePicture(c.opaque ? testing_support::OpaqueNoise(c.w, c.h, 31) : testing_support::NoiseBitmap(c.w, c.h, 31));
            Check("RadioButton2", false);
            Check("RadioButton3", false);
            if (c.radio) Check(c.radio, true);
            EXPECT_EQ(testing_support::PixelHash(Step("Watercolor Painting")), c.fingerprint)
                << c.w << "x" << c.h << ", " << workers << " workers";
        }
    platform::SetWorkerCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

// ---- Watercolor Frame ----

TEST_F(CompositeStepsTest, WatercolorFrameShiftRule)
{
    EXPECT_EQ(chain::steps::WatercolorFrameShift(100, 0.0), 0);
    EXPECT_EQ(chain::steps::WatercolorFrameShift(100, 0.5), 200);
    EXPECT_EQ(chain::steps::WatercolorFrameShift(100, 0.3), 333);
    // 7 x 2^31 narrowed to 32 bits.
    EXPECT_EQ(chain::steps::WatercolorFrameShift(7, std::ldexp(1.0, -31)), INT32_MIN);
    EXPECT_EQ(chain::steps::WatercolorFrameShift(1000, std::ldexp(1.0, -32)), 0);
}

TEST_F(CompositeStepsTest, WatercolorFrameWithADrawOfZeroIsDefined)
{
    UsePicture(testing_support::OpaqueNoise(40, 30, 3));
    // This seed makes the first draw of Rnd exactly 0.
    pixel::Rnd::RandSeed = 649090867;
    ASSERT_EQ(pixel::Rnd::Random(), 0.0);
    pixel::Rnd::RandSeed = 649090867;
    auto run = engine_->StepRun(TRunMode::Apply, "Watercolor Frame");
    EXPECT_NO_THROW((*registry_.Find("Watercolor Frame"))(run));
    EXPECT_EQ(engine_->Internals().FDest()->Width(), 40);
}

TEST_F(CompositeStepsTest, WatercolorFrameWithoutRoughnessIsTheInsetRectangle)
{
    UsePicture(testing_support::OpaqueNoise(50, 40, 3));
    Set("Slider189", 1);
    Set("Slider190", 10);
    Set("Slider191", 0);
    const TBitmap mask = Step("Watercolor Frame");
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const bool inside = x >= 5 && x < 45 && y >= 4 && y < 36;
            ASSERT_EQ(mask.Pixel(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

TEST_F(CompositeStepsTest, WatercolorFrameOnAPortraitWithMuchRoughnessIsAllBlack)
{
    // left = Round(10 + 250 / 35 x 100 / 25) = 39 lies right of right = 30.
    UsePicture(testing_support::OpaqueNoise(40, 120, 3));
    Set("Slider190", 25);
    Set("Slider191", 250);
    const TBitmap mask = Step("Watercolor Frame");
    ASSERT_EQ(mask.Width(), 40);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(mask.Pixel(x, y), 0xFF000000u);
}

TEST_F(CompositeStepsTest, WatercolorFrameTextureSources)
{
    UsePicture(testing_support::OpaqueNoise(48, 32, 12));
    const TBitmap own = Step("Watercolor Frame");
    EXPECT_FALSE(SamePixels(own, Filled(48, 32, 0xFF000000u)));
    Select("cbwf", "From Buffer#2");  // empty: the input
    EXPECT_TRUE(SamePixels(Step("Watercolor Frame"), own));
    Select("cbwf", "No Such Source");
    ASSERT_EQ(engine_->Controls.ItemIndex("cbwf"), -1);
    EXPECT_TRUE(SamePixels(Step("Watercolor Frame"), own));

    // Buffers of other sizes, wider and narrower.
    for (const auto& [w, h] : {std::pair{30, 20}, std::pair{70, 50}}) {
        *engine_->Internals().Layers.ImageBuffer1 = testing_support::OpaqueNoise(w, h, 77);
        Select("cbwf", "From Buffer#1");
        const TBitmap framed = Step("Watercolor Frame");
        EXPECT_EQ(framed.Width(), 48);
        EXPECT_EQ(framed.Height(), 32);
        EXPECT_FALSE(SamePixels(framed, own));
    }
}

TEST_F(CompositeStepsTest, WatercolorFrameIntoTheAlphaChannel)
{
    TBitmap picture = testing_support::OpaqueNoise(48, 32, 12);
    picture.SetPixel(0, 0, 0x40FFFFFFu);
    UsePicture(picture);
    const TBitmap mask = Step("Watercolor Frame");
    Check("CheckBox34", true);
    *engine_->Internals().Layers.Base() = Filled(48, 32, 0xFF123456u);
    const TBitmap framed = Step("Watercolor Frame");
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint32_t alpha = std::min(picture.Pixel(x, y) >> 24, mask.Pixel(x, y) & 0xFFu);
            ASSERT_EQ(framed.Pixel(x, y), (picture.Pixel(x, y) & 0xFFFFFFu) | (alpha << 24));
        }
    EXPECT_EQ(engine_->Internals().Layers.Base()->Pixel(3, 3), 0xFFFFFFFFu);  // the paper
    Check("CheckBox6", true);
    Step("Watercolor Frame");
    EXPECT_EQ(engine_->Internals().Layers.Base()->Pixel(3, 3), 0u);  // transparent paper

    // With the original picture: the edited picture's crop in a preview.
    Check("CheckBox35", true);
    const TBitmap edit = testing_support::OpaqueNoise(400, 300, 14);
    *engine_->Internals().FSourceEdit = edit;
    engine_->Internals().Geometry.PreviewSize = 48;
    engine_->InitPreview(false);
    ASSERT_EQ(engine_->Internals().Geometry.PW, 48);
    const TBitmap crop = Step("Watercolor Frame", TRunMode::Preview);
    ASSERT_EQ(crop.Width(), 48);
    ASSERT_EQ(crop.Height(), 48);
    EXPECT_EQ(crop.Pixel(10, 10) & 0xFFFFFFu, edit.Pixel(176 + 10, 126 + 10) & 0xFFFFFFu);
    EXPECT_EQ(Step("Watercolor Frame", TRunMode::Apply).Width(), 400);
}

TEST_F(CompositeStepsTest, WatercolorFrameMaskModeLiftsTheAlphaLimit)
{
    UsePicture(testing_support::OpaqueNoise(40, 30, 2));
    Check("CheckBox42", true);
    *engine_->Internals().TmpAlpha = Filled(40, 30, 0xFF000000u);
    const TBitmap mask = Step("Watercolor Frame");
    EXPECT_TRUE(engine_->Internals().FlagAlpha);
    EXPECT_TRUE(SamePixels(*engine_->Internals().TmpAlpha, Filled(40, 30, 0xFFFFFFFFu)));
    EXPECT_EQ(mask.Width(), 40);
    Check("CheckBox42", false);
    Step("Watercolor Frame");
    EXPECT_FALSE(engine_->Internals().FlagAlpha);
}

// Results recorded from the frame drawn with full-size copies (the texture
// rolled into a bitmap of its own each layer, the layer a colour bitmap):
// the mask (or the picture with the mask as alpha) and the base picture,
// over opaque pictures and pictures with alpha, textures from the input and
// from a buffer of another size, in mask mode, with one worker and many.
TEST_F(CompositeStepsTest, WatercolorFrameRecordedResultsWithOneWorkerAndMany)
{
    const struct {
        int w, h;
        bool opaque;
        int layers, width, roughness;
        bool maskMode, intoAlpha, buffer;
        uint64_t fingerprint;
    } cases[] = {
        {61, 43, true, 6, 8, 130, false, false, false, 0xe0d609ba2d50e786ull},
        {61, 43, true, 6, 8, 130, false, true, false, 0xf844205a661782bbull},
        {43, 61, false, 3, 5, 250, false, true, false, 0x09c631a28c7a3a72ull},
        {70, 50, false, 4, 10, 90, false, false, true, 0x30a8e4b291a94fd4ull},
        {50, 37, true, 2, 6, 180, true, false, false, 0x3333790ac7048da7ull},
        {37, 50, false, 3, 4, 60, true, true, true, 0x54c47031a953a69cull},
    };
    for (const auto& c : cases)
        for (int workers : {1, 6}) {
            platform::SetWorkerCount(workers);
            UsePicture(c.opaque ? testing_support::OpaqueNoise(c.w, c.h, 21) : testing_support::NoiseBitmap(c.w, c.h, 21));
            *engine_->Internals().Layers.ImageBuffer1 = testing_support::OpaqueNoise(c.w / 2 + 3, c.h + 9, 5);
            *engine_->Internals().TmpAlpha = Filled(c.w, c.h, 0xFF000000u);
            Set("Slider189", c.layers);
            Set("Slider190", c.width);
            Set("Slider191", c.roughness);
            Check("CheckBox42", c.maskMode);
            Check("CheckBox34", c.intoAlpha);
            Select("cbwf", c.buffer ? "From Buffer#1" : "Image Source");
            const TBitmap result = Step("Watercolor Frame");
            uint64_t hash = testing_support::PixelHash(result);
            hash = testing_support::PixelHash(*engine_->Internals().Layers.Base(), hash);
            if (c.maskMode) hash = testing_support::PixelHash(*engine_->Internals().TmpAlpha, hash);
            EXPECT_EQ(hash, c.fingerprint) << c.w << "x" << c.h << " " << c.layers << " layers, roughness " << c.roughness
                                           << ", " << workers << " workers";
        }
    platform::SetWorkerCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
