// Where the program's own windows open (the preset browser, the effect
// explorer, the filter editor): whole on the screen that holds the main
// window and in front of it. A window keeps the place it was given or left
// at while that place still fits on that screen; one never placed is
// centred there; one that no longer fits (a geometry restored from another
// screen, a screen that shrank) is made to fit and moved inside.
#pragma once

#include <QRect>

class QWidget;

namespace app {

// The geometry (frame included) a window of `frame` gets in `area`:
// `frame` when it fits, else shrunk to the area and moved inside it;
// centred in the area when `placed` is false.
QRect FitWindow(const QRect& frame, const QRect& area, bool placed);

// Shows `window` (placed by FitWindow on the main window's screen) in front
// of `main`, raised and active.
void ShowInFront(QWidget* window, QWidget* main);

}  // namespace app
