// The submission wizard's pages in the dialog host, without a window
// manager (offscreen): the terms' agreement, the borrowed picture given back
// on close, the icon quarters, the summary's description, a preset name
// that is refused keeping the wizard on its summary page, and clicks that
// come while a handler lets events run (another source picture loading,
// the preview rendering).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>

#include "app/dialogs/settings_form.h"
#include "app/dialogs/submission_wizard.h"
#include "chain/executor.h"
#include "chain/step_registry.h"
#include "pixel/services.h"
#include "support/qt_application.h"
#include "support/recording_host.h"
#include "temp_home.h"

using namespace app;

namespace {

class SubmissionWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        engine_ = std::make_unique<chain::TExecutor>(registry_, host_);
        engine_->Internals().PauseBeforeStep = engine_->Internals().PauseAfterStep = 0;
        form_ = std::make_unique<TSettingsForm>();
        form_->Submission->Engine = engine_.get();
    }
    void TearDown() override
    {
        form_.reset();
        engine_.reset();
        pixel::FlagOutEdit = 0;
        pixel::FlagEnd = 0;
    }
    // Answers every modal message box with its first button, counting them.
    void AnswerMessages()
    {
        auto* timer = new QTimer(form_.get());
        QObject::connect(timer, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget(); w && w->objectName() == "MessageDlg") {
                ++answered_;
                if (auto* ok = w->findChild<QPushButton*>("mbOK")) ok->click();
            }
        });
        timer->start(20);
    }

    app_test::TempHome home_;
    chain::TStepRegistry registry_;
    testing_support::RecordingHost host_;
    std::unique_ptr<chain::TExecutor> engine_;
    std::unique_ptr<TSettingsForm> form_;
    int answered_ = 0;
};

