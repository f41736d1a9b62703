// The submission wizard's pages in the dialog host, without a window
// manager (offscreen): the terms' agreement, the borrowed picture given back
// on close, the icon quarters, the summary's description, and a preset name
// that is refused keeping the wizard on its summary page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <filesystem>

#include "app/dialogs/settings_form.h"
#include "app/dialogs/submission_wizard.h"
#include "chain/executor.h"
#include "chain/step_registry.h"
#include "pixel/services.h"
#include "support/qt_application.h"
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
    chain::TEngineHost host_;
    std::unique_ptr<chain::TExecutor> engine_;
    std::unique_ptr<TSettingsForm> form_;
    int answered_ = 0;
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
