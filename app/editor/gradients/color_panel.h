// The colour panel (PanelColor with ColorPanel1): a 150 x 150 colour picker
// that floats over the editor. A square of saturation (across) and value
// (down) at the chosen hue, and a hue strip under it. A user's pick emits
// ColorChanged (the window hands it to the controls controller's
// ColorPanel1Change); SetColor, the program's write, emits nothing. Colours
// are opaque.
#pragma once

#include <QColor>
#include <QWidget>

#include "platform/bitmap.h"

namespace app {

class TColorPanel : public QWidget {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget* parent = nullptr);

    platform::TAlphaColor Color() const { return color_.rgba(); }
    // Shows a colour; emits nothing.
    void SetColor(platform::TAlphaColor color);
    // What a user's press or drag at p (in the panel's coordinates) does.
    void PickAt(QPoint p);

    QSize sizeHint() const override { return {150, 150}; }

Q_SIGNALS:
    void ColorChanged(platform::TAlphaColor color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect SquareRect() const;
    QRect HueRect() const;
    QColor color_{Qt::white};
    float hue_ = 0;  // 0..1, kept when the colour is grey
};

}  // namespace app
