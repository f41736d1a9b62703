// The chain executor with a recording host: run modes, pauses and progress,
// stops, refused requests, the common tail, layers and buffers through
// test-registered adapters, and the mended faults.
#include <gtest/gtest.h>

#include <stdexcept>

#include "chain/executor.h"
#include "chain/step_run.h"
#include "filters/noise.h"
#include "pixel/blend_modes.h"
#include "pixel/grey_keying.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/rtl_random.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"

namespace {

using chain::TEngineButton;
using chain::TRunMode;
using chain::TStepRun;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::Filled;
using testing_support::SamePixels;

// Adds `delta` to the red channel of every pixel (a step whose effect shows).
void AddRed(TStepRun& r, int delta)
{
    r.RefreshFilter();
    r.CopySourceToDest();
    TBitmap& b = *r.FDest;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TAlphaColor c = b.Pixel(x, y);
            const uint32_t red = ((c >> 16) & 0xFF) + static_cast<uint32_t>(delta);
            b.SetPixel(x, y, (c & 0xFF00FFFFu) | ((red & 0xFF) << 16));
        }
}

class ExecutorTest : public testing_support::EngineFixture {
protected:
    int pausedMs = 0;
    std::vector<int> stepsRun;  // ids of the test steps in order

    void SetUp() override
    {
        EngineFixture::SetUp();
        platform::Pause = [this](int ms) { pausedMs += ms; };
        // Test steps: "Red N" adds N to red; "Count" records it ran.
        for (int n : {1, 2, 3, 10})
            registry_.Add("Red " + std::to_string(n), [this, n](TStepRun& r) {
                stepsRun.push_back(n);
                AddRed(r, n);
            });
        registry_.Add("Fail", [](TStepRun& r) {
            r.CopySourceToDest();
            throw std::runtime_error("shader does not compile");
        });
        Make();
        engine_->Internals().FSourceEdit = std::make_shared<TBitmap>(Filled(8, 6, 0xFF102030u));
    }
    chain::TExecutor& E() { return *engine_; }
    TAlphaColor Red(int delta) const { return 0xFF102030u + (static_cast<uint32_t>(delta) << 16); }
};

TEST_F(ExecutorTest, ApplyRunPausesAdvancesAndShowsTheResult)
{
    SetChain({"Red 1=Variant=1", "*Red 2=Variant=2", "Red 3=Variant=3"});
    Mode(TRunMode::Apply);
    const auto request = Request("Red 1");
    EXPECT_TRUE(request.Accepted);
    // Handed over: nothing ran yet, the run is requested.
    EXPECT_TRUE(stepsRun.empty());
    EXPECT_TRUE(E().Internals().FlagTaskRun);
    EXPECT_EQ(pixel::FlagRun, 1);
    EXPECT_EQ(host_.LabelTool, "Perform Stage : Initialize");
    EXPECT_EQ(host_.LabelFilter, "Filter <> is running.");
    EXPECT_TRUE(host_.StatusPanel);
    host_.RunPosted();

    EXPECT_EQ(stepsRun, (std::vector<int>{1, 3}));
    // Two steps and the final stage, each 2000 before and 500 after; the
    // switched-off step costs nothing.
    EXPECT_EQ(pausedMs, 3 * 2500);
    EXPECT_EQ(host_.Bar2, 3);
    EXPECT_EQ(host_.Bar2Max, 3);
    EXPECT_EQ(host_.LabelToolHistory,
              (std::vector<std::string>{"Perform Stage : Initialize", "Perform Stage : Red 1. ", "Nothing. ",
                                        "Perform Stage : Red 3. ", "Perform Stage : Finalize. "}));
    EXPECT_TRUE(SamePixels(*E().Internals().FDest(), Filled(8, 6, Red(4))));
    EXPECT_TRUE(SamePixels(host_.LastMainPicture, Filled(8, 6, Red(4))));
    EXPECT_TRUE(E().Internals().FlagDrawOK);
    // The common tail.
    EXPECT_EQ(pixel::FlagRun, 0);
    EXPECT_EQ(pixel::FlagOutEdit, 0);
    EXPECT_FALSE(E().Internals().FlagGo);
    EXPECT_FALSE(E().Internals().FlagTaskRun);
    EXPECT_FALSE(host_.StatusPanel);
    EXPECT_TRUE(host_.TileAreaEnabled);
    EXPECT_EQ(host_.GenerateText, "&Apply this filter settings to the image.");
    EXPECT_EQ(host_.ViewRestores, 1);
    for (auto b : {TEngineButton::Generate, TEngineButton::Library, TEngineButton::FUndo, TEngineButton::FRedo,
                   TEngineButton::New, TEngineButton::Delete, TEngineButton::Up, TEngineButton::Down})
        EXPECT_TRUE(host_.Enabled(b));
}

