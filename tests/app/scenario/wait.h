// Waiting in a scenario script: the events are processed in slices of 20 ms
// with short sleeps between them, so timers, repaints and worker results
// come in while the script waits.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace scenario_support {

// Whether `done` became true within `ms` milliseconds.
inline bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

inline void Wait(int ms)
{
    WaitUntil([] { return false; }, ms);
}

}  // namespace scenario_support
