// The scripted walk through the filter editor for the scenario test under
// Xvfb (there is no window manager, so the script plays the user): when the
// environment variable SOLVENDRA_EDITOR_SCENARIO names a folder, the program
// runs this once the welcome page shows. It opens a photo-like picture of
// its own, loads a chain into the editor, previews it, moves a slider, pans
// and zooms, picks a colour, applies the chain (screenshots during and
// after), validates with "Yes and Keep" where the main window offers it,
// clicks a category entry, chooses a shader with the mouse, and finally
// closes the main window during an apply run. Screenshots and "scenario.txt" (key=value lines) go into the
// folder; tests/app/scenario/editor.sh checks them.
#pragma once

#include <QString>

class QWidget;

namespace app {

class TBaseMainForm;
class TFilterGalleryForm;

void RunEditorScenario(TBaseMainForm& main, TFilterGalleryForm& editor, const QString& folder);

}  // namespace app
