/*
 * Paints the two pictures in layers, back to front: Backdrop covers the whole image with a
 * gradient, a glow, discs and ribbons, then Title writes the text on top. Both draw on one
 * painter, so calling Title first would have its text painted over. Backdrop's shapes follow the
 * image size, while the seed decides where the discs fall, so the pictures share a look but not a
 * pattern.
 */
#include "app/data/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>

namespace app {

namespace {

// A small fixed generator, so the pictures are the same at every start.
class TDraw {
public:
    explicit TDraw(uint32_t seed) : state_(seed) {}
    double Next()
    {
        // The sequence relies on unsigned arithmetic wrapping at 2^32. The top 24 bits divided by
        // 2^24 give a value from 0 up to, but never reaching, 1.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / 16777216.0;
    }

private:
    uint32_t state_;
};

// Graphite background, soft aqua light from the left, bokeh discs and a
// flowing ribbon of colour.
void Backdrop(QPainter& p, const QSize& size, uint32_t seed)
{
    const double w = size.width(), h = size.height();
    QLinearGradient base(0, 0, 0, h);
    base.setColorAt(0.0, QColor(0x3A, 0x3F, 0x47));
    base.setColorAt(0.55, QColor(0x1E, 0x21, 0x26));
    base.setColorAt(1.0, QColor(0x0D, 0x0E, 0x11));
    p.fillRect(QRectF(0, 0, w, h), base);

    QRadialGradient glow(QPointF(w * 0.18, h * 0.35), w * 0.55);
    glow.setColorAt(0.0, QColor(0x38, 0xC8, 0xF0, 150));
    glow.setColorAt(0.5, QColor(0x18, 0x70, 0xA8, 60));
    glow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);

    TDraw draw(seed);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 46; ++i) {
        // Each disc takes four draws in a fixed order: x, y, radius, hue. An extra or missing draw
        // would change the discs after it. At height 300 the radius runs from 4 to just under 43,
        // and the hue from 170 to 229.
        const double x = draw.Next() * w, y = draw.Next() * h;
        const double r = 4 + draw.Next() * h * 0.13;
        const int hue = 170 + static_cast<int>(draw.Next() * 60);
        QRadialGradient disc(QPointF(x, y), r);
        disc.setColorAt(0.0, QColor::fromHsv(hue, 140, 255, 70));
        disc.setColorAt(0.8, QColor::fromHsv(hue, 180, 230, 35));
        disc.setColorAt(1.0, QColor::fromHsv(hue, 200, 200, 0));
        p.setBrush(disc);
        p.drawEllipse(QPointF(x, y), r, r);
    }

    for (int band = 0; band < 3; ++band) {
        QPainterPath ribbon;
        const double y0 = h * (0.62 + 0.07 * band);
        ribbon.moveTo(0, y0);
        for (int x = 0; x <= static_cast<int>(w); x += 6) {
            const double t = x / w;
            // Across the width the line makes 1.3 waves, shifted by one radian per band, and
            // climbs 18 percent of the height: 54 pixels at height 300, with swings of 21 either
            // way.
            ribbon.lineTo(x, y0 + std::sin(t * 6.2832 * 1.3 + band) * h * 0.07 - t * h * 0.18);
        }
        QLinearGradient stroke(0, 0, w, 0);
        stroke.setColorAt(0.0, QColor(0x40, 0xE0, 0xFF, 0));
        stroke.setColorAt(0.4, QColor(0x40, 0xE0, 0xFF, 150 - band * 35));
        stroke.setColorAt(1.0, QColor(0xB0, 0x80, 0xFF, 40));
        // Without this the last disc's brush would fill the ribbon's path.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(stroke), 2.5 - band * 0.6));
        p.drawPath(ribbon);
    }
    p.setPen(Qt::NoPen);
}

void Title(QPainter& p, const QRectF& area, double pointSize, bool subtitle)
{
    QFont font("DejaVu Sans", 10, QFont::Bold);
    // The size counts as pixels despite the parameter's name and replaces the 10 points above, so
    // the layout does not depend on the screen's resolution.
    font.setPixelSize(static_cast<int>(pointSize));
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 140));
    p.drawText(area.translated(2, 2), Qt::AlignLeft | Qt::AlignTop, "Corvanta Solvendra");
    QLinearGradient ink(area.topLeft(), area.bottomLeft());
    ink.setColorAt(0.0, QColor(0xFF, 0xFF, 0xFF));
    ink.setColorAt(1.0, QColor(0x9F, 0xE8, 0xFF));
    p.setPen(QPen(QBrush(ink), 1));
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop, "Corvanta Solvendra");
    if (subtitle) {
        QFont small("DejaVu Sans", 10);
        small.setPixelSize(static_cast<int>(pointSize * 0.36));
        p.setFont(small);
        p.setPen(QColor(0xC8, 0xD6, 0xE0));
        // For a size of 46 the subtitle starts 62.1 pixels below the area's top, in letters of 16
        // pixels.
        p.drawText(area.adjusted(2, pointSize * 1.35, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   "Photo effects, one chain of filters at a time");
    }
}

}  // namespace

QImage SplashPicture()
{
    QImage image(615, 300, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Backdrop(p, image.size(), 0x5A17u);
    Title(p, QRectF(40, 54, 560, 120), 46, true);
    p.setPen(QColor(0x5F, 0xB1, 0xFE));
    p.drawLine(QPointF(42, 170), QPointF(300, 170));
    return image;
}

QImage TitlePicture()
{
    QImage image(540, 147, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Backdrop(p, image.size(), 0x71D3u);
    Title(p, QRectF(28, 30, 500, 100), 38, true);
    return image;
}

}  // namespace app
