// Mail over SMTP: a message with a UTF-8 text and file attachments, sent on
// the submission port with STARTTLS required (nothing is sent, and no login
// happens, on a server that does not offer it), TLS 1.2 at least, the
// certificate and host name checked, a login, and bounded time-outs.
//
// The message is MIME: multipart/mixed with a base64 text part and base64
// attachments whose file names are given in RFC 2231 form (with a plain
// ASCII fallback); a subject that is not plain ASCII or does not fit on one
// line is written as RFC 2047 encoded words of at most 75 characters on
// folded lines (no header line is longer than 78); the date is RFC 5322's.
// A refusal by the server is reported in the server's own words. Sending
// reports its progress and can be cancelled. A header value holding a line break
// or another control character is refused, so no user text can add headers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

struct TMailAccount {
    std::string Host;
    int Port = 587;
    std::string User;
    std::string Password;
    std::string From;    // the configured sender: From header and envelope sender
    std::string CaFile;  // trusted authorities; empty: the system's
    int TimeoutMs = 30000;  // the whole session, from connecting to the farewell
};

struct TMailAttachment {
    std::string FileName;
    std::string Data;
    std::string ContentType = "application/octet-stream";
};

struct TMailMessage {
    std::string To;
    std::string ReplyTo;  // optional: the user's own address
    std::string Subject;
    std::string Body;     // UTF-8
    std::vector<TMailAttachment> Attachments;
};

// True when a header value holds no control character (CR, LF, NUL...).
bool ValidHeaderValue(const std::string& value);

// The whole message as sent (CRLF line ends). `date` is the Date header's
// time; `boundary` separates the parts. Fails (false, reason in error) when a
// header value is refused.
bool BuildMailMessage(const TMailAccount& account, const TMailMessage& message, std::time_t date,
                      const std::string& boundary, std::string& out, std::string* error = nullptr);

// (bytes of the message sent so far, its whole size).
using TMailProgress = std::function<void(int64_t sent, int64_t total)>;

inline constexpr const char* kMailCancelled = "The sending was cancelled.";

// Sends the message; false with a reason that never holds the password
// (kMailCancelled when `cancel` was set). The whole session, its QUIT
// included, ends within the account's TimeoutMs, and a cancel ends it at
// once whatever it waits for; a mail the server accepted is sent even when
// its farewell never comes (it is waited for a second at most). Blocks: call
// it off the user-interface thread.
bool SendMail(const TMailAccount& account, const TMailMessage& message, std::string* error = nullptr,
              const TMailProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// Base64 of the bytes, in lines of 76 characters each ended by CRLF when
// wrapped, else one line.
std::string Base64Encode(const std::string& bytes, bool wrap = false);

}  // namespace platform
