// The handlers of the parameter controls and the re-run timer, driven by
// the manual clock.
#include <gtest/gtest.h>

#include "app/editor/gradients/color_panel.h"
#include "app/editor/gradients/gradient_stops.h"
#include "filter_editor_fixture.h"

using namespace app;
using filter_editor_test::EditorFixture;

namespace {

using ControllerFixture = EditorFixture;
// The writer named in a call decides whether the controller reacts: a User write can lead to a
// run, a Program write does not.
constexpr chain::TWriter kUser = chain::TWriter::User;
constexpr chain::TWriter kProgram = chain::TWriter::Program;

}  // namespace

// Every movement restarts the 1000 ms timer. With 100 ms between movements it cannot expire during
// the drag, and the time counts from the last one: 100 ms in the loop, then 899, then 1.
TEST_F(ControllerFixture, DraggingASliderRunsOnceASecondAfterTheLastMove)
{
    // Three seconds of dragging, a movement every 100 ms.
    for (int i = 0; i < 30; ++i) {
        controls.SetValue("Slider6", 20 + i, kUser);
        clock.Advance(100);
    }
    EXPECT_EQ(Runs(), 0);
    clock.Advance(899);  // 999 ms after the last movement
    EXPECT_EQ(Runs(), 0);
    clock.Advance(1);
    ASSERT_EQ(Runs(), 1);
    EXPECT_EQ(runs[0], "Gaussian Blur");
    // The timer does not repeat: ten more seconds bring no second run.
    clock.Advance(10000);
    EXPECT_EQ(Runs(), 1);
}

TEST_F(ControllerFixture, ReleasingTheSliderRunsAtOnceAndNoTimerRunFollows)
{
    controls.SetValue("Slider6", 70, kUser);
    clock.Advance(300);
    // The release comes 300 ms into the wait, with 700 ms still to go. It has to run at once and
    // also drop the pending timer, or the same value would be rendered twice.
    controller->SliderClick();
    EXPECT_EQ(Runs(), 1);
    EXPECT_FALSE(flagTimer1Stop);  // the accepted run cleared it
    clock.Advance(10000);
    EXPECT_EQ(Runs(), 1);
}

TEST_F(ControllerFixture, AClickRefusedDuringARunIsRunByTheTimerLater)
{
    // The running preview refuses (and is asked to stop); the change is not
    // lost: the re-run timer asks again.
    refusals = 1;
    // A check box asks for its run inside the write itself, with no clock advance. The request is
    // counted although it is refused, so Requests() is 1 while Runs() is still 0.
    controls.SetChecked("CheckBox1", true, kUser);
    EXPECT_EQ(Runs(), 0);
    EXPECT_EQ(controller->Requests(), 1);
    EXPECT_FALSE(flagTimer1Stop);
    clock.Advance(1000);
    EXPECT_EQ(Runs(), 1);
    clock.Advance(10000);
    EXPECT_EQ(Runs(), 1);
}

TEST_F(ControllerFixture, ATickRefusedAsksAgainOneIntervalLater)
{
    controls.SetColor("cb1", 0xFF00FF00u, kUser);
    // Setting the colour asks for nothing yet, so both refusals fall on ticks: those at 1000 and
    // 2000 ms are turned down, and the one at 3000 ms is accepted.
    refusals = 2;
    clock.Advance(1000);
    clock.Advance(1000);
    EXPECT_EQ(Runs(), 0);
    EXPECT_EQ(controller->Requests(), 2);
    clock.Advance(1000);
    EXPECT_EQ(Runs(), 1);
    clock.Advance(5000);
    EXPECT_EQ(Runs(), 1);
}

TEST_F(ControllerFixture, TheTickWaitsWhileTheProgramHoldsTheControls)
{
    controls.SetValue("Slider6", 30, kUser);
    // Raised only after the slider moved, so the timer is already running. The tick that finds the
    // flag set must leave the timer enabled; otherwise the user's change would never be rendered.
    flagTimer1Stop = true;
    clock.Advance(1000);
    EXPECT_EQ(Runs(), 0);
    EXPECT_TRUE(controller->Timer1.Enabled());
    flagTimer1Stop = false;
    clock.Advance(1000);
    EXPECT_EQ(Runs(), 1);
}

