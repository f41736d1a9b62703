#include "app/main_window/image_view.h"

#include <QPainter>

#include "app/main_window/picture_rules.h"

namespace app {

TImageView::TImageView(QWidget* parent) : QWidget(parent) { setObjectName("ImageContainer"); }

void TImageView::SetBitmap(const platform::TBitmap& bitmap)
{
    bitmap_ = bitmap;
    update();
}

void TImageView::ShowInstead(const platform::TBitmap* picture)
{
    instead_ = picture;
    update();
}

void TImageView::paintEvent(QPaintEvent*)
{
    const platform::TBitmap& shown = instead_ && !instead_->IsEmpty() ? *instead_ : bitmap_;
    if (shown.IsEmpty()) return;
    QPainter p(this);
    const QImage image = shown.AsQImage();
    const QSizeF fit = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - fit.width()) / 2, (height() - fit.height()) / 2, fit.width(), fit.height());
    // What is not opaque shows the picture area's background, never the
    // window behind the control (as a saved JPEG shows it).
    if (image.hasAlphaChannel()) p.fillRect(target, QColor::fromRgba(kPictureBackground));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
}

}  // namespace app
