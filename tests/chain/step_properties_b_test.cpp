// One table over the cellular, painting, generator and single-call steps,
// each run on a small picture with the catalogue defaults: the step keeps
// its source unchanged, gives the picture's size, gives the same pixels on a
// second run of the same line, and a stop requested at its first yield ends
// it promptly: a handful of yields at most (the yields one row owes, one per
// pass still called), never one per row of the passes after the stop.
#include <gtest/gtest.h>

#include <string>

#include "step_family_fixture.h"

namespace {

using platform::TBitmap;
using testing_support::SamePixels;

const char* const kSteps[] = {
    // Cellular.
    "Crystallize", "Pointillize", "Cellular", "Cellular 2",
    // Painting.
    "Painting 2", "Water Paint", "Trace Contour", "Glint", "Painting 3", "Colors Change",
    // Generators.
    "Brownian Motion", "Caustics", "Brushed Metal", "Wood",
    // Single calls.
    "Perlin Noise", "Draw Edges", "Tones Change", "Painting 4", "Quantize Colors", "Equalize Brightness",
    "Refraction", "Texture", "Mean Shift", "Plasma", "Pencil Sketch", "Unsharp Mask 2", "Motion Blur", "Median",
    "Oil Painting 2", "Linear Auto Level", "Levels Adjustment"};

class StepPropertiesBTest : public testing_support::StepFamilyTest {
protected:
    // The step with the catalogue defaults, Rnd seeded as a line's variant
    // would seed it.
    TBitmap Run(const char* name)
    {
        Controls().ResetDefaults(chain::TWriter::Program);
        return Step(name, 4321);
    }
};

TEST_F(StepPropertiesBTest, EveryStepKeepsItsSourceGivesItsSizeAndReplays)
{
    for (const char* name : kSteps) {
        SCOPED_TRACE(name);
        ASSERT_NE(registry_.Find(name), nullptr);
        const TBitmap source = *engine_->FSource;
        const TBitmap first = Run(name);
        EXPECT_TRUE(SamePixels(*engine_->FSource, source));
        EXPECT_EQ(first.Width(), kWidth);
        EXPECT_EQ(first.Height(), kHeight);
        EXPECT_TRUE(SamePixels(Run(name), first));
    }
}

TEST_F(StepPropertiesBTest, StopAtTheFirstYieldEndsEveryStepPromptly)
{
    for (const char* name : kSteps) {
        SCOPED_TRACE(name);
        StopOnYield(1);
        const TBitmap stopped = Run(name);
        EXPECT_LE(Yields(), 8);
        EXPECT_EQ(stopped.Width(), kWidth);
        EXPECT_EQ(stopped.Height(), kHeight);
    }
}

}  // namespace
