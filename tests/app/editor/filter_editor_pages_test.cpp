// The 98 parameter pages over the catalogue: one view per control in
// catalogue order, each a view of the controls model.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <string>

#include "app/editor/controls/brush_picker_view.h"
#include "app/editor/controls/check_box_view.h"
#include "app/editor/controls/color_button_view.h"
#include "app/editor/gradients/gradient_editor_view.h"
#include "app/editor/controls/list_view.h"
#include "app/editor/page_lookup.h"
#include "app/editor/controls/preview_box_view.h"
#include "app/editor/controls/radio_button_view.h"
#include "app/editor/controls/spin_box_view.h"
#include "app/editor/controls/track_bar_view.h"
#include "chain/painter_lists.h"
#include "filter_editor_fixture.h"

using namespace app;
using filter_editor_test::EditorFixture;

namespace {

// The class a kind's view must have.
const char* ViewClassOf(chain::TControlKind kind)
{
    // Has no default branch, so a compiler can warn about a kind that is not handled. If one slips
    // through, the empty string below matches no class name and the page test fails.
    switch (kind) {
        case chain::TControlKind::TrackBar:
            return "app::TTrackBarView";
        case chain::TControlKind::CheckBox:
            return "app::TCheckBoxView";
        case chain::TControlKind::RadioButton:
            return "app::TRadioButtonView";
        case chain::TControlKind::ColorButton:
            return "app::TColorButtonView";
        case chain::TControlKind::List:
            return "app::TListView";
        case chain::TControlKind::GradientEditor:
            return "app::TGradientEditorView";
        case chain::TControlKind::SpinBox:
            return "app::TSpinBoxView";
        case chain::TControlKind::BrushPicker:
            return "app::TBrushPickerView";
        case chain::TControlKind::PreviewBox:
            return "app::TPreviewBoxView";
    }
    return "";
}

// The model's value as step-line text, read straight from the model.
std::string ModelText(const chain::TControl& c)
{
    // The tests compare this text directly with a view's ShownValue, so both must format a kind
    // alike: numbers without decimals, check states as 1 or 0, colours as one decimal number.
    switch (c.Kind) {
        case chain::TControlKind::TrackBar:
        case chain::TControlKind::SpinBox:
            // The cast drops the fraction part: std::to_string on a double of 15 would give
            // "15.000000", which no view shows.
            return std::to_string(static_cast<long long>(c.Value));
        case chain::TControlKind::CheckBox:
        case chain::TControlKind::RadioButton:
        case chain::TControlKind::PreviewBox:
            return c.Checked ? "1" : "0";
        case chain::TControlKind::ColorButton:
            return std::to_string(c.Color);
        case chain::TControlKind::List:
        case chain::TControlKind::BrushPicker:
            return c.ItemText();
        case chain::TControlKind::GradientEditor:
            return c.GradientText;
    }
    return "";
}

// Adds the real pages to the base fixture's model, recording controller and manual clock. UserEdit
// changes a control through its widget, ProgramEdit through the model, so a test can compare what
// the two paths write, show and run.
struct PagesFixture : EditorFixture {
    std::unique_ptr<TParameterPages> pages;
    void SetUp() override
    {
        // The base comes first: it creates the QApplication that widgets need and the controller
        // that the pages are connected to below.
        EditorFixture::SetUp();
        // The lists the editor fills from the colour-profile and shader steps.
        controls.SetItems("cbcc", {"Profile A", "Profile B"}, 0);
        // Two entries per list are the least the helpers need: UserEdit switches between index 0
        // and 1, and ProgramEdit picks the last index, which must differ from the chosen 0.
        controls.SetItems("cbsh", {"Shader A", "Shader B"}, 0);
        pages = std::make_unique<TParameterPages>(controls);
        pages->ConnectController(*controller);
        // The recorder has been connected since the base SetUp, so whatever filling the lists and
        // building the pages recorded is dropped before a test starts.
        writes.clear();
    }
    void TearDown() override
    {
        // The pages go while the model, the clock and the controller they were connected to still
        // exist.
        pages.reset();
        EditorFixture::TearDown();
    }

