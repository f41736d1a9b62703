/*
 * Carries the engine's calls to the main window, to message boxes and to the two installed
 * actions. Calls that need the main window do nothing while main_ is null. RunStarted and RunEnded
 * bracket a run and keep applyRun_, which decides whether ShowLiveCanvas reaches the main picture.
 */
#include "app/program/application_host.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "app/main_window/base_main_form.h"

namespace app {

void TApplicationHost::Post(std::function<void()> task)
{
    // The queued connection makes Post return before the task runs, even when called from the
    // application's own thread.
    QMetaObject::invokeMethod(qApp, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void TApplicationHost::ProcessMessages() { QCoreApplication::processEvents(); }

void TApplicationHost::SetTileAreaEnabled(bool enabled)
{
    if (tileAreaAction_) tileAreaAction_(enabled);
}

void TApplicationHost::RunStarted(chain::TRunMode mode)
{
    applyRun_ = mode == chain::TRunMode::Apply;
    // Done before the check on main_, so the tiles are disabled without a main window too,
    // matching the enabling in RunEnded.
    SetTileAreaEnabled(false);
    if (!main_) return;
    main_->ClearStopNote();
    if (applyRun_) main_->ShowStatus();
}

void TApplicationHost::RunEnded(chain::TRunMode mode)
{
    applyRun_ = false;
    if (main_) {
        main_->HideStatus();
        if (mode == chain::TRunMode::Apply) main_->RestoreViewSize();
    }
    SetTileAreaEnabled(true);
}

void TApplicationHost::SetStatusLabels(const std::string& tool, const std::string& filter)
{
    if (main_) main_->SetStatusLabels(tool, filter);
}

void TApplicationHost::SetProgress(int bar1, int bar2, int bar2Max)
{
    if (main_) main_->SetProgress(bar1, bar2, bar2Max);
}

void TApplicationHost::SetBusyCursor(bool busy)
{
    if (main_) main_->SetBusyCursor(busy);
}

void TApplicationHost::ShowMainPicture(const platform::TBitmap& picture)
{
    if (main_) main_->ShowPicture(picture);
}

void TApplicationHost::ShowLiveCanvas(const platform::TBitmap& canvas)
{
    if (applyRun_) ShowMainPicture(canvas);
}

void TApplicationHost::Confirm(const std::string& text, std::function<void(bool yes)> answer)
{
    auto* box = new QMessageBox(QMessageBox::Question, "Confirmer", QString::fromStdString(text),
                                QMessageBox::Yes | QMessageBox::No, main_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Leaving the box by any way other than Yes answers false.
    QObject::connect(box, &QMessageBox::finished, box, [answer = std::move(answer)](int result) {
        if (answer) answer(result == QMessageBox::Yes);
    });
    // Returns at once, so the answer arrives later through the handler; the box deletes itself on
    // closing. ShowMessage, by contrast, blocks until its box is closed.
    box->open();
}

void TApplicationHost::ShowMessage(const std::string& text)
{
    QMessageBox::critical(main_, "Erreur", QString::fromStdString(text));
}

void TApplicationHost::RequestDownload(const std::string& caption)
{
    if (downloadAction_) downloadAction_(caption);
}

void TApplicationHost::PauseServingEvents(int milliseconds)
{
    if (milliseconds <= 0) return;
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(deadline.remainingTime()));
        // Serving events may have used up the time, hence the second check. Sleeping at most 5 ms
        // per pass frees the processor yet keeps the windows responsive.
        if (!deadline.hasExpired()) QThread::msleep(static_cast<unsigned long>(std::min<qint64>(5, deadline.remainingTime())));
    }
}

}  // namespace app
