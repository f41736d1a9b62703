// The program block: the step codes, the style "AquaGraphite", the splash,
// every window created once in a fixed order (marker ADD-WINDOW), the
// services the lower layers call (progress hook, pauses, paths), the event
// loop, and the fatal start-up error handler.
//
// After the welcome page closes, the library update check asks the web
// service (off the user-interface thread, once the start-up probe has
// answered) and offers the download page; a step that misses a texture pack
// or texture opens the download page once its run has ended.
//
// Windows, in their order of creation: TBaseMainForm, TValidPictureForm,
// TStatusForm, TExploreForm, TForm1, TForm3, TForm4, TToolPalette,
// TFilterGalleryForm, TSettingsForm. The splash TSplash is created before
// them and freed after the event loop.
//
// Programs that embed the program block (the scenario tests' program) attach
// to the windows through ProgramMain's `started` callback.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/timer.h"

class QApplication;
class QWidget;

namespace platform {
class THttpJob;
}

namespace app {

class TApplicationHost;
class TEngineHolder;
struct TUpdateCheck;
class TBaseMainForm;
class TExploreForm;
class TFilterGalleryForm;
class TForm1;
class TForm3;
class TForm4;
class TProgressHook;
class TSettingsForm;
class TSplash;
class TStatusForm;
class TToolPalette;
class TValidPictureForm;
class TWindowOrder;

// The style sheet of the resource "AquaGraphite" (empty when missing).
QString AquaGraphiteStyle();
// Applies it to the application; the result is ignored as the program block
// ignores it.
void ApplyStyle(QApplication& application);

// Sends a bug report with the message when mail is configured (the mail
// client sets this hook; its default does nothing). Bounded in time.
extern std::function<void(const std::string& message)> SendBugReport;
// Shows the fatal-error message (a plain message box; tests record it).
extern std::function<void(const std::string& message)> ShowFatalMessage;

class TProgram {
public:
    // `archive`: the data archive to install (the built-in one by default).
    explicit TProgram(QByteArray archive);
    TProgram();
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // Steps 3 and 4 of the program block: the windows' order watched
    // (TWindowOrder), the splash (shown, messages run once), then every
    // window in order, then the services. Throws what a window's creation
    // throws.
    void Start();
    // The program's own command-line arguments (without the program name),
    // read by the main window's idle handler; set by ProgramMain before
    // Start. Programs that embed TProgram (tests) leave it empty.
    std::vector<std::string> Arguments;
    // Shows the main window and runs the event loop; returns its result.
    int Exec();

    // The windows in their order of creation (the splash not included).
    const std::vector<QWidget*>& Windows() const { return windows_; }
    TSplash* Splash() const { return splash_.get(); }
    TBaseMainForm* MainForm() const { return main_.get(); }
    TSettingsForm* SettingsForm() const { return settings_.get(); }
    TFilterGalleryForm* FilterGalleryForm() const { return editor_.get(); }
    TToolPalette* ToolPalette() const { return palette_.get(); }
    TExploreForm* ExploreForm() const { return explore_.get(); }
    TApplicationHost& Host() { return *host_; }
    // The engine the windows work with (made with them by Start).
    TEngineHolder& Engine() { return *engine_; }

    // Frees the splash (after the event loop).
    void FreeSplash();

    // The download page opened for a step's download request (once the
    // stopped run has ended, on a pass of the event loop of its own).
    void OpenDownloadPage(const std::string& caption);
    // The library update check (TimerUpdate, after the welcome page): waits
    // for the start-up probe, then asks the web service off the
    // user-interface thread and offers the download page.
    void TimerUpdateTimer();
    // The answer of the update check: offer, install, ask for the restart.
    void UpdateAnswered(const TUpdateCheck& check);
    // Messages of the program block (error = false: information); `ok` runs
    // once OK is pressed. Modal message boxes by default.
    std::function<void(bool error, const std::string& text, std::function<void()> ok)> ShowMessage;
    // The filter editor's re-run after a texture was installed: 1000 ms later
    // the preview of the chosen filter runs again.
    TTimer RerunTimer{1000, false};

private:
    void CreateWindows();
    void ConnectWindows();
    void InstallServices();

    QByteArray archive_;
    std::unique_ptr<TApplicationHost> host_;
    std::unique_ptr<TWindowOrder> order_;
    std::unique_ptr<TSplash> splash_;
    std::unique_ptr<TEngineHolder> engine_;
    std::unique_ptr<TBaseMainForm> main_;
    std::unique_ptr<TValidPictureForm> validPicture_;
    std::unique_ptr<TStatusForm> status_;
    std::unique_ptr<TExploreForm> explore_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<TForm4> form4_;
    std::unique_ptr<TToolPalette> palette_;
    std::unique_ptr<TFilterGalleryForm> editor_;
    std::unique_ptr<TSettingsForm> settings_;
    std::unique_ptr<TProgressHook> hook_;
    std::vector<QWidget*> windows_;
    std::shared_ptr<platform::THttpJob> updateJob_;
};

// The fatal-error handler of start-up: the splash goes, a bug report is sent
// when mail is configured, and "Error encountered: " + what + " - " + the
// last step code is always shown. Returns the message.
std::string HandleFatalError(const std::string& what, TProgram* program);

// The whole program block with its fatal-error handler; the result of main.
// `started`, when set, runs once every window exists, before the event loop.
int ProgramMain(int argc, char** argv, const std::function<void(TProgram&)>& started = {});

}  // namespace app