TEST_F(ExecutorTest, FinalStageOnlyLeavesThePictureUnchanged)
{
    SetChain({});
    Mode(TRunMode::Apply);
    host_.RunPostedAtOnce = true;
    const auto request = Request("");
    EXPECT_TRUE(request.Accepted);
    EXPECT_TRUE(request.Completed);
    EXPECT_TRUE(SamePixels(*E().Internals().FDest(), *E().Internals().FSourceEdit));
    EXPECT_TRUE(host_.Unknown.empty());
}

TEST_F(ExecutorTest, PreviewWithoutPreviewBoxRunsOnlyTheFirstStepAndPrevClickRunsAll)
{
    SetChain({"Red 1=Variant=1", "Red 2=Variant=2", "Red 3=Variant=3"});
    E().Controls.SetChecked("AutoPreview", false, chain::TWriter::Program);
    Mode(TRunMode::Preview);
    Request("");
    host_.RunPosted();
    EXPECT_EQ(stepsRun, (std::vector<int>{1}));
    EXPECT_TRUE(SamePixels(host_.LastPreview, Filled(8, 6, Red(1))));
    EXPECT_EQ(pausedMs, 0);  // previews pause only after steps, and the short end comes first

    stepsRun.clear();
    E().Internals().FlagPrevClick = true;
    Request("");
    host_.RunPosted();
    EXPECT_EQ(stepsRun, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(SamePixels(host_.LastPreview, Filled(8, 6, Red(6))));
    EXPECT_EQ(pausedMs, 4 * 500);  // three steps and the final stage
    EXPECT_FALSE(E().Internals().FlagPrevClick);
}

TEST_F(ExecutorTest, SwitchedOffStepPassesItsInputAndLeavesTheSelectedStepInTheControls)
{
    registry_.Add("Gaussian Blur", [](TStepRun& r) {
        r.RefreshFilter();
        r.CopySourceToDest();
    });
    Make();
    E().Internals().FSourceEdit = std::make_shared<TBitmap>(Filled(8, 6, 0xFF102030u));
    E().Codec.SelectFilter("Gaussian Blur");
    E().Controls.SetValue("Slider6", 20, chain::TWriter::Program);
    const std::string on = E().Codec.FilterToMacro();
    E().Controls.SetValue("Slider6", 90, chain::TWriter::Program);
    const std::string off = "*" + E().Codec.FilterToMacro();
    E().Codec.FilterName.clear();
    SetChain({on, "Red 2=Variant=1", off});
    Mode(TRunMode::Apply);
    host_.RunPostedAtOnce = true;
    Request("");
    EXPECT_EQ(E().Controls.Value("Slider6"), 20);
    EXPECT_TRUE(SamePixels(*E().Internals().FDest(), Filled(8, 6, Red(2))));
    EXPECT_EQ(pausedMs, 3 * 2500);  // two steps and the final stage
}

TEST_F(ExecutorTest, StopAnsweredDuringApplyEndsAfterTheCurrentStepAndKeepsThePartialResult)
{
    SetChain({"Red 1=Variant=1", "Red 2=Variant=2", "Red 3=Variant=3"});
    // The user asks to stop while step 2 runs and answers Yes.
    registry_.Add("Ask", [this](TStepRun& r) {
        AddRed(r, 2);
        E().MessageStop();
        host_.PendingAnswer(true);
    });
    SetChain({"Red 1=Variant=1", "Ask=Variant=2", "Red 3=Variant=3"});
    // Transparent top row: the alpha limit of the end must keep it.
    TBitmap source = Filled(8, 6, 0xFF102030u);
    for (int x = 0; x < 8; ++x) source.SetPixel(x, 0, 0x40102030u);
    E().Internals().FSourceEdit = std::make_shared<TBitmap>(source);
    Mode(TRunMode::Apply);
    host_.RunPostedAtOnce = true;
    const auto request = Request("");
    EXPECT_TRUE(request.Accepted);
    EXPECT_FALSE(request.Completed);
    EXPECT_EQ(stepsRun, (std::vector<int>{1}));
    ASSERT_EQ(host_.Confirmations.size(), 1u);
    EXPECT_EQ(host_.Confirmations[0],
              "The filter process is not correctly finished.\n\rDo you want to interrupt this filter process?");
    EXPECT_EQ(E().Internals().FDest()->Pixel(3, 3), Red(3));
    EXPECT_EQ(E().Internals().FDest()->Pixel(3, 0) >> 24, 0x40u);
    EXPECT_TRUE(E().Internals().FlagDrawOK);
    EXPECT_FALSE(E().Internals().FlagStop);
    EXPECT_EQ(pixel::FlagRun, 0);
}

// The second input copy is the step's own input, made by the first read of
// the step and a bitmap of its own; the others hold none. A picture that
// starts opaque keeps the alpha its steps give it (its grey alpha map,
// white everywhere, limits nothing).
TEST_F(ExecutorTest, SecondInputCopyIsTheStepsInputAndOpaqueStartLimitsNoAlpha)
{
    std::vector<TBitmap> seen;
    std::vector<int64_t> heldBefore;
    registry_.Add("Half", [](TStepRun& r) {
        r.CopySourceToDest();
        TBitmap& b = *r.FDest;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, (b.Pixel(x, y) & 0x00FFFFFFu) | 0x80000000u);
    });
    registry_.Add("Second", [&](TStepRun& r) {
        heldBefore.push_back(static_cast<int64_t>(r.FSource2->Width()) * r.FSource2->Height());
        AddRed(r, 5);
        seen.push_back(r.Source2());
        r.FSource->SetPixel(0, 0, 0u);  // the copy is a bitmap of its own
        seen.push_back(r.Source2());
    });
    SetChain({"Red 1=Variant=1", "Second=Variant=2", "Half=Variant=3", "Second=Variant=4"});
    Mode(TRunMode::Apply);
    host_.RunPostedAtOnce = true;
    const auto request = Request("");
    ASSERT_TRUE(request.Completed);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(heldBefore, (std::vector<int64_t>{0, 0}));
    EXPECT_TRUE(SamePixels(seen[0], Filled(8, 6, Red(1))));
    EXPECT_TRUE(SamePixels(seen[1], Filled(8, 6, Red(1))));
    EXPECT_TRUE(SamePixels(seen[2], Filled(8, 6, (Red(6) & 0x00FFFFFFu) | 0x80000000u)));
    EXPECT_EQ(E().Internals().FDest()->Pixel(3, 3), (Red(11) & 0x00FFFFFFu) | 0x80000000u);
}

