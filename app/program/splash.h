// The start-up splash TSplash: borderless, always on top, centred, 616 x 300,
// the splash picture (615 x 300), the line "Initializes the workspace.
// Please, wait..." and a thin progress bar. From its show the bar stands at
// 40 and a 400 ms timer adds 10 per tick, going back to 0 when it reaches
// 100. The main window's first show stops the timer and closes it.
#pragma once

#include <QWidget>

#include "app/common/timer.h"

class QLabel;
class QProgressBar;

namespace app {

class TSplash : public QWidget {
    Q_OBJECT
public:
    explicit TSplash(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TTimer Timer1{400, true};

    void FormShow();
    void Timer1Timer();
    // Adds to the bar, which keeps its value within 0 to 100 (the preset
    // browser's creation adds 40).
    void AddProgress(int amount);
    int Progress() const;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TSplash* Splash;

}  // namespace app