TEST_F(ControllerFixture, CheckBox47And48RunNothingOtherCheckBoxesRunAtOnce)
{
    controls.SetChecked("CheckBox47", false, kUser);
    controls.SetChecked("CheckBox48", false, kUser);
    clock.Advance(5000);
    EXPECT_EQ(Runs(), 0);
    // Unlike the two boxes above, this one runs on both changes, checking and unchecking, and
    // leaves no timer behind to repeat the run.
    controls.SetChecked("CheckBox1", true, kUser);
    EXPECT_EQ(Runs(), 1);
    controls.SetChecked("CheckBox1", false, kUser);
    EXPECT_EQ(Runs(), 2);
    clock.Advance(5000);
    EXPECT_EQ(Runs(), 2);
}

TEST_F(ControllerFixture, ProgramWritesScheduleNothing)
{
    {
        // A step line applied: every kind written, even by a call naming the
        // user, inside the program's scope.
        const chain::TControls::TProgramWrite program(controls);
        // The scope object outranks the writer named in the call: this write says User but counts
        // as the program's until `program` is destroyed at the closing brace.
        controls.SetValue("Slider6", 10, kUser);
        controls.SetChecked("CheckBox1", true, kProgram);
        controls.SetChecked("RadioButton2", true, kProgram);
        controls.SetItemIndex("cbg", 3, kProgram);
        controls.SetColor("cb1", 0xFF00FF00u, kProgram);
        controls.SetGradientText("GradientEditor4", "$FF000000$FFFF0000,$0000$2710", kProgram);
        controls.SetValue("SpinBox1", 500, kProgram);
        controls.SetItemIndex("cbbs", 3, kProgram);
    }
    // Stronger than counting runs: no timer may even be queued, so a run that would merely be
    // refused later is caught as well.
    EXPECT_EQ(clock.Pending(), 0u);
    clock.Advance(10000);
    EXPECT_EQ(Runs(), 0);

    // While FlagTimer1Stop is set, the user's check boxes, lists, colours
    // and gradients schedule nothing either.
    flagTimer1Stop = true;
    // These writes are the user's and lie outside any program scope, so the flag alone holds them
    // back.
    controls.SetChecked("CheckBox2", true, kUser);
    controls.SetItemIndex("cbh", 2, kUser);
    controls.SetColor("cb2", 0xFF0000FFu, kUser);
    controls.SetGradientText("GradientEditor4", "$FF000000$FF00FF00,$0000$2710", kUser);
    controls.SetItemIndex("cbbs2", 4, kUser);
    EXPECT_EQ(clock.Pending(), 0u);
    clock.Advance(10000);
    EXPECT_EQ(Runs(), 0);
}

TEST_F(ControllerFixture, AProgramWriteDoesNotCancelAPendingUserRerun)
{
    controls.SetValue("Slider6", 80, kUser);
    clock.Advance(500);
    {
        const chain::TControls::TProgramWrite program(controls);
        controls.SetValue("Slider6", 40, kProgram);
    }
    // The user's change is now 1000 ms old. Had the program's write at 500 ms restarted the timer,
    // the run would come only at 1500 ms; had it cancelled the timer, there would be none.
    clock.Advance(500);
    EXPECT_EQ(Runs(), 1);
}

