// The plug-in's Qt windows, in a host process that runs a QApplication.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include "host_fixture.h"
#include "plugin/sdk/filter_host.h"
#include "support/qt_application.h"

namespace plugin_tests {
namespace {

namespace sdk = plugin::sdk;

// Drives the plug-in through the test host while a QApplication exists, and checks its windows. A
// modal window blocks the call that opens it, so a test arms AnswerNextModal first; the timer
// fires in the window's own event loop, records what is shown and closes it. The test reads shown_
// and buttons_ after the blocked call returns.
class QtHostTest : public HostTest {
protected:
    static void SetUpTestSuite() { testing_support::EnsureQApplication("qt_windows_test"); }
    static int CountTopLevel(const QString& name)
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name) ++n;
        return n;
    }
    // Answers the next modal window once it is up; records what it showed.
    void AnswerNextModal()
    {
        QTimer::singleShot(0, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // No modal window is up yet, so a new zero timer tries again on the next pass of the
            // event loop. This repeats until one appears, so arm it only before a call that opens
            // one.
            if (modal == nullptr) return AnswerNextModal();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                shown_ = box->text() + "|" + box->informativeText();
                for (QAbstractButton* b : box->buttons()) buttons_ << b->text();
                // The click ends the modal loop, which lets the blocked plug-in call return.
                box->buttons().front()->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                shown_ = dialog->objectName();
                dialog->done(0);
            }
        });
    }
    QString shown_;
    QStringList buttons_;
};

TEST_F(QtHostTest, SplashWindowIsMadeOnceAndHiddenAfterEachRun)
{
    UseDocument(sdk::plugInModeRGBColor, PatternLayer(6, 4, 3));
    const Layer before = host().document.layer;
    ASSERT_EQ(host().RunFilter(), 0);
    EXPECT_FALSE(TestHost::SameLayer(before, host().document.layer));
    ASSERT_EQ(host().RunFilter(), 0);
    // Inverting twice restores each byte, for example 7 to 248 and back to 7, so equality shows
    // that both runs took effect.
    EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer)) << "inverted twice";
    EXPECT_EQ(CountTopLevel("SolvendraFilterSplash"), 1);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "SolvendraFilterSplash") {
            EXPECT_FALSE(w->isVisible());
        }
    }
    EXPECT_FALSE(host().HasLogLine("Splash")) << "no headless log with a QApplication";
}

TEST_F(QtHostTest, AlertIsAModalBoxWithOneOkButton)
{
    UseDocument(sdk::plugInModeLabColor, PatternLayer(2, 2, 3));
    AnswerNextModal();
    host().RunFilter();
    EXPECT_TRUE(shown_.startsWith("Plugin Alert|Unsupported ImageMode!")) << shown_.toStdString();
    EXPECT_EQ(buttons_, QStringList{"OK"});
}

TEST_F(QtHostTest, AboutBoxIsModalAndReusable)
{
    AnswerNextModal();
    EXPECT_EQ(host().About(), 0);
    EXPECT_EQ(shown_, "SolvendraFilterAbout");
    // Cleared so that the second check cannot pass on the name left by the first.
    shown_.clear();
    AnswerNextModal();
    EXPECT_EQ(host().About(), 0);
    EXPECT_EQ(shown_, "SolvendraFilterAbout");
    // A dialog created anew for each call and kept would count 2 here.
    EXPECT_EQ(CountTopLevel("SolvendraFilterAbout"), 1);
}

}  // namespace
}  // namespace plugin_tests
