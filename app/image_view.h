// The main window's picture area (`ImageContainer`): shows a bitmap scaled to
// fit, centred on the window's backdrop. The bitmap is the displayed picture
// that the live preview writes into.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::TBitmap bitmap_;
};

}  // namespace app
