// The GPU-filter steps: a table over all fourteen with catalogue defaults,
// the conversions of their controls (checked against the wrappers called
// directly), the target of the transitions and a stop before the filter.
#include <gtest/gtest.h>

#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "filters/gpu_wrappers.h"
#include "pixel/alpha.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"

namespace {

using chain::TRunMode;
using chain::TWriter;
using platform::TBitmap;
using platform::TBitmapPtr;
using testing_support::SamePixels;

// Names as the registry knows them. The table test and the stop test both loop over this list, so
// a new step gets those checks only once it is added here.
const char* const kGpuSteps[] = {
    "Gaussian Blur", "Gaussian Blur 2", "Emboss", "Box Blur", "Radial Blur", "Paper Sketch", "Pencil Stroke",
    "Toon",          "Banded Swirl",    "Bands",  "Ripple 2", "Wave",        "Crumple",      "Wiggle"};

// Puts one small picture in all three source bitmaps and runs single adapters on it. Expected
// results come from calling the filter wrapper directly on a copy of the same input.
class GpuFilterStepsTest : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        chain::steps::RegisterAllSteps(registry_);
        Make();
        TBitmap picture = testing_support::NoiseBitmap(24, 16, 7);
        // Masks the top row's alpha down to 0x00, 0x10, 0x20 or 0x30 (0xFF becomes 0x30, 0x4F
        // becomes 0x00) and keeps its colours, so one row is always mostly transparent.
        for (int x = 0; x < 24; ++x) picture.SetPixel(x, 0, picture.Pixel(x, 0) & 0x30FFFFFFu);
        *engine_->Internals().FSourceEdit = picture;
        *engine_->Internals().FSource = picture;
        *engine_->Internals().FSource2 = picture;
    }
    // Runs one step's adapter on FSource as the executor would.
    TBitmap Step(const std::string& name, uint32_t seed = 99)
    {
        // Reseeded on every call; otherwise a step that draws random numbers would carry on the
        // sequence of the previous run and two runs could not be compared.
        pixel::Rnd::RandSeed = seed;
        auto run = engine_->StepRun(TRunMode::Preview, name);
        (*registry_.Find(name))(run);
        return *engine_->Internals().FDest();
    }
    // A fresh copy for each call, because the wrappers write their result into the bitmap they are
    // given and FSource has to stay the input of the step.
    TBitmapPtr Input() const { return std::make_shared<TBitmap>(*engine_->Internals().FSource); }
    void Set(const char* name, double value) { engine_->Controls.SetValue(name, value, TWriter::Program); }
};

TEST_F(GpuFilterStepsTest, EveryStepWithDefaultsKeepsItsSourceGivesItsSizeAndRepeats)
{
    for (const char* name : kGpuSteps) {
        SCOPED_TRACE(name);
        ASSERT_NE(registry_.Find(name), nullptr);
        const TBitmap source = *engine_->Internals().FSource;
        const TBitmap first = Step(name);
        EXPECT_TRUE(SamePixels(*engine_->Internals().FSource, source));
        EXPECT_EQ(first.Width(), 24);
        EXPECT_EQ(first.Height(), 16);
        // Same default seed and same controls as the first run, so the pixels must match exactly.
        EXPECT_TRUE(SamePixels(Step(name), first));
    }
}

TEST_F(GpuFilterStepsTest, GaussianBlursShareTheirControlsWithDifferentScales)
{
    // One slider value, two scales: 50 becomes radius 5.0 for "Gaussian Blur" and stays 50.0 for
    // "Gaussian Blur 2" below.
    Set("Slider6", 50);
    engine_->Controls.SetChecked("CheckBox47", false, TWriter::Program);
    TBitmapPtr expected = Input();
    pixel::GaussianBlur(expected, 5.0f, false);
    const TBitmap blurred = Step("Gaussian Blur");
    EXPECT_TRUE(SamePixels(blurred, *expected));
    // The nearly transparent top row borders on rows with other alpha values, so a blur that also
    // spread alpha would show here.
    for (int x = 0; x < 24; ++x) EXPECT_EQ(blurred.Pixel(x, 0) >> 24, engine_->Internals().FSource->Pixel(x, 0) >> 24);

    TBitmapPtr expectedMax = Input();
    filters::GaussianBlurMax(expectedMax, 50.0f, false);
    EXPECT_TRUE(SamePixels(Step("Gaussian Blur 2"), *expectedMax));

    Set("Slider6", 0);
    TBitmapPtr none = Input();
    pixel::GaussianBlur(none, 0.0f, false);
    EXPECT_TRUE(SamePixels(Step("Gaussian Blur"), *none));
}

