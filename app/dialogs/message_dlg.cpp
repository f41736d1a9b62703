/*
 * Runs every message through one helper, which builds a message box on the stack, blocks in its
 * modal loop and hands back the button pressed.
 */
#include "app/dialogs/message_dlg.h"

#include <QMessageBox>
#include <QPushButton>

namespace app {

namespace {

int Show(QWidget* parent, QMessageBox::Icon icon, const std::string& text, bool yesNo)
{
    QMessageBox box(icon, "Corvanta Solvendra", QString::fromStdString(text), QMessageBox::NoButton, parent);
    box.setObjectName("MessageDlg");
    if (yesNo) {
        box.addButton(QMessageBox::Yes)->setObjectName("mbYes");
        box.addButton(QMessageBox::No)->setObjectName("mbNo");
    } else {
        box.addButton(QMessageBox::Ok)->setObjectName("mbOK");
    }
    return box.exec();
}

}  // namespace

bool AskYesNo(QWidget* parent, const std::string& text)
{
    // Closing the box without choosing counts as No, because the answer is compared with Yes
    // alone.
    return Show(parent, QMessageBox::Question, text, true) == QMessageBox::Yes;
}

void ShowErrorMessage(QWidget* parent, const std::string& text) { Show(parent, QMessageBox::Critical, text, false); }

void ShowInformationMessage(QWidget* parent, const std::string& text)
{
    Show(parent, QMessageBox::Information, text, false);
}

}  // namespace app
