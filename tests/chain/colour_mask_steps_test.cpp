// Colour and mask steps: the conversions of their controls (checked against
// the filters called directly), the matte of "Chroma Key", the second
// picture of "Apply Mask" and "Chroma From Texture" (buffers, no chosen
// item, a buffer of another size).
#include <gtest/gtest.h>

#include "adapter_fixture.h"
#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "filters/colour_filters.h"
#include "pixel/convolution.h"
#include "pixel/resize.h"
#include "pixel/services.h"
#include "pixel/texture_mapping.h"
#include "support/bitmaps.h"

namespace {

using chain::TRunMode;
using chain::TWriter;
using platform::TBitmap;
using testing_support::SamePixels;

// Checks colour and mask steps by setting their controls, directly or through a step line, running
// the step in preview and comparing the result with a filter call or with pixels worked out by
// hand. The direct calls take the values that the step should have derived from its controls, so a
// wrong scale, sign or argument order shows as a pixel difference. Control settings and image
// buffers live in the engine and carry over between runs within a test, and several tests build on
// that.
class ColourMaskStepsTest : public testing_support::AdapterFixture {
protected:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        // Width and height differ, so a step that swaps them cannot pass unnoticed.
        UsePicture(testing_support::NoiseBitmap(16, 12, 11));
    }
    TBitmap Step(const std::string& name) { return UnseededPreviewStep(name); }
    void Line(const std::string& line) { engine_->Codec.MacroToFilter(line, false); }
    const TBitmap& Source() const { return *engine_->Internals().FSource; }
};

TEST_F(ColourMaskStepsTest, RemixColorsScalesItsSixShifts)
{
    Set("TrackBar31", -30);
    Set("TrackBar32", 40);
    Set("TrackBar33", 10);
    Set("TrackBar35", 50);  // Round(127.5) = 128
    Set("TrackBar36", -50);
    // The first three bars are divided by 100, so -30 is -0.3. The last three are scaled by 2.55
    // and rounded, so -50 gives -127.5 and then -128.
    Set("TrackBar37", 1);  // Round(2.55) = 3
    TBitmap expected = Source();
    filters::RemixColors(expected, Source(),
                         {.hueShift = -0.3f, .saturationShift = 0.4f, .valueShift = 0.1f, .redShift = 128.0f,
                          .greenShift = -128.0f, .blueShift = 3.0f});
    EXPECT_TRUE(SamePixels(Step("Remix Colors"), expected));
    // A side effect beyond the pixels: the step leaves the shared Tmp bitmap 10 pixels wide
    // although the picture is 16 wide.
    EXPECT_EQ(engine_->Internals().Tmp->Width(), 10);
}

TEST_F(ColourMaskStepsTest, ReplaceColorsBlendLevelRunsBackwards)
{
    engine_->Controls.SetColor("cb67", 0xFF20C040u, TWriter::Program);
    engine_->Controls.SetColor("cb68", 0xFFC02040u, TWriter::Program);
    Set("SliderSaturation", 20);
    Set("SliderLightness", -10);
    // The factor is 1.275, half of the 2.55 used for byte values elsewhere: 30 * 1.275 = 38.25.
    Set("SliderTolerance", 30);  // Round(38.25) = 38
    // The falloff is 255 * (100 - level) / 100, so level 40 gives 255 * 0.6 = 153, and the two
    // ends of the slider give 0 and 255.
    for (const auto& [level, blend] : {std::pair{100.0, 0.0}, std::pair{0.0, 255.0}, std::pair{40.0, 153.0}}) {
        SCOPED_TRACE(level);
        Set("SliderAlpha", level);
        TBitmap expected = Source();
        filters::ReplaceColors(expected, {.oldColour = 0xFF20C040u, .newColour = 0xFFC02040u, .falloff = blend,
                                          .saturationGain = 0.2, .lightnessGain = -0.1, .range = 38});
        EXPECT_TRUE(SamePixels(Step("Replace Colors"), expected));
    }
}

