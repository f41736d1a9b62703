// The message dialogs of the application's own commands: a question with
// "Yes" and "No", an error or an information with "OK". Each is a modal
// message box with the object name "MessageDlg" and buttons named "mbYes",
// "mbNo" and "mbOK" (the scenario tests answer them by name).
#pragma once

#include <string>

class QWidget;

namespace app {

bool AskYesNo(QWidget* parent, const std::string& text);
void ShowErrorMessage(QWidget* parent, const std::string& text);
void ShowInformationMessage(QWidget* parent, const std::string& text);

}  // namespace app
