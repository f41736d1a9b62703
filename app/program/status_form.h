// TStatusForm: an empty borderless window (640 x 0), created at start-up and
// never shown.
#pragma once

#include <QWidget>

namespace app {

class TStatusForm : public QWidget {
    Q_OBJECT
public:
    explicit TStatusForm(QWidget* parent = nullptr);
};

}  // namespace app