TEST_F(ExecutorTest, StopAnswerAfterItsRunEndedChangesNothing)
{
    SetChain({"Red 1=Variant=1"});
    Mode(TRunMode::Apply);
    Request("");
    E().MessageStop();
    host_.RunPosted();
    host_.PendingAnswer(true);  // the run is over
    EXPECT_FALSE(E().Internals().FlagStop);
    EXPECT_EQ(pixel::FlagEnd, 0);
    // The next request is accepted.
    EXPECT_TRUE(Request("").Accepted);
}

TEST_F(ExecutorTest, RequestDuringRunStopsItStartsNothingAndLeavesTheRerunTimerTicking)
{
    SetChain({"Red 1=Variant=1", "Red 2=Variant=2", "Red 3=Variant=3"});
    chain::TRunRequest inner;
    int timerStopsBefore = 0;
    int changes = 0;
    registry_.Add("Change", [&](TStepRun& r) {
        AddRed(r, 0);
        if (++changes > 1) return;
        // A control change: the re-run timer ticks and asks for a run.
        timerStopsBefore = host_.RerunTimerStops;
        pixel::FlagOutEdit = 1;  // a stray mode flag must not reach the run
        E().Internals().FlagPrevClick = true;
        inner = Request("");
    });
    SetChain({"Red 1=Variant=1", "Change=Variant=2", "Red 3=Variant=3"});
    Mode(TRunMode::Preview);
    Request("");
    host_.RunPosted();
    EXPECT_FALSE(inner.Accepted);
    EXPECT_EQ(host_.RerunTimerStops, timerStopsBefore);  // not switched off by the refused request
    EXPECT_EQ(stepsRun, (std::vector<int>{1}));          // ended after the current step
    EXPECT_TRUE(host_.Posted.empty());                   // nothing else started
    EXPECT_EQ(pixel::FlagOutEdit, 0);
    EXPECT_FALSE(E().Internals().FlagPrevClick);
    // The timer's next tick runs with the latest values.
    stepsRun.clear();
    EXPECT_TRUE(Request("").Accepted);
    host_.RunPosted();
    EXPECT_EQ(stepsRun, (std::vector<int>{1, 3}));
}