// The wizard open on its summary with a rendered preview; the chain has a
// step that lets events run as a step's rows do (the host's message pump).
class SubmissionWizardYields : public SubmissionWizard {
protected:
    void SetUp() override
    {
        SubmissionWizard::SetUp();
        registry_.Add("Yield", [this](chain::TStepRun&) { host_.ProcessMessages(); });
        engine_->Chain.SourceList = {"Yield=", "QX=null"};
        engine_->Chain.InitEditTree();
        *engine_->Internals().FSourceEdit = platform::TBitmap(37, 21);
        AnswerMessages();
    }
    // Runs `test` inside the open wizard on its rendered summary, then
    // closes it when the test left it open.
    void InOpenWizard(const std::function<void(TSubmissionWizard&)>& test)
    {
        TSubmissionWizard& w = *form_->Submission;
        bool ran = false;
        QTimer::singleShot(0, form_.get(), [&] {
            w.Button5Click();
            w.Timer5Timer();
            EXPECT_TRUE(w.FlagImageOk);
            EXPECT_TRUE(w.SendButton->isEnabled());
            test(w);
            ran = true;
            if (form_->isVisible()) form_->close();
        });
        w.OpenSubmission();
        ASSERT_TRUE(ran);
    }
    // Lets the posted events and due timers run for a while.
    static void Settle(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

}  // namespace

TEST_F(SubmissionWizard, NextNeedsTheAgreement)
{
    EXPECT_FALSE(form_->Submission->Button4->isEnabled());
    form_->Submission->CheckBox2->setChecked(true);
    EXPECT_TRUE(form_->Submission->Button4->isEnabled());
    form_->Submission->CheckBox2->setChecked(false);
    EXPECT_FALSE(form_->Submission->Button4->isEnabled());
}

TEST_F(SubmissionWizard, ClosingGivesTheEditorItsPictureBack)
{
    *engine_->Internals().FSourceEdit = platform::TBitmap(37, 21);
    engine_->Internals().FSourceEdit->SetPixel(3, 4, 0xFF123456u);
    bool checked = false;
    QTimer::singleShot(0, form_.get(), [&] {
        // Borrowed: the wizard's source picture is being edited.
        EXPECT_EQ(engine_->Internals().FSourceEdit->Width(), 800);
        EXPECT_TRUE(engine_->Internals().FlagOutLibrary);
        EXPECT_EQ(form_->CurrentPage(), TSettingsForm::TPage::TabSheet1);
        checked = true;
        form_->close();
    });
    form_->Submission->OpenSubmission();
    ASSERT_TRUE(checked);
    EXPECT_EQ(engine_->Internals().FSourceEdit->Width(), 37);
    EXPECT_EQ(engine_->Internals().FSourceEdit->Pixel(3, 4), 0xFF123456u);
    EXPECT_FALSE(engine_->Internals().FlagOutLibrary);
    EXPECT_EQ(pixel::FlagOutEdit, 0);

    // A rerun asked for while the wizard is open (a texture installed, the
    // controls' request) is a submission run, and the close still gives the
    // picture back.
    engine_->Chain.SourceList = {"QX=null"};
    engine_->Chain.InitEditTree();
    bool rerun = false;
    QTimer::singleShot(0, form_.get(), [&] {
        EXPECT_TRUE(engine_->ExeFilter("").Completed);
        EXPECT_TRUE(engine_->SubmissionHeld());
        EXPECT_EQ(pixel::FlagOutEdit, 1);
        rerun = true;
        form_->close();
    });
    form_->Submission->OpenSubmission();
    ASSERT_TRUE(rerun);
    EXPECT_EQ(engine_->Internals().FSourceEdit->Width(), 37);
    EXPECT_FALSE(engine_->SubmissionHeld());
    EXPECT_EQ(pixel::FlagOutEdit, 0);

    // A close after another page leaves the editor's picture alone.
    *engine_->Internals().FSourceEdit = platform::TBitmap(5, 5);
    form_->SelectPage(TSettingsForm::TPage::TabAbout, "About");
    QTimer::singleShot(0, form_.get(), [&] { form_->close(); });
    form_->exec();
    EXPECT_EQ(engine_->Internals().FSourceEdit->Width(), 5);
}

TEST_F(SubmissionWizard, SummaryIconAndDescription)
{
    engine_->Chain.SourceList = {"QX=null"};
    engine_->Chain.InitEditTree();
    form_->Submission->Memo->setPlainText("first\n\nthird");
    form_->Submission->FilterNameEdit->setText("Glow");
    form_->AuthorEdit->setText("Ann");
    form_->Submission->Button5Click();
    EXPECT_EQ(form_->Submission->DescriptionMemo->toPlainText(), "first  third");
    EXPECT_EQ(form_->Submission->FilterNameLabel->text(), "Filter name : Glow");
    EXPECT_EQ(form_->Submission->AuteurLabel->text(), "Author : Ann");
    EXPECT_EQ(form_->CurrentPage(), TSettingsForm::TPage::TabSheet3);
    form_->Submission->SetImage();
    ASSERT_EQ(form_->Submission->Image2Bitmap.Width(), 120);
    // Five clicks: top-right, bottom-right, bottom-left, top-left, top-right.
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        form_->Submission->Image2Click();
        seen.push_back(form_->Submission->Count);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1}));
}

TEST_F(SubmissionWizard, RefusedPresetNameKeepsTheSummary)
{
    AnswerMessages();
    bool keepOpen = false;
    const std::string bad = home_.Root() + "/My Filters/Bad[1]";
    EXPECT_FALSE(form_->Submission->SaveFilter(bad, keepOpen));
    EXPECT_TRUE(keepOpen);
    EXPECT_EQ(answered_, 1);
    EXPECT_FALSE(std::filesystem::exists(bad + ".vrx"));

    // A good name under a folder holding "[": written.
    const std::string good = home_.Root() + "/My [Filters]/Glow@Misc Effects@Ann";
    form_->Submission->SetImage();
    EXPECT_TRUE(form_->Submission->SaveFilter(good, keepOpen));
    EXPECT_TRUE(std::filesystem::exists(good + ".vrx"));
}

