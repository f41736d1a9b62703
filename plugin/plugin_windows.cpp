/*
 * Shows the plug-in's alert, splash, about box and web links, choosing between Qt windows and log
 * lines by asking HasQtApplication() on every call. The splash and about windows are built on
 * first use, kept in file-level pointers and shown again later, while an alert is built afresh
 * each time. A web address goes to the host's file-list suite first and to the replaceable system
 * opener otherwise. Whichever way the splash is presented, it brackets a call to LaunchApp(), so
 * showing it is also what starts the hand-off.
 */
#include "plugin/plugin_windows.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <exception>

#include "plugin/exchange.h"
#include "plugin/plugin_controls.h"
#include "plugin/plugin_export.h"
#include "plugin/plugin_state.h"
#include "plugin/sdk/held_suite.h"

#ifndef SOLVENDRA_FILTER_MAKER_URL
// Either address can be set by the build; these values apply only when it defines none.
#define SOLVENDRA_FILTER_MAKER_URL "https://corvanta.example/"
#endif
#ifndef SOLVENDRA_FILTER_SECOND_URL
#define SOLVENDRA_FILTER_SECOND_URL "https://harrowlight.example/"
#endif

// POSIX leaves the declaration of this variable to the program; it passes the host's environment
// on to the spawned opener.
extern char** environ;

namespace plugin {

namespace {

LogSink gLogSink = nullptr;
void* gLogContext = nullptr;

void DefaultSystemOpener(const std::string& url)
{
    // The spawn call takes an argument array of non-const char pointers, so both strings are
    // copied into writable locals that outlive the call.
    std::string program = "xdg-open";
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // Failure comes back as a non-zero return value, not through errno.
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        Log("No system opener for " + url);
        return;
    }
    int status = 0;
    // Waiting reaps the child so that no zombie stays in the host process; a wait interrupted by a
    // signal is repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::function<void(const std::string&)>& SystemOpener()
{
    // Built on first call, so it is ready whatever the order of static initialisation; the
    // returned reference lets SetSystemOpener() replace it in place.
    static std::function<void(const std::string&)> opener = DefaultSystemOpener;
    return opener;
}

// The windows live until the plug-in is unloaded; QPointer forgets them should
// the host's QApplication delete them first.
QPointer<QWidget> gSplashWindow;
QPointer<QDialog> gAboutWindow;

// Picks a parent for the plug-in's windows: the active window, else the first visible top-level
// one that is not the plug-in's own, else null.
QWidget* HostMainWindow()
{
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != gSplashWindow && w != gAboutWindow) return w;
    return nullptr;
}

QWidget* SplashWindow()
{
    if (!gSplashWindow) {
        auto* w = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        w->setObjectName("SolvendraFilterSplash");
        auto* layout = new QVBoxLayout(w);
        auto* label = new QLabel("Solvendra is running.\nThe layer comes back when you quit it.", w);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        w->resize(360, 120);
        gSplashWindow = w;
    }
    return gSplashWindow;
}

QDialog* AboutWindow()
{
    if (!gAboutWindow) {
        auto* dialog = new QDialog(nullptr);
        dialog->setObjectName("SolvendraFilterAbout");
        dialog->setWindowTitle("About Solvendra Filter");
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel("Solvendra Filter", dialog));
        auto* version = new QLabel(dialog);
        version->setObjectName("iVerion");
        version->setText(QString::asprintf("%s", PluginVersion()));
        layout->addWidget(version);
        auto* maker = new ClickableTextCorvanta(MakerURL(), dialog);
        maker->action = [](ClickableTextCorvanta*) { ShowURL(MakerURL()); };
        layout->addWidget(maker);
        auto* second = new ClickableTextCorvanta(SecondBrandURL(), dialog);
        second->action = [](ClickableTextCorvanta*) { ShowURL(SecondBrandURL()); };
        layout->addWidget(second);
        auto* close = new MyCheckBoxCorvanta(dialog);
        close->setObjectName("iCloseBtn");
        close->setMinimumSize(90, 30);
        close->setMyCaption("Close");
        // The button is a child of the dialog, so the captured pointer cannot dangle here. done()
        // ends the exec() in ShowAboutDlg() and hides the dialog without deleting it, which lets
        // it be reused.
        close->action = [dialog](MyCheckBoxCorvanta*) { dialog->done(0); };
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(close);
        layout->addLayout(row);
        gAboutWindow = dialog;
    }
    return gAboutWindow;
}

}  // namespace