TEST_F(ExecutorTest, RefusedRequestChangesNothingElse)
{
    SetChain({"Red 1=Variant=1"});
    Request("first");
    const int timerStops = host_.RerunTimerStops;
    EXPECT_FALSE(host_.TileAreaEnabled);
    // While the run waits for the event loop, another request is refused.
    const auto inner = Request("second");
    EXPECT_FALSE(inner.Accepted);
    EXPECT_EQ(pixel::FlagEnd, 1);
    EXPECT_EQ(E().Internals().NameExe, "first");
    EXPECT_EQ(host_.RerunTimerStops, timerStops);
    host_.RunPosted();
    EXPECT_FALSE(E().Internals().FlagGo);
    EXPECT_TRUE(host_.TileAreaEnabled);

    // Refused while controls are being set: FlagGo, the tile area, the timer
    // and NameExe stay as they were.
    E().Chain.FlagRunStop = true;
    const int stops = host_.RerunTimerStops;
    const int shows = host_.PreviewShows;
    EXPECT_FALSE(Request("third").Accepted);
    EXPECT_FALSE(E().Internals().FlagGo);
    EXPECT_TRUE(host_.TileAreaEnabled);
    EXPECT_EQ(host_.RerunTimerStops, stops);
    EXPECT_EQ(host_.PreviewShows, shows);
    EXPECT_EQ(E().Internals().NameExe, "first");
    EXPECT_TRUE(host_.Posted.empty());
    E().Chain.FlagRunStop = false;

    // Refused after the user's stop, and for an empty picture.
    E().Internals().FlagStop = true;
    EXPECT_FALSE(Request("").Accepted);
    E().Internals().FlagStop = false;
    E().Internals().FSourceEdit = platform::MakeBitmap();
    EXPECT_FALSE(Request("").Accepted);
    EXPECT_FALSE(E().Internals().FlagGo);
}

TEST_F(ExecutorTest, SubmissionRunCompletesInsideExeFilter)
{
    SetChain({"Red 1=Variant=1", "Red 2=Variant=2"});
    Mode(TRunMode::Submission);
    const auto request = Request("");
    EXPECT_TRUE(request.Accepted);
    EXPECT_TRUE(request.Completed);
    EXPECT_TRUE(host_.Posted.empty());
    EXPECT_EQ(stepsRun, (std::vector<int>{1, 2}));
    EXPECT_EQ(pixel::FlagOutEdit, 0);
    EXPECT_FALSE(E().Internals().FlagOutLibrary);
    EXPECT_FALSE(E().Internals().FlagTaskRun);
    EXPECT_TRUE(SamePixels(*E().Internals().FDest(), Filled(8, 6, Red(3))));
    EXPECT_FALSE(E().Internals().FlagDrawOK);  // only apply runs wait for "Validate"
}

TEST_F(ExecutorTest, HeldSubmissionModeLastsBetweenRunsAndNamesTheControlsRequests)
{
    SetChain({"Red 1=Variant=1", "Red 2=Variant=2"});
    E().HoldSubmission();
    EXPECT_EQ(E().ActiveMode(), TRunMode::Submission);
    EXPECT_EQ(pixel::FlagOutEdit, 1);
    // A request of the controls (a rerun after a download) is a submission
    // run while the wizard holds the engine: it completes inside the call.
    const auto request = E().ExeFilter("");
    EXPECT_TRUE(request.Completed);
    EXPECT_TRUE(host_.Posted.empty());
    EXPECT_TRUE(E().SubmissionHeld());
    EXPECT_EQ(pixel::FlagOutEdit, 1);  // the tail leaves the held mode set
    EXPECT_TRUE(E().Internals().FlagOutLibrary);
    E().ReleaseSubmission();
    EXPECT_EQ(E().ActiveMode(), std::nullopt);
    EXPECT_EQ(pixel::FlagOutEdit, 0);
    EXPECT_FALSE(E().Internals().FlagOutLibrary);
    // Released, the same request is a preview handed to the next pass.
    EXPECT_TRUE(E().ExeFilter("").Accepted);
    EXPECT_EQ(E().ActiveMode(), TRunMode::Preview);
    EXPECT_EQ(host_.Posted.size(), 1u);
    host_.RunPosted();
    EXPECT_FALSE(E().Busy());
}

