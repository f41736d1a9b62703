// The controls model: defaults and filled lists, track-bar rounding, radio
// groups, lists, and who-wrote-it change notifications.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "chain/controls.h"
#include "chain/painter_lists.h"

namespace {

using chain::TControl;
using chain::TControls;
using chain::TWriter;

// Holds only the control's name and the writer, so the tests read values back from the controls
// themselves.
struct TRecorded {
    std::string Name;
    TWriter Writer;
};

// Fixture that logs the change notifications a fresh set of controls sends after SetUp. The tests
// check both the resulting state and this log, because a correct value reported with the wrong
// writer, or reported twice, is also a failure.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Connected once the controls already exist, so the defaults and list filling done at
        // creation leave nothing in the log. The id is kept so that a test can detach this handler
        // later.
        handler_ = controls.Connect([this](const TControl& c, TWriter w) { changes.push_back({c.Name, w}); });
    }
    TControls controls;
    std::vector<TRecorded> changes;
    int handler_ = 0;
};

TEST_F(ControlsTest, DefaultsAndListsFilledAtCreation)
{
    EXPECT_EQ(controls.All().size(), 383u);
    EXPECT_EQ(controls.Value("Slider1"), 15);
    EXPECT_EQ(controls.Value("Slider152"), -30);
    EXPECT_EQ(controls.Value("SpinBox1"), 1000);
    EXPECT_TRUE(controls.Checked("CheckBox47"));
    EXPECT_FALSE(controls.Checked("CheckBox1"));
    EXPECT_TRUE(controls.Checked("RadioButton10"));
    EXPECT_FALSE(controls.Checked("RadioButton11"));
    EXPECT_TRUE(controls.Checked("RadioButton1"));
    EXPECT_TRUE(controls.Checked("AutoPreview"));
    EXPECT_EQ(controls.Color("cb1"), 0xFF000000u);
    EXPECT_EQ(controls.Color("cb36m1"), 0xFFFF8040u);
    EXPECT_EQ(controls.ItemText("cbg"), "Image Source");
    EXPECT_EQ(controls.GradientText("GradientEditor4"), "$FF000000$FFFFFFFF,$0000$2710");
    // Compares the two editors with each other, so they must share one default whatever its text
    // is.
    EXPECT_EQ(controls.GradientText("GradientEditor5"), controls.GradientText("GradientEditor1"));

    const TControl& blend = controls.At("cbBlendMode1");
    ASSERT_EQ(blend.Items.size(), 37u);
    EXPECT_EQ(blend.ItemText(), "Normal");
    EXPECT_EQ(blend.Items.back(), "Blue");
    // These lists start at "Multiply" where the 37-item list starts at "Normal", so index 0 names
    // a different mode in the two kinds of list.
    for (const char* name : {"cbbmwp", "cbbtai"}) {
        const TControl& c = controls.At(name);
        ASSERT_EQ(c.Items.size(), 36u) << name;
        EXPECT_EQ(c.ItemIndex, 0) << name;
        EXPECT_EQ(c.ItemText(), "Multiply") << name;
    }
    EXPECT_EQ(controls.ItemText("cbbs"), std::string(chain::PainterList[0]));
    EXPECT_EQ(controls.At("cbbs2").Items.size(), 62u);
    EXPECT_EQ(controls.ItemIndex("cbbs2"), 0);
    // Filled later by the colour-profile and shader steps.
    EXPECT_TRUE(controls.At("cbcc").Items.empty());
    // A list with nothing chosen reports -1, not 0.
    EXPECT_EQ(controls.ItemIndex("cbsh"), -1);
    EXPECT_TRUE(changes.empty());
}

