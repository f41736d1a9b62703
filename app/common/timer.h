// Timers of the windows, in the shape the windows use them: an interval, an
// enabled switch and a handler (one-shot timers disable themselves before
// their handler runs). Every timer runs on one timer source: by default Qt's
// event loop; tests install a manual clock and advance it, so the delays of
// the windows (the re-run timer, the pick delay, the splash ticks) are tested
// without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace app {

class TTimerSource {
public:
    virtual ~TTimerSource() = default;
    // Calls fire after ms milliseconds (and again every ms when repeating)
    // until Stop. Ids are never reused.
    virtual int Start(int ms, bool repeating, std::function<void()> fire) = 0;
    virtual void Stop(int id) = 0;
};

// The source every TTimer uses. SetTimerSource(nullptr) goes back to Qt's.
TTimerSource& Timers();
void SetTimerSource(TTimerSource* source);

// A clock for tests: nothing fires until Advance moves the time on; timers
// then fire in the order of their due times (equal times in start order).
class TManualClock : public TTimerSource {
public:
    int Start(int ms, bool repeating, std::function<void()> fire) override;
    void Stop(int id) override;
    void Advance(int64_t ms);
    int64_t Now() const { return now_; }
    size_t Pending() const { return timers_.size(); }

private:
    struct TEntry {
        int64_t Due;
        int Interval;
        bool Repeating;
        std::function<void()> Fire;
    };
    std::map<int, TEntry> timers_;
    int64_t now_ = 0;
    int next_ = 1;
};

class TTimer {
public:
    TTimer(int intervalMs = 1000, bool repeating = true) : interval_(intervalMs), repeating_(repeating) {}
    ~TTimer() { SetEnabled(false); }
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    // Enabling (re)starts the interval; disabling cancels a pending tick.
    void SetEnabled(bool enabled);
    bool Enabled() const { return id_ != 0; }
    // A new interval restarts a running timer.
    void SetInterval(int ms);
    int Interval() const { return interval_; }
    std::function<void()> OnTimer;

private:
    void Fire();
    int interval_;
    bool repeating_;
    int id_ = 0;
};

}  // namespace app