    // What a user does on the view to change its value.
    void UserEdit(TControlView* view)
    {
        const chain::TControl& c = view->Control();
        switch (c.Kind) {
            case chain::TControlKind::TrackBar: {
                QSlider* s = static_cast<TTrackBarView*>(view)->Slider();
                // triggerAction moves the slider one single step, as a key press does. At the
                // maximum a step up would change nothing and emit no value change, so the step
                // goes down there.
                s->triggerAction(s->value() == s->maximum() ? QAbstractSlider::SliderSingleStepSub
                                                            : QAbstractSlider::SliderSingleStepAdd);
                break;
            }
            case chain::TControlKind::CheckBox:
                static_cast<TCheckBoxView*>(view)->Box()->click();
                break;
            case chain::TControlKind::RadioButton:
                // Clicking a radio button that is already checked changes nothing, so the caller
                // has to uncheck it beforehand.
                static_cast<TRadioButtonView*>(view)->Button()->click();
                break;
            case chain::TControlKind::ColorButton:
                static_cast<TColorButtonView*>(view)->Button()->click();  // opens the colour panel
                // XOR with a non-zero constant yields a different colour whatever the current one
                // is, and the zero top byte of the constant leaves the alpha as it was. The button
                // must have been clicked first, so that the panel is open for this control.
                controller->ColorPanel1Change(c.Color ^ 0x00123456u);
                break;
            case chain::TControlKind::List: {
                QComboBox* combo = static_cast<TListView*>(view)->Combo();
                // QComboBox emits no index change when the current index is set again, so the
                // other of the first two entries is chosen.
                combo->setCurrentIndex(combo->currentIndex() == 1 ? 0 : 1);
                break;
            }
            case chain::TControlKind::GradientEditor: {
                auto* g = static_cast<TGradientEditorView*>(view);
                const auto& pts = g->Gradient().Points;
                // Moves the second stop halfway towards the first: offsets 0 and 0.5 would give
                // 0.25. The stop stays between its neighbours, so their order holds. The gradient
                // needs at least two stops at different offsets.
                g->MoveStop(1, (pts[0].Offset + pts[1].Offset) / 2);
                break;
            }
            case chain::TControlKind::SpinBox:
                // There is no turn at the maximum as for the track bar, so the spin box must start
                // below its maximum or the value will not change.
                static_cast<TSpinBoxView*>(view)->Box()->stepBy(1);
                break;
            case chain::TControlKind::BrushPicker: {
                QListWidget* list = static_cast<TBrushPickerView*>(view)->List();
                // Emits the list's own signal instead of sending a mouse click, so the list need
                // not be open. It takes entry 1, or entry 2 when 1 is already chosen, and so needs
                // three entries.
                Q_EMIT list->itemClicked(list->item(c.ItemIndex == 1 ? 2 : 1));
                break;
            }
            case chain::TControlKind::PreviewBox:
                static_cast<TPreviewBoxView*>(view)->Box()->click();
                break;
        }
    }

    // A program write of another value.
    void ProgramEdit(const chain::TControl& c)
    {
        // The scope object lives until the method returns, so whichever write the switch makes
        // falls inside it.
        const chain::TControls::TProgramWrite program(controls);
        const chain::TWriter p = chain::TWriter::Program;
        switch (c.Kind) {
            case chain::TControlKind::TrackBar:
                // Jumps to the far end of the range, or to the minimum when already at the
                // maximum, so the value changes as long as the two differ.
                controls.SetValue(c.Name, c.Value == c.Max ? c.Min : c.Max, p);
                break;
            case chain::TControlKind::SpinBox:
                controls.SetValue(c.Name, c.Value + 7, p);
                break;
            case chain::TControlKind::CheckBox:
            case chain::TControlKind::RadioButton:
            case chain::TControlKind::PreviewBox:
                controls.SetChecked(c.Name, !c.Checked, p);
                break;
            case chain::TControlKind::ColorButton:
                // A fixed colour: a control whose colour already equals it would fail the caller's
                // check that the text changed.
                controls.SetColor(c.Name, 0xFF102030u, p);
                break;
            case chain::TControlKind::List:
            case chain::TControlKind::BrushPicker:
                controls.SetItemIndex(c.Name, static_cast<int>(c.Items.size()) - 1, p);
                break;
            case chain::TControlKind::GradientEditor:
                controls.SetGradientText(c.Name, "$FF102030$FFFFFFFF$FF000000,$0000$1388$2710", p);
                break;
        }
    }
};

}  // namespace

