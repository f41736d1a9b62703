// The cellular steps: the conversions of their controls against
// CellularFilter called directly with arguments worked out by hand, the
// sizes that follow the picture (and those that do not), and the extreme
// slider values, which reach the filter as finite arguments.
#include <gtest/gtest.h>

#include <vector>

#include "filters/cellular.h"
#include "pixel/pixel_core.h"
#include "step_family_fixture.h"

namespace {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapPtr;
using testing_support::SamePixels;
using testing_support::TConversionRow;

// CellularFilter with the given parameters, then CleanBitmap.
auto Cellular(const filters::cellular::TCellularParams& params, const filters::TCellularRamp& ramp = {})
{
    return [=](TBitmap& source, TBitmapPtr& dest) {
        filters::CellularFilter(source, *dest, params, ramp);
        pixel::CleanBitmap(*dest);
    };
}

constexpr TAlphaColor kBegin = 0xFFFFFF00u, kMean1 = 0xFFFF8040u, kMean2 = 0xFF00FFFFu, kEnd = 0xFF0000FFu;
const char* const kGradient1 = "$FFC75F00$FF0000F0$FFFFFFFF$FF1C92FF,$0000$0F37$12E2$17D9";

class CellularStepsTest : public testing_support::StepFamilyTest {
protected:
    void SetUp() override
    {
        StepFamilyTest::SetUp();
        // Sizes of Crystallize and Pointillize are scaled by 1100 / 2200.
        *engine_->Internals().FSourceEdit = TBitmap(1100, 1100);
    }
};

TEST_F(CellularStepsTest, ConversionsAgainstTheFilter)
{
    const std::vector<TConversionRow> rows = {
        // Defaults: size 20 -> 10 on a picture whose smaller side is 1100;
        // shape mode 1 -> grid type 0.
        {"Crystallize", "defaults", {},
         Cellular({.mode = 1, .scale = 10.0f, .randomness = 0.4f, .edgeThickness = 0.35f, .edgeColour = 0xFF000000u})},
        {"Crystallize", "angle 90, square grid, faded edges, edge colour",
         {{"Slider66", 40}, {"Slider67", 90}, {"Slider68", 0}, {"Slider69", 100}, {"Slider70", 2},
          {"CheckBox3", 1}, {"cb5", 0xFF102030u}},
         Cellular({.mode = 1, .scale = 20.0f, .angle = 1.5707964f, .gridType = 1, .edgeThickness = 1.0f,
                   .fadeEdges = true, .edgeColour = 0xFF102030u})},
        // The thinnest edge the page allows; a line value 0 is read as 1.
        {"Crystallize", "edge 0 read as 1",
         {{"Slider69", 0}, {"Slider70", 5}},
         Cellular({.mode = 1, .scale = 10.0f, .randomness = 0.4f, .gridType = 4, .edgeThickness = 0.01f,
                   .edgeColour = 0xFF000000u})},
        {"Pointillize", "defaults",
         {},
         Cellular({.mode = 2, .scale = 10.0f, .randomness = 0.4f, .edgeThickness = 0.35f, .edgeColour = 0xFF000000u,
                   .fuzziness = 0.35f})},
        // Power 10 -> city-block distances; the smallest dot and rim.
        {"Pointillize", "power 10, dot 1, fuzziness 1, hexagonal, fill",
         {{"Slider71", 60}, {"Slider72", 100}, {"Slider73", 1}, {"Slider74", 1}, {"Slider75", 3},
          {"CheckBox4", 1}, {"cb6", 0xFFFFFFFFu}, {"Slider126", 10}},
         Cellular({.mode = 2, .scale = 30.0f, .distancePower = 1.0f, .randomness = 1.0f, .gridType = 2,
                   .edgeThickness = 0.01f, .fadeEdges = true, .edgeColour = 0xFFFFFFFFu, .fuzziness = 0.01f})},
        {"Pointillize", "power 30, dot size 1, fuzziness 1, no fill",
         {{"Slider73", 1}, {"Slider74", 1}, {"Slider126", 30}, {"Slider75", 4}},
         Cellular({.mode = 2, .scale = 10.0f, .distancePower = 3.0f, .randomness = 0.4f, .gridType = 3,
                   .edgeThickness = 0.01f, .edgeColour = 0xFF000000u, .fuzziness = 0.01f})},
        // Cellular: size unscaled; stretch 0 -> -0.99; amount 1 -> 1.09;
        // chaos 0 -> turbulence 2.5; power 20 -> 2; colours begin, mean 1,
        // mean 2, end.
        {"Cellular", "defaults", {},
         Cellular({.mode = 0, .scale = 20.0f, .stretch = -0.99f, .amount = 1.09f, .turbulence = 2.5f,
                   .useColour = true, .randomness = 0.4f},
                  {.colours = {kBegin, kMean1, kMean2, kEnd}})},
        {"Cellular", "stretch 100, chaos 24, amount 100, power 13, angle 180, grid 5, monochrome, transparent",
         {{"Slider93", 7}, {"Slider98", 100}, {"Slider96", 24}, {"Slider99", 100}, {"Slider127", 13},
          {"Slider94", 180}, {"Slider97", 5}, {"CheckBox16", 1}, {"CheckBox17", 1}, {"Slider95", 0}},
         Cellular({.mode = 0, .scale = 7.0f, .stretch = 0.01f, .angle = 3.1415927f, .amount = 0.1f,
                   .turbulence = 14.5f, .distancePower = 1.3f, .gridType = 4},
                  {.colours = {kBegin, kMean1, kMean2, kEnd}, .transparent = true})},
        // Cellular 2: the page's gradient, power always 2.
        {"Cellular 2", "defaults with power 30 ignored",
         {{"Slider127", 30}},
         Cellular({.mode = 0, .scale = 20.0f, .stretch = -0.99f, .amount = 1.09f, .turbulence = 2.5f,
                   .useColour = true, .randomness = 0.4f},
                  {.colours = {kBegin, kMean1, kMean2, kEnd}, .gradientText = kGradient1})},
    };
    CheckConversions(rows);
}

TEST_F(CellularStepsTest, SizesOfCrystallizeAndPointillizeFollowThePictureAndCellularsDoNot)
{
    const TBitmap crystallize = Step("Crystallize");
    const TBitmap pointillize = Step("Pointillize");
    const TBitmap cellular = Step("Cellular");
    // In a submission run the size is not scaled: 20 on any picture.
    const TBitmap unscaled = Direct(
        Cellular({.mode = 1, .scale = 20.0f, .randomness = 0.4f, .edgeThickness = 0.35f, .edgeColour = 0xFF000000u}));
    EXPECT_TRUE(SamePixels(Step("Crystallize", 99, chain::TRunMode::Submission), unscaled));
    EXPECT_FALSE(SamePixels(unscaled, crystallize));

    // A picture of another size changes the first two, not "Cellular".
    *engine_->Internals().FSourceEdit = TBitmap(2200, 4000);
    EXPECT_FALSE(SamePixels(Step("Crystallize"), crystallize));
    EXPECT_TRUE(SamePixels(Step("Crystallize"), unscaled));
    EXPECT_FALSE(SamePixels(Step("Pointillize"), pointillize));
    EXPECT_TRUE(SamePixels(Step("Cellular"), cellular));
}

TEST_F(CellularStepsTest, CellularAndCellular2DifferOnlyInColourMapAndPower)
{
    // With the page's gradient made of the four colours at the offsets of
    // the four-colour map (0, 0.33, 0.66, 1), and Euclidean distances, the
    // two agree.
    Set("Slider127", 20);
    Controls().SetGradientText("GradientEditor1", "$FFFFFF00$FFFF8040$FF00FFFF$FF0000FF,$0000$0CE4$19C8$2710",
                               chain::TWriter::Program);
    const TBitmap one = Step("Cellular");
    const TBitmap two = Step("Cellular 2");
    EXPECT_TRUE(SamePixels(one, two));
    // The power of "Cellular" changes its picture; "Cellular 2" ignores it.
    Set("Slider127", 10);
    EXPECT_FALSE(SamePixels(Step("Cellular"), one));
    EXPECT_TRUE(SamePixels(Step("Cellular 2"), two));
}

}  // namespace
