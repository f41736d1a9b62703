/*
 * Spins a tool button's icon once by giving the button a freshly painted pixmap at each value of a
 * 0 to 360 animation. Turn starts the animation, Draw paints each angle from the unturned icon_,
 * so no blur adds up, and the finished handler puts icon_ itself back.
 */
#include "app/main_window/icon_turn.h"

#include <QEventLoop>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVariantAnimation>

namespace app {

TIconTurn::TIconTurn(QToolButton* button, const QIcon& icon)
    : QObject(button), button_(button), icon_(icon), animation_(new QVariantAnimation(this))
{
    button_->setIcon(icon_);
    animation_->setStartValue(0.0);
    animation_->setEndValue(360.0);
    animation_->setEasingCurve(QEasingCurve::OutBounce);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { Draw(v.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] { button_->setIcon(icon_); });
}

bool TIconTurn::Running() const { return animation_->state() == QAbstractAnimation::Running; }

void TIconTurn::Draw(double degrees)
{
    const QSize size = button_->iconSize();
    const qreal ratio = button_->devicePixelRatioF();
    // The pixmap is sized in device pixels: at ratio 2 a 24 x 24 icon gets 48 x 48, while the
    // painting below stays in 24 x 24 units.
    QPixmap turned(size * ratio);
    turned.setDevicePixelRatio(ratio);
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Rotating between the two shifts turns the icon about its centre, not its top-left corner.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-size.width() / 2.0, -size.height() / 2.0);
    painter.drawPixmap(0, 0, icon_.pixmap(size, ratio));
    painter.end();
    button_->setIcon(QIcon(turned));
}

void TIconTurn::Turn(bool wait)
{
    if (DurationMs <= 0 || Running()) return;
    animation_->setDuration(DurationMs);
    animation_->start();
    if (!wait) return;
    QEventLoop loop;
    connect(animation_, &QVariantAnimation::finished, &loop, &QEventLoop::quit);
    // Without a running animation no finished signal would come to end the loop.
    if (Running()) loop.exec();
}

}  // namespace app
