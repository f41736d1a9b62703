// Sending mail off the user-interface thread: a submission or a bug report
// runs on a thread of its own, reports whole percents of the message sent
// and its end on the Qt event loop, and can be cancelled (the SMTP session
// is dropped at once). The window that started it stays responsive.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/http_client.h"
#include "platform/net/smtp_client.h"

namespace app {

// The blocking sending: true when sent, else false with the reason.
using TMailWork =
    std::function<bool(std::string& error, const platform::TMailProgress& progress, const std::atomic<bool>* cancel)>;

struct TMailOutcome {
    bool Sent = false;
    bool Cancelled = false;
    std::string Error;  // why it was not sent (empty when sent or cancelled)
};

class TMailJob {
public:
    explicit TMailJob(TMailWork work);
    ~TMailJob();  // cancels a running job; `done` is then not called
    TMailJob(const TMailJob&) = delete;
    TMailJob& operator=(const TMailJob&) = delete;

    // Starts once (false when already started). `progress` (0..100) and
    // `done` run on the Qt event loop.
    bool Start(std::function<void(int percent)> progress, std::function<void(const TMailOutcome&)> done);
    void Cancel();
    bool Running() const { return running_; }

private:
    struct TShared {
        std::atomic<int> LastPercent{-1};
    };
    TMailWork work_;
    std::shared_ptr<TShared> shared_ = std::make_shared<TShared>();
    std::shared_ptr<platform::THttpJob> job_;
    bool running_ = false;
    bool started_ = false;
};

}  // namespace app
