/*
 * Sends mail on another thread while the caller waits for its outcome. With a QApplication the
 * wait is a local event loop under a modal progress dialog, and a TMailJob reports progress and
 * the end into it. Without one, a plain thread and a condition variable do the same. In both ways,
 * Cancel or the time limit only asks the work to stop, and the call returns once the work has
 * ended.
 */
#include "app/dialogs/send_progress.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/services/bug_report.h"

namespace app {

namespace {

// Without an event loop to serve (no application object): the work on a
// thread of its own, waited for at most the limit.
TMailOutcome SendWithoutEventLoop(const TMailWork& work, int limitMs)
{
    std::atomic<bool> cancel{false};
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
    TMailOutcome outcome;
    std::thread worker([&] {
        std::string error;
        const bool sent = work(error, {}, &cancel);
        std::lock_guard guard(lock);
        // A mail that went out counts as sent even if the cancel came meanwhile; the error text is
        // kept only for a failure that was not cancelled.
        outcome = TMailOutcome{sent, !sent && cancel.load(), sent || cancel.load() ? std::string() : error};
        finished = true;
        ended.notify_all();
    });
    {
        std::unique_lock guard(lock);
        // The wait sits in its own block so that the lock is released before join; holding it
        // would keep the worker from storing its outcome and hang both threads.
        if (limitMs > 0 && !ended.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return finished; }))
            cancel = true;
    }
    worker.join();
    return outcome;
}

}  // namespace

TMailOutcome SendWithProgress(QWidget* parent, const std::string& label, TMailWork work, int limitMs)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return SendWithoutEventLoop(work, limitMs);
    QProgressDialog dialog(QString::fromStdString(label), QString(), 0, 100, parent);
    dialog.setObjectName("SendProgress");
    auto* cancel = new QPushButton("Cancel", &dialog);
    cancel->setObjectName("btnCancelSend");
    dialog.setCancelButton(cancel);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
    // Left on, these two would reset and hide the dialog when the value reaches 100, possibly
    // before the job has reported its outcome.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);

    TMailJob job(std::move(work));
    TMailOutcome outcome;
    QEventLoop loop;
    bool finished = false;
    job.Start([&dialog](int percent) { dialog.setValue(percent); },
              [&](const TMailOutcome& o) {
                  outcome = o;
                  finished = true;
                  loop.quit();
              });
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
        dialog.setLabelText("Cancelling...");
        job.Cancel();
    });
    QTimer limit;
    if (limitMs > 0) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] { job.Cancel(); });
        limit.start(limitMs);
    }
    dialog.show();
    // Quitting a loop that is not yet running has no effect, so a job that already ended must skip
    // exec or the call would never return.
    if (!finished) loop.exec();
    dialog.hide();
    return outcome;
}

void SendBugReportWithProgress(const std::string& error)
{
    SendWithProgress(
        nullptr, "Sending a bug report...",
        [error](std::string& why, const platform::TMailProgress& progress, const std::atomic<bool>* cancel) {
            return SendBugReportMail(error, ServiceSettingsPath(), &why, progress, cancel);
        },
        kBugReportTimeoutMs);
}

}  // namespace app
