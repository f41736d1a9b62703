// shader_picture: draws the picture the shipped shaders sample as their child
// "iImage1" and writes it as a JPEG file.
//
//   shader_picture <output.jpg>
//
// 512 x 512 pixels, the same every time: a soft four-colour ground, glowing
// discs, rings and faint diagonal bands in many hues, so that shaders that
// warp, tile or tint it have colour and structure to work with at any scale.
// Exit status: 0 written, 1 the file could not be written, 2 wrong usage.

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kSide = 512;

// A small fixed generator so the picture never changes.
struct TLcg {
    uint32_t s = 20261217u;
    double Next()
    {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0;
    }
};

QColor Hue(double h, double s, double v, double a = 1.0)
{
    return QColor::fromHsvF(static_cast<float>(std::fmod(h, 1.0)), static_cast<float>(s), static_cast<float>(v),
                            static_cast<float>(a));
}

QImage Draw()
{
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    // Ground: bilinear blend of four corner colours.
    const QColor corners[4] = {Hue(0.62, 0.7, 0.35), Hue(0.92, 0.6, 0.55), Hue(0.12, 0.7, 0.7), Hue(0.45, 0.6, 0.45)};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double u = (x + 0.5) / kSide, v = (y + 0.5) / kSide;
            auto mix = [&](auto get) {
                return (1 - v) * ((1 - u) * get(corners[0]) + u * get(corners[1])) +
                       v * ((1 - u) * get(corners[2]) + u * get(corners[3]));
            };
            const int r = static_cast<int>(std::lround(mix([](const QColor& c) { return c.redF(); }) * 255));
            const int g = static_cast<int>(std::lround(mix([](const QColor& c) { return c.greenF(); }) * 255));
            const int b = static_cast<int>(std::lround(mix([](const QColor& c) { return c.blueF(); }) * 255));
            image.setPixel(x, y, qRgb(r, g, b));
        }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    TLcg rnd;
    // Faint diagonal bands.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 9; ++i) {
        p.save();
        p.translate(kSide / 2.0, kSide / 2.0);
        p.rotate(35.0 + rnd.Next() * 20.0);
        p.setBrush(Hue(rnd.Next(), 0.5, 1.0, 0.12));
        p.drawRect(QRectF(-kSide, -kSide + i * kSide / 4.5, 2.0 * kSide, 18.0 + rnd.Next() * 30.0));
        p.restore();
    }
    // Glowing discs; drawn three times shifted by a side so the picture tiles
    // without seams at its edges.
    for (int i = 0; i < 26; ++i) {
        const double cx = rnd.Next() * kSide, cy = rnd.Next() * kSide;
        const double radius = 20.0 + rnd.Next() * 90.0;
        const double hue = rnd.Next();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPointF c(cx + dx * kSide, cy + dy * kSide);
                QRadialGradient g(c, radius);
                g.setColorAt(0.0, Hue(hue, 0.25, 1.0, 0.95));
                g.setColorAt(0.35, Hue(hue, 0.85, 0.95, 0.75));
                g.setColorAt(1.0, Hue(hue + 0.1, 0.9, 0.6, 0.0));
                p.setBrush(g);
                p.drawEllipse(c, radius, radius);
            }
    }
    // Rings.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 14; ++i) {
        const double cx = rnd.Next() * kSide, cy = rnd.Next() * kSide;
        const double radius = 12.0 + rnd.Next() * 60.0;
        QPen pen(Hue(rnd.Next(), 0.6, 1.0, 0.8));
        pen.setWidthF(2.0 + rnd.Next() * 6.0);
        p.setPen(pen);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) p.drawEllipse(QPointF(cx + dx * kSide, cy + dy * kSide), radius, radius);
    }
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: shader_picture <output.jpg>\n");
        return 2;
    }
    if (!Draw().save(QString::fromLocal8Bit(argv[1]), "JPG", 92)) {
        std::fprintf(stderr, "shader_picture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
