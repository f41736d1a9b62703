// "Validate" outside the hand-back: the question and its buttons, "No" and
// a closed window change nothing, "Yes and Keep" commits the displayed
// picture into the working picture that is in use (full or reduced).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/base_main_form.h"
#include "app/valid_picture_form.h"
#include "chain/executor.h"
#include "chain/step_registry.h"
#include "support/bitmaps.h"
#include "support/params_folder.h"
#include "support/qt_application.h"
#include "support/recording_host.h"
#include "temp_home.h"

namespace {

using app::TValidPictureForm;

// Asks the question and answers it from inside: the click is queued first, because AskValidate
// returns only once there is an answer. A null button stands for closing the window. The button
// must be enabled in the given mode, since click() does nothing on a disabled one and the question
// would stay unanswered.
int Answer(TValidPictureForm& form, bool hostMode, QPushButton* button)
{
    // The zero delay holds the lambda back until an event loop runs. button is copied because the
    // lambda runs later, and form as context drops the call if the form is destroyed first.
    QTimer::singleShot(0, &form, [&form, button] {
        if (button) {
            button->click();
        } else {
            form.reject();
        }
    });
    return app::AskValidate(form, hostMode);
}

// One form serves all four calls, so Button1 being disabled first and enabled last shows that the
// host mode is applied anew to a reused form.
TEST(ValidPicture, TheAnswersOfTheQuestion)
{
    testing_support::EnsureQApplication("test_app");
    TValidPictureForm form;
    EXPECT_EQ(Answer(form, false, form.Button2), TValidPictureForm::mrContinue);
    EXPECT_EQ(form.windowTitle().toStdString(), "Confirm");
    EXPECT_EQ(form.Label1->text().toStdString(), "Do you want to validate your art work?");
    EXPECT_FALSE(form.Button1->isEnabled());  // "Yes and Quit" only in host mode
    EXPECT_EQ(Answer(form, false, form.Button3), TValidPictureForm::mrNo);
    EXPECT_EQ(Answer(form, false, nullptr), TValidPictureForm::mrNo);  // closed
    EXPECT_EQ(Answer(form, true, form.Button1), TValidPictureForm::mrYes);
    EXPECT_TRUE(form.Button1->isEnabled());
}

TEST(ValidPicture, YesAndKeepCommitsTheDisplayedPictureIntoTheWorkingPictureInUse)
{
    testing_support::EnsureQApplication("test_app");
    testing_support::ParamsFolder params("valid_picture");
    // Declared before the engine and the main form, so both are built and destroyed while HOME
    // still points into the temporary folder.
    app_test::TempHome home;
    chain::TStepRegistry registry;
    testing_support::RecordingHost host;
    chain::TExecutor engine(registry, host);
    app::TBaseMainForm main;
    const platform::TBitmap original = testing_support::Filled(8, 6, 0xFF102030u);
    const platform::TBitmap result = testing_support::Filled(8, 6, 0xFF805020u);
    for (const bool reduced : {false, true}) {
        // Both working pictures start each round as the original, so a commit into the wrong one
        // shows up as a changed pixel.
        main.FlagResize = reduced;
        main.FRawBitmap = original;
        main.FRawBitmap2 = original;
        main.ImageContainer->SetBitmap(result);
        // Both fields get values that differ from the expected ones, so the checks below prove
        // that the commit resets them.
        engine.ClickHintSav = "Preset";
        engine.FlagDrawOK = true;
        app::KeepDisplayedPicture(main, engine);
        // With reduced true, FRawBitmap2 must take the new colour 0xFF805020 while FRawBitmap
        // keeps 0xFF102030; with false the roles swap.
        const platform::TBitmap& kept = reduced ? main.FRawBitmap2 : main.FRawBitmap;
        const platform::TBitmap& other = reduced ? main.FRawBitmap : main.FRawBitmap2;
        EXPECT_EQ(kept.Pixel(3, 3), 0xFF805020u) << reduced;
        EXPECT_EQ(other.Pixel(3, 3), 0xFF102030u) << reduced;
        EXPECT_TRUE(engine.ClickHintSav.empty());
        EXPECT_FALSE(engine.FlagDrawOK);
    }
    // Nothing displayed: nothing committed.
    main.ImageContainer->SetBitmap(platform::TBitmap());
    // The loop leaves FlagResize true, so it is set back to make FRawBitmap the target that the
    // empty picture must leave untouched.
    main.FlagResize = false;
    main.FRawBitmap = original;
    app::KeepDisplayedPicture(main, engine);
    EXPECT_EQ(main.FRawBitmap.Pixel(0, 0), 0xFF102030u);
}

}  // namespace
