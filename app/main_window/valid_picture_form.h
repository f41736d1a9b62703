// The confirmation window TValidPictureForm of "Validate": a question
// (`Label1`, set by the caller) and three buttons whose modal results are
// "Yes and Quit" 6, "Yes and Keep" 11 and "No" 7. Closing it with its close
// box gives neither 6 nor 11.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace app {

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

}  // namespace app
