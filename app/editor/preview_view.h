// The filter editor's preview (`Preview`): shows the preview bitmap scaled
// by (its width / PreviewSize) and centred, a busy indicator over it
// (`AniIndicator1`), and in pick mode the picker picture (`Image1`) at the
// pointer. Mouse presses, moves, releases and the leave are handed on as
// signals in the preview's own coordinates; the window does the rest.
//
// Without widgets: the pan of the crop (PanSourceRect) and the pixel under
// the pointer for a colour pick (PickPixel).
#pragma once

#include <QPoint>
#include <QWidget>

#include "platform/bitmap.h"
#include "platform/draw/canvas.h"

class QLabel;
class QProgressBar;

namespace app {

// The crop moved by (dx, dy) in a bitmap of bw x bh pixels: a move that
// would leave the picture on one side is dropped on that axis; the crop
// keeps its size.
platform::TRectF PanSourceRect(const platform::TRectF& rect, int bw, int bh, double dx, double dy);

// The pixel of a bw x bh preview bitmap under the pointer (x, y) of a
// preview control cw x ch showing it at PreviewSize, kept within the bitmap.
QPoint PickPixel(double cw, double ch, int bw, int bh, int previewSize, double x, double y);

class TPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewView(QWidget* parent = nullptr);

    // What is shown (a copy).
    void SetBitmap(const platform::TBitmap& bitmap);
    const platform::TBitmap& Bitmap() const { return bitmap_; }
    void SetPreviewSize(int size);
    int PreviewSize() const { return previewSize_; }

    void SetBusy(bool busy);
    bool Busy() const;
    // Pick mode: the up-arrow cursor and the picker picture at a point.
    void SetPickMode(bool on);
    void ShowPicker(QPoint at, bool shown);
    bool PickerShown() const;

    // The part of the widget the bitmap covers.
    QRectF ShownRect() const;
    // Pixels of the shown picture (tests and screenshots).
    int Updates() const { return updates_; }

Q_SIGNALS:
    void Pressed(Qt::MouseButton button, QPointF position);
    void Moved(QPointF position);
    void Released(Qt::MouseButton button, QPointF position);
    void Left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    platform::TBitmap bitmap_;
    int previewSize_ = 300;
    int updates_ = 0;
    QProgressBar* busy_;
    QLabel* picker_;
};

}  // namespace app
