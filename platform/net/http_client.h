// HTTPS transfers for the web service: GET into memory, GET streamed into a
// file, and POST of form fields. HTTPS only; a redirect is followed only to
// the same scheme, host and port (to another server it is refused with a
// message, so a form is never re-sent elsewhere), at most 5 times; a
// redirect without a usable address is an error. TLS 1.2 at
// least, certificates and host names checked against the system's
// authorities or a CA file of the service settings, bounded time-outs, an
// HTTP status of 400 or more is an error, a size cap on every body.
//
// The transfer functions block: run them off the user-interface thread with
// RunOffThread, which hands the result (and progress) back to the thread of
// the Qt event loop. A transfer is cancelled through its flag; a cancelled
// transfer reports Cancelled and no error text.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct THttpOptions {
    std::string CaFile;             // PEM bundle of trusted authorities; empty: the system's
    int ConnectTimeoutMs = 10000;
    int TotalTimeoutMs = 0;         // whole transfer; 0: no limit (the stall limit still applies)
    int StallSeconds = 30;          // abort when (almost) nothing arrived for this long: the per-read time-out
    int64_t MaxBytes = int64_t{1} << 30;
};

struct THttpResult {
    bool Ok = false;
    bool Cancelled = false;
    long Status = 0;        // the HTTP status, 0 when no answer came
    std::string Error;      // why it failed (empty when Ok or Cancelled)
    std::string Body;       // HttpGet and HttpPostForm
    int64_t Bytes = 0;      // bytes received
};

// (bytes so far, total bytes or -1 when the server did not say).
using THttpProgress = std::function<void(int64_t done, int64_t total)>;

THttpResult HttpGet(const std::string& url, const THttpOptions& options, const THttpProgress& progress = {},
                    const std::atomic<bool>* cancel = nullptr);

// Streams the body through the safe file writer (platform/files): a hidden
// temporary file beside `path`, every write checked, fsync'ed and renamed to
// `path` only when the whole body arrived; on any failure no file is left
// and an old file at `path` is unchanged.
THttpResult HttpDownload(const std::string& url, const std::string& path, const THttpOptions& options,
                         const THttpProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// POST of name=value fields, form-encoded.
THttpResult HttpPostForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                         const THttpOptions& options, const std::atomic<bool>* cancel = nullptr);

// Percent-encodes every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~).
std::string PercentEncode(const std::string& text);

// Progress in whole percent, computed in 64 bits and clamped to 0..100 (0
// when the total is unknown).
int ProgressPercent(int64_t done, int64_t total);

// A transfer running on a thread of its own. Start it with RunOffThread;
// Cancel asks it to stop. `done` runs on the thread of the Qt event loop
// (the application object's thread) once the work returned, unless the job
// was dropped before. Progress reports are handed over the same way.
class THttpJob : public std::enable_shared_from_this<THttpJob> {
public:
    void Cancel() { cancel_ = true; }
    bool Cancelled() const { return cancel_; }
    bool Finished() const { return finished_; }
    const std::atomic<bool>* CancelFlag() const { return &cancel_; }

private:
    friend std::shared_ptr<THttpJob> RunOffThread(std::function<THttpResult(THttpJob&)>,
                                                  std::function<void(const THttpResult&)>);
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
};

std::shared_ptr<THttpJob> RunOffThread(std::function<THttpResult(THttpJob& job)> work,
                                       std::function<void(const THttpResult&)> done);

// Runs `task` on the thread of the Qt event loop (queued); at once when there
// is no application object.
void PostToEventLoop(std::function<void()> task);

}  // namespace platform