TEST_F(ExecutorTest, ErrorInAStepEndsTheRunThroughTheTailAndIsReportedWithTheStepName)
{
    SetChain({"Red 1=Variant=1", "Fail=Variant=2", "Red 3=Variant=3"});
    Mode(TRunMode::Submission);
    const auto request = Request("");
    EXPECT_TRUE(request.Accepted);
    EXPECT_FALSE(request.Completed);
    EXPECT_EQ(stepsRun, (std::vector<int>{1}));
    ASSERT_EQ(host_.Messages.size(), 1u);
    EXPECT_NE(host_.Messages[0].find("\"Fail\""), std::string::npos);
    EXPECT_NE(host_.Messages[0].find("shader does not compile"), std::string::npos);
    EXPECT_EQ(pixel::FlagRun, 0);
    EXPECT_FALSE(E().Internals().FlagGo);
    EXPECT_TRUE(host_.Enabled(TEngineButton::New));

    // A damaged step line fails in the decoder the same way.
    host_.Messages.clear();
    SetChain({"Red 1=Slider6=\"1", "Red 3=Variant=3"});
    Mode(TRunMode::Submission);
    Request("");
    ASSERT_EQ(host_.Messages.size(), 1u);
    EXPECT_NE(host_.Messages[0].find("\"Red 1\""), std::string::npos);
    EXPECT_EQ(pixel::FlagRun, 0);
}

TEST_F(ExecutorTest, UnknownStepIsSkippedAndReported)
{
    SetChain({"Red 1=Variant=1", "No Such Step=Variant=2", "No Such Step=Variant=3"});
    Mode(TRunMode::Submission);
    EXPECT_TRUE(Request("").Completed);
    EXPECT_EQ(host_.Unknown, (std::vector<std::string>{"No Such Step"}));
    EXPECT_EQ(E().UnknownSteps(), (std::vector<std::string>{"No Such Step"}));
    EXPECT_TRUE(SamePixels(*E().Internals().FDest(), Filled(8, 6, Red(1))));
}

TEST_F(ExecutorTest, PreviewOfAnUnknownFirstStepShowsTheCropNotAnOldResult)
{
    *E().Internals().FDest() = Filled(3, 3, 0xFFFF0000u);  // what an earlier run left
    SetChain({"No Such Step=Variant=1"});
    Mode(TRunMode::Preview);
    Request("");
    host_.RunPosted();
    EXPECT_TRUE(SamePixels(host_.LastPreview, *E().Internals().FSourceEdit));
    EXPECT_TRUE(SamePixels(*E().Internals().FDest(), *E().Internals().FSourceEdit));
}

TEST_F(ExecutorTest, ProgressBar2MaximumCountsTheLinesThatAdvanceIt)
{
    SetChain({"Red 1=Variant=1", "*Red 2=Variant=2"});
    Mode(TRunMode::Apply);
    Request("");
    EXPECT_EQ(host_.Bar2Max, 2);  // "Red 1" and the final stage
    host_.RunPosted();
    EXPECT_EQ(host_.Bar2, 2);
}

TEST_F(ExecutorTest, PausesServeEventsAndEndEarlyOnAStop)
{
    SetChain({"Red 1=Variant=1", "Red 2=Variant=2"});
    Mode(TRunMode::Apply);
    int calls = 0;
    host_.OnProcessMessages = [&] {
        if (pixel::FlagRun && ++calls == 5) Request("");  // a click during the first pause
    };
    Request("");
    host_.RunPosted();
    // The first pause ended at the stop; the step still ran once, and the
    // run ended after it without further pauses.
    EXPECT_LT(pausedMs, 2000);
    EXPECT_EQ(stepsRun, (std::vector<int>{1}));
    EXPECT_EQ(pixel::FlagRun, 0);
}

TEST_F(ExecutorTest, RefreshFilterRestoresFlagRunStop)
{
    SetChain({"Red 1=Variant=1"});
    E().Chain.FlagRunStop = true;
    E().RefreshFilter();
    EXPECT_TRUE(E().Chain.FlagRunStop);
    E().Chain.FlagRunStop = false;
    E().RefreshFilter();
    EXPECT_FALSE(E().Chain.FlagRunStop);
}

