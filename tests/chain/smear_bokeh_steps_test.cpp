// The smear and bokeh steps: their control conversions against the filters
// called directly with hand-worked arguments (sizes scaled by SetValue and
// SetValue100), the bokeh steps' reading of the selected step's values, a
// radius of 0 on a small picture, and the FlagBokeh mark.
#include <gtest/gtest.h>

#include "filters/bokeh.h"
#include "filters/gpu_wrappers.h"
#include "filters/smear.h"
#include "pixel/pixel_core.h"
#include "step_fixture.h"

namespace {

using chain::TRunMode;
using platform::TBitmap;
using platform::TBitmapPtr;
using testing_support::SamePixels;

class SmearBokehStepsTest : public testing_support::StepFixture {};

void Smear(TBitmapPtr& d, const TBitmap& s, double angle, double density, int distance, uint8_t shape, double mix)
{
    filters::SmearFilter(
        s, *d,
        {.angle = angle, .density = density, .distance = distance, .shape = shape, .mix = mix, .background = false});
}

// "Bokeh Effect" at its page's defaults but for the radii and the blur.
void Bokeh(TBitmapPtr& d, const TBitmap& s, int minRadius, int maxRadius, float blur)
{
    filters::BokehFilter(s, *d, {.density = 0.5, .sides = 6, .rotation = -90, .minRadius = minRadius,
                                 .maxRadius = maxRadius, .minMix = 50, .maxMix = 50});
    filters::GaussianBlurMax(d, blur, true);
}

// "Bokeh Effect 2" at its page's defaults but for the radii and the blend level.
void Bokeh2(TBitmapPtr& d, const TBitmap& s, int minRadius, int maxRadius, double blendLevel)
{
    filters::Bokeh2Filter(s, *d,
                          {.density = 0.75, .sides = 40, .rotation = -90, .minRadius = minRadius,
                           .maxRadius = maxRadius, .minMix = 50, .maxMix = 50, .brushColor = 0xFFFFFFFFu,
                           .fillColor = 0xFFD4D4D4u, .backgroundColor = 0xFF213074u, .outlineThickness = 20,
                           .blendLevelLess100 = blendLevel, .brushOpacity = 100});
    filters::GaussianBlurMax(d, 0.9f, true);
}

TEST_F(SmearBokehStepsTest, ConversionsAgainstTheFiltersCalledDirectly)
{
    using S = const TBitmap&;
    const auto P = TRunMode::Preview;
    CheckCases({
        // Lengths through SetValue on an edited picture whose smaller side
        // is 1100 pixels: half the page's value.
        {"length 9 on 1100 pixels is Round(4.5) = 4; 45 degrees", "Hatching",
         {{"Slider28", 50}, {"Slider29", 9}, {"Slider30", 50}, {"Slider31", 45}}, {}, {}, 1400, 1100, P,
         [](TBitmapPtr& d, S s, S) { Smear(d, s, 0.7853981633974483, 0.5, 4, filters::LINES, 0.5); }},
        {"length 9 in a submission run is 9; 180 degrees", "Hatching",
         {{"Slider28", 30}, {"Slider29", 9}, {"Slider30", 100}, {"Slider31", 180}}, {}, {}, 1400, 1100,
         TRunMode::Submission,
         [](TBitmapPtr& d, S s, S) { Smear(d, s, 3.141592653589793, 0.3, 9, filters::LINES, 1.0); }},
        {"length 11 on 1100 pixels is Round(5.5) = 6", "Crosshatch",
         {{"Slider32", 40}, {"Slider33", 11}, {"Slider34", 70}}, {}, {}, 1100, 1100, P,
         [](TBitmapPtr& d, S s, S) { Smear(d, s, 0.0, 0.4, 6, filters::CROSSES, 0.7); }},
        {"squares", "Squared", {{"Slider35", 20}, {"Slider36", 4}, {"Slider37", 90}}, {}, {}, 1100, 1100, P,
         [](TBitmapPtr& d, S s, S) { Smear(d, s, 0.0, 0.2, 2, filters::SQUARES, 0.9); }},
        {"circles", "Circle", {{"Slider38", 10}, {"Slider39", 6}, {"Slider40", 60}}, {}, {}, 1100, 1100, P,
         [](TBitmapPtr& d, S s, S) { Smear(d, s, 0.0, 0.1, 3, filters::CIRCLES, 0.6); }},
        // Radii through SetValue100: percent of half the smaller side.
        {"radius 20 on 1000 x 800 is 80; blur 0 still blurs", "Bokeh Effect", {{"TrackBar24", 20}, {"TrackBar26", 20}},
         {}, {}, 1000, 800, P, [](TBitmapPtr& d, S s, S) { Bokeh(d, s, 80, 80, 0.0f); }},
        {"radii 1 and 3 on 1000 x 800 are 4 and 12; blur 25 is 2.5", "Bokeh Effect",
         {{"TrackBar24", 1}, {"TrackBar26", 3}, {"TrackBar28", 25}}, {}, {}, 1000, 800, P,
         [](TBitmapPtr& d, S s, S) { Bokeh(d, s, 4, 12, 2.5f); }},
        {"radius 20 in a submission run is still 80", "Bokeh Effect", {{"TrackBar24", 20}, {"TrackBar26", 20}}, {}, {},
         1000, 800, TRunMode::Submission, [](TBitmapPtr& d, S s, S) { Bokeh(d, s, 80, 80, 0.0f); }},
        {"blend level 100 is 0", "Bokeh Effect 2", {{"TrackBar57", 5}, {"TrackBar59", 10}, {"TrackBar64", 100}}, {},
         {}, 1000, 800, P, [](TBitmapPtr& d, S s, S) { Bokeh2(d, s, 20, 40, 0.0); }},
        {"blend level 0 is -100", "Bokeh Effect 2", {{"TrackBar57", 5}, {"TrackBar59", 10}, {"TrackBar64", 0}}, {}, {},
         1000, 800, P, [](TBitmapPtr& d, S s, S) { Bokeh2(d, s, 20, 40, -100.0); }},
    });
}

TEST_F(SmearBokehStepsTest, BokehEffect2KeepsItsColoursAndMarksTheRun)
{
    // Every other control of the page, each away from its default.
    Set("TrackBar56", 120);
    Set("TrackBar62", 7);
    Set("TrackBar63", 30);
    Set("TrackBar57", 10);
    Set("TrackBar59", 20);
    Set("TrackBar58", 20);
    Set("TrackBar60", 80);
    Set("TrackBar61", 15);
    Set("TrackBar64", 60);
    Set("TrackBar65", -40);
    Set("TrackBar66", 3);
    Set("TrackBar67", 70);
    Check("CheckBox44", true);
    Check("CheckBox45", true);
    Check("CheckBox46", true);
    Check("CheckBox48", false);
    Colour("cb97bc", 0xFF00FF00u);
    Colour("cb97fc", 0xFF0000FFu);
    Colour("cb97", 0xFF400000u);
    EditSize(100, 80);  // radii 10 and 20 % of 40 pixels
    engine_->Internals().FlagBokeh = false;
    const TBitmap result = Step("Bokeh Effect 2");
    EXPECT_TRUE(engine_->Internals().FlagBokeh);

    pixel::Rnd::RandSeed = 99;
    TBitmapPtr expected = Input();
    filters::Bokeh2Filter(Source(), *expected,
                          {.density = 1.2, .sides = 7, .rotation = 30, .minRadius = 4, .maxRadius = 8, .minMix = 20,
                           .maxMix = 80, .keepPicture = true, .brushColor = 0xFF00FF00u, .fillColor = 0xFF0000FFu,
                           .backgroundColor = 0xFF400000u, .outlineThickness = 3, .hueAlteration = -40,
                           .blendLevelLess100 = -40, .brushOpacity = 70, .clearAlpha = true, .aroundCentre = true});
    filters::GaussianBlurMax(expected, 1.5f, false);
    EXPECT_TRUE(SamePixels(result, *expected));
}

// A radius that rounds to 0 on a small picture stamps nothing (six sides):
// the step still gives the input's size, blurred by 0.
TEST_F(SmearBokehStepsTest, BokehRadiusZeroOnASmallPicture)
{
    Set("TrackBar24", 1);  // Round(16 x 1 / 100 / 2) = 0
    Set("TrackBar26", 1);
    const TBitmap result = Step("Bokeh Effect");
    TBitmapPtr expected = Input();
    pixel::Rnd::RandSeed = 99;
    Bokeh(expected, Source(), 0, 0, 0.0f);
    EXPECT_EQ(result.Width(), 24);
    EXPECT_TRUE(SamePixels(result, *expected));

    Set("TrackBar57", 1);
    Set("TrackBar59", 1);
    const TBitmap result2 = Step("Bokeh Effect 2");
    EXPECT_EQ(result2.Width(), 24);
    EXPECT_EQ(result2.Height(), 16);
}

// The bokeh steps read their controls after the refresh: with another step of
// the same page selected in the editor, they run with its values.
TEST_F(SmearBokehStepsTest, BokehStepsRunWithTheSelectedStepsValues)
{
    const auto line = [&](const char* step, const char* density, double value) {
        engine_->Controls.ResetDefaults(chain::TWriter::Program);
        engine_->Codec.SelectFilter(step);
        engine_->Codec.VariantX = 12;
        Set(density, value);
        const std::string text = engine_->Codec.FilterToMacro();
        engine_->Codec.FilterName.clear();
        return text;
    };
    for (const auto& [step, density] : {std::pair{"Bokeh Effect", "TrackBar23"}, std::pair{"Bokeh Effect 2", "TrackBar56"}}) {
        SCOPED_TRACE(step);
        const std::string first = line(step, density, 20);
        const std::string second = line(step, density, 90);
        SetChain({first, second});
        engine_->Chain.SelectItem(1);
        // The controls hold the first line's values, as the executor wrote them.
        engine_->Controls.ResetDefaults(chain::TWriter::Program);
        Set(density, 20);
        const TBitmap withSelection = Step(step);
        // Headless (nothing selected): the step's own values.
        engine_->Chain.Selected = -1;
        Set(density, 90);
        const TBitmap own90 = Step(step);
        Set(density, 20);
        const TBitmap own20 = Step(step);
        EXPECT_TRUE(SamePixels(withSelection, own90));
        EXPECT_FALSE(SamePixels(own20, own90));
    }
}

}  // namespace
