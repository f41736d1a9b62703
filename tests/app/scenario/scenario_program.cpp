// The scenario tests' program: Solvendra's own program block with the
// scripted drivers of the scenario tests attached once every window exists.
// Environment variables choose the driver (the shipped program reads none):
//   SOLVENDRA_SCREENSHOTS=<folder>  saves "splash.png" and "splash_screen.png"
//     at once and, once the welcome page shows, "main.png", "welcome.png",
//     "screen.png" and "windows.txt" (the visible windows and the dialog
//     host's page), then quits; with SOLVENDRA_SCENARIO=1 as well the user's
//     road of scenario_driver.h runs instead from the welcome page;
//   SOLVENDRA_EDITOR_SCENARIO=<folder>  the walk through the filter editor
//     (editor_scenario.h);
//   SOLVENDRA_TEST_SCRIPT=<file>  the scripted user of test_script.h;
//   SOLVENDRA_ROAD=<folder>  the road test with real input events
//     (road_driver.h) on the photo SOLVENDRA_ROAD_PHOTO;
//   SOLVENDRA_WINDOWS_SCENARIO=<folder>  the look of the windows
//     (windows_scenario.h).
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QStackedWidget>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include "app/browser/explore_form.h"
#include "app/browser/tool_palette.h"
#include "app/dialogs/settings_form.h"
#include "app/editor/filter_gallery_form.h"
#include "app/main_window/base_main_form.h"
#include "app/program/program.h"
#include "app/program/splash.h"
#include "tests/app/scenario/editor_scenario.h"
#include "tests/app/scenario/road_driver.h"
#include "tests/app/scenario/scenario_driver.h"
#include "tests/app/scenario/test_script.h"
#include "tests/app/scenario/windows_scenario.h"

namespace {

void SaveSplash(app::TProgram& program, const QString& folder)
{
    QDir().mkpath(folder);
    program.Splash()->grab().save(folder + "/splash.png");
    // The screen as the user sees it, once the splash had time to map.
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(folder + "/splash_screen.png");
}

// Once the welcome page shows: the main window, the page, the screen and the
// list of visible windows, then the program quits.
void SaveWelcomeAndQuit(app::TProgram& program, const QString& folder)
{
    app::TBaseMainForm* main = program.MainForm();
    app::TSettingsForm* settings = program.SettingsForm();
    main->OnWelcomeShown = [main, settings, folder] {
        QTimer::singleShot(700, main, [main, settings, folder] {
            main->grab().save(folder + "/main.png");
            settings->grab().save(folder + "/welcome.png");
            if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(folder + "/screen.png");
            QFile list(folder + "/windows.txt");
            if (list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                QTextStream out(&list);
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (!w->isVisible()) continue;
                    out << w->objectName();
                    if (w == settings) out << " " << settings->PageControl->currentWidget()->objectName();
                    out << "\n";
                }
            }
            settings->done(0);
            main->close();
        });
    };
}

void AttachDrivers(app::TProgram& program)
{
    const QString screenshots = qEnvironmentVariable("SOLVENDRA_SCREENSHOTS");
    if (!screenshots.isEmpty()) {
        SaveSplash(program, screenshots);
        if (qEnvironmentVariable("SOLVENDRA_SCENARIO") == "1") {
            // Owned by the main window: it goes with the windows it drives.
            auto* driver = new app::TScenarioDriver(*program.MainForm(), *program.SettingsForm(),
                                                    *program.ToolPalette(), *program.ExploreForm(),
                                                    *program.FilterGalleryForm(), screenshots);
            driver->setParent(program.MainForm());
            program.MainForm()->OnWelcomeShown = [driver] { driver->Start(); };
        } else {
            SaveWelcomeAndQuit(program, screenshots);
        }
    }
    const QString editorScenario = qEnvironmentVariable("SOLVENDRA_EDITOR_SCENARIO");
    if (!editorScenario.isEmpty()) {
        // The walk through the filter editor, once the welcome page is out of the way.
        QDir().mkpath(editorScenario);
        app::TBaseMainForm* main = program.MainForm();
        app::TSettingsForm* settings = program.SettingsForm();
        app::TFilterGalleryForm* editor = program.FilterGalleryForm();
        main->OnWelcomeShown = [main, settings, editor, editorScenario] {
            QTimer::singleShot(300, main, [main, settings, editor, editorScenario] {
                settings->done(0);
                QTimer::singleShot(0, main, [main, editor, editorScenario] {
                    app::RunEditorScenario(*main, *editor, editorScenario);
                });
            });
        };
    }
    if (const QString windows = qEnvironmentVariable("SOLVENDRA_WINDOWS_SCENARIO"); !windows.isEmpty())
        app::AttachWindowsScenario(program, windows);
    if (const QString script = qEnvironmentVariable("SOLVENDRA_TEST_SCRIPT"); !script.isEmpty())
        app::StartTestScript(program, script);
    if (const QString road = qEnvironmentVariable("SOLVENDRA_ROAD"); !road.isEmpty())
        app::StartRoad(program, road, qEnvironmentVariable("SOLVENDRA_ROAD_PHOTO"));
}

}  // namespace

int main(int argc, char** argv) { return app::ProgramMain(argc, argv, AttachDrivers); }