TEST_F(ExecutorTest, CloseDuringARunIsCarriedOutAfterTheTail)
{
    SetChain({"Red 1=Variant=1", "Red 2=Variant=2"});
    Mode(TRunMode::Preview);
    Request("");
    // Between the hand-over and Execute.
    EXPECT_FALSE(E().RequestClose());
    EXPECT_EQ(pixel::FlagEnd, 1);
    EXPECT_EQ(host_.Closes, 0);
    host_.RunPosted();
    EXPECT_TRUE(stepsRun.empty());
    EXPECT_EQ(host_.Closes, 1);
    EXPECT_EQ(pixel::FlagRun, 0);
    EXPECT_TRUE(E().RequestClose());  // idle: close now

    // During a step; the lent picture comes back only after the tail.
    bool restoredInsideRun = true;
    registry_.Add("Close", [&](TStepRun& r) {
        r.CopySourceToDest();
        E().RequestClose();
        E().AfterRun([&] { restoredInsideRun = pixel::FlagRun != 0; });
    });
    SetChain({"Close=Variant=1", "Red 2=Variant=2"});
    stepsRun.clear();
    Request("");
    host_.RunPosted();
    EXPECT_TRUE(stepsRun.empty());
    EXPECT_FALSE(restoredInsideRun);
    EXPECT_EQ(host_.Closes, 2);
}

TEST_F(ExecutorTest, PostedExecuteOfAGoneEngineDoesNothingAndExecuteNeverNests)
{
    SetChain({"Red 1=Variant=1"});
    Mode(TRunMode::Preview);
    Request("");
    engine_.reset();
    host_.RunPosted();  // must not touch the freed engine
    EXPECT_TRUE(stepsRun.empty());

    Make();
    E().Internals().FSourceEdit = std::make_shared<TBitmap>(Filled(4, 4, 0xFF000000u));
    int nested = 0;
    registry_.Add("Nest", [&](TStepRun& r) {
        r.CopySourceToDest();
        E().Execute();  // a stray second hand-over
        ++nested;
    });
    SetChain({"Nest=Variant=1"});
    Request("");
    host_.RunPosted();
    EXPECT_EQ(nested, 1);
    E().Execute();  // nothing waits
    EXPECT_EQ(nested, 1);
}

TEST_F(ExecutorTest, UndoPointOnlyForFocusedNonApplyRunsWithoutFlagUndoRedoThatChangeTheChain)
{
    SetChain({"Red 1=Variant=1"});
    E().Internals().FlagFocused = true;
    Mode(TRunMode::Preview);
    // A run of the chain as it stands changes nothing: no undo point.
    Request("");
    host_.RunPosted();
    EXPECT_TRUE(E().Chain.UndoState().UndoRedoList().empty());
    // The step edited: the chain before it is recorded.
    int variant = 2;
    auto edit = [&] { E().Chain.Items[0].TagString = "Red 1=Variant=" + std::to_string(variant++); };
    edit();
    Request("");
    host_.RunPosted();
    EXPECT_EQ(E().Chain.UndoState().UndoRedoList().size(), 1u);
    edit();
    E().Chain.FlagUndoRedo = true;
    Request("");
    host_.RunPosted();
    EXPECT_EQ(E().Chain.UndoState().UndoRedoList().size(), 1u);
    EXPECT_FALSE(E().Chain.FlagUndoRedo);
    edit();
    Mode(TRunMode::Apply);
    Request("");
    host_.RunPosted();
    EXPECT_EQ(E().Chain.UndoState().UndoRedoList().size(), 1u);
}

TEST_F(ExecutorTest, LibraryButtonStaysOffForPresetsWithDownloadableTextures)
{
    SetChain({});
    E().Internals().FlagTextureAIinList = true;
    Mode(TRunMode::Preview);
    Request("");
    host_.RunPosted();
    EXPECT_FALSE(host_.Enabled(TEngineButton::Library));
    EXPECT_TRUE(host_.Enabled(TEngineButton::Generate));
}

