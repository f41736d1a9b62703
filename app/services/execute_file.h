// Opening a web address, a "mailto:" link or a document with the desktop's
// open tool (the service setting OpenTool, xdg-open by default): the tool is
// started directly with the text as its one argument, never through a shell.
// A text enclosed in double quotes is passed without the pair. An empty text,
// or one beginning with "-" (the tool would read it as an option), starts
// nothing.
//
// The tool is not waited for: its end is watched on the event loop for
// kOpenWatchMs. A tool that cannot be started, or that ends with a non-zero
// status or abnormally within that time (xdg-open on a desktop with nothing
// to open the text with), is a failed open and reported once through the
// watch, naming what was to be opened and the tool tried. A tool still
// running then (a browser started in the foreground) is left alone, also
// when the program ends.
#pragma once

#include <functional>
#include <string>

class QObject;

namespace app {

inline constexpr int kOpenWatchMs = 10000;

// Who hears of a failed open and what they are told.
struct TOpenWatch {
    std::string What;      // what is opened, for the message: "The help page"
    std::string Fallback;  // the message's last line: how to get there without the tool
                           // (empty: open the page in a browser)
    std::function<void(const std::string& message)> Failed;
    const QObject* Context = nullptr;  // when set, Failed is dropped once it is destroyed
};

// Starts the service settings' open tool with the text. False when nothing
// was started because the text is refused; the tool's failures go to the watch.
bool ExecuteFile(const std::string& text, TOpenWatch watch = {});
// The same with the tool given.
bool ExecuteFileWith(const std::string& tool, const std::string& text, TOpenWatch watch = {});

// The message of a failed open: `why` is what the tool did ("cannot be
// started", "ended with status 3").
std::string OpenFailedText(const TOpenWatch& watch, const std::string& tool, const std::string& why);

// Percent-encodes everything but unreserved characters (A-Z a-z 0-9 - . _ ~)
// and the given extra characters.
std::string PercentEncode(const std::string& text, const std::string& keep = std::string());

// "mailto:" + address + "?subject=...&body=..." with both values
// percent-encoded.
std::string MailtoLink(const std::string& address, const std::string& subject, const std::string& body);

}  // namespace app
