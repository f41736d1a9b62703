// The painting, contour, glint and colour-change steps: their conversions
// against the filters called directly with arguments worked out by hand,
// the in-place smear of "Water Paint", the two controls read after a refresh
// (the selected step's values win) and the partial result of a stopped
// "Painting 3".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/contour.h"
#include "filters/glint.h"
#include "filters/median_kuwahara.h"
#include "pixel/gradient.h"
#include "pixel/grey_keying.h"
#include "pixel/pixel_core.h"
#include "step_family_fixture.h"

namespace {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapPtr;
using testing_support::SamePixels;
using testing_support::TConversionRow;

auto Kuwahara(uint8_t radius, bool inPlace)
{
    return [=](TBitmap& source, TBitmapPtr& dest) {
        filters::KuwaharaFilter(inPlace ? *dest : source, *dest, radius);
        pixel::CleanBitmap(*dest);
    };
}

auto Contour(float levels, float scale, float offset, TAlphaColor colour)
{
    return [=](TBitmap& source, TBitmapPtr& dest) {
        filters::ContourFilter(source, *dest, levels, scale, offset, colour);
        pixel::CleanBitmap(*dest);
    };
}

auto Painting3(float levels, TAlphaColor paper, uint8_t radius)
{
    return [=](TBitmap& source, TBitmapPtr& dest) {
        filters::ContourFilter(source, *dest, levels, 1.0f, 0.0f, paper);
        TBitmap scratch(*dest);
        filters::KuwaharaFilter(scratch, *dest, radius);
        pixel::CleanBitmap(*dest);
    };
}

auto Glint(const filters::TGlintParams& params)
{
    return [=](TBitmap& source, TBitmapPtr& dest) {
        filters::GlintFilter(source, *dest, params);
        pixel::CleanBitmap(*dest);
    };
}

// Grey levels mapped through a gradient given as stops (built here, not read
// from gradient text).
auto Recolour(std::vector<platform::TGradientPoint> stops)
{
    return [=](TBitmap&, TBitmapPtr& dest) {
        pixel::GrayScale(*dest);
        platform::TGradientEdit editor;
        editor.Gradient.Points = stops;
        pixel::GoReColor(*dest, editor);
        pixel::CleanBitmap(*dest);
    };
}

constexpr TAlphaColor kBegin = 0xFFFFFF00u, kMean1 = 0xFFFF8040u, kMean2 = 0xFF00FFFFu, kEnd = 0xFF0000FFu;
// The glint rows take the page's four default colours from the parameters' defaults.
static_assert(filters::TGlintParams{}.begin == kBegin && filters::TGlintParams{}.middle1 == kMean1 &&
              filters::TGlintParams{}.middle2 == kMean2 && filters::TGlintParams{}.end == kEnd);
const char* const kRedGreenBlue = "$FFFF0000$FF00FF00$FF0000FF,$0000$1388$2710";

class PaintingStepsTest : public testing_support::StepFamilyTest {
protected:
    // The step line of `name` with the controls as they stand.
    std::string Line(const char* name, int variant)
    {
        engine_->Codec.SelectFilter(name);
        engine_->Codec.VariantX = variant;
        std::string line = engine_->Codec.FilterToMacro();
        engine_->Codec.FilterName.clear();
        return line;
    }
    // Runs the adapter of `line` after its values were written into the
    // controls, as the executor does, with the first step of the chain
    // selected in the edit tree.
    TBitmap RunLine(const std::string& line)
    {
        engine_->Codec.MacroToFilter(line, true);
        auto run = engine_->StepRun(chain::TRunMode::Preview, chain::TChainModel::LineName(line));
        (*registry_.Find(run.StepName))(run);
        return *engine_->Internals().FDest();
    }
};

TEST_F(PaintingStepsTest, ConversionsAgainstTheFilters)
{
    const std::vector<TConversionRow> rows = {
        {"Painting 2", "defaults", {}, Kuwahara(4, false)},
        {"Painting 2", "brush 10", {{"Slider81", 10}}, Kuwahara(10, false)},
        {"Painting 2", "brush 1 read as 2", {{"Slider81", 1}}, Kuwahara(2, false)},
        {"Water Paint", "defaults, in place", {}, Kuwahara(4, true)},
        {"Water Paint", "amount 7", {{"Slider82", 7}}, Kuwahara(7, true)},
        {"Trace Contour", "defaults", {}, Contour(5.0f, 1.0f, 0.0f, 0xFF000000u)},
        // Scale 50 % -> 0.5; offset 100 -> 20; contour colour.
        {"Trace Contour", "levels 30, scale 50, offset 100",
         {{"Slider83", 30}, {"Slider84", 50}, {"Slider85", 100}, {"cb34", 0xFF20FF40u}},
         Contour(30.0f, 0.5f, 20.0f, 0xFF20FF40u)},
        {"Trace Contour", "levels 2, scale 1, offset 3",
         {{"Slider83", 2}, {"Slider84", 1}, {"Slider85", 3}},
         Contour(2.0f, 0.01f, 0.6f, 0xFF000000u)},
        // Paint levels 26 -> 4 contour levels; 30 -> 0; paper colour.
        {"Painting 3", "defaults", {}, Painting3(4.0f, 0xFFFFFFFFu, 4)},
        {"Painting 3", "paint levels 30, brush 10, paper",
         {{"Slider125", 30}, {"Slider124", 10}, {"cb40", 0xFF804020u}},
         Painting3(0.0f, 0xFF804020u, 10)},
        {"Painting 3", "paint levels 2", {{"Slider125", 2}}, Painting3(28.0f, 0xFFFFFFFFu, 4)},
        // Smaller side 18: length 5 % -> Round(0.9) = 1.
        {"Glint", "defaults", {}, Glint({.threshold = 0.95f, .length = 1, .blur = 0.0f, .amount = 0.1f})},
        {"Glint", "threshold 40, length 50 %, blur 25, amount 100",
         {{"Slider88", 40}, {"Slider90", 50}, {"Slider91", 25}, {"Slider89", 100}},
         Glint({.threshold = 0.4f, .length = 9, .blur = 2.5f, .amount = 1.0f})},
        {"Colors Change", "black to white", {}, Recolour({{0xFF000000u, 0.0}, {0xFFFFFFFFu, 1.0}})},
    };
    CheckConversions(rows);

    Controls().ResetDefaults(chain::TWriter::Program);
    Controls().SetGradientText("GradientEditor4", kRedGreenBlue, chain::TWriter::Program);
    EXPECT_TRUE(SamePixels(Step("Colors Change"),
                           Direct(Recolour({{0xFFFF0000u, 0.0}, {0xFF00FF00u, 0.5}, {0xFF0000FFu, 1.0}}))));
}

TEST_F(PaintingStepsTest, GlintLengthFollowsTheEditedPicture)
{
    // 5 % of the smaller side of a 1000 x 600 picture: 30 pixels.
    *engine_->Internals().FSourceEdit = TBitmap(1000, 600);
    Set("Slider88", 30);
    const TBitmap expected = Direct(Glint({.threshold = 0.3f, .length = 30, .blur = 0.0f, .amount = 0.1f}));
    const TBitmap glint = Step("Glint");
    EXPECT_TRUE(SamePixels(glint, expected));
    EXPECT_FALSE(
        SamePixels(glint, Direct(Glint({.threshold = 0.3f, .length = 1, .blur = 0.0f, .amount = 0.1f}))));
}

TEST_F(PaintingStepsTest, WaterPaintSmearsInPlaceUnlikePainting2)
{
    Set("Slider81", 5);
    Set("Slider82", 5);
    const TBitmap painting = Step("Painting 2");
    const TBitmap water = Step("Water Paint");
    EXPECT_FALSE(SamePixels(painting, water));
    // A pixel of the second row already sees the rewritten first row.
    EXPECT_TRUE(SamePixels(water, Direct(Kuwahara(5, true))));
}

TEST_F(PaintingStepsTest, Painting3ReadsItsBrushSizeAfterTheContourRefreshed)
{
    // The first (selected) step: brush 10, levels 10; the second: brush 2, levels 26.
    Set("Slider124", 10);
    Set("Slider125", 10);
    const std::string selected = Line("Painting 3", 11);
    Set("Slider124", 2);
    Set("Slider125", 26);
    const std::string second = Line("Painting 3", 12);
    SetChain({selected, second});

    const TBitmap result = RunLine(second);
    // The levels are the running step's, the brush size the selected step's.
    EXPECT_TRUE(SamePixels(result, Direct(Painting3(4.0f, 0xFFFFFFFFu, 10))));
    EXPECT_FALSE(SamePixels(result, Direct(Painting3(4.0f, 0xFFFFFFFFu, 2))));
    // Without the editor (FlagEdit clear) the refresh writes nothing and the
    // step reads its own values.
    engine_->Internals().FlagEdit = false;
    EXPECT_TRUE(SamePixels(RunLine(second), Direct(Painting3(4.0f, 0xFFFFFFFFu, 2))));
}

TEST_F(PaintingStepsTest, ColorsChangeReadsTheGradientAfterItsRefresh)
{
    Controls().SetGradientText("GradientEditor4", kRedGreenBlue, chain::TWriter::Program);
    const std::string selected = Line("Colors Change", 3);
    Controls().SetGradientText("GradientEditor4", "$FF000000$FFFFFFFF,$0000$2710", chain::TWriter::Program);
    const std::string second = Line("Colors Change", 4);
    SetChain({selected, second});

    const TBitmap redGreenBlue = Direct(Recolour({{0xFFFF0000u, 0.0}, {0xFF00FF00u, 0.5}, {0xFF0000FFu, 1.0}}));
    EXPECT_TRUE(SamePixels(RunLine(second), redGreenBlue));
    engine_->Internals().FlagEdit = false;
    EXPECT_TRUE(SamePixels(RunLine(second), Direct(Recolour({{0xFF000000u, 0.0}, {0xFFFFFFFFu, 1.0}}))));
}

TEST_F(PaintingStepsTest, StoppedPainting3ReturnsThePartialContourPass)
{
    // The contour pass yields once per row: a stop on the sixth yield keeps
    // five rows of it, and the smoothing pass never starts.
    StopOnYield(6);
    const TBitmap expected = Direct([](TBitmap& source, TBitmapPtr& dest) {
        filters::ContourFilter(source, *dest, 4.0f, 1.0f, 0.0f, 0xFFFFFFFFu);
        pixel::CleanBitmap(*dest);
    });
    StopOnYield(6);
    const TBitmap partial = Step("Painting 3");
    EXPECT_EQ(Yields(), 6);
    EXPECT_TRUE(SamePixels(partial, expected));
    EXPECT_FALSE(SamePixels(partial, *engine_->Internals().FSource));
}

}  // namespace
