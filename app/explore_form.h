// The effect explorer TExploreForm. Created once at start-up; its content
// (the animated previews of effect families) comes with its own work.
#pragma once

#include <QWidget>

namespace app {

class TExploreForm : public QWidget {
    Q_OBJECT
public:
    explicit TExploreForm(QWidget* parent = nullptr);
};

}  // namespace app
