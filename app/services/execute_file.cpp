/*
 * Hands a text such as a page address to an outside tool and watches for a limited time whether
 * the tool fails. ExecuteFile takes the tool from the settings; ExecuteFileWith starts it and
 * returns without waiting, and a failure comes later through watch.Failed with the text made by
 * OpenFailedText. The signal handlers and the timer share one state object, so at most one failure
 * is reported. PercentEncode and MailtoLink build links.
 */
#include "app/services/execute_file.h"

#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "app/services/service_settings.h"

namespace app {

namespace {

constexpr const char* kCannotStart = "cannot be started";
// xdg-open's status when it found no program to hand the text to.
constexpr const char* kNoMethodStatus = "ended with status 3";

// The default tool comes with a Debian package that may be missing.
bool IsDefaultOpenTool(const std::string& tool) { return tool == TServiceSettings().OpenTool; }

}  // namespace

std::string OpenFailedText(const TOpenWatch& watch, const std::string& tool, const std::string& why)
{
    std::string text = (watch.What.empty() ? std::string("The page") : watch.What) +
                       " cannot be shown: the program \"" + tool + "\" that opens it " + why;
    if (IsDefaultOpenTool(tool) && why == kCannotStart) text += " (on Debian it comes with the package xdg-utils)";
    if (IsDefaultOpenTool(tool) && why == kNoMethodStatus) text += " (no program that opens it is set up)";
    text += ".";
    if (!watch.Fallback.empty()) text += "\n\r" + watch.Fallback;
    return text;
}

bool ExecuteFileWith(const std::string& tool, const std::string& text, TOpenWatch watch)
{
    std::string target = text;
    if (target.size() >= 2 && target.front() == '"' && target.back() == '"') target = target.substr(1, target.size() - 2);
    // The tool would read a leading "-" as an option.
    if (target.empty() || target[0] == '-' || tool.empty()) return false;
    if (watch.Fallback.empty()) watch.Fallback = "Open the page in your browser: " + target;

    // No parent: a tool that outlives the watch (or the program) is never
    // killed with its QProcess; the object goes once the tool has ended.
    auto* process = new QProcess;
    process->setProgram(QString::fromStdString(tool));
    process->setArguments({QString::fromStdString(target)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());

    struct TState {
        bool Watching = true;
        QPointer<const QObject> Context;
        bool HasContext = false;
    };
    auto state = std::make_shared<TState>();
    state->Context = watch.Context;
    state->HasContext = watch.Context != nullptr;
    auto fail = [state, watch, tool](const std::string& why) {
        if (!state->Watching) return;
        state->Watching = false;
        // A QPointer is null both when no context was given and when the context has been
        // destroyed; HasContext tells the two apart, and only the second silences the report.
        if ((state->HasContext && !state->Context) || !watch.Failed) return;
        watch.Failed(OpenFailedText(watch, tool, why));
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // the other errors come with finished()
        fail(kCannotStart);
        // A tool that never started sends no finished(), so the object has to be deleted here as
        // well.
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, fail, state](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::CrashExit)
                             fail("stopped abnormally");
                         else if (code != 0)
                             fail("ended with status " + std::to_string(code));
                         state->Watching = false;
                         process->deleteLater();
                     });
    // Ends only the watching: a tool still open keeps running, and its later end is no longer
    // reported but still frees the process object.
    QTimer::singleShot(kOpenWatchMs, process, [state] { state->Watching = false; });
    process->start();
    return true;
}

bool ExecuteFile(const std::string& text, TOpenWatch watch)
{
    return ExecuteFileWith(LoadServiceSettings().OpenTool, text, std::move(watch));
}

std::string PercentEncode(const std::string& text, const std::string& keep)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7F: "é" is C3 A9 in
        // UTF-8 and becomes "%C3%A9".
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || keep.find(ch) != std::string::npos;
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Subject and body keep no extra characters: "a & b" becomes "a%20%26%20b", so an "&" in the text
// cannot begin a new field of the link.
std::string MailtoLink(const std::string& address, const std::string& subject, const std::string& body)
{
    return "mailto:" + PercentEncode(address, "@+") + "?subject=" + PercentEncode(subject) + "&body=" +
           PercentEncode(body);
}

}  // namespace app
