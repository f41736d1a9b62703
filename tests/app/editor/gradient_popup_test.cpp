// The filter editor's gradient pop-up and pattern grid over a controls
// model (offscreen widgets): copy and paste across the editors of two pages,
// paste disabled until the first copy of the run, commands that do nothing
// for a filter without a gradient editor; the grid's choice of a pattern.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QWidget>

#include "app/data/app_pictures.h"
#include "app/editor/gradients/gradient_popup.h"
#include "app/editor/gradients/pattern_grid.h"
#include "app/data/gradient_clipboard.h"
#include "chain/controls.h"
#include "support/qt_application.h"
#include "temp_home.h"

using namespace app;

namespace {

class GradientPopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a QApplication";
    }
    TGradientPopupHooks Hooks()
    {
        TGradientPopupHooks h;
        h.ChosenFilter = [this] { return filter_; };
        h.ExeFilter = [this](const std::string& name) { runs_.push_back(name); };
        h.ShowError = [this](const std::string& m) { errors_.push_back(m); };
        return h;
    }
    app_test::TempHome home_;
    chain::TControls controls_;
    std::string filter_;
    std::vector<std::string> runs_, errors_;
};

TEST_F(GradientPopupTest, CopyOnWoodPasteOnColorsChangeRerunsThePreview)
{
    TGradientClipboard clipboard(home_.Params());
    TGradientPopup popup(controls_, clipboard, Hooks());
    const std::string wood = InitialGradient(3);
    ASSERT_EQ(controls_.GradientText("GradientEditor3"), wood);
    ASSERT_NE(controls_.GradientText("GradientEditor4"), wood);

    // A copy from an earlier run lies in the file: paste stays disabled
    // until this run copies.
    app_test::WriteFile(GetCopyPasteGrad(home_.Params()), std::string("$\0F\0", 4));
    Q_EMIT popup.GradientPopupMenu->aboutToShow();
    EXPECT_FALSE(popup.PopupPaste->isEnabled());

    int userWrites = 0;
    controls_.Connect([&](const chain::TControl&, chain::TWriter w) { userWrites += w == chain::TWriter::User; });
    filter_ = "Wood";
    popup.PopupCopy->trigger();
    EXPECT_TRUE(runs_.empty());
    Q_EMIT popup.GradientPopupMenu->aboutToShow();
    EXPECT_TRUE(popup.PopupPaste->isEnabled());
    EXPECT_EQ(app_test::ReadFile(GetCopyPasteGrad(home_.Params())).size(), wood.size() * 2);

    filter_ = "Colors Change";
    popup.PopupPaste->trigger();
    EXPECT_EQ(controls_.GradientText("GradientEditor4"), wood);
    EXPECT_EQ(runs_, std::vector<std::string>{"Colors Change"});
    EXPECT_EQ(userWrites, 0);  // the program's write: the controller schedules nothing of its own

    // A damaged clipboard file: the copy in memory is pasted.
    app_test::WriteFile(GetCopyPasteGrad(home_.Params()), "garbage!");
    filter_ = "Gradient Radial";
    popup.PopupPaste->trigger();
    EXPECT_EQ(controls_.GradientText("GradientEditor5"), wood);
    EXPECT_TRUE(errors_.empty());

    // A filter without a gradient editor: nothing happens.
    filter_ = "Cellular";
    const std::string before = controls_.GradientText("GradientEditor1");
    popup.PopupPaste->trigger();
    popup.PopupEdit->trigger();
    EXPECT_EQ(controls_.GradientText("GradientEditor1"), before);
    EXPECT_EQ(runs_.size(), 2u);
}

TEST_F(GradientPopupTest, RandomizeWritesOnlyAnAcceptedGradient)
{
    TGradientClipboard clipboard(home_.Params());
    TGradientPopupHooks hooks = Hooks();
    std::optional<std::string> answer;
    std::string offered;
    hooks.Randomize = [&](const std::string& text) {
        offered = text;
        return answer;
    };
    TGradientPopup popup(controls_, clipboard, hooks);
    filter_ = "Brownian Motion";
    const std::string start = controls_.GradientText("GradientEditor2");
    popup.PopupEditClick();  // cancelled
    EXPECT_EQ(offered, start);
    EXPECT_EQ(controls_.GradientText("GradientEditor2"), start);
    EXPECT_TRUE(runs_.empty());
    answer = "$FF000000$FFFFFFFF,$0000$2710";
    popup.PopupEditClick();
    EXPECT_EQ(controls_.GradientText("GradientEditor2"), *answer);
    EXPECT_EQ(runs_, std::vector<std::string>{"Brownian Motion"});
}

TEST_F(GradientPopupTest, CopyWhoseFileCannotBeWrittenIsReportedAndStillPastes)
{
    // The settings folder is a file: "Temp" cannot be made under it.
    app_test::WriteFile(home_.Root() + "/blocked", "x");
    TGradientClipboard clipboard(home_.Root() + "/blocked");
    TGradientPopup popup(controls_, clipboard, Hooks());
    filter_ = "Wood";
    popup.PopupCopyClick();
    EXPECT_EQ(errors_.size(), 1u);
    filter_ = "Colors Change";
    popup.PopupPasteClick();
    EXPECT_EQ(controls_.GradientText("GradientEditor4"), InitialGradient(3));
}

TEST_F(GradientPopupTest, PatternGridChoosesAPatternAndFollowsTheModel)
{
    QWidget window;
    window.resize(900, 600);
    QWidget page(&window);
    TPatternGrid grid(controls_, &window, &page);
    grid.InitPattern();
    ASSERT_EQ(grid.ListBox3->count(), 44);
    EXPECT_EQ(grid.ListBox3->item(5)->toolTip().toStdString(), PatternList()[5]);
    EXPECT_TRUE(grid.ListBox3->isHidden());
    EXPECT_EQ(grid.ImagePattern->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              PatternThumbnail(0).convertToFormat(QImage::Format_ARGB32));

    std::vector<chain::TWriter> writes;
    controls_.Connect([&](const chain::TControl& c, chain::TWriter w) {
        if (c.Name == "cbwp") writes.push_back(w);
    });
    window.show();
    grid.cbwpClick(800);
    EXPECT_TRUE(grid.ListBox3->isVisible());
    EXPECT_TRUE(grid.FlagListBox3);
    EXPECT_EQ(grid.ListBox3->geometry().right() + 1, 800);

    grid.ListBoxItemPClick(5);
    EXPECT_FALSE(grid.ListBox3->isVisible());
    EXPECT_FALSE(grid.FlagListBox3);
    EXPECT_EQ(controls_.ItemIndex("cbwp"), 5);
    EXPECT_EQ(controls_.ItemText("cbwp"), PatternList()[5]);
    EXPECT_EQ(writes, std::vector<chain::TWriter>{chain::TWriter::User});
    EXPECT_EQ(grid.ImagePattern->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              PatternThumbnail(5).convertToFormat(QImage::Format_ARGB32));
    // The same pattern again changes nothing, so nothing runs.
    grid.cbwpClick(800);
    grid.ListBoxItemPClick(5);
    EXPECT_EQ(writes.size(), 1u);

    // A step line chooses pattern 12: the grid closes and follows.
    grid.cbwpClick(800);
    controls_.SetItemIndex("cbwp", 12, chain::TWriter::Program);
    EXPECT_FALSE(grid.FlagListBox3);
    EXPECT_EQ(grid.ListBox3->currentRow(), 12);
    EXPECT_EQ(grid.ImagePattern->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              PatternThumbnail(12).convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