TEST_F(PagesFixture, EveryPageHoldsOneViewPerControlInCatalogueOrder)
{
    const auto& catalogue = controls.Catalogue().Pages();
    // The sizes are asserted, not just expected, because the loops below index the pages' views
    // and the catalogue's controls side by side.
    ASSERT_EQ(catalogue.size(), 98u);
    ASSERT_EQ(pages->PageCount(), 98);
    size_t total = 0;
    for (const chain::TPageDef& page : catalogue) {
        SCOPED_TRACE("page " + std::to_string(page.Index) + " \"" + page.Text + "\"");
        const auto& views = pages->PageViews(page.Index);
        ASSERT_EQ(views.size(), page.Controls.size());
        for (size_t i = 0; i < views.size(); ++i) {
            const chain::TControlDef& def = page.Controls[i];
            EXPECT_EQ(views[i]->Name(), def.Name);
            // className comes from the object's own meta-object and includes the namespace. A view
            // class without its own Q_OBJECT would report its base class here and fail.
            EXPECT_STREQ(views[i]->metaObject()->className(), ViewClassOf(def.Kind)) << def.Name;
            EXPECT_EQ(pages->View(def.Name), views[i]);
            // Every view sits on its own page, except the editor's "Preview"
            // box, which the window places.
            if (def.Kind == chain::TControlKind::PreviewBox) {
                EXPECT_EQ(views[i]->parent(), nullptr);
                EXPECT_EQ(pages->PreviewBox(), views[i]);
            } else {
                // isAncestorOf accepts a view nested in group boxes or layout widgets at some
                // depth, so the inner layout of a page may change freely.
                EXPECT_TRUE(pages->PageWidget(page.Index)->isAncestorOf(views[i])) << def.Name;
            }
            EXPECT_EQ(views[i]->ShownValue(), ModelText(controls.At(def.Name))) << def.Name;
        }
        total += views.size();
    }
    // Closes the gap the loop leaves: a control in the model that no page lists would make the
    // sums differ.
    EXPECT_EQ(total, controls.All().size());
    // Indices run from 0 to 97, so 98 is the first one past the end. Both sides of the range must
    // give an empty list.
    EXPECT_TRUE(pages->PageViews(98).empty());
    EXPECT_TRUE(pages->PageViews(-1).empty());
}

TEST_F(PagesFixture, AUserChangeOnEveryViewIsAUserWriteThatRunsAsItsKindSays)
{
    for (const chain::TPageDef& page : controls.Catalogue().Pages())
        for (TControlView* view : pages->PageViews(page.Index)) {
            const std::string name = view->Name();
            SCOPED_TRACE(name);
            // A reference into the model, so c shows the new state after the edit; the old state
            // is therefore kept as text in before.
            const chain::TControl& c = view->Control();
            // A checked radio button cannot be checked again: the program
            // unchecks it first.
            if (c.Kind == chain::TControlKind::RadioButton && c.Checked) {
                // The scope ends with these braces, so the user edit below is not taken inside a
                // program write.
                const chain::TControls::TProgramWrite program(controls);
                controls.SetChecked(name, false, chain::TWriter::Program);
            }
            const std::string before = ModelText(c);
            // Cleared after the unchecking above; otherwise that program write would be the first
            // record and the writer check below would fail.
            writes.clear();
            runs.clear();
            stops = 0;

            UserEdit(view);

            // Must stop the test here, since front() on an empty vector is undefined. The checks
            // below look at the first write alone, so follow-up writes to other controls are
            // allowed.
            ASSERT_FALSE(writes.empty());
            EXPECT_EQ(writes.front().first, name);
            EXPECT_EQ(writes.front().second, chain::TWriter::User);
            EXPECT_NE(ModelText(c), before);
            EXPECT_EQ(view->ShownValue(), ModelText(c));

            clock.Advance(1000);
            // Two check boxes change the model without requesting a run, and the "Preview" box
            // asks for a stop instead of a run. Everything else must run exactly once within the
            // second.
            const bool runsNothing =
                name == "CheckBox47" || name == "CheckBox48" || c.Kind == chain::TControlKind::PreviewBox;
            EXPECT_EQ(Runs(), runsNothing ? 0 : 1);
            EXPECT_EQ(stops, c.Kind == chain::TControlKind::PreviewBox ? 1 : 0);
            clock.Advance(5000);  // and no second run follows
            EXPECT_EQ(Runs(), runsNothing ? 0 : 1);
            // A colour button left its panel open; closing it keeps the next view's edit from
            // starting with that panel.
            controller->CloseColorPanel();
        }
}

