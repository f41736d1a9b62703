// "Painterly": the controls turned into the renderer's arguments (checked
// against the renderer called directly), the live canvas the host sees while
// the strokes grow, the partial painting after a stop, FlagPainterly and the
// yield hook restored on every way out, and the submission run.
#include <gtest/gtest.h>

#include <stdexcept>

#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "filters/painterly.h"
#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"
#include "support/stop_trigger.h"

namespace {

using chain::TRunMode;
using chain::TWriter;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::SamePixels;

// A recording host that also keeps every live canvas it is shown.
class LiveHost : public testing_support::RecordingHost {
public:
    std::vector<TBitmap> Canvases;
    std::vector<bool> PainterlyFlags;
    bool Throw = false;
    void ShowLiveCanvas(const TBitmap& canvas) override
    {
        if (Throw) throw std::runtime_error("the view is gone");
        Canvases.push_back(canvas);
        PainterlyFlags.push_back(pixel::FlagPainterly != 0);
    }
};

// A picture with detail enough for several hundred strokes per layer, its
// top rows transparent.
TBitmap Picture()
{
    TBitmap b = testing_support::NoiseBitmap(120, 90, 21);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t a = y < 10 ? 0u : 255u;
            b.SetPixel(x, y, (b.Pixel(x, y) & 0x00FFFFFFu) | a << 24);
        }
    return b;
}

class PainterlyStepsTest : public testing_support::EngineFixture {
protected:
    LiveHost live_;
    void SetUp() override
    {
        EngineFixture::SetUp();
        chain::steps::RegisterAllSteps(registry_);
        Make();
        engine_->SetHost(live_);
        engine_->Internals().PauseAfterStep = engine_->Internals().PauseBeforeStep = 0;
        *engine_->Internals().FSourceEdit = Picture();
        *engine_->Internals().FSource = Picture();
        *engine_->Internals().FSource2 = Picture();
        Set("Slider172", 3);  // brush radius 4, then 2: many strokes
    }
    void Set(const char* name, double v) { engine_->Controls.SetValue(name, v, TWriter::Program); }
    TBitmap Step(TRunMode mode = TRunMode::Preview, uint32_t seed = 77)
    {
        pixel::Rnd::RandSeed = seed;
        auto run = engine_->StepRun(mode, "Painterly");
        (*registry_.Find("Painterly"))(run);
        return *engine_->Internals().FDest();
    }
    // The renderer called directly with the arguments the defaults and the
    // values set in ConversionsOfTheControls give.
    static TBitmap Direct(const TBitmap& source, uint32_t seed, double blur, double red, TAlphaColor paper)
    {
        TBitmap painted(source.Width(), source.Height());
        pixel::Rnd::RandSeed = seed;
        filters::painterly::Painting(source, painted,
                                     {.blurFactor = blur,
                                      .brushSize = 3,
                                      .colorOpacity = 191,
                                      .hueJitter = 0.25,
                                      .redJitter = red,
                                      .paperColor = paper});
        return painted;
    }
};

TEST_F(PainterlyStepsTest, UnavailableStepPassesItsInput)
{
    engine_->Internals().Painterly = false;
    EXPECT_TRUE(SamePixels(Step(), Picture()));
    EXPECT_TRUE(live_.Canvases.empty());
    EXPECT_FALSE(pixel::FlagPainterly);
}

TEST_F(PainterlyStepsTest, ConversionsOfTheControls)
{
    Set("Slider166", 0);   // blur 0.01, never 0
    Set("Slider173", 75);  // opacity Round(191.25) = 191
    Set("Slider174", 25);  // hue jitter 0.25
    Set("Slider175", 50);  // red jitter Round(127.5) = 128
    engine_->Controls.SetColor("cb60", 0xFF336699u, TWriter::Program);
    const TBitmap result = Step(TRunMode::Preview, 5);
    TBitmap expected = Direct(Picture(), 5, 0.01, 128, 0xFF336699u);
    TBitmap grey;
    pixel::AlphaToGrayscale(grey, Picture());
    pixel::MergeAlpha(grey, expected);
    EXPECT_TRUE(SamePixels(result, expected));
    for (int x = 0; x < 120; ++x) EXPECT_EQ(result.Pixel(x, 3) >> 24, 0u);  // transparent stays transparent
    EXPECT_TRUE(SamePixels(*engine_->Internals().FSource, Picture()));
    EXPECT_TRUE(SamePixels(Step(TRunMode::Preview, 5), result));
}

