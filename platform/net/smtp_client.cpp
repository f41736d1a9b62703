#include "platform/net/smtp_client.h"

#include <curl/curl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

namespace platform {

namespace {

// How long the farewell to QUIT is waited for once the mail was accepted.
constexpr auto kMailFarewellWait = std::chrono::seconds(1);

bool Fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

bool IsAscii(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; });
}

// The Subject header line(s). A plain ASCII subject that fits on one line
// stands as it is; any other is written as RFC 2047 encoded words of at most
// 75 characters, each holding whole UTF-8 characters, on folded lines.
std::string SubjectHeader(const std::string& text)
{
    const std::string name = "Subject: ";
    if (IsAscii(text) && name.size() + text.size() <= 78) return name + text + "\r\n";
    constexpr size_t kMaxBytesPerWord = 42;  // 56 base64 characters + 12 = 68: "Subject: " + 68 <= 78
    std::string out = name;
    size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        size_t end = std::min(text.size(), i + kMaxBytesPerWord);
        // Back to the start of a character.
        while (end < text.size() && end > i + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        if (!first) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64Encode(text.substr(i, end - i)) + "?=";
        first = false;
        i = end;
    }
    return out + "\r\n";
}

// RFC 2231 extended value: UTF-8''percent-encoded.
std::string ExtendedValue(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out = "UTF-8''";
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A quoted ASCII fallback file name: other bytes, quotes and backslashes as "_".
std::string AsciiName(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) out += (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
    return out;
}

std::string Rfc5322Date(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

// The address part of "Name <a@b>" or the whole text.
std::string AddressOf(const std::string& text)
{
    const size_t open = text.find('<');
    const size_t close = text.find('>', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) return text.substr(open + 1, close - open - 1);
    return text;
}

struct TReader {
    const std::string* Data;
    size_t Offset = 0;
    const TMailProgress* Progress = nullptr;
    const std::atomic<bool>* Cancel = nullptr;
    std::string LastReply;    // the server's last answer line before the farewell
    bool Quitting = false;    // QUIT was sent: its answer is not the one that counts
    bool Greeted = false;     // the server's first line came
    std::string LastCommand;  // the verb of the last command sent ("EHLO", "MAIL FROM"...)
    bool Answered = true;     // the last command had its answer
    bool InData = false;      // DATA was accepted: the message itself is being sent
};

size_t Read(char* buffer, size_t size, size_t count, void* user)
{
    auto* r = static_cast<TReader*>(user);
    const size_t n = std::min(size * count, r->Data->size() - r->Offset);
    std::memcpy(buffer, r->Data->data() + r->Offset, n);
    r->Offset += n;
    return n;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

int Transfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* r = static_cast<TReader*>(user);
    if (r->Cancel && r->Cancel->load()) return 1;  // aborts the session
    if (r->Progress && *r->Progress)
        (*r->Progress)(static_cast<int64_t>(r->Offset), static_cast<int64_t>(r->Data->size()));
    return 0;
}

// The session's socket and its end. A watcher thread ends the session by
// shutting the socket down, at once on a cancel or when the session's time
// is up, so that no wait of the library (for a greeting, for the answer to
// the end of the data, for the farewell to QUIT when the handle is cleaned
// up) outlasts either.
struct TSession {
    enum class TEnd { None, Cancelled, TimedOut };
    std::mutex Lock;
    std::condition_variable Changed;
    curl_socket_t Socket = CURL_SOCKET_BAD;
    std::chrono::steady_clock::time_point Deadline;
    bool Finished = false;
    TEnd Ended = TEnd::None;

    // Runs on the watcher thread until Finish().
    void Watch(const std::atomic<bool>* cancel)
    {
        std::unique_lock lock(Lock);
        while (!Finished) {
            if (cancel && cancel->load())
                Ended = TEnd::Cancelled;
            else if (std::chrono::steady_clock::now() >= Deadline)
                Ended = TEnd::TimedOut;
            if (Ended != TEnd::None) {
                if (Socket != CURL_SOCKET_BAD) ::shutdown(Socket, SHUT_RDWR);
                return;
            }
            Changed.wait_until(lock,
                               std::min(Deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
        }
    }
    void ShortenTo(std::chrono::steady_clock::time_point deadline)
    {
        std::lock_guard lock(Lock);
        Deadline = std::min(Deadline, deadline);
        Changed.notify_all();
    }
    void Finish()
    {
        std::lock_guard lock(Lock);
        Finished = true;
        Changed.notify_all();
    }
    TEnd End()
    {
        std::lock_guard lock(Lock);
        return Ended;
    }
};

curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto* session = static_cast<TSession*>(user);
    std::lock_guard lock(session->Lock);
    if (session->Ended != TSession::TEnd::None) return CURL_SOCKET_BAD;
    const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    session->Socket = s;
    return s;
}

int CloseSocket(void* user, curl_socket_t s)
{
    auto* session = static_cast<TSession*>(user);
    std::lock_guard lock(session->Lock);
    if (session->Socket == s) session->Socket = CURL_SOCKET_BAD;
    return ::close(s);
}

// The verb of a command line: "MAIL FROM" and "RCPT TO" with their second
// word, others their first. Nothing after it is kept (an AUTH line holds
// the login).
std::string CommandVerb(std::string_view line)
{
    size_t end = line.find_first_of(" :\r\n");
    if (end != std::string_view::npos && line.substr(0, end) != "MAIL" && line.substr(0, end) != "RCPT")
        return std::string(line.substr(0, end));
    end = line.find_first_of(":\r\n");
    return std::string(line.substr(0, end));
}

// Follows the session for its messages: the last line the server sent
// before the session's QUIT, so that a refusal (to MAIL FROM, RCPT TO, DATA
// or the end of the data) is not replaced by the farewell that follows it,
// and how far the session came. Of what the client sent only the verb is
// looked at and never more kept, so the password never lands here.
int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* reader = static_cast<TReader*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        reader->LastCommand = CommandVerb(std::string_view(data, size));
        reader->Answered = false;
        if (reader->LastCommand == "QUIT") reader->Quitting = true;
        return 0;
    }
    if (type != CURLINFO_HEADER_IN) return 0;
    reader->Greeted = true;
    reader->Answered = true;
    if (reader->LastCommand == "DATA" && size >= 3 && std::string_view(data, 3) == "354") reader->InData = true;
    if (reader->Quitting) return 0;
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) reader->LastReply = line;
    return 0;
}

