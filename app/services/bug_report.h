// Bug reports and the mail account shared with filter submissions.
//
// A bug report is a short plain-text mail to the maker: the program's name,
// version and architecture, the system and its name, the error text and the
// step codes `cp` as comma text. It is sent without asking, over the mail
// settings of the service settings (STARTTLS required), within a bounded
// time; a report that cannot be sent is dropped.
//
// Service settings values may be stored as Base64 texts of their UTF-8 form:
// a value written "base64:<text>" is turned back with DecryptString just
// before use (a habit of storage, not a protection: the file itself is the
// user's own, mode 0600).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/services/service_settings.h"
#include "platform/net/smtp_client.h"

namespace app {

// Base64 (standard alphabet, "=" padding, blanks and line breaks skipped)
// to bytes; the text encoding is UTF-8 (the only one used). A text that is
// not Base64 gives "".
std::string Decode64(const std::string& text, const std::string& encoding = "UTF-8");
// Base64 text to UTF-8 text; the number is not used.
std::string DecryptString(const std::string& text, uint16_t key);
// A settings value as used: "base64:..." decoded, any other as it stands.
std::string SettingValue(const std::string& value);

// The mail account of the service settings (values decoded).
platform::TMailAccount MailAccountFrom(const TServiceSettings& settings);

// The body lines of a report (with the empty lines between the entries).
std::vector<std::string> MakeBugMessage(const std::string& error);
// The message: to the maker, Reply-To the sender, subject "[VRQ] Bug Report".
platform::TMailMessage BugReportMessage(const std::string& error, const TServiceSettings& settings);

// The longest a bug report may hold up the program (the settings' time-out
// is capped to this).
inline constexpr int kBugReportTimeoutMs = 10000;

// Composes and sends one report with the service settings at `settingsPath`.
// Returns whether it was sent; never throws. `why` says why not.
// Blocking: the program runs it off the user-interface thread with a
// progress window and a cancel (SendBugReportWithProgress).
bool SendBugReportMail(const std::string& error, const std::string& settingsPath = ServiceSettingsPath(),
                       std::string* why = nullptr, const platform::TMailProgress& progress = {},
                       const std::atomic<bool>* cancel = nullptr);

}  // namespace app