TEST_F(ControlsTest, TrackBarRoundsToItsStepThenKeepsItsRange)
{
    // name, written, read back
    const std::vector<std::tuple<const char*, double, double>> cases = {
        {"Slider65", 60, 50},        {"Slider65", 63, 75},     {"Slider65", 62.5, 50},  // tie to the even multiple
        {"Slider65", 87.5, 100},     {"Slider65", 10, 50},     {"Slider65", 1000, 200},    {"Slider65", -1e300, 50},
        {"Slider78", 100, 90},       {"Slider78", 112.5, 90},  {"Slider78", 157.5, 180},   {"Slider78", 400, 360},
        {"Slider1", 42.5, 42},       {"Slider1", 43.5, 44},    {"Slider1", 150, 100},      {"Slider1", -3, 0},
        {"Slider152", -100.4, -100}, {"TrackBar39", -91, -90}, {"SpinBox1", 12.25, 12.25}, {"SpinBox1", 20000, 10000},
        {"SpinBox1", -1, 0},
    };
    // Slider65 shows a step of 25 and a range of 50 to 200: 62.5 / 25 = 2.5 goes to the even 2 and
    // gives 50, 87.5 / 25 = 3.5 goes to 4 and gives 100, and 10 rounds to 0 before the range lifts
    // it to 50. SpinBox1 keeps the fraction of 12.25 and is only held to 0 to 10000.
    for (const auto& [name, written, expected] : cases) {
        controls.SetValue(name, written, TWriter::User);
        EXPECT_EQ(controls.Value(name), expected) << name << " <- " << written;
    }
    // The bare rule without a control: ties go to the even neighbour, and a step of 0 turns
    // rounding off, so 3.3 stays 3.3.
    EXPECT_EQ(chain::TrackBarValue(2.5, 0, 10, 1), 2);
    EXPECT_EQ(chain::TrackBarValue(3.5, 0, 10, 1), 4);
    EXPECT_EQ(chain::TrackBarValue(3.3, 0, 10, 0), 3.3);
}

TEST_F(ControlsTest, NotifiesOnlyRealChangesWithTheirWriter)
{
    EXPECT_FALSE(controls.SetValue("Slider1", 15, TWriter::User));  // already 15
    EXPECT_TRUE(controls.SetValue("Slider1", 16, TWriter::User));
    // The comparison is made on the rounded value: 110 / 25 = 4.4 rounds to 4, giving 100, which
    // the slider already holds. The call returns false and sends no notification.
    EXPECT_FALSE(controls.SetValue("Slider65", 110, TWriter::User));  // rounds back to 100
    EXPECT_TRUE(controls.SetColor("cb1", 0xFF102030, TWriter::Program));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].Name, "Slider1");
    EXPECT_EQ(changes[0].Writer, TWriter::User);
    // Only the user's write may ask for a run; the program's colour write below is reported but
    // must not start one.
    EXPECT_TRUE(TControls::MayRequestRun(changes[0].Writer));
    EXPECT_EQ(changes[1].Writer, TWriter::Program);
    EXPECT_FALSE(TControls::MayRequestRun(changes[1].Writer));
}

TEST_F(ControlsTest, ProgramWriteScopeMarksEveryChangeAsTheProgramsOwn)
{
    {
        TControls::TProgramWrite scope(controls);
        EXPECT_TRUE(controls.ProgramWriting());
        // Written as User on purpose: the open scope must override the writer passed in, also for
        // the button that the group unchecks as a side effect.
        controls.SetChecked("RadioButton2", true, TWriter::User);
    }
    EXPECT_FALSE(controls.ProgramWriting());
    ASSERT_EQ(changes.size(), 2u);  // RadioButton2 checked, RadioButton1 unchecked
    for (const TRecorded& r : changes) EXPECT_EQ(r.Writer, TWriter::Program) << r.Name;
}

TEST_F(ControlsTest, RadioGroupsAreExclusive)
{
    controls.SetChecked("RadioButton3", true, TWriter::User);
    EXPECT_FALSE(controls.Checked("RadioButton1"));
    EXPECT_FALSE(controls.Checked("RadioButton2"));
    EXPECT_TRUE(controls.Checked("RadioButton3"));
    // The other group is left alone.
    EXPECT_TRUE(controls.Checked("RadioButton10"));
    controls.SetChecked("RadioButton11", true, TWriter::User);
    EXPECT_FALSE(controls.Checked("RadioButton10"));
    EXPECT_TRUE(controls.Checked("RadioButton3"));
    // Unchecking leaves the others as they are.
    controls.SetChecked("RadioButton3", false, TWriter::User);
    // RadioButton1 was cleared when RadioButton3 was checked and does not come back, so a group
    // may end up with no button checked.
    EXPECT_FALSE(controls.Checked("RadioButton1"));
}