TEST_F(ControllerFixture, RadioButtonsRunOncePerUserClickAndNeverForTheProgram)
{
    // "Watercolor Painting": RadioButton1 checked at start.
    controls.SetChecked("RadioButton2", true, kUser);  // also unchecks RadioButton1
    // One click changes two buttons, RadioButton2 on and RadioButton1 off, yet only one run may
    // follow.
    EXPECT_EQ(Runs(), 1);
    controls.SetChecked("RadioButton3", true, kUser);
    EXPECT_EQ(Runs(), 2);
    controls.SetChecked("RadioButton3", true, kUser);  // already checked: no change
    EXPECT_EQ(Runs(), 2);
    controls.SetChecked("RadioButton11", true, kUser);  // group "grain"
    EXPECT_EQ(Runs(), 3);
    {
        const chain::TControls::TProgramWrite program(controls);
        // The program's write still keeps the group exclusive: checking RadioButton1 clears
        // RadioButton3, as the last checks show, but no run results.
        controls.SetChecked("RadioButton1", true, kProgram);
        controls.SetChecked("RadioButton10", true, kProgram);
    }
    clock.Advance(10000);
    EXPECT_EQ(Runs(), 3);
    EXPECT_TRUE(controls.Checked("RadioButton1"));
    EXPECT_FALSE(controls.Checked("RadioButton3"));
}

TEST_F(ControllerFixture, ListsRunAtOnceAndCloseTheColourPanel)
{
    controller->cbClick("cb1", QPoint(300, 200));
    ASSERT_TRUE(controller->ColorPanelShown());
    // A list choice runs without waiting for the timer. It also ends the colour editing, so the
    // name of the edited button is emptied together with the panel.
    controls.SetItemIndex("cbg", 4, kUser);
    EXPECT_EQ(Runs(), 1);
    EXPECT_FALSE(controller->ColorPanelShown());
    EXPECT_EQ(controller->cbName(), "");
}

TEST_F(ControllerFixture, SpinBoxRestartsTheTimer)
{
    controls.SetValue("SpinBox1", 1200, kUser);
    clock.Advance(600);
    controls.SetValue("SpinBox1", 1400, kUser);
    // This is 1599 ms after the first change and 999 ms after the second. A timer that was not
    // restarted would have expired at 1000 ms.
    clock.Advance(999);
    EXPECT_EQ(Runs(), 0);
    clock.Advance(1);
    EXPECT_EQ(Runs(), 1);
}

TEST_F(ControllerFixture, ColourButtonTwiceOpensAndClosesThePanelAPickRerunsASecondLater)
{
    QPoint shownAt;
    int shown = 0, hidden = 0;
    TControllerHooks hooks;
    // The panel hooks of a window.
    controller.reset();
    // Returning true tells the controller that the run was accepted; false would make it ask again
    // later.
    hooks.ExeFilter = [this](const std::string& n) {
        runs.push_back(n);
        return true;
    };
    hooks.ChosenFilter = [this] { return chosen; };
    hooks.ShowColorPanel = [&](QPoint p, chain::TAlphaColor) {
        shownAt = p;
        ++shown;
    };
    hooks.HideColorPanel = [&] { ++hidden; };
    controller = std::make_unique<TControlsController>(controls, flagTimer1Stop, hooks);

    controller->cbClick("cb36b", QPoint(400, 300));
    EXPECT_TRUE(controller->ColorPanelShown());
    EXPECT_EQ(controller->cbName(), "cb36b");
    // For a colour button the panel opens 100 to the left of the given point and 50 below it:
    // (400, 300) becomes (300, 350).
    EXPECT_EQ(shownAt, QPoint(300, 350));
    EXPECT_EQ(controller->ColorPanelColor(), 0xFFFFFF00u);
    controller->cbClick("cb36b", QPoint(400, 300));
    EXPECT_FALSE(controller->ColorPanelShown());
    EXPECT_EQ(controller->cbName(), "");
    EXPECT_EQ(shown, 1);
    EXPECT_GE(hidden, 1);

    controller->cbClick("cb36b", QPoint(400, 300));
    // Cleared so that the one write counted below is the pick's own. It must carry the User
    // writer, since that is what starts the one-second timer.
    writes.clear();
    controller->ColorPanel1Change(0xFF123456u);
    EXPECT_EQ(controls.Color("cb36b"), 0xFF123456u);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].second, kUser);
    EXPECT_EQ(Runs(), 0);
    clock.Advance(999);
    EXPECT_EQ(Runs(), 0);
    clock.Advance(1);
    EXPECT_EQ(Runs(), 1);

    // With the panel closed the panel's colour goes nowhere.
    controller->RectangleClick();
    controller->ColorPanel1Change(0xFF000000u);
    EXPECT_EQ(controls.Color("cb36b"), 0xFF123456u);
}

