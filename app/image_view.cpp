/*
 * Keeps a bitmap and fits it afresh to the widget's current size on each paint, so resizing needs
 * no cached copy.
 */
#include "app/image_view.h"

#include <QLinearGradient>
#include <QPainter>

namespace app {

TImageView::TImageView(QWidget* parent) : QWidget(parent)
{
    setObjectName("ImageContainer");
    setMinimumSize(200, 150);
}

void TImageView::SetBitmap(const platform::TBitmap& bitmap)
{
    bitmap_ = bitmap;
    update();
}

void TImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient back(0, 0, 0, height());
    back.setColorAt(0.0, QColor(0x26, 0x29, 0x2E));
    back.setColorAt(1.0, QColor(0x14, 0x15, 0x18));
    p.fillRect(rect(), back);
    if (bitmap_.IsEmpty()) return;
    const QImage image = bitmap_.AsQImage();
    // A 2000x1000 picture in a 1000x1000 view is fitted into 960x960, giving 960x480 at (20, 260);
    // a smaller one keeps its own size.
    QSizeF fit = QSizeF(image.size()).scaled(QSizeF(size()) * 0.96, Qt::KeepAspectRatio);
    if (fit.width() > image.width()) fit = image.size();
    const QRectF target((width() - fit.width()) / 2, (height() - fit.height()) / 2, fit.width(), fit.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
}

}  // namespace app
