// make_filter_icons <filter_list.ini> <folder>: draws the filter editor's
// pictures into <folder>:
//   IconsList.png        the icon sheet: icons of 64 x 42 stacked vertically,
//                        index 0 to 149 (index 0 is not used by any entry)
//   <Name>.jpg           the 64 x 42 picture of each "@" entry of the list,
//                        named after the filter with its blanks removed
//   filter_icons.qrc     the resource file that embeds them as
//                        ":/filter-icons/..."
// Each picture is a small landscape of ours (sky, sun, hills, water) drawn
// in a palette and with a stroke pattern of its own, from the index or the
// name: the build makes the same files every time and nothing is committed.
// Exit status: 0 done, 1 a file could not be read or written, 2 wrong usage.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kW = 64, kH = 42, kIcons = 150;

uint32_t Hash(const QString& text)
{
    uint32_t h = 2166136261u;
    for (QChar c : text) h = (h ^ c.unicode()) * 16777619u;
    return h;
}

void DrawPicture(QPainter& p, const QRect& r, uint32_t seed)
{
    const int hue = static_cast<int>(seed % 360);
    const QColor sky = QColor::fromHsv(hue, 120, 230);
    const QColor ground = QColor::fromHsv((hue + 120) % 360, 170, 150);
    const QColor accent = QColor::fromHsv((hue + 200) % 360, 200, 255);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, sky);
    g.setColorAt(1, sky.darker(160));
    p.fillRect(r, g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QPointF(r.x() + 12 + (seed >> 9) % 40, r.y() + 10), 6, 6);
    QPainterPath hills;
    hills.moveTo(r.left(), r.bottom() + 1);
    const double phase = (seed >> 3) % 100 / 16.0;
    for (int x = 0; x <= kW; x += 4)
        hills.lineTo(r.x() + x, r.y() + 26 + 6 * std::sin(x / 9.0 + phase));
    hills.lineTo(r.right() + 1, r.bottom() + 1);
    p.setBrush(ground);
    p.drawPath(hills);
    // A stroke pattern of the picture's own.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    switch ((seed >> 5) % 5) {
        case 0:
            for (int x = 0; x < kW; x += 6) p.drawLine(r.x() + x, r.bottom(), r.x() + x + 10, r.y() + 24);
            break;
        case 1:
            for (int y = 4; y < kH; y += 7) p.drawLine(r.x(), r.y() + y, r.right(), r.y() + y);
            break;
        case 2:
            for (int i = 0; i < 9; ++i)
                p.drawEllipse(QPointF(r.x() + (seed >> i) % kW, r.y() + 20 + (seed >> (i + 3)) % 20), 2, 2);
            break;
        case 3: p.drawRect(r.adjusted(3, 3, -4, -4)); break;
        default:
            for (int i = 1; i < 4; ++i) p.drawEllipse(QPointF(r.center()), i * 6.0, i * 4.0);
            break;
    }
    p.setPen(QPen(QColor(0, 0, 0, 120), 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

bool Save(const QImage& image, const QString& path, const char* format)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format, 90) || !file.commit()) {
        std::fprintf(stderr, "make_filter_icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_filter_icons <filter_list.ini> <folder>\n");
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_filter_icons: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);

    QImage sheet(kW, kH * kIcons, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    {
        QPainter p(&sheet);
        for (int i = 1; i < kIcons; ++i) DrawPicture(p, QRect(0, i * kH, kW, kH), Hash(QString::number(i)) ^ (i * 2654435761u));
    }
    if (!Save(sheet, folder + "/IconsList.png", "PNG")) return 1;

    QStringList files{"IconsList.png"};
    for (const QString& raw : QString::fromUtf8(list.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        if (!line.startsWith('@')) continue;
        QString name = line.mid(1, line.indexOf('=') - 1);
        name.remove(' ');
        QImage picture(kW, kH, QImage::Format_RGB32);
        QPainter p(&picture);
        DrawPicture(p, picture.rect(), Hash(name));
        p.end();
        if (!Save(picture, folder + "/" + name + ".jpg", "JPEG")) return 1;
        files << name + ".jpg";
    }
    QString qrc = "<RCC><qresource prefix=\"/filter-icons\">";
    for (const QString& f : files) qrc += "<file>" + f + "</file>";
    qrc += "</qresource></RCC>\n";
    QSaveFile out(folder + "/filter_icons.qrc");
    if (!out.open(QIODevice::WriteOnly) || out.write(qrc.toUtf8()) < 0 || !out.commit()) return 1;
    return 0;
}
