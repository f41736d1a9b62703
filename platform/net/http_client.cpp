/*
 * Runs HTTPS requests with libcurl, blocking the calling thread, and offers a way to move them to
 * a worker thread. HttpGet, HttpDownload and HttpPostForm each set up a TSink naming where the
 * body goes, then hand it to Perform, which configures the handle, follows redirects and sorts the
 * outcome into a THttpResult. During the transfer libcurl calls Write and Transfer with that sink,
 * and the flags left there tell Perform why it stopped. RunOffThread starts a detached thread for
 * the work and passes the result to the event loop through PostToEventLoop.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <cctype>
#include <mutex>
#include <thread>

#include "platform/files/safe_file_writer.h"

namespace platform {

namespace {

// curl_global_init must finish before other libcurl use and is not thread-safe in every build, so
// call_once makes concurrent first requests wait for a single call.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared between Perform and the two libcurl callbacks for one request. The callers set either
// Body or File, and whatever the pointers refer to must outlive Perform.
struct TSink {
    std::string* Body = nullptr;  // memory target
    TSafeFile* File = nullptr;    // file target
    int64_t Bytes = 0;
    int64_t MaxBytes = 0;
    bool TooLarge = false;
    bool WriteFailed = false;
    const THttpProgress* Progress = nullptr;
    const std::atomic<bool>* Cancel = nullptr;
    CURL* Handle = nullptr;
    bool Posting = false;
};

bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Scheme, host and port of an address ("" when it cannot be parsed), the
// host in lower case and the port spelt out.
std::string Origin(const std::string& url)
{
    CURLU* u = curl_url();
    if (!u) return {};
    std::string origin;
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    // A step that fails ends the chain and leaves the later pointers null, which curl_free
    // accepts. CURLU_DEFAULT_PORT fills in the scheme's port, so an https address without a port
    // compares equal to the same one with :443.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::string h = host;
        for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        origin = std::string(scheme) + "://" + h + ":" + port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
    return origin;
}

size_t Write(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<TSink*>(user);
    const size_t n = size * count;
    // The body of a redirect is not the answer: it is dropped.
    long status = 0;
    if (sink->Handle && curl_easy_getinfo(sink->Handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
        IsRedirect(status))
        return n;
    // Tested before storing, so the target never holds more than MaxBytes. Returning fewer bytes
    // than were offered makes libcurl end the transfer with a write error, and the flag keeps the
    // real reason.
    if (sink->Bytes + static_cast<int64_t>(n) > sink->MaxBytes) {
        sink->TooLarge = true;
        return 0;
    }
    if (sink->Body) sink->Body->append(data, n);
    if (sink->File && !sink->File->Write(std::string_view(data, n))) {
        sink->WriteFailed = true;
        return 0;
    }
    sink->Bytes += static_cast<int64_t>(n);
    return n;
}

int Transfer(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t)
{
    auto* sink = static_cast<TSink*>(user);
    if (sink->Cancel && sink->Cancel->load()) return 1;  // aborts the transfer
    // An unknown length arrives from libcurl as 0 and is passed on as -1.
    if (sink->Progress && *sink->Progress) (*sink->Progress)(done, total > 0 ? total : -1);
    return 0;
}

struct TCurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Runs one configured transfer into `sink` and fills the result.
THttpResult Perform(const std::string& url, const THttpOptions& options, TSink& sink,
                    const std::function<void(CURL*)>& configure)
{
    GlobalInit();
    THttpResult result;
    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl) {
        result.Error = "The network library could not be started.";
        return result;
    }
    char message[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    // Keeps libcurl from using signals for timeouts, since requests may run on several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Redirects are followed here, and only to the same scheme, host and
    // port: a form or a download is never sent on to another server.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.CaFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeoutMs));
    // Zero or less sets no overall limit.
    if (options.TotalTimeoutMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.TotalTimeoutMs));
    // Gives up when the speed stays below 1 byte per second for StallSeconds, so a slow but moving
    // download continues.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.StallSeconds));
    // Refuses an announced length above the limit before the body arrives; Write enforces the
    // limit when no length was announced.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Solvendra");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
    sink.MaxBytes = options.MaxBytes;
    sink.Handle = c;
    if (configure) configure(c);

    const std::string origin = Origin(url);
    std::string current = url;
    CURLcode code = CURLE_OK;
    for (int hop = 0;; ++hop) {
        code = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.Status);
        if (code != CURLE_OK || !IsRedirect(result.Status)) break;
        // A redirect that names no usable address is not an answer: its
        // (dropped) body must not pass for an empty download.
        char* location = nullptr;
        // With following switched off, libcurl gives here the absolute address it would have gone
        // to. The string belongs to the handle, hence the copy into next before the handle is used
        // again.
        if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location || !*location) {
            result.Error = "The server answered with a redirect (" + std::to_string(result.Status) +
                           ") that gives no address to follow.";
            return result;
        }
        const std::string next = location;
        const std::string nextOrigin = Origin(next);
        // Refused before the comparison below, so that two addresses without a readable origin
        // cannot match as equals.
        if (nextOrigin.empty()) {
            result.Error = "The server answered with a redirect (" + std::to_string(result.Status) +
                           ") to an address that cannot be used.";
            return result;
        }
        if (nextOrigin != origin) {
            result.Error = "The server redirected the request to another server (" + nextOrigin +
                           "); the redirect is not followed.";
            result.Bytes = sink.Bytes;
            return result;
        }
        // hop is 0 for the first answer, so five redirects are followed and a sixth one ends the
        // request.
        if (hop >= 5) {
            result.Error = "The server redirected the request too many times.";
            return result;
        }
        // As browsers do: 303, and 301/302 after a POST, continue as a GET.
        if (result.Status == 303 || ((result.Status == 301 || result.Status == 302) && sink.Posting))
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        current = next;
        curl_easy_setopt(c, CURLOPT_URL, current.c_str());
    }
    result.Bytes = sink.Bytes;
    // The order matters: a stop by Write reaches here as a general write error, so the sink's
    // flags are tested before code to give the specific reason.
    if (code == CURLE_ABORTED_BY_CALLBACK && sink.Cancel && sink.Cancel->load()) {
        result.Cancelled = true;
    } else if (sink.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        // The shift turns bytes into whole MB: 52428800 gives 50.
        result.Error = "The download is larger than the allowed " + std::to_string(options.MaxBytes >> 20) + " MB.";
    } else if (sink.WriteFailed) {
        result.Error = "The download could not be written to the disk.";
    } else if (code != CURLE_OK) {
        result.Error = message[0] ? message : curl_easy_strerror(code);
    } else if (result.Status >= 400) {
        result.Error = "The server answered with the error " + std::to_string(result.Status) + ".";
    } else {
        result.Ok = true;
    }
    return result;
}

}  // namespace

THttpResult HttpGet(const std::string& url, const THttpOptions& options, const THttpProgress& progress,
                    const std::atomic<bool>* cancel)
{
    std::string body;
    TSink sink;
    sink.Body = &body;
    sink.Progress = &progress;
    sink.Cancel = cancel;
    THttpResult result = Perform(url, options, sink, {});
    // The text of an error page is not handed over: Body is filled only when the request
    // succeeded.
    if (result.Ok) result.Body = std::move(body);
    return result;
}

THttpResult HttpDownload(const std::string& url, const std::string& path, const THttpOptions& options,
                         const THttpProgress& progress, const std::atomic<bool>* cancel)
{
    // Through the one writer: a hidden temporary file beside `path` (created
    // anew, never through a link), every write checked, fsync'ed, renamed
    // into place only when the whole body arrived.
    TSafeFile file(path);
    if (!file.Ok()) {
        THttpResult r;
        r.Error = "The download cannot be written: " + file.Error();
        return r;
    }
    TSink sink;
    sink.File = &file;
    sink.Progress = &progress;
    sink.Cancel = cancel;
    THttpResult result = Perform(url, options, sink, {});
    // An error page may have been written to file by now, but with Ok false it is not committed.
    if (result.Ok && !file.Commit()) {
        result.Ok = false;
        result.Error = "The download could not be written to the disk: " + file.Error();
    }
    if (sink.WriteFailed && !result.Cancelled) result.Error += " " + file.Error();
    return result;
}

THttpResult HttpPostForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                         const THttpOptions& options, const std::atomic<bool>* cancel)
{
    std::string form;
    for (const auto& [name, value] : fields) {
        if (!form.empty()) form += '&';
        form += PercentEncode(name) + "=" + PercentEncode(value);
    }
    std::string body;
    TSink sink;
    sink.Body = &body;
    sink.Cancel = cancel;
    sink.Posting = true;
    THttpResult result = Perform(url, options, sink, [&](CURL* c) {
        // libcurl keeps this pointer and does not copy the text, so form must live until Perform
        // returns; a 307 or 308 redirect sends it again.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    });
    if (result.Ok) result.Body = std::move(body);
    return result;
}

// Works byte by byte, so a space gives %20 and the UTF-8 pair C3 A9 gives %C3%A9. The unsigned
// char keeps bytes from 80 hex up from becoming negative indexes into hex.
std::string PercentEncode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int ProgressPercent(int64_t done, int64_t total)
{
    // An unknown total (-1) gives 0. The division below rounds down, so 999 of 1000 gives 99 and
    // 100 appears only at the end.
    if (total <= 0 || done <= 0) return 0;
    if (done >= total) return 100;
    return static_cast<int>(done * 100 / total);  // done < total, so no overflow below 2^56 bytes
}

void PostToEventLoop(std::function<void()> task)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no loop to queue on, so the task runs at once on the calling
    // thread. Otherwise it runs later on the application object's thread, even when posted from
    // there.
    if (!app) {
        task();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

std::shared_ptr<THttpJob> RunOffThread(std::function<THttpResult(THttpJob&)> work,
                                       std::function<void(const THttpResult&)> done)
{
    auto job = std::shared_ptr<THttpJob>(new THttpJob());
    std::weak_ptr<THttpJob> weak = job;
    // The thread's copy of job keeps it alive for work even if the caller lets go of its handle;
    // mutable is needed to reset that copy.
    std::thread([job, work = std::move(work), done = std::move(done), weak]() mutable {
        THttpResult result = work(*job);
        // Set before posting, so done finds the job already finished.
        job->finished_ = true;
        job.reset();  // the caller's handle decides whether `done` still runs
        // The task holds only a weak reference, so if the caller has dropped its handle by the
        // time the loop runs this, lock fails and done is skipped.
        PostToEventLoop([weak, done = std::move(done), result = std::move(result)]() {
            if (weak.lock() && done) done(result);
        });
    }).detach();
    return job;
}

}  // namespace platform
