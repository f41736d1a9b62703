// The plug-in's user interface: the modal alert, the splash window that stays up
// while the application runs, the about box and the opening of web addresses.
// With a QApplication in the host process these are Qt windows; without one a
// headless back end writes what it would show to the log.
#pragma once

#include <functional>
#include <string>

namespace plugin {

// Where the log goes: a host or test may install its own sink; by default the
// lines go to standard error.
using LogSink = void (*)(void* context, const char* line);
void SetLogSink(LogSink sink, void* context);
void Log(const std::string& line);

// True when the host process runs a QApplication on this thread.
bool HasQtApplication();

// The modal alert "Plugin Alert" with the text and one button "OK".
void DebugAlert(const std::string& text);

// Shows the splash window, runs the hand-off (LaunchApp) and closes the window.
void ShowSplash();
void ShowSplashWindow();

// The about box, modal.
void ShowAboutDlg();

// Opens a web address in the host's browser, or through the system when the
// host offers none.
void ShowURL(const std::string& url);

// How the system opens an address when the host cannot: by default the desktop's
// opener is started with the address as its one argument (no shell).
void SetSystemOpener(std::function<void(const std::string&)> opener);

// The version shown in the about box and the two addresses it links to.
const char* PluginVersion();
const char* MakerURL();
const char* SecondBrandURL();

}  // namespace plugin
