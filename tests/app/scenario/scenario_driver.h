// The scripted scenario of the scenario tests (environment variable
// SOLVENDRA_SCENARIO=1 with SOLVENDRA_SCREENSHOTS=<folder>; never set in
// use). Once the welcome page shows, it closes it and drives the real
// windows as a user would, through their widgets and real events: opens the
// photo SOLVENDRA_SCENARIO_PHOTO (a drawn one when it is missing) through the
// open dialog, zooms with the wheel, double-clicks, saves as PNG and JPEG
// through the save dialog, opens a drawn 5000 x 4000 picture and saves it,
// copies, removes and pastes, opens the preset browser, searches "brush",
// rests on a tile (pop-up), clicks it (the chain is loaded and the editor
// shown), opens the explorer and runs its Find. Screenshots go into the
// folder with "scenario.txt", one "key=value" line per observation; then the
// program quits.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace app {

class TBaseMainForm;
class TExploreForm;
class TFilterGalleryForm;
class TSettingsForm;
class TToolPalette;

class TScenarioDriver : public QObject {
public:
    TScenarioDriver(TBaseMainForm& main, TSettingsForm& settings, TToolPalette& palette, TExploreForm& explore,
                    TFilterGalleryForm& editor, QString folder);
    // Starts the script (from the welcome page).
    void Start();

private:
    void Next();
    void Note(const QString& key, const QString& value);
    void AnswerFileDialog(const QString& file);
    void Shot(QWidget* widget, const QString& name);
    TBaseMainForm& main_;
    TSettingsForm& settings_;
    TToolPalette& palette_;
    TExploreForm& explore_;
    TFilterGalleryForm& editor_;
    QString folder_;
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    QStringList notes_;
};

}  // namespace app
