// A push button whose caption wraps at word boundaries instead of being
// clipped: the editor's long command captions in their 265-wide column and
// the dialog host's word-wrapped buttons. The caption stays the button's
// text() (mnemonic included). In a column of known width, FitHeightTo gives
// the button the height its wrapped lines need there.
#pragma once

#include <QPushButton>

namespace app {

class TWrapButton : public QPushButton {
    Q_OBJECT
public:
    explicit TWrapButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    void FitHeightTo(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The caption's room inside the button's frame and padding at `width`.
    QRect CaptionRect(int width, int height) const;
    // The width of the frame and padding around the caption.
    int Frame() const;
};

}  // namespace app
