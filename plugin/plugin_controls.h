// The two custom controls of the about box: a button that draws its own
// caption, and a clickable link text that underlines and colours itself.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <functional>

namespace plugin {

// A button whose caption is drawn over the button by the control itself, black
// when enabled and grey when not. A press highlights it; the release toggles
// its state and, only when it is enabled, sends its action.
class MyCheckBoxCorvanta : public QPushButton {
public:
    explicit MyCheckBoxCorvanta(QWidget* parent = nullptr);

    void setMyCaption(const QString& caption);
    void setAligmentCorrect(float correction) { AligmentCorrect = correction; }
    // The control's own enabled flag: a disabled button still toggles.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool state() const { return state_; }
    // Bezel style 1 is the rounded one, the only one the caption is drawn on.
    void setBezelStyle(int style) { bezelStyle_ = style; }
    void AllowToolTip(bool allow);

    // Called with the button on a release while enabled.
    std::function<void(MyCheckBoxCorvanta*)> action;

    // The colour the caption is drawn in, and whether it is drawn at all.
    QColor CaptionColor() const { return enabled_ ? QColor(0, 0, 0) : QColor(127, 127, 127); }
    bool DrawsCaption() const { return isVisible() && bezelStyle_ == 1 && !MyCaption.isEmpty(); }
    const QString& Caption() const { return MyCaption; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString MyCaption;
    QFont captionFont_;
    float AligmentCorrect = 0;
    QString iToolTip;
    bool hasRememberedToolTip_ = false;
    bool enabled_ = true;
    bool state_ = false;
    int bezelStyle_ = 1;
};

// A text that acts as a web link. iUnderlined: -1 never underlined (the colour
// changes on hover instead), 0 underlined while the pointer is over it, 1
// always underlined.
class ClickableTextCorvanta : public QLabel {
public:
    explicit ClickableTextCorvanta(const QString& text = QString(), QWidget* parent = nullptr);

    static QColor basicClickableTextColor() { return QColor(0, 53, 241); }
    static QColor trackingClickableTextColor() { return QColor(255, 0, 0); }
    static QColor visitedClickableTextColor() { return QColor(85, 40, 141); }
    static QColor disableClickableTextColor() { return QColor(127, 127, 127); }

    void setEnabled(bool enabled);
    bool isEnabled() const { return isEnable; }
    void setNormalColor(const QColor& c);
    void setTrackingColor(const QColor& c);
    void setVisitedColor(const QColor& c);
    void setDisabledColor(const QColor& c);
    void setAlwaysUnderlined(int8_t underlined);
    void setID(int32_t id) { iID_ = id; }
    int32_t iID() const { return iID_; }

    // Sent with the control when a click ends inside it.
    std::function<void(ClickableTextCorvanta*)> action;

    QColor TextColor() const { return textColor_; }
    bool Visited() const { return beenClicked; }
    // Whether the underline is drawn in the present state.
    bool UnderlineShown() const { return (isActive && iUnderlined != -1) || iUnderlined == 1; }
    QColor UnderlineColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void finishInitialization();
    void SetTextColor(const QColor& c);
    QColor RestingColor() const { return beenClicked ? iVisitedColor : iBasicColor; }

    int32_t iID_ = 0;
    bool beingClicked = false;
    bool beenClicked = false;
    bool isActive = false;
    int8_t iUnderlined = 0;
    bool isEnable = true;
    QColor iBasicColor = basicClickableTextColor();
    QColor iTrackingColor = trackingClickableTextColor();
    QColor iVisitedColor = visitedClickableTextColor();
    QColor iDisabledColor = disableClickableTextColor();
    QColor textColor_;
};

}  // namespace plugin
