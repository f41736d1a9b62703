/*
 * Shows a gradient from the controls model as a ramp with draggable stop markers. Data goes round
 * in a circle: UpdateFromModel parses the model's text into gradient_, painting and hit testing
 * read that copy, and MoveStop writes a changed copy back to the model as text. MoveStop leaves
 * gradient_ alone, so a drag becomes visible once UpdateFromModel has read the new text. The index
 * current_ links the press, the drag and the highlighted marker.
 */
#include "app/editor/gradients/gradient_editor_view.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "app/editor/gradients/gradient_stops.h"

namespace app {

TGradientEditorView::TGradientEditorView(chain::TControls& controls, const std::string& name, QWidget* parent)
    : TControlView(controls, name, parent)
{
    setMinimumHeight(44);
    setMouseTracking(false);
    UpdateFromModel();
}

void TGradientEditorView::UpdateFromModel()
{
    TShowing showing(*this);
    const std::string& text = Control().GradientText;
    platform::TGradient g;
    // A value that is no gradient text (an empty one) leaves the editor as
    // it is, as the decoder does.
    if (ReadGradientText(text, g)) {
        gradient_ = std::move(g);
        shownText_ = text;
        // A new gradient may have fewer stops: with index 3 selected and three stops left, the
        // selection is dropped.
        if (current_ >= gradient_.Count()) current_ = -1;
    }
    update();
}

std::string TGradientEditorView::ShownValue() const { return shownText_; }

// The 6-pixel side margin leaves room for the markers, which reach 5 pixels either side of their
// stop. The minimum of 10 keeps the width positive for the division in mouseMoveEvent.
QRect TGradientEditorView::RampRect() const { return QRect(6, 2, std::max(10, width() - 12), 26); }

int TGradientEditorView::StopAt(QPoint p) const
{
    const QRect r = RampRect();
    int best = -1;
    // Starting at 7 with a strict comparison accepts up to 6 pixels of distance. Of two stops
    // equally near, the lower index wins.
    int bestDist = 7;
    for (int i = 0; i < gradient_.Count(); ++i) {
        const int x =
            r.left() + static_cast<int>(std::lround(gradient_.Points[static_cast<size_t>(i)].Offset * r.width()));
        const int d = std::abs(p.x() - x);
        if (d < bestDist && p.y() >= r.bottom() - 4) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

// Pressing the stop that is already current emits the signal again, so the listener hears each
// press. An index out of range is ignored.
void TGradientEditorView::SelectStop(int stop)
{
    if (stop < 0 || stop >= gradient_.Count()) return;
    current_ = stop;
    update();
    Q_EMIT StopSelected(QString::fromStdString(Name()), PositionInWindow(), stop);
}

// The offset is held between the neighbours, or 0 and 1 at the ends: between 0.2 and 0.6, a drag
// to 0.75 gives 0.6. Stops thus never change order, and the dragged index keeps meaning the same
// stop. std::clamp needs the stops in ascending order.
void TGradientEditorView::MoveStop(int stop, double offset)
{
    if (stop < 0 || stop >= gradient_.Count()) return;
    auto& pts = gradient_.Points;
    const size_t i = static_cast<size_t>(stop);
    const double lo = i > 0 ? pts[i - 1].Offset : 0.0;
    const double hi = i + 1 < pts.size() ? pts[i + 1].Offset : 1.0;
    platform::TGradient g = gradient_;
    g.Points[i].Offset = std::clamp(offset, lo, hi);
    Controls().SetGradientText(Name(), WriteGradientText(g), chain::TWriter::User);
}

void TGradientEditorView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = RampRect();
    QLinearGradient ramp(r.topLeft(), r.topRight());
    for (const auto& pt : gradient_.Points)
        ramp.setColorAt(std::clamp(pt.Offset, 0.0, 1.0), QColor::fromRgba(pt.Color));
    // Qt paints a gradient without stops as black to white, so an empty one is filled with plain
    // black instead.
    p.fillRect(r, gradient_.Count() > 0 ? QBrush(ramp) : QBrush(Qt::black));
    p.setPen(Qt::gray);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    for (int i = 0; i < gradient_.Count(); ++i) {
        const auto& pt = gradient_.Points[static_cast<size_t>(i)];
        // Must stay the same formula as in StopAt, or presses would miss the drawn markers.
        const int x = r.left() + static_cast<int>(std::lround(pt.Offset * r.width()));
        const int y = r.bottom() + 2;
        QPolygon marker;
        marker << QPoint(x, y) << QPoint(x - 5, y + 10) << QPoint(x + 5, y + 10);
        p.setBrush(QColor::fromRgba(pt.Color));
        p.setPen(i == current_ ? Qt::white : Qt::darkGray);
        p.drawPolygon(marker);
    }
}

void TGradientEditorView::mousePressEvent(QMouseEvent* event)
{
    const int stop = StopAt(event->position().toPoint());
    if (stop < 0) return;
    dragging_ = true;
    SelectStop(stop);
}

void TGradientEditorView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || current_ < 0) return;
    const QRect r = RampRect();
    // For a view 240 wide the ramp is 228 wide, so x 120 gives (120 - 6) / 228 = 0.5. Positions
    // beyond the ramp are limited by MoveStop.
    MoveStop(current_, (event->position().x() - r.left()) / static_cast<double>(r.width()));
}

void TGradientEditorView::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

}  // namespace app
