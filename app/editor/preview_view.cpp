/*
 * Draws a bitmap centred in the widget and turns pointer positions back into bitmap pixels.
 * SetBitmap and SetPreviewSize store their values and schedule a repaint, in which paintEvent
 * draws into the rectangle from ShownRect. PickPixel reverses that same scaling and rounding, so
 * the two must change together. The busy bar and the picker are child widgets laid over the
 * picture and placed by hand.
 */
#include "app/editor/preview_view.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

namespace app {

// Each axis is tested alone, and a move past an edge is dropped whole, not shortened. With a crop
// of 10 to 110 in a width of 120, dx 5 gives 15 to 115, while dx 20 would end at 130 and dx -20
// would start at -10, so both leave 10 to 110.
platform::TRectF PanSourceRect(const platform::TRectF& rect, int bw, int bh, double dx, double dy)
{
    float left = rect.Left + static_cast<float>(dx);
    float right = rect.Right;
    if (left < 0) {
        left = rect.Left;
    } else {
        right = rect.Right + static_cast<float>(dx);
    }
    float top = rect.Top + static_cast<float>(dy);
    float bottom = rect.Bottom;
    if (top < 0) {
        top = rect.Top;
    } else {
        bottom = rect.Bottom + static_cast<float>(dy);
    }
    if (right > static_cast<float>(bw)) {
        right = rect.Right;
        left = rect.Left;
    }
    if (bottom > static_cast<float>(bh)) {
        bottom = rect.Bottom;
        top = rect.Top;
    }
    return platform::TRectF(left, top, right, bottom);
}

QPoint PickPixel(double cw, double ch, int bw, int bh, int previewSize, double x, double y)
{
    // Bitmap pixels per widget unit, so cw, ch and previewSize must be above zero. For a 600 x 600
    // control, size 300 and a 300 x 200 bitmap, both factors are 0.5 and the offsets 0 and 100;
    // the pointer (300, 300) gives pixel (150, 100), and y 50 gives -25, which is clamped to 0.
    const double sx = previewSize / cw;
    const double sy = previewSize / ch;
    const double ox = std::nearbyint((cw - bw / sx) / 2);
    const double oy = std::nearbyint((ch - bh / sy) / 2);
    const double px = std::nearbyint((x - ox) * sx);
    const double py = std::nearbyint((y - oy) * sy);
    // The inner max keeps the upper bound from falling below zero for an empty bitmap, as clamp
    // needs ordered bounds.
    return QPoint(static_cast<int>(std::clamp(px, 0.0, static_cast<double>(std::max(0, bw - 1)))),
                  static_cast<int>(std::clamp(py, 0.0, static_cast<double>(std::max(0, bh - 1)))));
}

TPreviewView::TPreviewView(QWidget* parent) : QWidget(parent)
{
    setObjectName("Preview");
    // Without tracking, Moved would be sent only while a button is held.
    setMouseTracking(true);
    setMinimumSize(150, 150);
    busy_ = new QProgressBar(this);
    busy_->setObjectName("AniIndicator1");
    // An equal minimum and maximum of 0 makes Qt show a moving busy bar instead of progress.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(80, 12);
    busy_->hide();
    picker_ = new QLabel(this);
    picker_->setObjectName("Image1");
    picker_->setFixedSize(50, 50);
    // The picker lies at the pointer, so it must let mouse events through to the preview.
    picker_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPixmap pix(50, 50);
    pix.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label.
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(8, 42, 30, 20);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(34, 16), 8, 8);
    }
    picker_->setPixmap(pix);
    picker_->hide();
}

void TPreviewView::SetBitmap(const platform::TBitmap& bitmap)
{
    bitmap_ = bitmap;
    ++updates_;
    update();
}

void TPreviewView::SetPreviewSize(int size)
{
    // ShownRect divides by this value, so it is kept at 1 or more.
    previewSize_ = std::max(1, size);
    update();
}

void TPreviewView::SetBusy(bool busy)
{
    busy_->setVisible(busy);
    busy_->raise();
}

// Also false while the preview itself is not on screen, since isVisible depends on the parents;
// PickerShown behaves alike.
bool TPreviewView::Busy() const { return busy_->isVisible(); }

// Turning the mode on changes only the cursor; the picture appears with ShowPicker.
void TPreviewView::SetPickMode(bool on)
{
    if (on) {
        setCursor(Qt::UpArrowCursor);
    } else {
        unsetCursor();
        picker_->hide();
    }
}

void TPreviewView::ShowPicker(QPoint at, bool shown)
{
    picker_->move(at);
    picker_->setVisible(shown);
    if (shown) picker_->raise();
}

bool TPreviewView::PickerShown() const { return picker_->isVisible(); }

// Width and height are scaled separately, so a widget that is not square stretches the picture. A
// bitmap larger than previewSize_ gives a rectangle beyond the widget, with negative offsets.
QRectF TPreviewView::ShownRect() const
{
    const double cw = width(), ch = height();
    const double w = bitmap_.Width() * cw / previewSize_;
    const double h = bitmap_.Height() * ch / previewSize_;
    return QRectF(std::nearbyint((cw - w) / 2), std::nearbyint((ch - h) / 2), w, h);
}

void TPreviewView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x19, 0x19, 0x19));
    if (bitmap_.IsEmpty()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(ShownRect(), bitmap_.AsQImage());
}

void TPreviewView::resizeEvent(QResizeEvent*)
{
    busy_->move((width() - busy_->width()) / 2, (height() - busy_->height()) / 2);
}

void TPreviewView::mousePressEvent(QMouseEvent* event) { Q_EMIT Pressed(event->button(), event->position()); }

void TPreviewView::mouseMoveEvent(QMouseEvent* event) { Q_EMIT Moved(event->position()); }

void TPreviewView::mouseReleaseEvent(QMouseEvent* event) { Q_EMIT Released(event->button(), event->position()); }

void TPreviewView::leaveEvent(QEvent*) { Q_EMIT Left(); }

}  // namespace app
