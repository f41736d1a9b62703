#include "app/editor/wrap_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace app {
namespace {

constexpr int kFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

}  // namespace

TWrapButton::TWrapButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TWrapButton::FitHeightTo(int width)
{
    ensurePolished();  // the style sheet's font and padding
    setFixedHeight(heightForWidth(width));
}

QRect TWrapButton::CaptionRect(int width, int height) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, width, height);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

int TWrapButton::heightForWidth(int width) const
{
    // The frame and padding around the caption, measured on a tall button.
    const int probe = 1000;
    const QRect room = CaptionRect(width, probe);
    const QRect lines = fontMetrics().boundingRect(QRect(0, 0, std::max(1, room.width()), 100000), kFlags, text());
    return lines.height() + (probe - room.height()) + 2;
}

int TWrapButton::Frame() const { return 1000 - CaptionRect(1000, 1000).width() + 2; }

QSize TWrapButton::sizeHint() const
{
    // The caption on one line; the layout narrows the button and asks for
    // the height at the width it gives.
    const int width = fontMetrics().horizontalAdvance(QString(text()).remove('&')) + Frame();
    return QSize(width, heightForWidth(width));
}

QSize TWrapButton::minimumSizeHint() const
{
    // As narrow as the longest word allows.
    int word = 0;
    for (const QString& w : text().split(' ', Qt::SkipEmptyParts))
        word = std::max(word, fontMetrics().horizontalAdvance(QString(w).remove('&')));
    return QSize(word + Frame(), heightForWidth(word + Frame()));
}

void TWrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    style()->drawItemText(&painter, room, kFlags, option.palette, isEnabled(), caption, QPalette::ButtonText);
}

}  // namespace app
