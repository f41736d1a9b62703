// The parameter pages and the controls controller over a real executor:
// user changes request runs of the engine, the engine's step lines update
// the pages without scheduling anything, and a click refused during a run is
// run once the run has stopped.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include "app/editor/controls/check_box_view.h"
#include "app/editor/controls_controller.h"
#include "app/editor/parameter_pages.h"
#include "app/editor/controls/track_bar_view.h"
#include "app/common/timer.h"
#include "pixel/services.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"
#include "support/qt_application.h"

namespace {

using namespace app;

class EditorEngineTest : public testing_support::EngineFixture {
protected:
    TManualClock clock;
    std::vector<double> slider6AtRun;  // Slider6 as each run's step read it
    std::unique_ptr<TParameterPages> pages;
    std::unique_ptr<TControlsController> controller;
    bool flagTimer1Stop = false;  // the editor's, cleared by every accepted run

    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        EngineFixture::SetUp();
        SetTimerSource(&clock);
        registry_.Add("Blur Test", [this](chain::TStepRun& r) {
            slider6AtRun.push_back(r.Controls.Value("Slider6"));
            r.RefreshFilter();
            r.CopySourceToDest();
        });
        Make();
        engine_->Internals().FSourceEdit =
            std::make_shared<platform::TBitmap>(testing_support::Filled(8, 6, 0xFF102030u));
        SetChain({"Blur Test=Slider6=12,CheckBox47=0,Variant=1"});
        pages = std::make_unique<TParameterPages>(engine_->Controls);
        TControllerHooks hooks;
        hooks.ExeFilter = [this](const std::string& name) { return engine_->ExeFilter(name).Accepted; };
        hooks.ChosenFilter = [] { return std::string("Blur Test"); };
        hooks.OutRunActive = [this] { return pixel::FlagOutEdit != 0 || engine_->Internals().FlagOutLibrary; };
        hooks.StopPreview = [] { pixel::FlagEnd = 1; };
        host_.OnRunStarted = [this](chain::TRunMode) { flagTimer1Stop = false; };
        controller = std::make_unique<TControlsController>(engine_->Controls, flagTimer1Stop, hooks);
        pages->ConnectController(*controller);
    }
    void TearDown() override
    {
        controller.reset();
        pages.reset();
        SetTimerSource(nullptr);
        EngineFixture::TearDown();
    }
    QSlider* Slider6() const { return static_cast<TTrackBarView*>(pages->View("Slider6"))->Slider(); }
};

}  // namespace

TEST_F(EditorEngineTest, ASliderMoveRunsTheChainOnceAndTheStepLineComesBackIntoThePage)
{
    Slider6()->setValue(70);  // the user's move
    clock.Advance(999);
    EXPECT_FALSE(pixel::FlagRun);
    clock.Advance(1);
    EXPECT_TRUE(pixel::FlagRun);  // requested, handed over
    host_.RunPosted();
    // The run applied the step line (a program write): the page shows its
    // value and nothing is scheduled.
    ASSERT_EQ(slider6AtRun, std::vector<double>{12});
    EXPECT_EQ(Slider6()->value(), 12);
    EXPECT_EQ(static_cast<TTrackBarView*>(pages->View("Slider6"))->Label()->text().toStdString(), "Radius : 12 %");
    EXPECT_FALSE(static_cast<TCheckBoxView*>(pages->View("CheckBox47"))->Box()->isChecked());
    EXPECT_FALSE(controller->Timer1.Enabled());
    clock.Advance(10000);
    host_.RunPosted();
    EXPECT_EQ(slider6AtRun.size(), 1u);
}

TEST_F(EditorEngineTest, AClickDuringARunStopsItAndRunsAgainAfterwards)
{
    controller->SliderClick();  // a release: the run is requested at once
    ASSERT_TRUE(pixel::FlagRun);
    // Before the handed-over run starts, the user toggles a check box: the
    // engine refuses and asks the run to stop.
    static_cast<TCheckBoxView*>(pages->View("CheckBox1"))->Box()->click();
    EXPECT_TRUE(pixel::FlagEnd);
    EXPECT_FALSE(flagTimer1Stop);
    host_.RunPosted();  // the stopped run ends
    EXPECT_FALSE(pixel::FlagRun);
    const size_t stepsBefore = slider6AtRun.size();
    clock.Advance(1000);  // the timer asks again
    EXPECT_TRUE(pixel::FlagRun);
    host_.RunPosted();
    EXPECT_EQ(slider6AtRun.size(), stepsBefore + 1);  // this run went through
    EXPECT_FALSE(pixel::FlagRun);
    EXPECT_FALSE(controller->Timer1.Enabled());
}

// The user moves a slider three times; each move runs the chain twice, once
// from the re-run timer while the handle is held and once on its release.
// Each Undo then goes back exactly one move.
TEST_F(EditorEngineTest, EachUndoGoesBackOneSliderMove)
{
    std::vector<double> blurAtRun;
    registry_.Add("Gaussian Blur", [&](chain::TStepRun& r) {
        blurAtRun.push_back(r.Controls.Value("Slider6"));
        r.RefreshFilter();
        r.CopySourceToDest();
    });
    engine_->Chain.FlagInitEditTree = true;  // the first step loads into the page, as a preset's does
    SetChain({"Gaussian Blur=Slider6=12,CheckBox47=0,Variant=1"});
    engine_->Internals().FlagFocused = true;
    auto run = [&] {
        ASSERT_TRUE(pixel::FlagRun);
        host_.RunPosted();
        ASSERT_FALSE(pixel::FlagRun);
    };
    engine_->ExeFilter("Gaussian Blur");  // the editor's first preview
    run();
    ASSERT_EQ(Slider6()->value(), 12);
    for (int value : {30, 50, 70}) {
        Slider6()->setValue(value);
        clock.Advance(1000);  // held: the re-run timer runs it
        run();
        controller->SliderClick();  // released: the same chain runs again
        run();
        ASSERT_EQ(Slider6()->value(), value);
    }
    EXPECT_EQ(blurAtRun.back(), 70);
    for (int expected : {50, 30, 12}) {
        engine_->Chain.UndoState().Undo();
        run();
        EXPECT_EQ(Slider6()->value(), expected);
        EXPECT_EQ(blurAtRun.back(), expected);
    }
}
