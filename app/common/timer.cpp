/*
 * Gives each TTimer its ticks from one replaceable source: Qt's event loop, or another such as the
 * manual clock. SetEnabled starts a timer on the source and keeps the id; the source later calls
 * Fire, which passes the tick to OnTimer. Handlers may stop or restart timers, so the bookkeeping
 * is done before a handler runs.
 */
#include "app/common/timer.h"

#include <QTimer>

namespace app {

namespace {

class TQtTimerSource : public TTimerSource {
    struct TLater {
        void operator()(QTimer* t) const { t->deleteLater(); }
    };

public:
    int Start(int ms, bool repeating, std::function<void()> fire) override
    {
        std::unique_ptr<QTimer, TLater> timer(new QTimer);
        timer->setSingleShot(!repeating);
        timer->setInterval(ms);
        const int id = next_++;
        QObject::connect(timer.get(), &QTimer::timeout, [this, id, repeating, fire = std::move(fire)]() {
            if (!repeating) timers_.erase(id);  // the QTimer is deleted later, safely
            fire();
        });
        timer->start();
        timers_[id] = std::move(timer);
        return id;
    }
    void Stop(int id) override
    {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        it->second->stop();
        timers_.erase(it);  // deleted later, so a handler may stop its own timer
    }

private:
    std::map<int, std::unique_ptr<QTimer, TLater>> timers_;
    int next_ = 1;
};

TTimerSource* installed = nullptr;

}  // namespace

TTimerSource& Timers()
{
    static TQtTimerSource qt;
    return installed ? *installed : qt;
}

// An id means something only to the source that gave it, and a TTimer stops its id on the current
// source, so switch only while no TTimer is enabled.
void SetTimerSource(TTimerSource* source) { installed = source; }

int TManualClock::Start(int ms, bool repeating, std::function<void()> fire)
{
    const int id = next_++;
    // The interval is at least 1, or a repeating timer of 0 ms would stay due and Advance would
    // never end.
    timers_[id] = {now_ + std::max(ms, 0), std::max(ms, 1), repeating, std::move(fire)};
    return id;
}

void TManualClock::Stop(int id) { timers_.erase(id); }

void TManualClock::Advance(int64_t ms)
{
    const int64_t end = now_ + ms;
    for (;;) {
        // The earliest due timer within the step (lowest id among equals).
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.Due <= end && (next == timers_.end() || it->second.Due < next->second.Due)) next = it;
        if (next == timers_.end()) break;
        // Time stops at each due moment, so a timer started by the handler counts from there. A
        // repeating 30 ms timer started at 0 fires at 30, 60 and 90 in Advance(100), which then
        // ends at 100.
        now_ = next->second.Due;
        std::function<void()> fire = next->second.Fire;  // the handler may stop or restart timers
        if (next->second.Repeating)
            next->second.Due += next->second.Interval;
        else
            timers_.erase(next);
        fire();
    }
    now_ = end;
}

void TTimer::SetEnabled(bool enabled)
{
    if (id_ != 0) {
        Timers().Stop(id_);
        id_ = 0;
    }
    if (enabled) id_ = Timers().Start(interval_, repeating_, [this] { Fire(); });
}

void TTimer::SetInterval(int ms)
{
    interval_ = ms;
    if (Enabled()) SetEnabled(true);
}

void TTimer::Fire()
{
    // Cleared first, so the handler sees the timer as disabled and may enable it again.
    if (!repeating_) id_ = 0;
    if (OnTimer) OnTimer();
}

}  // namespace app
