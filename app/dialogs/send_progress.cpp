#include "app/dialogs/send_progress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "app/services/bug_report.h"

namespace app {

TMailOutcome SendWithProgress(QWidget* parent, const std::string& label, TMailWork work, int limitMs)
{
    QProgressDialog dialog(QString::fromStdString(label), QString(), 0, 100, parent);
    dialog.setObjectName("SendProgress");
    auto* cancel = new QPushButton("Cancel", &dialog);
    cancel->setObjectName("btnCancelSend");
    dialog.setCancelButton(cancel);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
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
