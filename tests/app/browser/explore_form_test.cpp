// The effect explorer as a window (offscreen): the stored position, the
// counter, a damaged stored value, Find into the preset browser, and the
// clicks that come while Find lets the browser show what it found.
#include "app/browser/explore_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "app/data/paths.h"
#include "app/data/settings_file.h"
#include "support/qt_application.h"
#include "temp_home.h"

namespace {

class ExploreFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        std::filesystem::create_directories(app::GetGifPath());
        for (const auto& e : app::ExploreEntries())
            if (e.Gif != "Venise.gif") app_test::WriteFile(app::GetGifPath() + e.Gif, "GIF89a");
    }
    app_test::TempHome home;
};

TEST_F(ExploreFormTest, PositionIsKeptAndFindSearchesTheBrowser)
{
    std::string found;
    {
        app::TExploreForm form;
        EXPECT_EQ(form.Label3->text(), "34 of 45");
        EXPECT_EQ(form.State.KeyWord, "Bokeh Volume 3");
        form.FindInPalette = [&](const std::string& words) { found = words; };
        form.SetImage(12);
        form.Button1Click();
        EXPECT_EQ(found, "Sunset");
        form.SetImage(10);
        form.FormClose();
    }
    app::TExploreForm again;
    EXPECT_EQ(again.Label3->text(), "11 of 45");
    // Venise.gif (index 19) is missing: Next from 18 shows 20, Previous from 20 shows 18.
    again.SetImage(18);
    again.Button3Click();
    EXPECT_EQ(again.Label3->text(), "21 of 45");
    again.Button2Click();
    EXPECT_EQ(again.Label3->text(), "19 of 45");
    // The arrow pictures are 48 x 48.
    EXPECT_EQ(app::ArrowPicture(true).size(), QSize(48, 48));
    EXPECT_NE(app::ArrowPicture(true).toImage(), app::ArrowPicture(false).toImage());
}

TEST_F(ExploreFormTest, DamagedStoredValueReadsAsTheDefault)
{
    for (const char* stored : {"abc", "45", "-3", "7.5"}) {
        app::UpdateSettings(app::SettingsFilePath(),
                            [&](platform::TMemIniFile& ini) { ini.WriteString("Settings", "Value", stored); });
        app::TExploreForm form;
        EXPECT_EQ(form.Label3->text(), "34 of 45") << stored;
    }
}

}  // namespace

// Find lets events run before the explorer closes: a Next, a key or a second
// Find meanwhile does nothing, and an explorer that closed meanwhile (the
// browser took the focus) is not closed twice.
TEST_F(ExploreFormTest, ClicksWhileFindHandsOverToTheBrowser)
{
    // Counts the closes (each writes the settings file).
    struct TCountingExplorer : app::TExploreForm {
        int Closes = 0;
        void closeEvent(QCloseEvent* event) override
        {
            ++Closes;
            app::TExploreForm::closeEvent(event);
        }
    };
    for (bool closedMeanwhile : {false, true}) {
        TCountingExplorer form;
        form.show();
        form.SetImage(12);
        int finds = 0;
        form.FindInPalette = [&](const std::string&) { ++finds; };
        QTimer::singleShot(0, &form, [&] {
            form.Button3->click();
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(&form, &right);
            form.Button1->click();
            if (closedMeanwhile) form.close();
        });
        form.Button1Click();
        EXPECT_EQ(form.Label3->text(), "13 of 45") << closedMeanwhile;
        EXPECT_EQ(finds, 1) << closedMeanwhile;
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Closes, 1) << closedMeanwhile;
        // Shown again, it takes clicks.
        form.show();
        form.Button3->click();
        EXPECT_EQ(form.Label3->text(), "14 of 45");
        form.close();
    }
}
