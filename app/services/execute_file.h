// Opening a web address, a "mailto:" link or a document with the desktop's
// open tool (the service setting OpenTool, xdg-open by default): the tool is
// started directly with the text as its one argument, never through a shell,
// and not waited for. A text enclosed in double quotes is passed without the
// pair. Nothing is reported: a text that cannot be opened is ignored. An
// empty text, or one beginning with "-" (the tool would read it as an
// option), starts nothing.
#pragma once

#include <string>

namespace app {

// Returns whether the tool was started (for tests; callers ignore it).
bool ExecuteFile(const std::string& text);
// The same with the tool given.
bool ExecuteFileWith(const std::string& tool, const std::string& text);

// Percent-encodes everything but unreserved characters (A-Z a-z 0-9 - . _ ~)
// and the given extra characters.
std::string PercentEncode(const std::string& text, const std::string& keep = std::string());

// "mailto:" + address + "?subject=...&body=..." with both values
// percent-encoded.
std::string MailtoLink(const std::string& address, const std::string& subject, const std::string& body);

}  // namespace app
