/*
 * Hands one blocking piece of work to platform::RunOffThread and brings its progress and end back
 * to the event loop. The callbacks hold a weak pointer to shared_, so they fall silent once the
 * object is gone. The work itself runs on a copy of work_.
 */
#include "app/services/mail_job.h"

#include <utility>

namespace app {

TMailJob::TMailJob(TMailWork work) : work_(std::move(work)) {}

TMailJob::~TMailJob() { Cancel(); }

void TMailJob::Cancel()
{
    if (job_) job_->Cancel();
}

bool TMailJob::Start(std::function<void(int)> progress, std::function<void(const TMailOutcome&)> done)
{
    if (started_) return false;
    started_ = running_ = true;
    std::weak_ptr<TShared> weak = shared_;
    // Progress reaches this object only while it lives.
    platform::TMailProgress report = [weak, progress](int64_t sent, int64_t total) {
        const auto shared = weak.lock();
        if (!shared) return;
        const int p = platform::ProgressPercent(sent, total);
        // Many calls give the same whole percent, and only a change is posted. LastPercent starts
        // at -1, so a first 0 counts as a change.
        if (shared->LastPercent.exchange(p) == p) return;
        platform::PostToEventLoop([weak, progress, p] {
            if (weak.lock() && progress) progress(p);
        });
    };
    job_ = platform::RunOffThread(
        [work = work_, report](platform::THttpJob& job) {
            // Carried to the event loop inside the transfer's result.
            platform::THttpResult carrier;
            std::string error;
            carrier.Ok = work(error, report, job.CancelFlag());
            // Work that succeeded before it saw the cancel counts as sent, not cancelled.
            carrier.Cancelled = !carrier.Ok && job.Cancelled();
            if (!carrier.Ok && !carrier.Cancelled) carrier.Error = error;
            return carrier;
        },
        [this, weak, done](const platform::THttpResult& r) {
            // `this` may be touched only after this test.
            if (!weak.lock()) return;
            running_ = false;
            if (done) done(TMailOutcome{r.Ok, r.Cancelled, r.Error});
        });
    return true;
}

}  // namespace app
