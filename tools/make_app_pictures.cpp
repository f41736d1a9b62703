// make_app_pictures <controls.json> <folder>: draws the pictures built into the
// program's windows and the table that goes with them, into <folder>:
//   Packs/TP22.png .. Packs/TP28.png   the download page's pictures of the
//                                      seven texture packs (450 x 230)
//   Patterns/00.png .. Patterns/43.png the thumbnails of the watercolour
//                                      patterns (81 x 54), in list order
//   PatternList                        the pattern names, one per line (LF),
//                                      the items of "cbwp" in the catalogue
//   app_pictures.qrc                   the resource file that embeds them
//
// The pictures are drawn from the same procedural generators as the built-in
// textures (texture_generators.h), from fixed seeds: the build makes the same
// files every time and nothing large is kept in the repository. A pattern's
// colours follow the colour words of its name ("orange", "blue", "pink"...).
// Exit status: 0 done, 1 a file could not be read or written, 2 wrong usage.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "texture_generators.h"

using namespace texgen;

namespace {

struct TRgb {
    double R, G, B;  // 0..1
};

TRgb Hex(uint32_t c) { return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0}; }
TRgb Mix(const TRgb& a, const TRgb& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}
TRgb Scale(const TRgb& a, double k) { return {a.R * k, a.G * k, a.B * k}; }

// A colour of the hue circle (0..1), fairly saturated.
TRgb HueColour(double h)
{
    const double r = 0.5 + 0.5 * std::cos(2 * kPi * (h + 0.0 / 3));
    const double g = 0.5 + 0.5 * std::cos(2 * kPi * (h + 2.0 / 3));
    const double b = 0.5 + 0.5 * std::cos(2 * kPi * (h + 1.0 / 3));
    return {0.15 + 0.75 * r, 0.15 + 0.75 * g, 0.15 + 0.75 * b};
}

// The pigments a pattern's name asks for, in the order its words name them.
std::vector<TRgb> Pigments(const QString& name, uint32_t seed)
{
    const QString n = name.toLower();
    struct TWord {
        const char* Word;
        uint32_t Colour;
    };
    static const TWord words[] = {
        {"orange", 0xF08A24}, {"blue", 0x2F6FD0},   {"pink", 0xE86FA8},  {"green", 0x3FA060},
        {"purple", 0x7E4FB8}, {"gold", 0xD4AF37},   {"yellow", 0xF2D03B}, {"galaxy", 0x2A1F5C},
        {"sky", 0x8EC5F0},    {"winter", 0x9DB8D8}, {"grunge", 0x6E6250}, {"paper", 0xC8B89A},
    };
    std::vector<std::pair<qsizetype, TRgb>> found;
    for (const TWord& w : words) {
        const qsizetype at = n.indexOf(QString::fromLatin1(w.Word));
        if (at >= 0) found.push_back({at, Hex(w.Colour)});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TRgb> pigments;
    for (const auto& f : found) pigments.push_back(f.second);
    if (n.contains(QStringLiteral("different colors"))) {
        pigments.clear();
        for (int k = 0; k < 4; ++k) pigments.push_back(HueColour(k / 4.0 + Unit(k, 0, seed) * 0.1));
    }
    if (pigments.empty()) pigments.push_back(HueColour(Unit(0, 0, seed)));
    if (pigments.size() == 1) pigments.push_back(Mix(pigments[0], HueColour(Unit(1, 0, seed)), 0.35));
    return pigments;
}

// A watercolour wash: blotches of the pigments on paper, with darker rims
// where a blotch dries and a paper grain over all.
void WatercolourWash(QImage& image, const std::vector<TRgb>& pigments, uint32_t seed, double coarse)
{
    const int w = image.width(), h = image.height();
    const TRgb paper = Hex(0xF7F3EA);
    const int cells = std::max(2, static_cast<int>(std::lround(3 * coarse)));
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const double wu = u + 0.15 * (Fbm(u, v, cells, cells, 3, seed + 1) - 0.5);
            const double wv = v + 0.15 * (Fbm(u, v, cells, cells, 3, seed + 2) - 0.5);
            TRgb c = paper;
            for (size_t k = 0; k < pigments.size(); ++k) {
                const double n = Fbm(wu, wv, cells + static_cast<int>(k), cells, 4, seed + 10 + 7 * static_cast<uint32_t>(k));
                const double body = Smooth(0.45, 0.6, n);
                const double rim = Smooth(0.0, 0.05, n - 0.45) * (1 - Smooth(0.05, 0.12, n - 0.45));
                c = Mix(c, pigments[k], body * 0.8);
                c = Mix(c, Scale(pigments[k], 0.7), rim * 0.5 * body);
            }
            const double grain = 0.93 + 0.07 * Fbm(u, v, 24, 24, 2, seed + 3);
            c = Scale(c, grain);
            row[x] = 0xFF000000u | static_cast<uint32_t>(std::lround(std::clamp(c.R, 0.0, 1.0) * 255)) << 16 |
                     static_cast<uint32_t>(std::lround(std::clamp(c.G, 0.0, 1.0) * 255)) << 8 |
                     static_cast<uint32_t>(std::lround(std::clamp(c.B, 0.0, 1.0) * 255));
        }
    }
}

