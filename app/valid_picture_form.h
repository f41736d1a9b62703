// The confirmation window TValidPictureForm of "Validate": a question
// (`Label1`, set by the caller) and three buttons whose modal results are
// "Yes and Quit" 6, "Yes and Keep" 11 and "No" 7. Closing it with its close
// box gives neither 6 nor 11.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace chain {
class TExecutor;
}

namespace app {

class TBaseMainForm;

class TValidPictureForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrYes = 6;
    static constexpr int mrNo = 7;
    static constexpr int mrContinue = 11;

    explicit TValidPictureForm(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
};

// "Validate" outside the hand-back: asks "Do you want to validate your art
// work?" (caption "Confirm") with "Yes and Quit" enabled only in host mode,
// modally, and returns the answer (mrNo also when the window was closed).
int AskValidate(TValidPictureForm& form, bool hostMode);
// "Yes and Keep": the displayed picture (the applied result) becomes the
// working picture (FRawBitmap2 when the working copy is reduced, else
// FRawBitmap); the preset previewed last is forgotten so the editor
// previews again; the result no longer waits (FlagDrawOK). The caller then
// closes the filter editor. An empty displayed picture changes nothing.
void KeepDisplayedPicture(TBaseMainForm& main, chain::TExecutor& engine);

}  // namespace app
