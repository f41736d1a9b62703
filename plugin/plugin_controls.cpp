/*
 * Draws and tracks the mouse for two small controls: a push button that paints a caption over
 * itself, and a label that behaves as a link. Mouse handlers change the state flags, and painting
 * then works from those flags, so a handler's job ends with a repaint request and, where a click
 * counts, a call of the owner's callback. In the link, colour changes go through one setter that
 * stores the colour and puts it in the palette. Both classes keep an enabled flag of their own,
 * apart from Qt's.
 */
#include "plugin/plugin_controls.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace plugin {

MyCheckBoxCorvanta::MyCheckBoxCorvanta(QWidget* parent) : QPushButton(parent) {}

void MyCheckBoxCorvanta::setMyCaption(const QString& caption)
{
    MyCaption = caption;
    // The caption font is a snapshot taken here: a later font change has no effect on it until the
    // caption is set again. A 13-point font gives 11, and a 2.5-point one is held at 1.
    captionFont_ = font();
    captionFont_.setPointSizeF(std::max(1.0, font().pointSizeF() - 2.0));  // small-control size
    update();
}

// Hides the non-virtual QWidget::setEnabled, so Qt's own flag stays as it was and mouse events
// still arrive.
void MyCheckBoxCorvanta::setEnabled(bool enabled)
{
    enabled_ = enabled;
    update();
}

void MyCheckBoxCorvanta::AllowToolTip(bool allow)
{
    if (!allow) {
        iToolTip = toolTip();
        hasRememberedToolTip_ = true;
        setToolTip(QString());
    } else if (hasRememberedToolTip_) {
        setToolTip(iToolTip);
    }
}

void MyCheckBoxCorvanta::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!DrawsCaption()) return;
    QPainter painter(this);
    painter.setFont(captionFont_);
    painter.setPen(CaptionColor());
    // Moving the rectangle without resizing it shifts the centre of the text: at width 80 and a
    // correction of 3 the caption is centred on x = 43, starting 7 pixels down.
    QRectF bounds = rect();
    bounds.translate(AligmentCorrect, 7);
    painter.drawText(bounds, Qt::AlignHCenter | Qt::AlignTop, MyCaption);
}

void MyCheckBoxCorvanta::mousePressEvent(QMouseEvent* event)
{
    setDown(true);
    // Paints at once instead of queueing, so the pressed look appears before the handler returns.
    repaint();
    event->accept();
}

void MyCheckBoxCorvanta::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler is not called, so a mouse click emits no clicked signal; owners learn of it
    // through the callback, which already sees the new state.
    state_ = !state_;
    setDown(false);
    update();
    event->accept();
    if (enabled_ && action) action(this);
}

ClickableTextCorvanta::ClickableTextCorvanta(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    finishInitialization();
}

void ClickableTextCorvanta::finishInitialization()
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setMouseTracking(true);  // mouse-moved events without a button held
    isEnable = true;
    SetTextColor(iBasicColor);
}

void ClickableTextCorvanta::SetTextColor(const QColor& c)
{
    textColor_ = c;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
    update();
}

// Disabled wins over a press in progress, and a press wins over the resting colour.
QColor ClickableTextCorvanta::UnderlineColor() const
{
    if (!isEnable) return iDisabledColor;
    if (beingClicked) return iTrackingColor;
    return RestingColor();
}

void ClickableTextCorvanta::setEnabled(bool enabled)
{
    isEnable = enabled;
    SetTextColor(!enabled ? iDisabledColor : RestingColor());
}

void ClickableTextCorvanta::setNormalColor(const QColor& c)
{
    // Running setEnabled with the unchanged flag picks the text colour again, so a new colour
    // shows immediately.
    iBasicColor = c;
    setEnabled(isEnable);
}
void ClickableTextCorvanta::setTrackingColor(const QColor& c)
{
    iTrackingColor = c;
    setEnabled(isEnable);
}
void ClickableTextCorvanta::setVisitedColor(const QColor& c)
{
    iVisitedColor = c;
    setEnabled(isEnable);
}
void ClickableTextCorvanta::setDisabledColor(const QColor& c)
{
    iDisabledColor = c;
    setEnabled(isEnable);
}

void ClickableTextCorvanta::setAlwaysUnderlined(int8_t underlined)
{
    iUnderlined = underlined;
    update();
}

void ClickableTextCorvanta::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!UnderlineShown()) return;
    QPainter painter(this);
    painter.setPen(UnderlineColor());
    const int h = height() - 1;
    const int w = QFontMetrics(font()).horizontalAdvance(text());
    // With a height of 20 and text 50 pixels wide, the line runs from x = 2 to 53 at y = 19, the
    // bottom row.
    painter.drawLine(2, h, 2 + w + 1, h);
}

void ClickableTextCorvanta::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    if (!isEnable) return;
    isActive = true;
    if (iUnderlined == -1) SetTextColor(iTrackingColor);
    update();
}

void ClickableTextCorvanta::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (!isEnable) return;
    isActive = false;
    if (iUnderlined == -1) SetTextColor(RestingColor());
    unsetCursor();
    update();
}

void ClickableTextCorvanta::mouseMoveEvent(QMouseEvent* event)
{
    if (!isEnable) return;
    setCursor(Qt::PointingHandCursor);
    // Dragging out of the label while pressed drops the tracking colour, showing that a release
    // there will not count as a click.
    if (beingClicked) SetTextColor(rect().contains(event->position().toPoint()) ? iTrackingColor : RestingColor());
    event->accept();
}

void ClickableTextCorvanta::mousePressEvent(QMouseEvent* event)
{
    if (!isEnable || event->button() != Qt::LeftButton) return;
    beingClicked = true;
    SetTextColor(iTrackingColor);
    event->accept();
}

void ClickableTextCorvanta::mouseReleaseEvent(QMouseEvent* event)
{
    if (!beingClicked || event->button() != Qt::LeftButton) return;
    beingClicked = false;
    event->accept();
    if (rect().contains(event->position().toPoint())) {
        // The visited state and colour are set before the callback, so it sees the link as
        // visited.
        beenClicked = true;
        SetTextColor(iVisitedColor);
        if (action) action(this);
    } else {
        SetTextColor(RestingColor());
    }
}

}  // namespace plugin