TEST_F(ExecutorTest, ProgressStepWrapsAtTheMaximum)
{
    // Events are served with the bar at its full length; then it restarts.
    std::vector<int> servedAt;
    host_.OnProcessMessages = [&] { servedAt.push_back(host_.Bar1); };
    E().Internals().ProgressBar1 = 40;
    E().ProgessBarStepUp();
    EXPECT_EQ(host_.Bar1, 45);
    E().ProgessBarStepUp();
    EXPECT_EQ(host_.Bar1, 0);
    EXPECT_EQ(servedAt, (std::vector<int>{45, 50}));
    E().Internals().ProgressBar1 = 48;  // a bar off the step of 5 stops at its maximum
    E().ProgessBarStepUp();
    EXPECT_EQ(servedAt.back(), 50);
    EXPECT_EQ(host_.Bar1, 0);
    host_.OnProcessMessages = nullptr;
    pixel::ProgessBarStepUp();  // the pixel layer's hook reaches the engine
    EXPECT_EQ(host_.Bar1, 5);
}

// The engine sets its chain model's hooks itself: a step chosen in the edit
// tree is loaded into the controls and its filter told to the windows, and
// colour picking ends, with no window wiring anything.
TEST_F(ExecutorTest, AStepChosenInTheTreeIsLoadedAndItsFilterToldToTheWindows)
{
    SetChain({"Posterize=Slider19=4,,Variant=12", "Grain=Variant=3"});
    E().Chain.ClickItem(1);
    EXPECT_EQ(E().Codec.FilterName, "Grain");
    EXPECT_EQ(E().Codec.VariantX, 3);
    EXPECT_EQ(host_.StepsLoaded, std::vector<std::string>{"Grain"});
    EXPECT_EQ(host_.ColorPickClears, 1);
    EXPECT_FALSE(pixel::FlagRun);  // a click loads without a run
}

// "Random": the run-time library's generator draws the variant, the selected
// step keeps it with the controls, Rnd and the noise key are seeded from it,
// and the chain runs. Without a selected step no line changes.
TEST_F(ExecutorTest, RandomVariantIsDrawnKeptInTheSelectedStepSeededAndRun)
{
    int runs = 0;
    registry_.Add("Posterize", [&runs](TStepRun& r) {
        ++runs;
        r.CopySourceToDest();
    });
    for (const bool selected : {true, false}) {
        runs = 0;
        SetChain({"Posterize=Slider19=4,,Variant=12", "Red 1=Variant=1"});
        E().Chain.ClickItem(0);
        if (!selected) {
            E().Chain.EditTreeClearSelection();
            E().Chain.Selected = -1;
        }
        const std::vector<chain::TEditItem> before = E().Chain.Items;
        platform::rtl::RandSeed = 4242;
        const int32_t variant = platform::rtl::Random(10000);
        platform::rtl::RandSeed = 4242;
        const chain::TRunRequest request = E().RandomVariant("Posterize");
        EXPECT_TRUE(request.Accepted) << selected;
        EXPECT_EQ(E().Codec.VariantX, variant) << selected;
        // Seeded with the variant (x 1000 / 1000), then the key drawn from Rnd.
        const int32_t key = filters::noise::KRandom;
        pixel::Rnd::RandSeed = variant;
        EXPECT_EQ(key, pixel::Rnd::Random(50)) << selected;
        const std::string& first = E().Chain.Items[0].TagString;
        if (selected) {
            EXPECT_EQ(first, "Posterize=Slider19=4,,Variant=" + std::to_string(variant));
        } else {
            EXPECT_EQ(first, before[0].TagString);
        }
        EXPECT_EQ(E().Chain.Items[1].TagString, before[1].TagString);
        host_.RunPosted();
        EXPECT_EQ(runs, 1) << selected;
    }
}

