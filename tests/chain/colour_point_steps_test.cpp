// The colour, point and neighbourhood steps: their control conversions
// against the filters called directly with hand-worked arguments, the
// repeated filters' passes and their stop between passes, and the grain's
// two generators.
#include <gtest/gtest.h>

#include "filters/neighbourhood.h"
#include "filters/point_filters.h"
#include "filters/stamp_texture.h"
#include "pixel/convolution.h"
#include "pixel/pixel_core.h"
#include "step_fixture.h"
#include "support/stop_trigger.h"

namespace {

using chain::TRunMode;
using platform::TBitmap;
using platform::TBitmapPtr;
using testing_support::SamePixels;

// Checks the point and neighbourhood steps against direct filter calls on the same input, with the
// arguments written out by hand. Most cases sit in one table that sets the controls, runs the step
// and compares it with what the row's function leaves in the bitmap. The other tests cover what a
// table row cannot show: where a repeated filter ends when a stop arrives, and which random
// generator the Gaussian grain draws from.
class ColourPointStepsTest : public testing_support::StepFixture {};

// n passes of a source-to-destination filter, as written out by hand.
void Passes(TBitmapPtr& d, int n, void (*filter)(const TBitmap&, TBitmap&))
{
    for (int i = 0; i < n; ++i) {
        // The filter reads neighbours while it writes, so each pass reads a copy of the last
        // result; reading and writing one bitmap would mix old and new pixels. In the table n is
        // the step's amount plus one, so amount 3 is written as four passes.
        const TBitmap scratch = *d;
        filter(scratch, *d);
    }
}

TEST_F(ColourPointStepsTest, ConversionsAgainstTheFiltersCalledDirectly)
{
    using S = const TBitmap&;
    const auto P = TRunMode::Preview;
    // A row gives a description, the step, its slider values, check boxes and colours, and last
    // the function that builds the expected picture. That function gets the destination bitmap and
    // changes it in place; the oil paint rows also read the source through their second parameter.
    // The mixer row uses six different values because the order changes on the way: sliders 10,
    // 20, 30, 40, 50, 60 reach the filter as 10, 30, 50, 20, 40, 60.
    CheckCases({
        {"amount 10 is 50, uniform, monochrome", "Grain", {{"Slider10", 10}}, {{"RadioButton10", true}, {"CheckBox1", true}},
         {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) {
             // The amount is multiplied by five: 10 gives 50 here and 7 gives 35 in the next row.
             filters::NoiseFilter(*d, 50, 1, true, 10.0f);
             // Part of this row's expected result, while the Gaussian row below has the noise
             // filter alone.
             pixel::CleanBitmap(*d);
         }},
        {"Gaussian, per channel (its generator seeded alike)", "Grain", {{"Slider10", 7}},
         {{"RadioButton11", true}, {"CheckBox1", false}}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { filters::NoiseFilter(*d, 35, 0, false, 10.0f); }},
        {"gain 0 and bias 100 are limited to 0.1 and 0.9", "Gain", {{"Slider11", 0}, {"Slider18", 100}}, {}, {}, 0, 0,
         P,
         [](TBitmapPtr& d, S, S) {
             // The sliders are divided by 100 and then limited, so 0 and 100 do not reach the
             // filter as 0.0 and 1.0. The row after this one, with 75 and 25, shows the plain
             // division.
             filters::GainFilter(*d, 0.1f, 0.9f);
             // The step softens after the gain. Leaving this out, or softening first, would give
             // other pixels.
             pixel::SoftenVeryLess(*d);
         }},
        {"gain 75 %, bias 25 %", "Gain", {{"Slider11", 75}, {"Slider18", 25}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) {
             filters::GainFilter(*d, 0.75f, 0.25f);
             pixel::SoftenVeryLess(*d);
         }},
        {"six mix values in the filter's order", "Channels Mixer",
         {{"Slider12", 10}, {"Slider13", 20}, {"Slider14", 30}, {"Slider15", 40}, {"Slider16", 50}, {"Slider17", 60}},
         {}, {}, 0, 0, P, [](TBitmapPtr& d, S, S) { filters::ChannelMixFilter(*d, 10, 30, 50, 20, 40, 60); }},
        {"3 levels", "Posterize", {{"Slider19", 3}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { filters::PosterizeFilter(*d, 3); }},
        {"0 levels go to the filter as 0", "Posterize", {{"Slider19", 0}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { filters::PosterizeFilter(*d, 0); }},
        {"one level 128 splits into the two colours", "Threshold", {{"Slider20", 128}, {"Slider21", 128}}, {},
         {{"cb1", 0xFF102030u}, {"cb2", 0xFFF0E0D0u}}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { filters::ThresholdFilter(*d, 128, 128, 0xFF102030u, 0xFFF0E0D0u); }},
        {"lower 40, upper 200", "Threshold", {{"Slider20", 40}, {"Slider21", 200}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { filters::ThresholdFilter(*d, 40, 200, 0xFF000000u, 0xFFFFFFFFu); }},
        {"radius 5 % is 0.4, threshold 0.5, softness 0.2", "Stamp",
         {{"Slider22", 5}, {"Slider23", 50}, {"Slider24", 20}}, {}, {{"cb3", 0xFF0000FFu}, {"cb4", 0xFFFFFF00u}}, 0, 0,
         P, [](TBitmapPtr& d, S, S) { filters::StampFilter(d, 0.4f, 0.5f, 0.2f, 0xFF0000FFu, 0xFFFFFF00u); }},
        {"radius 100 % is 8", "Stamp", {{"Slider22", 100}, {"Slider23", 30}, {"Slider24", 0}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { filters::StampFilter(d, 8.0f, 0.3f, 0.0f, 0xFF000000u, 0xFFFFFFFFu); }},
        {"amount 3 runs four passes", "Maximum", {{"Slider25", 3}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { Passes(d, 4, filters::MaximumFilter); }},
        {"amount 0 still runs one pass", "Maximum", {{"Slider25", 0}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { Passes(d, 1, filters::MaximumFilter); }},
        {"amount 2 runs three passes", "Minimum", {{"Slider26", 2}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { Passes(d, 3, filters::MinimumFilter); }},
        {"amount 0 still runs one pass", "Minimum", {{"Slider26", 0}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { Passes(d, 1, filters::MinimumFilter); }},
        {"amount 4 runs five passes", "Despeckle", {{"Slider27", 4}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S) { Passes(d, 5, filters::DespeckleFilter); }},
        {"levels 50 % are Round(127.5) = 128", "Oil Paint", {{"Slider41", 3}, {"Slider42", 50}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S s, S) { filters::OilFilter(s, *d, 3, 128); }},
        {"levels 1 % are Round(2.55) = 3, width 1", "Oil Paint", {{"Slider41", 1}, {"Slider42", 1}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S s, S) { filters::OilFilter(s, *d, 1, 3); }},
        {"levels 100 % are 255", "Oil Paint", {{"Slider41", 2}, {"Slider42", 100}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S s, S) { filters::OilFilter(s, *d, 2, 255); }},
    });
}

// A stop inside the first of many passes ends the step there: the later
// passes neither run nor yield, and FDest holds the partial first pass.
TEST_F(ColourPointStepsTest, RepeatedFiltersStopBetweenTheirPasses)
{
    struct Case {
        const char* step;
        // The name of the slider that sets the number of passes, not a value.
        const char* amount;
        void (*filter)(const TBitmap&, TBitmap&);
    };
    for (const Case& c : {Case{"Maximum", "Slider25", filters::MaximumFilter},
                          Case{"Minimum", "Slider26", filters::MinimumFilter},
                          Case{"Despeckle", "Slider27", filters::DespeckleFilter}}) {
        SCOPED_TRACE(c.step);
        // An amount of 20 would mean 21 passes, far more than can finish before the stop.
        Set(c.amount, 20);
        TBitmap result;
        int yields = 0;
        {
            // The trigger stops the run at the third yield. Its inner scope ends before the
            // expected picture is built, so this stop cannot leak into the direct call, and the
            // count is read while the trigger still exists.
            testing_support::StopTrigger stop(3);
            result = Step(c.step);
            yields = stop.Yields();
        }
        TBitmapPtr expected = Input();
        {
            // A second trigger with the same count makes the single direct pass break off at the
            // same place, so two partly filtered pictures are compared.
            testing_support::StopTrigger stop(3);
            const TBitmap scratch = *expected;
            c.filter(scratch, *expected);
        }
        // A pass that started after the stop and yielded again would push this count above 3, even
        // if it left the pixels alone.
        EXPECT_EQ(yields, 3);
        EXPECT_TRUE(SamePixels(result, *expected));
    }
}

TEST_F(ColourPointStepsTest, GaussianGrainReplaysOnlyWithItsGeneratorSeeded)
{
    Check("RadioButton11", true);
    const TBitmap first = Step("Grain", 3);
    // The same seed must give the same grain; only then does the difference checked at the end say
    // something about the seeds.
    EXPECT_TRUE(SamePixels(Step("Grain", 3), first));
    // This generator gets the seed 3 again while the run-time library's gets 4. A changed picture
    // therefore means that the Gaussian grain draws from the run-time library's generator.
    pixel::Rnd::RandSeed = 3;
    platform::rtl::RandSeed = 4;
    // The step is run by hand because Step() takes one seed of its own and could not keep the two
    // generators apart.
    auto run = engine_->StepRun(TRunMode::Preview, "Grain");
    (*registry_.Find("Grain"))(run);
    EXPECT_FALSE(SamePixels(*engine_->Internals().FDest(), first));
}

}  // namespace
