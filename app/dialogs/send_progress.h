// The window of a mail being sent: a modal progress dialog (object name
// "SendProgress", its cancel button "btnCancelSend") over a TMailJob, so the
// sending runs off the user-interface thread while the windows keep
// repainting and the user can cancel. The call returns when the mail was
// sent, failed, was cancelled, or (with a limit) when the limit ran out,
// which cancels it.
#pragma once

#include <string>

#include "app/services/mail_job.h"

class QWidget;

namespace app {

// `limitMs` 0: no limit but the mail's own time-outs.
TMailOutcome SendWithProgress(QWidget* parent, const std::string& label, TMailWork work, int limitMs = 0);

// The bug report of an error, sent with the progress window and at most
// kBugReportTimeoutMs of waiting; a failure is dropped.
void SendBugReportWithProgress(const std::string& error);

}  // namespace app
