/*
 * Sets up a frameless window of zero height, minimized from the start.
 */
#include "app/program/status_form.h"

namespace app {

TStatusForm::TStatusForm(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint)
{
    setObjectName("StatusForm");
    resize(640, 0);
    setWindowState(Qt::WindowMinimized);
}

}  // namespace app
