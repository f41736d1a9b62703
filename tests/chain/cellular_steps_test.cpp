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

const std::vector<float> kCoefficients = {1.0f, 0.0f, 0.0f, 0.0f};

// CellularFilter with the arguments every step passes the same, then CleanBitmap.
auto Cellular(uint8_t mode, float scale, float stretch, float angle, float amount, float turbulence, float power,
              bool useColour, float randomness, int32_t grid, float edge, bool fade, TAlphaColor edgeColour,
              float fuzziness, TAlphaColor c1, TAlphaColor c2, TAlphaColor c3, TAlphaColor c4, bool transparent,
              std::string gradient = std::string())
{
    return [=](TBitmap& source, TBitmapPtr& dest) {
        filters::CellularFilter(source, *dest, mode, scale, stretch, angle, amount, turbulence, 0.5f, 0.5f, power,
                                useColour, kCoefficients, 0.0f, 0.0f, randomness, grid, edge, fade, edgeColour,
                                fuzziness, c1, c2, c3, c4, transparent, gradient);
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
         Cellular(1, 10.0f, 1, 0, 1, 1, 2, false, 0.4f, 0, 0.35f, false, 0xFF000000u, 0, 0, 0, 0, 0, false)},
        {"Crystallize", "angle 90, square grid, faded edges, edge colour",
         {{"Slider66", 40}, {"Slider67", 90}, {"Slider68", 0}, {"Slider69", 100}, {"Slider70", 2},
          {"CheckBox3", 1}, {"cb5", 0xFF102030u}},
         Cellular(1, 20.0f, 1, 1.5707964f, 1, 1, 2, false, 0.0f, 1, 1.0f, true, 0xFF102030u, 0, 0, 0, 0, 0, false)},
        // The thinnest edge the page allows; a line value 0 is read as 1.
        {"Crystallize", "edge 0 read as 1",
         {{"Slider69", 0}, {"Slider70", 5}},
         Cellular(1, 10.0f, 1, 0, 1, 1, 2, false, 0.4f, 4, 0.01f, false, 0xFF000000u, 0, 0, 0, 0, 0, false)},
        {"Pointillize", "defaults",
         {},
         Cellular(2, 10.0f, 1, 0, 1, 1, 2, false, 0.4f, 0, 0.35f, false, 0xFF000000u, 0.35f, 0, 0, 0, 0, false)},
        // Power 10 -> city-block distances; the smallest dot and rim.
        {"Pointillize", "power 10, dot 1, fuzziness 1, hexagonal, fill",
         {{"Slider71", 60}, {"Slider72", 100}, {"Slider73", 1}, {"Slider74", 1}, {"Slider75", 3},
          {"CheckBox4", 1}, {"cb6", 0xFFFFFFFFu}, {"Slider126", 10}},
         Cellular(2, 30.0f, 1, 0, 1, 1, 1.0f, false, 1.0f, 2, 0.01f, true, 0xFFFFFFFFu, 0.01f, 0, 0, 0, 0, false)},
        {"Pointillize", "power 30, dot size 1, fuzziness 1, no fill",
         {{"Slider73", 1}, {"Slider74", 1}, {"Slider126", 30}, {"Slider75", 4}},
         Cellular(2, 10.0f, 1, 0, 1, 1, 3.0f, false, 0.4f, 3, 0.01f, false, 0xFF000000u, 0.01f, 0, 0, 0, 0, false)},
        // Cellular: size unscaled; stretch 0 -> -0.99; amount 1 -> 1.09;
        // chaos 0 -> turbulence 2.5; power 20 -> 2; colours begin, mean 1,
        // mean 2, end.
        {"Cellular", "defaults", {},
         Cellular(0, 20.0f, -0.99f, 0, 1.09f, 2.5f, 2.0f, true, 0.4f, 0, 0, false, 0, 0, kBegin, kMean1, kMean2, kEnd,
                  false)},
        {"Cellular", "stretch 100, chaos 24, amount 100, power 13, angle 180, grid 5, monochrome, transparent",
         {{"Slider93", 7}, {"Slider98", 100}, {"Slider96", 24}, {"Slider99", 100}, {"Slider127", 13},
          {"Slider94", 180}, {"Slider97", 5}, {"CheckBox16", 1}, {"CheckBox17", 1}, {"Slider95", 0}},
         Cellular(0, 7.0f, 0.01f, 3.1415927f, 0.1f, 14.5f, 1.3f, false, 0.0f, 4, 0, false, 0, 0, kBegin, kMean1,
                  kMean2, kEnd, true)},
        // Cellular 2: the page's gradient, power always 2.
        {"Cellular 2", "defaults with power 30 ignored",
         {{"Slider127", 30}},
         Cellular(0, 20.0f, -0.99f, 0, 1.09f, 2.5f, 2.0f, true, 0.4f, 0, 0, false, 0, 0, kBegin, kMean1, kMean2, kEnd,
                  false, kGradient1)},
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
        Cellular(1, 20.0f, 1, 0, 1, 1, 2, false, 0.4f, 0, 0.35f, false, 0xFF000000u, 0, 0, 0, 0, 0, false));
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
