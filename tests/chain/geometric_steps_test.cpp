// The geometric transform steps: their control conversions against the
// transforms called directly with hand-worked arguments (degrees to radians,
// percent to fraction, sizes scaled by SetValue and SetValue10e), the edge
// action each box selects, and which copy of the input each step reads.
#include <gtest/gtest.h>

#include "filters/geometric_transforms.h"
#include "filters/neighbourhood.h"
#include "step_fixture.h"

namespace {

using chain::TRunMode;
using platform::TBitmap;
using platform::TBitmapPtr;
using testing_support::SamePixels;

// Fixture for rows that run a step by name and compare it with a lambda making the direct filter
// call. The lambdas take the destination and both input copies, and use s or s2 to state which
// copy the step must read: Polar, Rotate, Shear and Glowing Edges use s, while Kaleido scope,
// Marble and Ripple use s2.
class GeometricStepsTest : public testing_support::StepFixture {
protected:
    // gtest calls only the most derived SetUp, so the base one must be called by hand. It goes
    // first so that nothing it prepares can replace the differing picture set here.
    void SetUp() override
    {
        StepFixture::SetUp();
        // FSource2 differs from FSource here, so a step reading the wrong
        // copy shows.
        *engine_->Internals().FSource2 = Picture(24, 16, 11);
    }
};

// An unticked box does not mean the same everywhere: Kaleido scope and Polar then expect edge
// action 0 (black), Marble and Ripple expect 2 (repeated edges). A ticked box gives 1 in all four.
TEST_F(GeometricStepsTest, ConversionsAgainstTheTransformsCalledDirectly)
{
    using S = const TBitmap&;
    const auto P = TRunMode::Preview;
    CheckCases({
        {"angles as the page shows them, centre as fractions; unclamped is black", "Kaleido scope",
         {{"Slider43", 25}, {"Slider44", 75}, {"Slider45", 30}, {"Slider46", -60}, {"Slider47", 10}, {"Slider48", 5}},
         {{"CheckBox8", false}}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S s2) {
             // Only the centre is divided by 100 (25 becomes 0.25). Both angles stay in degrees,
             // unlike those of Rotate and Shear, and the negative one keeps its sign.
             filters::KaleidoscopeFilter(s2, *d,
                                         {.edgeAction = 0, .angle = 30.0f, .angle2 = -60.0f, .centreX = 0.25f,
                                          .centreY = 0.75f, .sides = 5, .radius = 10.0f});
         }},
        {"clamped wraps (1)", "Kaleido scope", {}, {{"CheckBox8", true}}, {}, 0, 0, P,
         [](TBitmapPtr& d, S, S s2) {
             // No slider is set in this row, so the centre, sides and radius expected here pin the
             // defaults.
             filters::KaleidoscopeFilter(s2, *d,
                                         {.edgeAction = 1, .angle = 0.0f, .angle2 = 0.0f, .centreX = 0.5f,
                                          .centreY = 0.5f, .sides = 6, .radius = 0.0f});
         }},
        // SetValue on an edited picture whose smaller side is 1100 pixels.
        {"scale 20 on 1100 pixels is 10; unclamped repeats the edges (2)", "Marble",
         {{"Slider49", 20}, {"Slider50", 3}}, {{"CheckBox9", false}}, {}, 1100, 1500, P,
         [](TBitmapPtr& d, S, S s2) {
             // The factor is the smaller side / 2200, so 20 x 1100 / 2200 = 10. One slider feeds
             // both scales; the turbulence is not scaled.
             filters::MarbleFilter(s2, *d, {.edgeAction = 2, .xScale = 10.0f, .yScale = 10.0f, .turbulence = 3.0f});
         }},
        {"clamped wraps (1); scale 7 is 3.5", "Marble", {{"Slider49", 7}, {"Slider50", 1}}, {{"CheckBox9", true}}, {},
         1100, 1500, P, [](TBitmapPtr& d, S, S s2) {
             // 7 x 0.5 stays 3.5: the scaled size must not be rounded to a whole number.
             filters::MarbleFilter(s2, *d, {.edgeAction = 1, .xScale = 3.5f, .yScale = 3.5f, .turbulence = 1.0f});
         }},
        {"scale 20 in a submission run is 20", "Marble", {{"Slider49", 20}}, {}, {}, 1100, 1500, TRunMode::Submission,
         [](TBitmapPtr& d, S, S s2) {
             // The picture is again 1100 x 1500, so only the run mode explains why 20 is not
             // halved.
             filters::MarbleFilter(s2, *d, {.edgeAction = 1, .xScale = 20.0f, .yScale = 20.0f, .turbulence = 1.0f});
         }},
        {"mode 3 is 2; unclamped is black", "Polar", {{"Slider51", 3}}, {{"CheckBox10", false}}, {}, 0, 0, P,
         [](TBitmapPtr& d, S s, S) { filters::PolarFilter(s, *d, {.edgeAction = 0, .mode = 2}); }},
        {"mode 1 is 0; clamped wraps", "Polar", {{"Slider51", 1}}, {{"CheckBox10", true}}, {}, 0, 0, P,
         [](TBitmapPtr& d, S s, S) { filters::PolarFilter(s, *d, {.edgeAction = 1, .mode = 0}); }},
        {"mode 4 is wave type 3; sizes halved on 1100 pixels; unclamped repeats the edges", "Ripple",
         {{"Slider52", 10}, {"Slider53", 30}, {"Slider54", 7}, {"Slider55", 40}, {"Slider56", 4}},
         {{"CheckBox11", false}}, {}, 1100, 1100, P,
         [](TBitmapPtr& d, S, S s2) {
             // The sliders go axis by axis (x amplitude, x wavelength, y amplitude, y wavelength),
             // while the parameters list both amplitudes first. Four different values make a
             // swapped pair show: 10, 30, 7, 40 become 5, 15, 3.5, 20.
             filters::RippleFilter(s2, *d,
                                   {.edgeAction = 2, .xAmplitude = 5.0f, .yAmplitude = 3.5f, .xWavelength = 15.0f,
                                    .yWavelength = 20.0f, .waveType = 3});
         }},
        {"mode 1 is sine; clamped wraps", "Ripple",
         {{"Slider52", 20}, {"Slider53", 10}, {"Slider54", 0}, {"Slider55", 1}, {"Slider56", 1}},
         {{"CheckBox11", true}}, {}, 2200, 2200, P,
         [](TBitmapPtr& d, S, S s2) {
             // At 2200 pixels the factor is 1, so the values arrive unchanged, including an
             // amplitude of 0 and a wavelength of 1.
             filters::RippleFilter(s2, *d,
                                   {.edgeAction = 1, .xAmplitude = 20.0f, .yAmplitude = 0.0f, .xWavelength = 10.0f,
                                    .yWavelength = 1.0f, .waveType = 0});
         }},
        {"90 degrees", "Rotate", {{"Slider57", 90}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S s, S) {
             filters::RotateFilter(s, *d, {.edgeAction = 1, .angle = 1.5707963267948966f});
         }},
        {"360 degrees", "Rotate", {{"Slider57", 360}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S s, S) {
             // A full turn is passed as 2 pi and not reduced to 0.
             filters::RotateFilter(s, *d, {.edgeAction = 1, .angle = 6.283185307179586f});
         }},
        {"30 and 45 degrees, offsets 25 % of 24 and 50 % of 16", "Shear",
         {{"Slider58", 30}, {"Slider59", 45}, {"Slider60", 25}, {"Slider61", 50}}, {}, {}, 0, 0, P,
         [](TBitmapPtr& d, S s, S) {
             // The x offset is a share of the width (24 x 0.25 = 6) and the y offset of the height
             // (16 x 0.5 = 8). With the sides swapped they would be 4 and 12.
             filters::ShearFilter(s, *d,
                                  {.edgeAction = 1, .xAngle = 0.5235987755982988f, .yAngle = 0.7853981633974483f,
                                   .xOffset = 6.0f, .yOffset = 8.0f});
         }},
        // SetValue10e: the page's value x (smaller side / 220), then / 100.
        {"brightness 100 on 2200 pixels is 10", "Glowing Edges", {{"Slider62", 100}}, {}, {}, 2200, 2400, P,
         [](TBitmapPtr& d, S s, S) { filters::EdgeFilter(s, *d, 10.0f); }},
        {"brightness 50 on 440 pixels is 1", "Glowing Edges", {{"Slider62", 50}}, {}, {}, 440, 440, P,
         [](TBitmapPtr& d, S s, S) { filters::EdgeFilter(s, *d, 1.0f); }},
        {"brightness 100 in a submission run is 1", "Glowing Edges", {{"Slider62", 100}}, {}, {}, 2200, 2400,
         TRunMode::Submission, [](TBitmapPtr& d, S s, S) { filters::EdgeFilter(s, *d, 1.0f); }},
    });
}

}  // namespace
