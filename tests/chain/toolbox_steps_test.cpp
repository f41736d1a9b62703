// The toolbox steps: their control conversions against the toolbox routines
// called directly with hand-worked arguments, the partial result of a
// stopped composite, the fill and the scratch bitmap of "Make Seamless".
#include <gtest/gtest.h>

#include <functional>

#include "pixel/alpha.h"
#include "pixel/convolution.h"
#include "pixel/grey_keying.h"
#include "pixel/rectangles.h"
#include "pixel/texture_mapping.h"
#include "step_fixture.h"
#include "support/stop_trigger.h"

namespace {

using chain::TRunMode;
using platform::TBitmap;
using platform::TBitmapPtr;
using testing_support::SamePixels;
using testing_support::TConversionCase;

class ToolboxStepsTest : public testing_support::StepFixture {};

// The outline passes with a hand-worked blur radius.
void Outline(TBitmapPtr& d, float radius)
{
    pixel::GaussianBlur(d, radius, true);
    pixel::FindEdgesLaplace(*d);
    pixel::GrayScale(*d);
    pixel::Negative(d);
    pixel::Sharpen(*d);
}

// Builds the picture that the "Drawing" step should give: the outline with its white keyed out
// within the tolerance, softened by a fixed 0.5 blur and laid over the untouched source. Both
// values arrive already converted, so 20 % smoothness comes in as 3 x 0.20 = 0.6.
void Drawing(TBitmapPtr& d, const TBitmap& source, float radius, float tolerance)
{
    Outline(d, radius);
    pixel::CromaKey(*d, 0xFFFFFFFFu, tolerance);
    pixel::GaussianBlur(d, 0.5f, true);
    TBitmapPtr lines = d;
    // Points d at a new copy of the source instead of assigning through *d: lines still shares the
    // old bitmap, and writing into that would wipe out the strokes that the blend needs.
    d = std::make_shared<TBitmap>(source);
    pixel::NormalBlend(*d, *lines, true);
}

TEST_F(ToolboxStepsTest, ConversionsAgainstTheToolboxCalledDirectly)
{
    using S = const TBitmap&;
    // Each case sets a step's controls and compares its picture with what the lambda makes. The
    // cell sizes that end in .5 pin rounding to even: 2.5 goes to 2 but 3.5 to 4. For "Mosaic 2",
    // cell 6 is halved to 3 on 1100 pixels and multiplied by the rounded scale, so 150 % and 250 %
    // both give 3 x 2 = 6, and 350 % gives 3 x 4 = 12.
    CheckCases({
        {"smoothness 15 % blurs by 3 x 0.15", "Outline", {{"Slider1", 15}}, {}, {}, 0, 0, TRunMode::Preview,
         [](TBitmapPtr& d, S, S) { Outline(d, 0.45f); }},
        {"smoothness 0 blurs by 0", "Outline", {{"Slider1", 0}}, {}, {}, 0, 0, TRunMode::Preview,
         [](TBitmapPtr& d, S, S) { Outline(d, 0.0f); }},
        {"smoothness 20 %, soften pen 50 % keys within 0.4", "Drawing", {{"Slider2", 20}, {"Slider3", 50}}, {}, {}, 0,
         0, TRunMode::Preview, [](TBitmapPtr& d, S s, S) { Drawing(d, s, 0.6f, 0.4f); }},
        {"soften pen 0 keys out pure white only", "Drawing", {{"Slider2", 15}, {"Slider3", 0}}, {}, {}, 0, 0,
         TRunMode::Preview, [](TBitmapPtr& d, S s, S) { Drawing(d, s, 0.45f, 0.0f); }},
        {"spray 50 % is 10 pixels, smoothness 30 % blurs by 0.9", "Painting 1", {{"Slider4", 50}, {"Slider5", 30}},
         {}, {}, 0, 0, TRunMode::Preview,
         [](TBitmapPtr& d, S, S) {
             // One percent of spray is 0.2 pixels, so 50 gives 10 here, and the blur follows the
             // same rule as the outline: 3 x 0.30 = 0.9.
             pixel::Spray(10, *d);
             pixel::GaussianBlur(d, 0.9f, true);
             pixel::Sharpen(*d);
         }},
        {"spray 13 % is Round(2.6) = 3 pixels", "Painting 1", {{"Slider4", 13}, {"Slider5", 0}}, {}, {}, 0, 0,
         TRunMode::Preview,
         [](TBitmapPtr& d, S, S) {
             pixel::Spray(3, *d);
             pixel::GaussianBlur(d, 0.0f, true);
             pixel::Sharpen(*d);
         }},
        // Sizes through SetValue on an edited picture whose smaller side is
        // 1100 pixels: half the page's value.
        {"cell 10 on 1100 pixels is 5", "Mosaic", {{"Slider7", 10}}, {}, {}, 1300, 1100, TRunMode::Preview,
         [](TBitmapPtr& d, S, S) { pixel::Mosaic(*d, 5); }},
        {"cell 5 on 1100 pixels is Round(2.5) = 2", "Mosaic", {{"Slider7", 5}}, {}, {}, 1300, 1100,
         TRunMode::Preview, [](TBitmapPtr& d, S, S) { pixel::Mosaic(*d, 2); }},
        {"cell 7 on 1100 pixels is Round(3.5) = 4", "Mosaic", {{"Slider7", 7}}, {}, {}, 1300, 1100,
         TRunMode::Preview, [](TBitmapPtr& d, S, S) { pixel::Mosaic(*d, 4); }},
        {"cell 10 in a submission run is 10", "Mosaic", {{"Slider7", 10}}, {}, {}, 1300, 1100,
         TRunMode::Submission, [](TBitmapPtr& d, S, S) { pixel::Mosaic(*d, 10); }},
        {"a cell rounding to 1 leaves the picture", "Mosaic", {{"Slider7", 3}}, {}, {}, 1300, 500,
         TRunMode::Preview, [](TBitmapPtr&, S, S) {}, false},
        {"scale 150 % doubles the cell (Round(1.5) = 2)", "Mosaic 2", {{"Slider207", 6}, {"Slider208", 150}}, {}, {},
         1100, 1100, TRunMode::Preview, [](TBitmapPtr& d, S, S) { pixel::Mosaic(*d, 6); }},
        {"scale 250 % doubles it too (Round(2.5) = 2)", "Mosaic 2", {{"Slider207", 6}, {"Slider208", 250}}, {}, {},
         1100, 1100, TRunMode::Preview, [](TBitmapPtr& d, S, S) { pixel::Mosaic(*d, 6); }},
        {"scale 350 % multiplies by 4", "Mosaic 2", {{"Slider207", 6}, {"Slider208", 350}}, {}, {}, 1100, 1100,
         TRunMode::Preview, [](TBitmapPtr& d, S, S) { pixel::Mosaic(*d, 12); }},
        {"radius 15 on 1100 pixels is Round(7.5) = 8", "Spray", {{"Slider8", 15}}, {}, {}, 1100, 1100,
         TRunMode::Preview, [](TBitmapPtr& d, S, S) { pixel::Spray(8, *d); }},
        {"fixed kernel", "Color Emboss 2", {}, {}, {}, 0, 0, TRunMode::Preview,
         [](TBitmapPtr& d, S, S) { pixel::ColorEmboss(*d); }},
        {"fixed kernel", "Edge Emboss 2", {}, {}, {}, 0, 0, TRunMode::Preview,
         [](TBitmapPtr& d, S, S) { pixel::EdgeEmbossMore(*d); }},
        {"fixed kernel", "High Pass", {}, {}, {}, 0, 0, TRunMode::Preview,
         [](TBitmapPtr& d, S, S) { pixel::HiPass(*d); }},
        {"kernel, then grey", "High Pass 2", {}, {}, {}, 0, 0, TRunMode::Preview,
         [](TBitmapPtr& d, S, S) {
             pixel::HighPass2(*d);
             pixel::GrayScale(*d);
         }},
        {"shifts 30 % and 70 %", "Make Seamless", {{"TrackBar29", 30}, {"TrackBar30", 70}}, {}, {}, 0, 0,
         TRunMode::Preview, [](TBitmapPtr& d, S s, S) { pixel::MakeSeamless(s, *d, 30, 70); }},
    });
}

TEST_F(ToolboxStepsTest, FillColorKeepsTheSizeAndIgnoresThePixels)
{
    Colour("cb66", 0xFF123456u);
    const TBitmap filled = Step("Fill Color");
    EXPECT_TRUE(SamePixels(filled, testing_support::Filled(24, 16, 0xFF123456u)));
    // cb66 still holds the opaque colour at this point, so the all-zero picture shows that the
    // ticked box overrides it with full transparency, at the unchanged 24 x 16 size.
    Check("CheckBox13", true);
    EXPECT_TRUE(SamePixels(Step("Fill Color"), testing_support::Filled(24, 16, 0u)));
}

TEST_F(ToolboxStepsTest, MakeSeamlessLeavesTheScratchBitmapAtTenByTen)
{
    *engine_->Internals().Tmp = testing_support::Filled(3, 3, 0xFFFFFFFFu);
    Step("Make Seamless");
    EXPECT_EQ(engine_->Internals().Tmp->Width(), 10);
    EXPECT_EQ(engine_->Internals().Tmp->Height(), 10);
}

// Compares three runs of each step: seed 5, then the same with only the run-time library's seed
// moved to 6, then 5 again. The middle run must differ and the last must match the first, which
// ties the scatter to that one generator.
TEST_F(ToolboxStepsTest, SprayAndPaintingDrawFromTheRunTimeLibrarysGenerator)
{
    UsePicture(Picture(48, 32));
    for (const char* name : {"Spray", "Painting 1"}) {
        SCOPED_TRACE(name);
        Set("Slider8", 2200);  // beyond its maximum: read back as 100
        EditSize(2200, 2200);
        const TBitmap first = Step(name, 5);
        // Rnd seeded alike, the run-time library's generator not.
        pixel::Rnd::RandSeed = 5;
        platform::rtl::RandSeed = 6;
        // The step is run by hand here because Step takes a single seed, while this run needs the
        // two generators to start from different ones.
        auto run = engine_->StepRun(TRunMode::Preview, name);
        (*registry_.Find(name))(run);
        EXPECT_FALSE(SamePixels(*engine_->Internals().FDest(), first));
        EXPECT_TRUE(SamePixels(Step(name, 5), first));
    }
}

// A stop between the passes of a composite hands on the passes done so far.
// The stop is requested at the step's own yield after pass k: the passes'
// own yields (counted on a direct run) plus one per pass before it.
TEST_F(ToolboxStepsTest, StoppedCompositeReturnsItsPartialResult)
{
    // 40 % smoothness converts to 3 x 0.40 = 1.2, the radius written into the first pass below.
    Set("Slider1", 40);
    const std::function<void(TBitmapPtr&)> passes[] = {
        [](TBitmapPtr& d) { pixel::GaussianBlur(d, 1.2f, true); },
        [](TBitmapPtr& d) { pixel::FindEdgesLaplace(*d); },
        [](TBitmapPtr& d) { pixel::GrayScale(*d); },
        [](TBitmapPtr& d) { pixel::Negative(d); },
    };
    // Not reset inside the loop: every round adds one pass, so in round k this holds the result of
    // the first k passes, and passYields the yields they made.
    TBitmapPtr expected = Input();
    int passYields = 0;
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        {
            // Made without a number, this trigger only counts. Its own block ends it before the
            // stopping trigger is created, so the two never overlap.
            testing_support::StopTrigger count;
            passes[k - 1](expected);
            passYields += count.Yields();
        }
        TBitmap result;
        {
            // Example: if the first two passes yielded 3 and 2 times, round 2 stops at yield 5 + 2
            // = 7, the step's own yield after its second pass. The equal count afterwards shows
            // that nothing more yields once the stop is requested.
            testing_support::StopTrigger stop(passYields + k);
            result = Step("Outline");
            EXPECT_EQ(stop.Yields(), passYields + k);
        }
        EXPECT_TRUE(SamePixels(result, *expected));
    }
    // "Drawing" stopped after its first pass: the blurred copy, no blend.
    Set("Slider2", 40);
    TBitmap drawing;
    {
        testing_support::StopTrigger stop(1);
        drawing = Step("Drawing");
    }
    TBitmapPtr blurred = Input();
    pixel::GaussianBlur(blurred, 1.2f, true);
    EXPECT_TRUE(SamePixels(drawing, *blurred));
}

}  // namespace
