/*
 * Draws a colour picker and turns mouse positions into colours. SquareRect and HueRect define the
 * geometry that painting and picking share, so a marker appears where the pick was made. The hue
 * is held in hue_ beside the colour itself, because a grey carries none. Presses and left-button
 * drags go through PickAt, which stores the colour, repaints and signals.
 */
#include "app/editor/gradients/color_panel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace app {

TColorPanel::TColorPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("ColorPanel1");
    setFixedSize(150, 150);
}

QRect TColorPanel::SquareRect() const { return QRect(4, 4, width() - 8, height() - 30); }

// At 150 x 150 the square covers y 4 to 123 and the strip starts at y 128. The two-pixel grab
// margins in PickAt therefore meet at 125 and 126 without overlapping.
QRect TColorPanel::HueRect() const { return QRect(4, height() - 22, width() - 8, 18); }

void TColorPanel::SetColor(platform::TAlphaColor color)
{
    // Forces the alpha byte to full: 0x00336699 is stored as 0xFF336699.
    color_ = QColor::fromRgba(color | 0xFF000000u);
    // Qt reports a hue of -1 for greys; keeping the previous hue leaves the square's tint in
    // place.
    if (color_.hsvHueF() >= 0) hue_ = color_.hsvHueF();
    update();
}

void TColorPanel::PickAt(QPoint p)
{
    const QRect sq = SquareRect();
    const QRect hue = HueRect();
    float s = color_.hsvSaturationF(), v = color_.valueF();
    if (hue.adjusted(0, -2, 0, 2).contains(p)) {
        hue_ = std::clamp(static_cast<float>(p.x() - hue.left()) / static_cast<float>(hue.width() - 1), 0.0f, 1.0f);
        // Stays just under 1, where the hue circle returns to red.
        hue_ = std::min(hue_, 0.9999f);
    } else if (sq.adjusted(-2, -2, 2, 2).contains(p)) {
        s = std::clamp(static_cast<float>(p.x() - sq.left()) / static_cast<float>(sq.width() - 1), 0.0f, 1.0f);
        v = 1.0f - std::clamp(static_cast<float>(p.y() - sq.top()) / static_cast<float>(sq.height() - 1), 0.0f, 1.0f);
    } else {
        return;
    }
    const QColor picked = QColor::fromHsvF(hue_, s, v);
    // Dragging within the same resulting colour sends no signal.
    if (picked.rgba() == color_.rgba()) return;
    color_ = picked;
    update();
    Q_EMIT ColorChanged(color_.rgba());
}

void TColorPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x19, 0x19, 0x19));
    const QRect sq = SquareRect();
    QLinearGradient across(sq.topLeft(), sq.topRight());
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, QColor::fromHsvF(hue_, 1, 1));
    p.fillRect(sq, across);
    // Black of growing opacity over the white-to-hue blend yields the value axis: at hue 0, half
    // saturation is (255, 128, 128), and halfway down it becomes about (128, 64, 64).
    QLinearGradient down(sq.topLeft(), sq.bottomLeft());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, Qt::black);
    p.fillRect(sq, down);
    const QRect hue = HueRect();
    QLinearGradient hues(hue.topLeft(), hue.topRight());
    for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsvF(std::min(i / 6.0f, 0.9999f), 1, 1));
    p.fillRect(hue, hues);
    // Markers of the current colour.
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    // Inverse of the mapping in PickAt: saturation 0.5 on a square 142 wide gives 4 + 70 = 74.
    const int x = sq.left() + static_cast<int>(color_.hsvSaturationF() * static_cast<float>(sq.width() - 1));
    const int y = sq.top() + static_cast<int>((1.0f - color_.valueF()) * static_cast<float>(sq.height() - 1));
    p.drawEllipse(QPoint(x, y), 4, 4);
    const int hx = hue.left() + static_cast<int>(hue_ * static_cast<float>(hue.width() - 1));
    p.drawRect(hx - 2, hue.top() - 1, 4, hue.height() + 1);
}

void TColorPanel::mousePressEvent(QMouseEvent* event) { PickAt(event->position().toPoint()); }

void TColorPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) PickAt(event->position().toPoint());
}

}  // namespace app