TEST_F(ColourMaskStepsTest, ChromaKeyShowsTheMatteOrKeysTheAlpha)
{
    const platform::TAlphaColor key = 0xFF00FF00u;
    TBitmap picture = testing_support::Filled(4, 3, 0xFF800000u);
    picture.SetPixel(1, 1, key);
    picture.SetPixel(2, 2, 0x60800000u);  // kept, partly transparent
    UsePicture(picture);
    engine_->Controls.SetColor("cb69", key, TWriter::Program);
    // At 0 the exact key colour still has to match, while the dark red of the other pixels stays
    // out.
    Set("TrackBar51", 0);
    const TBitmap matte = Step("Chroma Key");
    EXPECT_EQ(matte.Pixel(0, 0), 0xFFFFFFFFu);  // kept and opaque
    EXPECT_EQ(matte.Pixel(1, 1), 0xFF000000u);  // the key colour
    // The alpha 0x60 is repeated in all three colour bytes under an opaque alpha, so the matte can
    // be viewed as an ordinary grey picture.
    EXPECT_EQ(matte.Pixel(2, 2), 0xFF606060u);  // the source's own alpha
    // Compared with the local picture, because Source() refers to the engine's live bitmap and
    // would follow any change made to it.
    EXPECT_TRUE(SamePixels(Source(), picture));

    Check("CheckBox39", true);  // draw to the alpha channel: the colours stay
    const TBitmap keyed = Step("Chroma Key");
    EXPECT_EQ(keyed.Pixel(0, 0), 0xFF800000u);
    // Only the alpha goes to zero; the green stays in the pixel although it is now invisible.
    EXPECT_EQ(keyed.Pixel(1, 1), 0x0000FF00u);
    EXPECT_EQ(keyed.Pixel(2, 2), 0x60800000u);

    // CheckBox39 is still on from the block above, so the inverted matte goes to the alpha and is
    // not shown as grey.
    Check("CheckBox40", true);  // the matte inverted: only the key colour stays
    const TBitmap inverted = Step("Chroma Key");
    EXPECT_EQ(inverted.Pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(inverted.Pixel(1, 1), key);
}

TEST_F(ColourMaskStepsTest, ApplyMaskFromTheSourceOrAnEmptyBufferLowersAlphaToBlue)
{
    TBitmap picture = testing_support::Filled(5, 4, 0xFF204060u);
    picture.SetPixel(0, 0, 0xFF2040FFu);
    UsePicture(picture);
    // All three lines must end with the picture acting as its own mask: chosen by name, through a
    // buffer that this test never filled, and through a name that the list does not hold.
    for (const char* line :
         {"Apply Mask=\"cbam=Image Source\",,Variant=1", "Apply Mask=\"cbam=From Buffer#2\",,Variant=1",
          "Apply Mask=\"cbam=No such source\",,Variant=1"}) {
        SCOPED_TRACE(line);
        Line(line);
        const TBitmap result = Step("Apply Mask");
        EXPECT_EQ(result.Pixel(0, 0), 0xFF2040FFu);  // blue 255 lowers nothing
        // The blue byte 0x60 is less than the alpha 0xFF and replaces it; the colour bytes stay.
        EXPECT_EQ(result.Pixel(3, 2), 0x60204060u);
    }
    // The last line of the loop is still in force, which confirms that its run really had no
    // chosen item.
    EXPECT_EQ(engine_->Controls.ItemIndex("cbam"), -1);
}

TEST_F(ColourMaskStepsTest, ApplyMaskBringsABufferOfAnotherSizeToThePicture)
{
    // The 3 by 2 mask has to grow to 9 by 7. It is a single colour, so scaling cannot alter its
    // values and each pixel, edges included, must get alpha 0x50.
    UsePicture(testing_support::Filled(9, 7, 0xFFFFFFFFu));
    *engine_->Internals().Layers.ImageBuffer1 = testing_support::Filled(3, 2, 0xFF000050u);
    Line("Apply Mask=\"cbam=From Buffer#1\",,Variant=1");
    const TBitmap lowered = Step("Apply Mask");
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(lowered.Pixel(x, y), 0x50FFFFFFu) << x << "," << y;

    // "From Buffer#1" stays chosen, so the next run must pick up the new contents, now 2 by 3 and
    // thus narrower than high.
    engine_->Internals().FlagAlpha = true;  // the mask's intensity becomes the alpha
    *engine_->Internals().Layers.ImageBuffer1 = testing_support::Filled(2, 3, 0xFFFFFFFFu);
    const TBitmap raised = Step("Apply Mask");
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(raised.Pixel(x, y) >> 24, 0xFFu);
}

TEST_F(ColourMaskStepsTest, ChromaFromTextureReliefAndStrength)
{
    struct Case {
        double relief;
        double intensity;
        // Twice the relief: 10 gives 20 and 50 gives 100.
        int emboss;      // 0: none
        float strength;  // what MapChromaTexture receives
    };
    // Relief 0 embosses nothing and counts as 100; relief 10 embosses with 20
    // and counts as 25; intensity 100 is 85 of 100.
    const Case cases[] = {{0, 100, 0, 34}, {10, 100, 20, 10}, {100, 100, 200, 34}, {50, 40, 100, 14}};
    *engine_->Internals().Layers.ImageBuffer3 = testing_support::NoiseBitmap(7, 5, 4);
    Line("Chroma From Texture=\"cbct=From Buffer#3\",,Variant=1");
    Set("Slider194", 90);
    Set("Slider196", 30);
    Set("Slider199", 50);
    Set("Slider202", 150);
    Check("CheckBox38", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relief);
        Set("Slider193", c.relief);
        Set("Slider195", c.intensity);
        // Resizing and embossing change the bitmap in place, so each case starts from a copy and
        // leaves the buffer at 7 by 5 for the step itself.
        TBitmap texture = *engine_->Internals().Layers.ImageBuffer3;
        pixel::ResizeB(texture, 16.0f / 7.0f, 12.0f / 5.0f);
        ASSERT_EQ(texture.Width(), 16);
        ASSERT_EQ(texture.Height(), 12);
        // The emboss comes after the resize. In the other order the relief would be scaled along
        // with the texture and the pixels would differ.
        if (c.emboss > 0) pixel::EdgeEmbossLess2(texture, static_cast<uint16_t>(c.emboss), 90);
        TBitmap expected = Source();
        // The slider values arrive converted: 30 as 0.3, 50 as 128 (127.5 rounded) and 150 as 1.5,
        // while the checked box is the final true.
        pixel::MapChromaTexture(expected, texture, c.strength, 0.3f, 0, 0, 128.0f, 0, 0, 1.5f, true);
        EXPECT_TRUE(SamePixels(Step("Chroma From Texture"), expected));
    }
}

