// The main window's picture control (`ImageContainer`): shows a bitmap drawn
// fitted into the control's bounds with its aspect ratio kept; the control's
// size is the zoom (the main window sizes and places it inside `Layout`).
// The bitmap is the displayed picture that the live preview writes into.
// While the button is held after an apply run, another picture (the one
// before the effect) is shown in its place without touching the displayed
// picture.
#pragma once

#include <QWidget>

#include "platform/bitmap.h"

namespace app {

class TImageView : public QWidget {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);
    platform::TBitmap& Bitmap() { return bitmap_; }
    const platform::TBitmap& Bitmap() const { return bitmap_; }
    void SetBitmap(const platform::TBitmap& bitmap);
    // Shows `picture` instead of the bitmap until cleared (nullptr).
    void ShowInstead(const platform::TBitmap* picture);
    bool ShowingInstead() const { return instead_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::TBitmap bitmap_;
    const platform::TBitmap* instead_ = nullptr;
};

}  // namespace app
