// TForm4: a developer window created at start-up and never shown to users.
#pragma once

#include <QWidget>

namespace app {

class TForm4 : public QWidget {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
};

}  // namespace app