TEST_F(PagesFixture, AProgramWriteUpdatesEveryViewAndRequestsNothing)
{
    // Loops over the live model while writing to it: c is the control itself, so the second
    // ModelText call already reads the written value.
    for (const chain::TControl& c : controls.All()) {
        SCOPED_TRACE(c.Name);
        const std::string before = ModelText(c);
        ProgramEdit(c);
        EXPECT_NE(ModelText(c), before);
        EXPECT_EQ(pages->View(c.Name)->ShownValue(), ModelText(c));
        if (c.Kind == chain::TControlKind::TrackBar) {
            // Looks for " : " and the number rather than the full caption, because the name and
            // the unit differ from slider to slider.
            const QString label = static_cast<TTrackBarView*>(pages->View(c.Name))->Label()->text();
            EXPECT_TRUE(label.contains(" : " + QString::number(static_cast<int>(c.Value)))) << label.toStdString();
        }
    }
    // One long wait after the whole loop is enough: a run scheduled by one of the writes would
    // come due here and be counted.
    clock.Advance(10000);
    EXPECT_EQ(Runs(), 0);
    EXPECT_FALSE(controller->Timer1.Enabled());
    // The "Preview" box unchecked by a step line stops a running preview.
    EXPECT_EQ(stops, 1);
}

TEST_F(PagesFixture, TrackBarLabelsShowTheirValueFromTheStart)
{
    auto label = [&](const char* name) {
        return static_cast<TTrackBarView*>(pages->View(name))->Label()->text().toStdString();
    };
    // Nothing has been written to these sliders, so the numbers must come from the model's
    // defaults when the views are built. The four cases cover percent, degree, no unit and px.
    EXPECT_EQ(label("Slider1"), "Smoothness : 15 %");
    EXPECT_EQ(label("Slider57"), "Angle : 45\u00B0");
    EXPECT_EQ(label("Slider7"), "Cell Size : 10");
    EXPECT_EQ(label("Slider184"), "Radius : 100 px");
}

TEST_F(PagesFixture, TrackBarsKeepTheModelsStep)
{
    // "Scaling" of "Glass" moves by 25.
    QSlider* s = static_cast<TTrackBarView*>(pages->View("Slider65"))->Slider();
    s->setValue(160);  // a drag to a value between two steps
    // 160 lies between the steps 150 and 175 and must settle on 150, in the model and then on the
    // slider itself. Rounding down and rounding to the nearest step agree here, so the case does
    // not tell them apart.
    EXPECT_EQ(controls.Value("Slider65"), 150);
    EXPECT_EQ(s->value(), 150);
}

TEST_F(PagesFixture, EngineEnabledStateReachesControlsAndLabels)
{
    // "Label69" is the label inside the view of "Slider65". The two names reach separate widgets
    // of one view, and enabling the label again must leave the slider disabled.
    auto* glass = static_cast<TTrackBarView*>(pages->View("Slider65"));
    pages->SetControlEnabled("Slider65", false);
    pages->SetControlEnabled("Label69", false);
    EXPECT_FALSE(glass->Slider()->isEnabled());
    EXPECT_FALSE(glass->Label()->isEnabled());
    EXPECT_FALSE(pages->ControlEnabled("Slider65"));
    EXPECT_FALSE(pages->ControlEnabled("Label69"));
    pages->SetControlEnabled("Label69", true);
    EXPECT_TRUE(glass->Label()->isEnabled());
    EXPECT_FALSE(glass->Slider()->isEnabled());
    pages->SetControlEnabled("Slider65", true);
    EXPECT_TRUE(pages->ControlEnabled("Slider65"));
    pages->SetControlEnabled("NoSuchControl", false);  // changes nothing
    // For a check box the state is read from the view as a whole, not from an inner widget as with
    // the track bar.
    pages->SetControlEnabled("CheckBox2", false);
    EXPECT_FALSE(pages->View("CheckBox2")->isEnabled());
}

TEST_F(PagesFixture, CellularPageSwitchesBetweenColoursAndGradient)
{
    // Exactly one of the two groups is shown, the colour buttons at first.
    EXPECT_FALSE(pages->View("GradientEditor1")->isVisibleTo(pages->PageWidget(38)));
    EXPECT_TRUE(pages->View("cb37b")->isVisibleTo(pages->PageWidget(38)));
    pages->ShowGradient1();
    EXPECT_FALSE(pages->View("cb37b")->isVisibleTo(pages->PageWidget(38)));
    EXPECT_TRUE(pages->View("GradientEditor1")->isVisibleTo(pages->PageWidget(38)));
    pages->HideGradient1();
    // Showing the gradient hides a whole group, so the way back has to restore the four buttons,
    // not just the one checked above.
    for (const char* name : {"cb37b", "cb37e", "cb37m1", "cb37m2"})
        EXPECT_TRUE(pages->View(name)->isVisibleTo(pages->PageWidget(38))) << name;
    EXPECT_FALSE(pages->View("GradientEditor1")->isVisibleTo(pages->PageWidget(38)));
}