std::string Seconds(int ms)
{
    char text[32];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%d s", ms / 1000);
    else
        std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

// Why a session that ran out of time did: where it stood.
std::string TimedOutReason(const TReader& reader, bool connected, int timeoutMs, int connectTimeoutMs)
{
    const std::string within = " within " + Seconds(timeoutMs);
    if (!connected) return "no connection to the mail server could be made within " + Seconds(connectTimeoutMs);
    if (!reader.Greeted) return "the mail server accepted the connection but did not greet" + within;
    std::string stage;
    if (reader.InData)
        stage = reader.Offset < reader.Data->size() ? "while the message was being sent" : "to the end of the message";
    else if (reader.LastCommand == "STARTTLS" && reader.Answered)
        stage = "during the setting up of the encryption (STARTTLS)";
    else
        stage = "to " + (reader.LastCommand.empty() ? std::string("the greeting") : reader.LastCommand);
    return "the mail server greeted, then gave no answer " + stage + within;
}

}  // namespace

bool ValidHeaderValue(const std::string& value)
{
    return std::none_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::string Base64Encode(const std::string& bytes, bool wrap)
{
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t b0 = static_cast<unsigned char>(bytes[i]);
        const uint32_t b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const uint32_t b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        const uint32_t v = b0 << 16 | b1 << 8 | b2;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
        line += 4;
        if (wrap && line == 76) {
            out += "\r\n";
            line = 0;
        }
    }
    if (wrap && line > 0) out += "\r\n";
    return out;
}

bool BuildMailMessage(const TMailAccount& account, const TMailMessage& message, std::time_t date,
                      const std::string& boundary, std::string& out, std::string* error)
{
    for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"From", &account.From},
                                      {"To", &message.To},
                                      {"Reply-To", &message.ReplyTo},
                                      {"Subject", &message.Subject}})
        if (!ValidHeaderValue(*value)) return Fail(error, std::string("The mail's ") + name + " holds a line break.");
    for (const TMailAttachment& a : message.Attachments)
        if (!ValidHeaderValue(a.FileName) || !ValidHeaderValue(a.ContentType) || a.FileName.empty())
            return Fail(error, "The attachment name \"" + AsciiName(a.FileName) + "\" is refused.");
    if (account.From.empty() || message.To.empty()) return Fail(error, "The mail has no sender or no recipient.");

    std::string m;
    m += "Date: " + Rfc5322Date(date) + "\r\n";
    m += "From: " + account.From + "\r\n";
    m += "To: " + message.To + "\r\n";
    if (!message.ReplyTo.empty()) m += "Reply-To: " + message.ReplyTo + "\r\n";
    m += SubjectHeader(message.Subject);
    m += "Message-ID: <" + boundary + "@solvendra>\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Encode(message.Body, true);
    for (const TMailAttachment& a : message.Attachments) {
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + a.ContentType + "; name=\"" + AsciiName(a.FileName) + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; filename=\"" + AsciiName(a.FileName) +
             "\"; filename*=" + ExtendedValue(a.FileName) + "\r\n\r\n";
        m += Base64Encode(a.Data, true);
    }
    m += "--" + boundary + "--\r\n";
    out = std::move(m);
    return true;
}

