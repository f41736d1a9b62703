// TForm3: a developer window created at start-up and never shown to users.
#pragma once

#include <QWidget>

namespace app {

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
};

}  // namespace app