// Brush strokes: patches of parallel streaks, each patch turned its own way
// and painted in one colour of the pack's palette over canvas.
void BrushStrokes(QImage& image, int pack, uint32_t seed)
{
    const int w = image.width(), h = image.height();
    const double baseHue = pack / 6.0;
    const TRgb canvas = Hex(0xEDE6D6);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            // Cells twice as many across as down keep the patches about square.
            const TCells c = Worley(u * 0.5 + 0.25, v, 6, seed, 0.9);
            const double angle = Unit(c.Id, 1, seed) * kPi;
            const double a = c.Dx * std::cos(angle) + c.Dy * std::sin(angle);
            const double b = -c.Dx * std::sin(angle) + c.Dy * std::cos(angle);
            const double streak = 0.5 + 0.5 * std::sin(b * 60 + 4 * PeriodicNoise(u, v, 16, 16, seed + 5));
            const double fade = Smooth(0.75, 0.35, std::fabs(a));
            const TRgb paint = HueColour(baseHue + 0.18 * (Unit(c.Id, 2, seed) - 0.5));
            TRgb col = Mix(canvas, Scale(paint, 0.75 + 0.25 * streak), fade * (0.55 + 0.45 * streak));
            col = Scale(col, 0.92 + 0.08 * Fbm(u, v, 32, 16, 2, seed + 9));
            row[x] = 0xFF000000u | static_cast<uint32_t>(std::lround(std::clamp(col.R, 0.0, 1.0) * 255)) << 16 |
                     static_cast<uint32_t>(std::lround(std::clamp(col.G, 0.0, 1.0) * 255)) << 8 |
                     static_cast<uint32_t>(std::lround(std::clamp(col.B, 0.0, 1.0) * 255));
        }
    }
}

bool SavePng(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "make_app_pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool SaveText(const QString& text, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "make_app_pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The items of the list "cbwp" in the catalogue.
QStringList PatternNames(const QString& catalogue)
{
    QFile file(catalogue);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    QStringList names;
    const auto scan = [&](const auto& self, const QJsonValue& value) -> void {
        if (!names.isEmpty()) return;
        if (value.isObject()) {
            const QJsonObject o = value.toObject();
            if (o.value(QStringLiteral("name")).toString() == QStringLiteral("cbwp")) {
                for (const QJsonValue item : o.value(QStringLiteral("items")).toArray()) names << item.toString();
                return;
            }
            for (const QJsonValue child : o) self(self, child);
        } else if (value.isArray()) {
            for (const QJsonValue child : value.toArray()) self(self, child);
        }
    };
    scan(scan, doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_app_pictures <controls.json> <folder>\n");
        return 2;
    }
    const QStringList names = PatternNames(QString::fromLocal8Bit(argv[1]));
    if (names.size() != 44) {
        std::fprintf(stderr, "make_app_pictures: %s does not list the 44 patterns of \"cbwp\"\n", argv[1]);
        return 1;
    }
    const QDir dir(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(dir.filePath(QStringLiteral("Packs"))) || !QDir().mkpath(dir.filePath(QStringLiteral("Patterns")))) {
        std::fprintf(stderr, "make_app_pictures: cannot create %s\n", argv[2]);
        return 1;
    }
    bool ok = true;
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/app\">\n");
    for (int p = 0; p < 7; ++p) {
        QImage image(450, 230, QImage::Format_RGB32);
        const uint32_t seed = 500u + static_cast<uint32_t>(p);
        if (p < 6) {
            BrushStrokes(image, p, seed);
        } else {
            WatercolourWash(image, Pigments(QStringLiteral("blue pink orange"), seed), seed, 2.0);
        }
        const QString file = QStringLiteral("Packs/TP%1.png").arg(22 + p);
        ok = SavePng(image, dir.filePath(file)) && ok;
        qrc += QStringLiteral("  <file>%1</file>\n").arg(file);
    }
    QString list;
    for (int i = 0; i < names.size(); ++i) {
        QImage image(81, 54, QImage::Format_RGB32);
        const uint32_t seed = 600u + static_cast<uint32_t>(i);
        WatercolourWash(image, Pigments(names[i], seed), seed, 1.0);
        const QString file = QStringLiteral("Patterns/%1.png").arg(i, 2, 10, QLatin1Char('0'));
        ok = SavePng(image, dir.filePath(file)) && ok;
        qrc += QStringLiteral("  <file>%1</file>\n").arg(file);
        list += names[i] + QLatin1Char('\n');
    }
    ok = SaveText(list, dir.filePath(QStringLiteral("PatternList"))) && ok;
    qrc += QStringLiteral("  <file>PatternList</file>\n</qresource></RCC>\n");
    ok = SaveText(qrc, dir.filePath(QStringLiteral("app_pictures.qrc"))) && ok;
    return ok ? 0 : 1;
}
