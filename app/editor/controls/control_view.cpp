/*
 * Supplies what the control views share: their object name, their place in the window and number
 * text that does not depend on the locale.
 */
#include "app/editor/controls/control_view.h"

#include <cmath>
#include <cstdio>

namespace app {

TControlView::TControlView(chain::TControls& controls, const std::string& name, QWidget* parent)
    : QWidget(parent), controls_(controls), name_(name)
{
    setObjectName(QString::fromStdString(name));
}

QPoint TControlView::PositionInWindow() const
{
    const QWidget* w = window();
    return w && w != this ? mapTo(w, QPoint(0, 0)) : QPoint(0, 0);
}

std::string NumberText(double value)
{
    // Whole numbers below 1e15 fit long long exactly, so 42.0 gives "42"; 0.5, infinities and NaN
    // take the path below.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s = buf;
    // snprintf follows the C locale, which may write 0,5.
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

}  // namespace app