TEST_F(ColourMaskStepsTest, ChromaFromTextureWithoutAChosenSourceUsesThePicture)
{
    *engine_->Internals().Layers.ImageBuffer1 = testing_support::Filled(16, 12, 0xFF000000u);
    // This buffer already has the picture's size, so no resizing takes part in the comparison.
    Line("Chroma From Texture=\"cbct=From Buffer#1\",,Variant=1");
    Check("CheckBox38", true);
    const TBitmap fromBuffer = Step("Chroma From Texture");
    Line("Chroma From Texture=\"cbct=Somewhere else\",,Variant=1");
    ASSERT_EQ(engine_->Controls.ItemIndex("cbct"), -1);
    const TBitmap none = Step("Chroma From Texture");
    Line("Chroma From Texture=\"cbct=Image Source\",,Variant=1");
    EXPECT_TRUE(SamePixels(none, Step("Chroma From Texture")));
    // Shows that the choice of source matters at all; otherwise the equality above would prove
    // nothing about the fallback.
    EXPECT_FALSE(SamePixels(none, fromBuffer));
}

TEST_F(ColourMaskStepsTest, PendingStopPassesThePicture)
{
    for (const char* step : {"Remix Colors", "Replace Colors", "Chroma Key"}) {
        SCOPED_TRACE(step);
        // Set again for each step, so every one starts with a stop pending whatever the previous
        // run did to the flag.
        pixel::FlagEnd = 1;
        EXPECT_TRUE(SamePixels(Step(step), Source()));
    }
}

}  // namespace