TEST_F(ControllerFixture, GradientStopsAreEditedThroughThePanel)
{
    // "Colors Change": black at 0, white at 1.
    controller->GradientEditorSelectPoint("GradientEditor4", QPoint(100, 100), 1);
    EXPECT_TRUE(controller->ColorPanelShown());
    // For a gradient stop the offset from the given point is +20, +80, unlike that of a colour
    // button.
    EXPECT_EQ(controller->ColorPanelPosition(), QPoint(120, 180));
    EXPECT_EQ(controller->ColorPanelColor(), 0xFFFFFFFFu);
    controller->ColorPanel1Change(0xFFFF0000u);
    // The text lists the colours as alpha, red, green and blue, then the offsets in
    // ten-thousandths: $2710 is 10000, which is 1.0. Only the colour of stop 1 changes; the
    // offsets stay.
    EXPECT_EQ(controls.GradientText("GradientEditor4"), "$FF000000$FFFF0000,$0000$2710");
    clock.Advance(1000);
    EXPECT_EQ(Runs(), 1);
    // Selecting the same editor again closes the panel.
    controller->GradientEditorSelectPoint("GradientEditor4", QPoint(100, 100), 0);
    // The second selection named stop 0 instead of 1, so it is the editor's name, not the stop,
    // that decides the closing.
    EXPECT_FALSE(controller->ColorPanelShown());

    // A transparent stop does not open the panel.
    controls.SetGradientText("GradientEditor5", "$00000000$FFFFFFFF,$0000$2710", kProgram);
    controller->GradientEditorSelectPoint("GradientEditor5", QPoint(0, 0), 0);
    EXPECT_FALSE(controller->ColorPanelShown());
}

TEST_F(ControllerFixture, PreviewBoxUncheckedStopsAPreviewButNotAnApplyRun)
{
    controls.SetChecked("AutoPreview", false, kUser);
    EXPECT_EQ(stops, 1);
    controls.SetChecked("AutoPreview", true, kUser);  // checking again starts nothing
    clock.Advance(5000);
    EXPECT_EQ(Runs(), 0);
    // With an apply run under way the same uncheck must not stop it, so `stops` stays at 1.
    outRun = true;
    controls.SetChecked("AutoPreview", false, kUser);
    EXPECT_EQ(stops, 1);
}

TEST_F(ControllerFixture, NothingIsRequestedWhileNoFilterIsChosen)
{
    chosen.clear();
    controls.SetChecked("CheckBox1", true, kUser);
    controls.SetValue("Slider6", 33, kUser);
    controller->SliderClick();
    clock.Advance(5000);
    // Requests() also counts refused attempts, so zero shows that the run was never asked for,
    // neither by the click, the release nor the timer.
    EXPECT_EQ(controller->Requests(), 0);
    EXPECT_FALSE(flagTimer1Stop);
}

TEST_F(ControllerFixture, InitTimer1EndsColourPickingAndResetsTheInterval)
{
    int ended = 0;
    controller.reset();
    TControllerHooks hooks;
    hooks.ExeFilter = [this](const std::string& n) {
        runs.push_back(n);
        return true;
    };
    hooks.ChosenFilter = [this] { return chosen; };
    hooks.EndColorPick = [&] { ++ended; };
    controller = std::make_unique<TControlsController>(controls, flagTimer1Stop, hooks);
    // The longer wait holds for this one run. Its tick ends the colour pick once and sets the
    // interval back to 1000 ms, so later changes wait the usual second.
    controller->ScheduleRun(2500);  // the re-run after a colour pick
    clock.Advance(2499);
    EXPECT_EQ(Runs(), 0);
    clock.Advance(1);
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(controller->Timer1.Interval(), 1000);
}