TEST(ExecutorTexts, Table)
{
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {chain::ToolNameOf("Emboss"), "Perform Stage : Emboss"},
        {chain::ToolNameOf("QX"), "Perform Stage : Finalize"},
        {chain::ToolNameOf("\"QX"), "Perform Stage : Finalize"},
        {chain::ToolNameOf("*Emboss"), "Nothing"},
        {chain::ToolNameOf(""), ""},
        {chain::RunningLabel("Dream@2"), "Filter <Dream@2> is running."},
        {chain::RunningCaption("Dream"), "Filter <Dream> is running. "},
        {chain::texts::Initialize, "Perform Stage : Initialize"},
        {chain::texts::GenerateCaption, "&Apply this filter settings to the image."},
        {chain::texts::StopQuestion,
         "The filter process is not correctly finished.\n\rDo you want to interrupt this filter process?"},
        {chain::TextureNotFoundMessage("/d/Data/Textures/x.jpg"),
         "This Texture use a file '/d/Data/Textures/x.jpg'.\r\nThis file is not found."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace

namespace {

class ExecutorRerunTest : public testing_support::EngineFixture {
protected:
    chain::TExecutor& E() { return *engine_; }
};

TEST_F(ExecutorRerunTest, ControlChangeDuringAPreviewStopsItAndTheNextRunUsesTheNewValue)
{
    std::vector<double> seen;
    bool changed = false;
    registry_.Add("Gaussian Blur", [&](TStepRun& r) {
        seen.push_back(r.Controls.Value("Slider6"));
        r.RefreshFilter();
        r.CopySourceToDest();
        if (!changed) {
            // The user moves the slider while the filter runs; the re-run
            // timer fires and requests a run.
            changed = true;
            r.Controls.SetValue("Slider6", 77, chain::TWriter::User);
            EXPECT_FALSE(Request("Gaussian Blur").Accepted);
        }
    });
    Make();
    E().Internals().FSourceEdit = std::make_shared<TBitmap>(Filled(4, 4, 0xFF000000u));
    E().Codec.SelectFilter("Gaussian Blur");
    E().Controls.SetValue("Slider6", 20, chain::TWriter::Program);
    SetChain({E().Codec.FilterToMacro(), E().Codec.FilterToMacro()});
    Request("Gaussian Blur");
    host_.RunPosted();
    EXPECT_EQ(seen, (std::vector<double>{20}));  // stopped after the first step
    Request("Gaussian Blur");              // the timer's next tick
    host_.RunPosted();
    EXPECT_EQ(seen, (std::vector<double>{20, 77, 20}));
}

TEST_F(ExecutorRerunTest, NewPresetWhileTheEditorIsHiddenSetsUpTheCrop)
{
    Make();
    E().Internals().FSourceEdit = std::make_shared<TBitmap>(testing_support::Numbered(700, 500));
    SetChain({});
    E().Internals().ClickHint = "Dream";
    Request("");
    EXPECT_TRUE(E().Internals().Geometry.FlagInitPreview);
    EXPECT_EQ(E().Internals().Geometry.ValueSourceRect, platform::TRectF(200, 100, 500, 400));
    EXPECT_EQ(E().Internals().ClickHintSav, "Dream");
    EXPECT_EQ(E().Internals().FSource->Pixel(0, 0), testing_support::Numbered(700, 500).Pixel(200, 100));
    host_.RunPosted();
    EXPECT_EQ(host_.LastPreview.Width(), 300);
    EXPECT_EQ(host_.LastPreview.Pixel(299, 299), testing_support::Numbered(700, 500).Pixel(499, 399));
}

TEST_F(ExecutorRerunTest, EnabledStateOfControlsIsViewStateOnly)
{
    Make();
    E().Codec.SelectFilter("Glass");
    const std::string before = E().Codec.FilterToMacro();
    E().SetControlEnabled("CheckBox47", false);
    E().SetControlEnabled("CheckBox47", false);
    EXPECT_FALSE(E().ControlEnabled("CheckBox47"));
    EXPECT_TRUE(E().ControlEnabled("Slider6"));
    EXPECT_EQ(E().Codec.FilterToMacro(), before);
    E().SetControlEnabled("CheckBox47", true);
    EXPECT_TRUE(E().ControlEnabled("CheckBox47"));
}

}  // namespace

namespace {

class ExecutorStaleFlagsTest : public testing_support::EngineFixture {};

TEST_F(ExecutorStaleFlagsTest, StaleTaskAndPollFlagsNeitherBlockTheRunNorOutliveIt)
{
    int runs = 0;
    registry_.Add("Count", [&](chain::TStepRun& r) {
        ++runs;
        r.CopySourceToDest();
    });
    auto& e = Make();
    e.Internals().FSourceEdit = std::make_shared<TBitmap>(Filled(4, 4, 0xFF000000u));
    SetChain({"Count=Variant=1"});
    e.Internals().FlagPollRun = true;
    e.Internals().FlagTaskRun = true;
    Mode(TRunMode::Preview);
    EXPECT_TRUE(Request("").Accepted);
    EXPECT_FALSE(e.Internals().FlagTaskRun);  // a preview never sets it
    host_.RunPosted();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(pixel::FlagRun, 0);
    EXPECT_FALSE(e.Internals().FlagPollRun);
}

}  // namespace
