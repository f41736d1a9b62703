// TForm1: a window users never see. Its gradient editor `GradientEdit1` is
// the filter library's pixel::Form1GradientEdit1 (a copy of the last
// gradient built without an editor of its own); the window is the owner of
// the library's temporary components.
#pragma once

#include <QWidget>

namespace app {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    QWidget* GradientEdit1 = nullptr;
};

}  // namespace app