TEST_F(PagesFixture, BrushPickerShowsTheChosenEntryAndTogglesItsList)
{
    auto* picker = static_cast<TBrushPickerView*>(pages->View("cbbs"));
    // Entry 0 is what the picker must show before anything is chosen; its parts are split by the
    // same function the lists use, so the test holds no painter names of its own.
    const chain::TPainterEntry first = chain::SplitPainterEntry(chain::PainterList[0]);
    EXPECT_EQ(picker->Tag(), 0);
    EXPECT_EQ(picker->LabelPainter()->text().toStdString(), first.Source);
    EXPECT_EQ(picker->LabelStroke()->text().toStdString(), first.Title);
    picker->SelectorClick();
    EXPECT_TRUE(picker->List()->isVisibleTo(picker));
    picker->SelectorClick();
    EXPECT_FALSE(picker->List()->isVisibleTo(picker));

    // A step line chose another entry: labels and Tag follow, nothing runs.
    {
        const chain::TControls::TProgramWrite program(controls);
        // The entry is selected by its full text, and Tag must then give its position in
        // PainterList, 5.
        controls.SelectItem("cbbs", std::string(chain::PainterList[5]), chain::TWriter::Program);
    }
    EXPECT_EQ(picker->Tag(), 5);
    EXPECT_EQ(picker->LabelStroke()->text().toStdString(), chain::SplitPainterEntry(chain::PainterList[5]).Title);
    clock.Advance(5000);
    EXPECT_EQ(Runs(), 0);
}

TEST_F(PagesFixture, ListsShowItemsTheProgramFillsLater)
{
    // Replaces the two fixture entries after the views were built, so the combo has to rebuild
    // itself. Index 2 of the new list is "Plasma", which the old list had no place for.
    controls.SetItems("cbsh", {"Waves", "Tunnel", "Plasma"}, 2);
    auto* list = static_cast<TListView*>(pages->View("cbsh"));
    EXPECT_EQ(list->Combo()->count(), 3);
    EXPECT_EQ(list->ShownValue(), "Plasma");
    clock.Advance(5000);
    EXPECT_EQ(Runs(), 0);
}

TEST_F(PagesFixture, ChoosingAFilterShowsItsPageAndOutOfRangeLeavesThePage)
{
    pages->SetActivePage(FilterPage("Painting 3"));
    EXPECT_EQ(pages->ActivePage(), 44);
    // Checks the widget really on top and not just the stored index, so the two cannot drift apart
    // unnoticed.
    EXPECT_EQ(pages->currentWidget()->property("pageText").toString().toStdString(), "Painting 3");
    pages->SetActivePage(FilterPage("Glint"));
    EXPECT_EQ(pages->ActivePage(), 36);
    // One past the last index, 97: the call is ignored and page 36 stays, as it does for the -1
    // below.
    pages->SetActivePage(98);
    EXPECT_EQ(pages->ActivePage(), 36);
    pages->SetActivePage(FilterPage("Blur"));  // -1: not offered
    EXPECT_EQ(pages->ActivePage(), 36);
}

TEST_F(PagesFixture, AReleaseRunsAtOnceAndABackgroundClickClosesTheColourPanel)
{
    QSlider* s = static_cast<TTrackBarView*>(pages->View("Slider6"))->Slider();
    // The step leaves a delayed run pending. The release must run at once, before the clock moves,
    // and also take back the pending one, or the count would reach 2 after the wait.
    s->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // a drag...
    Q_EMIT s->sliderReleased();                              // ...and its release
    EXPECT_EQ(Runs(), 1);
    clock.Advance(5000);
    EXPECT_EQ(Runs(), 1);

    static_cast<TColorButtonView*>(pages->View("cb1"))->Button()->click();
    ASSERT_EQ(controller->cbName(), "cb1");
    // The page widget is a scroll area, and the press goes to the content widget inside it, where
    // a user's click beside the controls would land.
    QWidget* background = static_cast<QScrollArea*>(pages->PageWidget(11))->widget();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers before it returns, so the event may live on the stack and the panel's
    // state can be checked right away.
    QCoreApplication::sendEvent(background, &press);
    EXPECT_EQ(controller->cbName(), "");
    EXPECT_FALSE(controller->ColorPanelShown());
}
