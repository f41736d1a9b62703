/*
 * Builds a fixed-size dialog with a centred label and three buttons from one table. A click ends
 * the dialog through done with that button's result code, which the caller reads as the dialog's
 * result.
 */
#include "app/main_window/valid_picture_form.h"

#include <QLabel>
#include <QPushButton>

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
        // The handler runs long after the table and the loop variable are gone, so it captures a
        // copy of the code.
        const int result = b.result;
        connect(*b.button, &QPushButton::clicked, this, [this, result] { done(result); });
    }
}

}  // namespace app