TEST_F(GpuFilterStepsTest, ConversionsOfTheControls)
{
    Set("TrackBar1", 40);
    Set("TrackBar2", -50);  // centre left of the picture: x = -12 on 24 pixels
    Set("TrackBar3", 150);
    TBitmapPtr radial = Input();
    // 40 / 10 = 4.0; the centre is a percentage of each side: -50% of 24 is -12 and 150% of 16 is
    // 24.
    filters::RadialBlur(radial, 4.0f, -12.0f, 24.0f);
    EXPECT_TRUE(SamePixels(Step("Radial Blur"), *radial));

    Set("TrackBar40", 25);
    Set("TrackBar41", 7);
    TBitmapPtr emboss = Input();
    // Both controls count in tenths: 25 gives 2.5 and 7 gives 0.7.
    filters::Emboss(emboss, 2.5f, 0.7f);
    EXPECT_TRUE(SamePixels(Step("Emboss"), *emboss));

    Set("TrackBar16", 30);
    Set("TrackBar19", 150);
    Set("TrackBar14", 25);
    Set("TrackBar15", 75);
    TBitmapPtr ripple = Input();
    // 30 and 150 are hundredths (0.3 and 1.5), the centre is 25% of 24 = 6 and 75% of 16 = 12,
    // while TrackBar17 and TrackBar18 pass unscaled at their defaults.
    filters::Ripple2(ripple, 0.3f, static_cast<float>(engine_->Controls.Value("TrackBar17")),
                     static_cast<float>(engine_->Controls.Value("TrackBar18")), 1.5f, 6.0f, 12.0f);
    EXPECT_TRUE(SamePixels(Step("Ripple 2"), *ripple));
}

TEST_F(GpuFilterStepsTest, CrumpleWithAnEmptyBufferMixesTowardsItsOwnInput)
{
    engine_->Controls.SelectItem("cbc", "From Buffer#2", TWriter::Program);
    *engine_->Internals().FSource2 = testing_support::Filled(24, 16, 0xFF00FF00u);  // the step's own input copy
    Set("TrackBar21", 60);
    pixel::Rnd::RandSeed = 1234;
    // The step takes its seed from the first draw after RandSeed; Step() sets 1234 again, so the
    // adapter draws this same number.
    const float seed = static_cast<float>(pixel::Rnd::Random());
    TBitmapPtr target = std::make_shared<TBitmap>(*engine_->Internals().FSource2);
    TBitmapPtr expected = Input();
    filters::Crumple(expected, target, 60.0f, seed);
    EXPECT_TRUE(SamePixels(Step("Crumple", 1234), *expected));

    // A buffer of another size is brought to the step's size first.
    *engine_->Internals().Layers.ImageBuffer2 = testing_support::Filled(5, 3, 0xFFFF0000u);
    const TBitmap withBuffer = Step("Crumple", 1234);
    EXPECT_EQ(withBuffer.Width(), 24);
    // The red buffer must now be the mix target; a result equal to the green mix would mean that
    // the buffer was ignored.
    EXPECT_FALSE(SamePixels(withBuffer, *expected));
}

TEST_F(GpuFilterStepsTest, StopBeforeTheFilterLeavesTheCopyOfTheInput)
{
    // The stop is raised from the message hook, so it arrives while the step is already running,
    // not before it starts.
    pixel::ApplicationProcessMessages = [] { pixel::FlagEnd = 1; };
    for (const char* name : kGpuSteps) {
        SCOPED_TRACE(name);
        // The previous step's hook left the flag at 1, which would stop the next one before its
        // own yield.
        pixel::FlagEnd = 0;
        EXPECT_TRUE(SamePixels(Step(name), *engine_->Internals().FSource));
    }
}

TEST_F(GpuFilterStepsTest, ReplayedCrumpleLineGivesTheSameResultInARun)
{
    engine_->Codec.SelectFilter("Crumple");
    engine_->Codec.VariantX = 4321;
    const std::string line = engine_->Codec.FilterToMacro();
    engine_->Codec.FilterName.clear();
    SetChain({line});
    Mode(TRunMode::Submission);
    ASSERT_TRUE(Request("").Completed);
    const TBitmap first = *engine_->Internals().FDest();
    // RandSeed is not set before either run, so equal pictures have to come from the values in the
    // replayed line.
    Mode(TRunMode::Submission);
    ASSERT_TRUE(Request("").Completed);
    EXPECT_TRUE(SamePixels(*engine_->Internals().FDest(), first));
    // Rules out a chain that merely passes the picture through, which would repeat just as well.
    EXPECT_FALSE(SamePixels(first, *engine_->Internals().FSourceEdit));
}

}  // namespace
