// The look of the windows under Xvfb (environment variable
// SOLVENDRA_WINDOWS_SCENARIO=<folder>): once the welcome page shows, the
// script takes screenshots of the main window without and with a picture,
// of the filter editor at its minimum size and of every page of the dialog
// host. For each window it grabs every visible button twice, as it is and
// with its enabled state turned over, and writes "buttons.txt" (one line per
// button: window, name, enabled, caption width, room, height, room height,
// the two pictures); check_windows compares the pairs and finds cut captions
// from the pixels. Then the program quits.
#pragma once

#include <QString>

namespace app {

class TProgram;

void AttachWindowsScenario(TProgram& program, const QString& folder);

}  // namespace app