// Another source picture: before its load lets events run, the summary shows
// the render to come; a Send or a Before/After click then is refused (no
// mail of the old preview with the new picture), and the render follows.
TEST_F(SubmissionWizardYields, ClicksWhileAnotherSourcePictureLoads)
{
    InOpenWizard([&](TSubmissionWizard& w) {
        bool clicked = false;
        QTimer::singleShot(0, form_.get(), [&] {
            EXPECT_FALSE(w.FlagImageOk);
            EXPECT_FALSE(w.SendButton->isEnabled());
            EXPECT_FALSE(w.Button8->isEnabled());
            EXPECT_FALSE(w.Button9->isEnabled());
            EXPECT_FALSE(w.Image1->isVisible());
            EXPECT_TRUE(w.AniIndicator1->isVisible());
            w.SendButton->click();
            w.Button9->click();
            clicked = true;
        });
        w.ListBoxItemClick(4);
        ASSERT_TRUE(clicked);
        EXPECT_EQ(answered_, 0) << "Send ran during the picture's load";
        EXPECT_EQ(w.Button9->text(), "Before");
        EXPECT_TRUE(w.Timer5.Enabled());
        w.Timer5Timer();
        EXPECT_TRUE(w.FlagImageOk);
        EXPECT_TRUE(w.SendButton->isEnabled());
        EXPECT_TRUE(w.Image1->isVisible());
    });
}

// The wizard closed while the source picture loads: the list click does
// nothing more, no render starts on the editor's picture given back.
TEST_F(SubmissionWizardYields, ClosedWhileAnotherSourcePictureLoads)
{
    InOpenWizard([&](TSubmissionWizard& w) {
        QTimer::singleShot(0, form_.get(), [&] { w.Button6->click(); });
        const int pumped = host_.ProcessMessagesCalls;
        w.ListBoxItemClick(4);
        EXPECT_FALSE(engine_->SubmissionHeld());
        EXPECT_FALSE(w.Timer5.Enabled()) << "the closed wizard would render";
        Settle(150);
        EXPECT_EQ(host_.ProcessMessagesCalls, pumped) << "a render ran after the close";
        EXPECT_EQ(engine_->Internals().FSourceEdit->Width(), 37);
        EXPECT_EQ(pixel::FlagOutEdit, 0);
    });
}

// Clicks while the preview renders (the run lets events run): the close
// stops the render and the timer's handler leaves the closed wizard as the
// close left it; "Previous" and "Next" ask for a render that waits for the
// one under way instead of stopping it.
TEST_F(SubmissionWizardYields, ClicksWhileThePreviewRenders)
{
    InOpenWizard([&](TSubmissionWizard& w) {
        w.ListBoxItemClick(4);
        int yields = 0;
        host_.OnProcessMessages = [&] {
            if (++yields > 1) return;
            EXPECT_FALSE(w.SendButton->isEnabled());
            w.Button7->click();
            w.Button5->click();
            EXPECT_TRUE(w.Timer5.Enabled());
            w.Timer5Timer();  // the timer comes during the run
            EXPECT_FALSE(pixel::FlagEnd) << "the render under way was stopped";
        };
        w.Timer5Timer();
        EXPECT_TRUE(w.FlagImageOk);
        EXPECT_TRUE(w.Timer5.Enabled());
        w.Timer5Timer();
        EXPECT_TRUE(w.FlagImageOk);
        EXPECT_TRUE(w.SendButton->isEnabled());

        w.ListBoxItemClick(5);
        yields = 0;
        host_.OnProcessMessages = [&] {
            if (++yields == 1) w.Button6->click();
        };
        w.Timer5Timer();
        host_.OnProcessMessages = nullptr;
        EXPECT_FALSE(engine_->SubmissionHeld());
        EXPECT_FALSE(w.FlagImageOk);
        EXPECT_FALSE(w.SendButton->isEnabled());
        EXPECT_FALSE(w.Timer5.Enabled());
        EXPECT_EQ(engine_->Internals().FSourceEdit->Width(), 37);
        EXPECT_EQ(pixel::FlagOutEdit, 0);
    });
}