TEST_F(ControlsTest, ListsChooseByExactTextOrNone)
{
    controls.SelectItem("cbct", "From Buffer#1", TWriter::User);
    EXPECT_EQ(controls.ItemIndex("cbct"), 1);
    // A failed match drops the earlier choice instead of keeping index 1, and the item text
    // becomes empty.
    controls.SelectItem("cbct", "from buffer#1", TWriter::User);  // case differs: nothing chosen
    EXPECT_EQ(controls.ItemIndex("cbct"), -1);
    EXPECT_EQ(controls.ItemText("cbct"), "");
    controls.SetItemIndex("cbct", 3, TWriter::User);
    EXPECT_EQ(controls.ItemText("cbct"), "From Buffer#3");
    // Index 3 is the last item, so 4 is one past the end and clears the choice rather than
    // stopping at the last item.
    controls.SetItemIndex("cbct", 4, TWriter::User);
    EXPECT_EQ(controls.ItemIndex("cbct"), -1);

    controls.SetItems("cbsh", {"Waves", "Plasma"}, 0);
    EXPECT_EQ(controls.ItemText("cbsh"), "Waves");
    // Index 0 is asked for, but an empty list has no item 0, so the choice becomes -1.
    controls.SetItems("cbcc", {}, 0);
    EXPECT_EQ(controls.ItemIndex("cbcc"), -1);
    // SetItems takes no writer. The selections before it were made as User, so a Program entry at
    // the end of the log comes from SetItems.
    EXPECT_EQ(changes.back().Writer, TWriter::Program);
}

TEST_F(ControlsTest, ResetDefaultsRestoresValuesAndKeepsFilledItems)
{
    // Chooses the second item so that the reset has a choice to undo: afterwards "Waves" is chosen
    // again, which also shows that the filled items survived.
    controls.SetItems("cbsh", {"Waves", "Plasma"}, 1);
    controls.SetValue("Slider1", 80, TWriter::User);
    controls.SetChecked("RadioButton3", true, TWriter::User);
    controls.SetGradientText("GradientEditor4", "$FF000000,$0000", TWriter::User);
    controls.ResetDefaults(TWriter::Program);
    EXPECT_EQ(controls.Value("Slider1"), 15);
    EXPECT_TRUE(controls.Checked("RadioButton1"));
    EXPECT_FALSE(controls.Checked("RadioButton3"));
    EXPECT_EQ(controls.GradientText("GradientEditor4"), "$FF000000$FFFFFFFF,$0000$2710");
    EXPECT_EQ(controls.ItemText("cbsh"), "Waves");
}

TEST_F(ControlsTest, BadWritesAreRefused)
{
    EXPECT_THROW(controls.SetValue("Slider9999", 1, TWriter::User), chain::EControlError);
    // A name that exists is not enough: the setter must also fit the kind of control.
    EXPECT_THROW(controls.SetValue("CheckBox1", 1, TWriter::User), chain::EControlError);
    EXPECT_THROW(controls.SetChecked("Slider1", true, TWriter::User), chain::EControlError);
    // NaN and infinity are refused outright, while a huge finite value such as -1e300 is accepted
    // and brought into the range.
    EXPECT_THROW(controls.SetValue("Slider1", std::nan(""), TWriter::User), chain::EControlError);
    EXPECT_THROW(controls.SetValue("Slider1", std::numeric_limits<double>::infinity(), TWriter::User),
                 chain::EControlError);
    EXPECT_THROW(controls.At("Nothing"), chain::EControlError);
    // Find is the lookup for names that may be missing: it returns null where At throws.
    EXPECT_EQ(controls.Find("Nothing"), nullptr);
    // A refused write must leave no trace, neither a changed value nor a notification.
    EXPECT_EQ(controls.Value("Slider1"), 15);
    EXPECT_TRUE(changes.empty());
}

TEST_F(ControlsTest, HandlersMayDisconnectThemselves)
{
    int calls = 0;
    int id = 0;
    // The lambda captures id by reference because Connect returns it only after the lambda is
    // built. The handler then removes itself while its own notification is being delivered, so
    // delivery must cope with the handler list changing under it.
    id = controls.Connect([&](const TControl&, TWriter) {
        ++calls;
        controls.Disconnect(id);
    });
    controls.SetValue("Slider1", 20, TWriter::User);
    controls.SetValue("Slider1", 21, TWriter::User);
    EXPECT_EQ(calls, 1);
    // The fixture's handler still received both changes, so removing one handler during delivery
    // does not cost another its notification.
    EXPECT_EQ(changes.size(), 2u);
    controls.Disconnect(handler_);
    controls.SetValue("Slider1", 22, TWriter::User);
    EXPECT_EQ(changes.size(), 2u);
}

}  // namespace