TEST_F(PainterlyStepsTest, TransparentPaperStartsTheBaseFromTheSource)
{
    engine_->Controls.SetChecked("CheckBox36", true, TWriter::Program);
    Step();
    EXPECT_TRUE(SamePixels(*engine_->Internals().Layers.Base(), Picture()));
}

TEST_F(PainterlyStepsTest, ApplyRunShowsTheCanvasWhileItGrows)
{
    SetChain({"Painterly=Slider172=3,Variant=4"});
    Mode(TRunMode::Apply);
    live_.RunPostedAtOnce = true;
    const chain::TRunRequest request = Request("Painterly");
    ASSERT_TRUE(request.Accepted);
    EXPECT_TRUE(request.Completed);
    ASSERT_GE(live_.Canvases.size(), 2u);
    for (const bool flag : live_.PainterlyFlags) EXPECT_TRUE(flag);
    EXPECT_FALSE(pixel::FlagPainterly);
    EXPECT_FALSE(SamePixels(live_.Canvases.front(), live_.Canvases.back()));  // painted on between
    // The final canvas, its alpha limited to the picture's, is the result.
    TBitmap expected = live_.Canvases.back();
    TBitmap grey;
    pixel::AlphaToGrayscale(grey, Picture());
    pixel::MergeAlpha(grey, expected);
    EXPECT_TRUE(SamePixels(*engine_->Internals().FDest(), expected));
}

TEST_F(PainterlyStepsTest, StopReturnsThePartialPaintingAndRestoresTheHook)
{
    const TBitmap full = Step();
    testing_support::StopTrigger stop(2);
    const TBitmap partial = Step();
    EXPECT_TRUE(pixel::FlagEnd);
    EXPECT_FALSE(pixel::FlagPainterly);
    EXPECT_FALSE(SamePixels(partial, full));
    TBitmap expected = live_.Canvases.back();
    TBitmap grey;
    pixel::AlphaToGrayscale(grey, Picture());
    pixel::MergeAlpha(grey, expected);
    EXPECT_TRUE(SamePixels(partial, expected));
    // The yield hook is the trigger's again.
    const int yields = stop.Yields();
    pixel::ApplicationProcessMessages();
    EXPECT_EQ(stop.Yields(), yields + 1);
}

TEST_F(PainterlyStepsTest, ErrorLeavesTheFlagClearAndTheHookRestored)
{
    testing_support::StopTrigger counter;
    live_.Throw = true;
    EXPECT_THROW(Step(), std::runtime_error);
    EXPECT_FALSE(pixel::FlagPainterly);
    const int yields = counter.Yields();
    pixel::ApplicationProcessMessages();
    EXPECT_EQ(counter.Yields(), yields + 1);
}

TEST_F(PainterlyStepsTest, SubmissionRunPaintsTheDestinationAsItIs)
{
    const TBitmap result = Step(TRunMode::Submission, 5);
    EXPECT_TRUE(live_.Canvases.empty());
    TBitmap expected(120, 90);
    pixel::Rnd::RandSeed = 5;
    filters::painterly::Painting(Picture(), expected, {.brushSize = 3});  // the step's defaults otherwise
    EXPECT_TRUE(SamePixels(result, expected));
    EXPECT_EQ(result.Pixel(5, 3) >> 24, 255u);  // not limited to the source's alpha
}

}  // namespace
