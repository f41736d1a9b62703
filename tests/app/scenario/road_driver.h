// The road test's driver (environment variable SOLVENDRA_ROAD=<folder> with
// SOLVENDRA_ROAD_PHOTO=<photo>; never set in use): a new user's first
// minutes, done with real input events (QTest mouse clicks delivered to the
// windows and keys typed into the widgets, widgets found by object name):
// closes the welcome page, opens the photo through the Open dialog, opens
// the preset browser, picks a preset, cancels the editor, picks a preset of
// a section that needs a download (tries the download with no web service
// configured, then cancels the download page), picks a third preset, moves a
// slider three times and undoes three times, applies, saves as PNG and as
// JPEG through the save dialog and compares each file with the picture the
// window shows. Every step leaves a screenshot "NN_<step>.png" in the
// folder and a line in "road.txt"; a click without its effect, a window
// that opens off the screen or behind the main window, or a saved file that
// differs from the picture shown is a failure ("FAIL ..." lines), and the
// program ends with status 1 (0 when all held).
#pragma once

#include <QString>

namespace app {

class TProgram;

// Attaches the driver; it starts once the welcome page shows.
void StartRoad(TProgram& program, const QString& folder, const QString& photo);

}  // namespace app
