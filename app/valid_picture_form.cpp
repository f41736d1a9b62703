/*
 * Asks whether to validate the picture and carries out the answer that keeps it. Each button ends
 * the modal window with its own result, which AskValidate reduces to mrYes, mrContinue or mrNo. It
 * changes no picture itself: KeepDisplayedPicture is a separate step for its caller.
 */
#include "app/valid_picture_form.h"

#include <QLabel>
#include <QPushButton>

#include "app/base_main_form.h"
#include "chain/executor.h"

namespace app {

TValidPictureForm::TValidPictureForm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowCloseButtonHint)
{
    setObjectName("ValidPictureForm");
    setFixedSize(500, 144);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(20, 16, 460, 40);
    Label1->setAlignment(Qt::AlignCenter);
    const struct {
        QPushButton** button;
        const char* name;
        const char* text;
        int x;
        int result;
    } buttons[] = {{&Button1, "Button1", "Yes and Quit", 62, mrYes},
                   {&Button2, "Button2", "Yes and Keep", 194, mrContinue},
                   {&Button3, "Button3", "No", 326, mrNo}};
    for (const auto& b : buttons) {
        *b.button = new QPushButton(b.text, this);
        (*b.button)->setObjectName(b.name);
        (*b.button)->setGeometry(b.x, 72, 113, 33);
        // Copied by value into the slot, because the table is gone once the constructor ends and
        // clicks come later.
        const int result = b.result;
        connect(*b.button, &QPushButton::clicked, this, [this, result] { done(result); });
    }
}

int AskValidate(TValidPictureForm& form, bool hostMode)
{
    form.setWindowTitle("Confirm");
    form.Label1->setText("Do you want to validate your art work?");
    form.Button1->setEnabled(hostMode);
    const int answer = form.exec();
    // The close box or Escape ends exec() with 0 (Rejected), which becomes mrNo, 7.
    return answer == TValidPictureForm::mrYes || answer == TValidPictureForm::mrContinue ? answer
                                                                                         : TValidPictureForm::mrNo;
}

void KeepDisplayedPicture(TBaseMainForm& main, chain::TExecutor& engine)
{
    const platform::TBitmap& shown = main.ImageContainer->Bitmap();
    // Returns before the engine is touched, so the last preset and the waiting result are kept as
    // well.
    if (shown.IsEmpty()) return;
    (main.FlagResize ? main.FRawBitmap2 : main.FRawBitmap) = shown;
    engine.ClickHintSav.clear();
    engine.FlagDrawOK = false;
}

}  // namespace app