TEST(FilterEditorTimer2, ProgressTickWrapsAtTheMaximum)
{
    struct Case {
        int value, maximum, expected;
    };
    // Each tick adds 5 and falls back to 0 on reaching or passing the maximum: 90 gives 95, while
    // 95 gives 100 and 98 gives 103, which both become 0.
    const Case cases[] = {{90, 100, 95}, {95, 100, 0}, {98, 100, 0}, {0, 50, 5}, {45, 50, 0}, {100, 100, 0}};
    for (const Case& c : cases) {
        int pumps = 0;
        EXPECT_EQ(TControlsController::Timer2Timer(c.value, c.maximum, [&] { ++pumps; }), c.expected)
            << c.value << " of " << c.maximum;
        EXPECT_EQ(pumps, 1);
    }
}

TEST(FilterEditorGradientStops, ReadAndWriteAreInverse)
{
    platform::TGradient g;
    const std::string wood = "$FF320800$FF6B4000$FF844F00$FFA16000$FFB28200,$0000$0FC6$13A3$1D4C$2710";
    ASSERT_TRUE(ReadGradientText(wood, g));
    ASSERT_EQ(g.Count(), 5);
    EXPECT_EQ(g.Points[1].Color, 0xFF6B4000u);
    // 0x0FC6 is 4038, so the second stop lies at 0.4038.
    EXPECT_DOUBLE_EQ(g.Points[1].Offset, 0x0FC6 / 10000.0);
    EXPECT_EQ(WriteGradientText(g), wood);
    platform::TGradient untouched = g;
    // Empty text, a lone comma, and one colour with two offsets are all refused. The gradient
    // passed in must keep its stops each time, which the final comparison checks.
    EXPECT_FALSE(ReadGradientText("", g));
    EXPECT_FALSE(ReadGradientText(",", g));
    EXPECT_FALSE(ReadGradientText("$FF000000,$0000$2710", g));
    EXPECT_EQ(g, untouched);
}

TEST_F(ControllerFixture, ThePanelsPickReachesTheEditedColourButton)
{
    TColorPanel panel;
    std::vector<chain::TAlphaColor> emitted;
    QObject::connect(&panel, &TColorPanel::ColorChanged, [&](chain::TAlphaColor c) {
        emitted.push_back(c);
        controller->ColorPanel1Change(c);
    });
    controller->cbClick("cb1", QPoint(200, 100));   // "Lower Color", black
    // If this write raised the signal, merely opening the panel would count as a user's pick and
    // schedule a run.
    panel.SetColor(controller->ColorPanelColor());  // the program's write: no signal
    EXPECT_TRUE(emitted.empty());
    EXPECT_EQ(panel.Color(), 0xFF000000u);

    panel.PickAt(QPoint(146, 4));  // the square's top-right corner: full red
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0], 0xFFFF0000u);
    EXPECT_EQ(controls.Color("cb1"), 0xFFFF0000u);
    panel.PickAt(QPoint(146, 4));  // the same colour again: no change
    EXPECT_EQ(emitted.size(), 1u);
    panel.PickAt(QPoint(4 + 73, 137));  // the hue strip, half way: cyan
    ASSERT_EQ(emitted.size(), 2u);
    // The mask keeps alpha and red, so this asks for full alpha and zero red at once.
    EXPECT_EQ(emitted[1] & 0xFFFF0000u, 0xFF000000u);  // no red in cyan
    EXPECT_GT(emitted[1] & 0xFFu, 0xF0u);
    EXPECT_EQ(Runs(), 0);
    // Both picks happened without the clock moving, so they share one timer and end in a single
    // run.
    clock.Advance(1000);
    EXPECT_EQ(Runs(), 1);
}