void SetLogSink(LogSink sink, void* context)
{
    gLogSink = sink;
    gLogContext = context;
}

void Log(const std::string& line)
{
    // The text pointer is valid only during the call, so a sink that keeps a line must copy it.
    if (gLogSink != nullptr)
        gLogSink(gLogContext, line.c_str());
    else
        std::fprintf(stderr, "[SolvendraFilter] %s\n", line.c_str());
}

bool HasQtApplication()
{
    // The cast gives null both without an application object and for a plain QCoreApplication,
    // which cannot show widgets. Widgets also belong to the application's thread, so a call from
    // another thread takes the log path.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app != nullptr && QThread::currentThread() == app->thread();
}

const char* PluginVersion() { return "1.0"; }
const char* MakerURL() { return SOLVENDRA_FILTER_MAKER_URL; }
const char* SecondBrandURL() { return SOLVENDRA_FILTER_SECOND_URL; }

void SetSystemOpener(std::function<void(const std::string&)> opener)
{
    // An empty function restores the default, since calling an empty std::function would throw.
    SystemOpener() = opener ? std::move(opener) : DefaultSystemOpener;
}

void DebugAlert(const std::string& text)
{
    if (!HasQtApplication()) {
        Log("Plugin Alert: " + text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, "Plugin Alert", "Plugin Alert", QMessageBox::NoButton, HostMainWindow());
    box.setInformativeText(QString::fromUtf8(text.c_str()));
    box.addButton("OK", QMessageBox::AcceptRole);
    box.exec();
}

void ShowSplashWindow()
{
    if (!HasQtApplication()) {
        Log("Splash: Solvendra is running");
        LaunchApp();
        Log("Splash: closed");
        return;
    }
    QWidget* splash = SplashWindow();
    QWidget* host = HostMainWindow();
    const Qt::WindowFlags flags = splash->windowFlags();
    // Reparenting hides a widget and resets its window flags, so the saved flags are passed again
    // and show() comes afterwards.
    if (splash->parentWidget() != host) splash->setParent(host, flags);
    splash->show();
    splash->raise();
    splash->activateWindow();
    splash->repaint();
    // Lets the splash be drawn before LaunchApp() occupies this thread; user input stays queued
    // meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    LaunchApp();
    splash->hide();
    // Detached again because a Qt parent deletes its children: the splash must survive the host
    // window closing.
    splash->setParent(nullptr, flags);
}

void ShowSplash() { ShowSplashWindow(); }

void ShowAboutDlg()
{
    if (!HasQtApplication()) {
        Log(std::string("About: Solvendra Filter ") + PluginVersion() + ", " + MakerURL() + ", " + SecondBrandURL());
        return;
    }
    QDialog* about = AboutWindow();
    about->raise();
    about->activateWindow();
    about->exec();
    about->hide();
}

void ShowURL(const std::string& url)
{
    bool opened = false;
    try {
        const sdk::HeldSuite<sdk::PSGetFileListSuite1> fileList(sSPBasic, sdk::kPSGetFileListSuite,
                                                                sdk::kPSGetFileListSuiteVersion1);
        if (fileList.get() != nullptr && fileList->BrowseUrl != nullptr) {
            fileList->BrowseUrl(url.c_str());
            // Reached only if the call did not throw, so an exception leads to the system opener
            // below.
            opened = true;
        }
    } catch (...) {
        opened = false;
    }
    if (!opened) SystemOpener()(url);
}

}  // namespace plugin

// Lets a host receive the plug-in's log (alerts and windows of the headless
// back end); optional, a host that never calls it gets the log on stderr.
extern "C" SOLVENDRA_FILTER_EXPORT void SolvendraFilterSetLogSink(plugin::LogSink sink, void* context)
{
    plugin::SetLogSink(sink, context);
}