bool SendMail(const TMailAccount& account, const TMailMessage& message, std::string* error,
              const TMailProgress& progress, const std::atomic<bool>* cancel)
{
    if (account.Host.empty()) return Fail(error, "No mail server is configured.");
    std::random_device random;
    char boundary[40];
    std::snprintf(boundary, sizeof boundary, "=_solvendra_%08x%08x", random(), random());
    std::string data;
    if (!BuildMailMessage(account, message, std::time(nullptr), boundary, data, error)) return false;

    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return Fail(error, "The network library could not be started.");
    CURL* c = curl.get();
    char message_[CURL_ERROR_SIZE] = {};
    const std::string url = "smtp://" + account.Host + ":" + std::to_string(account.Port);
    const std::string from = "<" + AddressOf(account.From) + ">";
    const std::string to = "<" + AddressOf(message.To) + ">";
    curl_slist* recipients = curl_slist_append(nullptr, to.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipientsOwner(recipients, &curl_slist_free_all);
    TReader reader{&data};
    reader.Progress = &progress;
    reader.Cancel = cancel;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message_);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));  // STARTTLS or nothing
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!account.CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, account.CaFile.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, account.User.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, account.Password.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, Read);
    curl_easy_setopt(c, CURLOPT_READDATA, &reader);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &reader);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &reader);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    const int connectTimeoutMs = std::min(account.TimeoutMs, 15000);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(account.TimeoutMs));
    const long responseSeconds = std::max(1L, static_cast<long>((account.TimeoutMs + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, responseSeconds);
    TSession session;
    session.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(account.TimeoutMs);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &session);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &session);
    std::thread watcher([&] { session.Watch(cancel); });
    const CURLcode code = curl_easy_perform(c);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
    // The mail is delivered once the end of the data was accepted: the
    // farewell that follows (the handle's QUIT, sent by its cleanup) is
    // waited for a moment at most.
    if (code == CURLE_OK) session.ShortenTo(std::chrono::steady_clock::now() + kMailFarewellWait);
    curl.reset();
    session.Finish();
    watcher.join();
    if (code == CURLE_OK) return true;
    if ((cancel && cancel->load()) || session.End() == TSession::TEnd::Cancelled) return Fail(error, kMailCancelled);
    if (session.End() == TSession::TEnd::TimedOut || code == CURLE_OPERATION_TIMEDOUT) {
        const std::string why = TimedOutReason(reader, connectTime > 0, account.TimeoutMs, connectTimeoutMs);
        return Fail(error, "The mail could not be sent: " + why + ".");
    }
    std::string why = message_[0] ? message_ : curl_easy_strerror(code);
    // A refusal is reported in the server's own words (a "552" to the end of
    // the data, for one), not as the library's summary of it.
    const std::string& reply = reader.LastReply;
    if (reply.size() >= 3 && (reply[0] == '4' || reply[0] == '5') && std::isdigit(static_cast<unsigned char>(reply[1])))
        why = "the mail server answered \"" + reply + "\"";
    // A connection that ends inside the session (a reply cut off, or none
    // at all) is the server's doing; the library's words ("response reading
    // failed (errno: 0)") do not say so.
    else if (code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING || code == CURLE_SEND_ERROR ||
             code == CURLE_WEIRD_SERVER_REPLY)
        why = "the mail server closed the connection before it answered in full (" + why + ")";
    if (code == CURLE_USE_SSL_FAILED) why = "the mail server does not offer an encrypted connection (STARTTLS)";
    if (code == CURLE_LOGIN_DENIED) why = "the mail server refused the login";
    return Fail(error, "The mail could not be sent: " + why + ".");
}

}  // namespace platform
