// make_textures <folder>: draws the built-in textures of the texture steps
// into <folder> as grey JPEG files: the twenty relief textures, the glass
// height maps "Glass002" to "Glass022" and the halftone screens "Halftone1" to
// "Halftone24".
//
// Every texture is drawn procedurally from fixed seeds, so the build makes the
// same files every time and nothing large is kept in the repository. The
// reliefs and the halftone screens are drawn on a torus (periodic noise,
// cells and patterns whose period divides the picture's size), so they tile
// without seams; the glass maps need not tile but most do.
// Exit status: 0 done, 1 a file could not be written, 2 wrong usage.

#include <QDir>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "texture_generators.h"

using namespace texgen;

namespace {

// ---- Relief textures ----

TField Bricks()
{
    // 8 courses of 4 bricks, every other course shifted by half a brick.
    return Draw(512, 512, [](double u, double v) {
        const double row = v * 8;
        const int course = static_cast<int>(row);
        const double col = u * 4 + (course % 2) * 0.5;
        const double fx = col - std::floor(col), fy = row - course;
        const double edge = std::min({fx * 128, (1 - fx) * 128, fy * 64, (1 - fy) * 64});  // pixels to the mortar
        const double brick = Smooth(2, 9, edge);
        const int id = Wrap(static_cast<int>(std::floor(col)), 4) + 4 * course;
        const double grain = Fbm(u, v, 32, 32, 3, 11) * 0.25 + Unit(id, 0, 5) * 0.12;
        return 0.15 + brick * (0.6 + grain) + (1 - brick) * Fbm(u, v, 64, 64, 2, 3) * 0.15;
    });
}

TField Puzzle()
{
    // 4 x 4 jigsaw pieces with a round tab on every inner edge; grooves along the cuts.
    constexpr int W = 512, n = 4, s = W / n;
    std::vector<int> id(static_cast<size_t>(W) * W);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            const int i0 = x / s, j0 = y / s;
            int i = i0, j = j0;
            // A tab is a disc centred just across an edge: its pixels belong
            // to the piece on the other side of that edge.
            for (int e = 0; e < 2; ++e) {
                const int ex = (i0 + e) * s;
                const int side = (Hash(Wrap(i0 + e, n), j0, 21) & 1) ? 1 : -1;
                if (std::hypot(x - (ex + side * 18.0), y - (j0 * s + s / 2.0)) < 20) i = side > 0 ? i0 + e - 1 : i0 + e;
            }
            for (int e = 0; e < 2; ++e) {
                const int ey = (j0 + e) * s;
                const int side = (Hash(i0, Wrap(j0 + e, n), 22) & 1) ? 1 : -1;
                if (std::hypot(x - (i0 * s + s / 2.0), y - (ey + side * 18.0)) < 20) j = side > 0 ? j0 + e - 1 : j0 + e;
            }
            id[static_cast<size_t>(y) * W + x] = Wrap(i, n) + n * Wrap(j, n);
        }
    TField f(W, W);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            const int me = id[static_cast<size_t>(y) * W + x];
            bool cut = false;
            for (int d = 1; d <= 2 && !cut; ++d)
                cut = id[static_cast<size_t>(y) * W + Wrap(x + d, W)] != me ||
                      id[static_cast<size_t>(Wrap(y + d, W)) * W + x] != me;
            f.At(x, y) = cut ? 0.05f : 0.85f;
        }
    Blur(f, 2);
    return f;
}

TField Bark()
{
    return Draw(512, 512, [](double u, double v) {
        const double warp = Fbm(u, v, 4, 4, 3, 31) * 0.08;
        const double ridges = std::fabs(PeriodicNoise(u + warp, v, 24, 3, 32) * 2 - 1);
        const double cracks = Smooth(0.0, 0.12, ridges);
        return cracks * (0.55 + 0.45 * Fbm(u, v, 16, 4, 4, 33));
    });
}

TField Circuit()
{
    // 32 x 32 cells of 16 pixels: traces along cell centres, pads at some crossings.
    return Draw(512, 512, [](double u, double v) {
        const int n = 32;
        const double x = u * n, y = v * n;
        const int cx = static_cast<int>(x), cy = static_cast<int>(y);
        const double fx = x - cx - 0.5, fy = y - cy - 0.5;
        const uint32_t h = Hash(cx, cy, 41);
        double level = 0.2;
        if ((h & 3) == 0 || (h & 3) == 3) level = std::max(level, std::fabs(fy) < 0.14 ? 0.8 : 0.2);  // horizontal
        if ((h & 3) == 1 || (h & 3) == 3) level = std::max(level, std::fabs(fx) < 0.14 ? 0.8 : 0.2);  // vertical
        if ((h >> 4) % 7 == 0) level = std::max(level, std::hypot(fx, fy) < 0.34 ? (std::hypot(fx, fy) < 0.14 ? 0.3 : 0.95) : 0.2);
        if ((h >> 8) % 11 == 0 && std::fabs(fx) < 0.45 && std::fabs(fy) < 0.3) level = 0.6;  // a chip
        return level + 0.05 * PeriodicNoise(u, v, 128, 128, 42);
    });
}

// Plain weave: warp and weft threads of `period` cells over the unit square,
// crossing over and under in a checkerboard.
double Weave(double u, double v, int period, double roughness, uint32_t seed)
{
    const double x = u * period, y = v * period;
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const double warp = std::sin(fx * kPi);  // thread across x (vertical thread)
    const double weft = std::sin(fy * kPi);
    const bool warpOver = ((ix + iy) & 1) == 0;
    const double over = warpOver ? warp * (0.7 + 0.3 * std::sin(fy * kPi)) : weft * (0.7 + 0.3 * std::sin(fx * kPi));
    const double under = warpOver ? weft : warp;
    return std::max(over, under * 0.6) * (1 - roughness) + roughness * Fbm(u, v, period, period, 3, seed);
}

TField Canvas(int period, double roughness, uint32_t seed)
{
    return Draw(512, 512, [=](double u, double v) { return Weave(u, v, period, roughness, seed); });
}

TField Lines(double angleTurns, int count, double wobble, uint32_t seed)
{
    // `count` lines across the tile; angleTurns 0 horizontal, 0.125 diagonal.
    return Draw(512, 512, [=](double u, double v) {
        const double t = angleTurns == 0 ? v : angleTurns == 0.25 ? u : u + v;
        const double w = wobble * (Fbm(u, v, 8, 8, 3, seed) - 0.5);
        const double s = std::sin((t * count + w) * 2 * kPi);
        return 0.5 + 0.45 * s * (0.8 + 0.2 * PeriodicNoise(u, v, 64, 64, seed + 1));
    });
}

TField Feathers()
{
    // Cells of barbs: each cell holds a feather whose barbs slant off a shaft.
    return Draw(512, 512, [](double u, double v) {
        const TCells c = Worley(u, v, 5, 51, 0.7);
        const double angle = (c.Id % 360) * kPi / 180;
        const double ca = std::cos(angle), sa = std::sin(angle);
        // Along the shaft (a) and across it (b), from the feather's own centre.
        const double a = c.Dx * ca + c.Dy * sa, b = -c.Dx * sa + c.Dy * ca;
        const double shaft = std::fabs(b);
        const double barbs = 0.5 + 0.5 * std::sin(a * 40 + shaft * 25);
        const double body = Smooth(0.55, 0.2, c.F1);
        return 0.15 + body * (shaft < 0.03 ? 0.95 : 0.35 + 0.5 * barbs);
    });
}

TField Footprints()
{
    return Draw(512, 512, [](double u, double v) {
        const TCells c = Worley(u, v, 12, 61);
        const double dent = Smooth(0.0, 0.35, c.F1);
        return 0.25 + 0.45 * dent + 0.3 * Fbm(u, v, 16, 16, 5, 62);
    });
}

TField Frosted()
{
    return Draw(512, 512, [](double u, double v) {
        return 0.6 * Fbm(u, v, 64, 64, 3, 71) + 0.4 * Unit(static_cast<int>(u * 512), static_cast<int>(v * 512), 72);
    });
}

TField GlassGrid()
{
    // 16 x 16 raised square tiles with bevelled edges.
    return Draw(512, 512, [](double u, double v) {
        const double x = u * 16, y = v * 16;
        const double fx = x - std::floor(x), fy = y - std::floor(y);
        const double edge = std::min({fx, 1 - fx, fy, 1 - fy}) * 32;
        return 0.1 + 0.8 * Smooth(1, 6, edge);
    });
}

TField Strands()
{
    return Draw(512, 512, [](double u, double v) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            const double warp = Fbm(u, v, 2, 4, 3, 81 + k) * 3;
            sum += std::pow(0.5 + 0.5 * std::sin((u * (24 + 8 * k) + warp) * 2 * kPi), 4);
        }
        return sum / 3;
    });
}

TField Ridged(uint32_t seed)
{
    return Draw(512, 512, [=](double u, double v) {
        double sum = 0, amp = 1, norm = 0;
        for (int k = 0; k < 6; ++k) {
            const double n = 1 - std::fabs(PeriodicNoise(u, v, 4 << k, 4 << k, seed + k) * 2 - 1);
            sum += amp * n * n;
            norm += amp;
            amp *= 0.5;
        }
        return sum / norm;
    });
}

TField RustFlakes()
{
    return Draw(512, 512, [](double u, double v) {
        const TCells c = Worley(u, v, 16, 91, 0.9);
        const double flake = Unit(c.Id, 0, 92) < 0.55 ? 0.75 : 0.3;
        const double rim = Smooth(0.0, 0.08, c.F2 - c.F1);
        return flake * rim + 0.25 * Fbm(u, v, 32, 32, 4, 93);
    });
}

TField SnakeSkin()
{
    return Draw(512, 512, [](double u, double v) {
        const TCells c = Worley(u, v, 16, 101, 0.6);
        const double scale = Smooth(0.0, 0.25, c.F2 - c.F1);
        return 0.1 + 0.8 * scale * (0.8 + 0.2 * (1 - c.F1));
    });
}

TField Stucco()
{
    return Draw(512, 512, [](double u, double v) {
        const double blobs = Smooth(0.45, 0.7, Fbm(u, v, 8, 8, 5, 111));
        return 0.3 + 0.4 * blobs + 0.3 * Fbm(u, v, 64, 64, 3, 112);
    });
}

// ---- Glass height maps ----

TField GlassMap(int index)
{
    const uint32_t seed = 200u + static_cast<uint32_t>(index);
    switch (index % 10) {
    case 0:  // rippled: waves in both directions
        return Draw(512, 512, [=](double u, double v) {
            const int k = 6 + index;
            return 0.5 + 0.25 * std::sin(u * k * 2 * kPi) + 0.25 * std::sin(v * (k + 2) * 2 * kPi);
        });
    case 1:  // reeded: vertical flutes
        return Draw(512, 512, [=](double u, double) { return std::fabs(std::sin(u * (16 + index) * kPi)); });
    case 2:  // bubbles
        return Draw(512, 512, [=](double u, double v) { return 1 - std::min(1.0, Worley(u, v, 8 + index / 2, seed).F1); });
    case 3:  // hammered
        return Draw(512, 512, [=](double u, double v) {
            const TCells c = Worley(u, v, 14 + index / 2, seed);
            return c.F1 * c.F1;
        });
    case 4:  // glass blocks
        return Draw(512, 512, [=](double u, double v) {
            const int n = 4 + index / 4;
            const double fx = u * n - std::floor(u * n), fy = v * n - std::floor(v * n);
            return std::sin(fx * kPi) * std::sin(fy * kPi);
        });
    case 5:  // smooth wavy warp
        return Draw(512, 512, [=](double u, double v) { return Fbm(u, v, 3, 3, 3, seed); });
    case 6:  // cathedral: cells with flat facets
        return Draw(512, 512, [=](double u, double v) {
            const TCells c = Worley(u, v, 6 + index / 3, seed);
            return Unit(c.Id, 1, seed) * 0.7 + 0.3 * (1 - Smooth(0.0, 0.06, c.F2 - c.F1));
        });
    case 7:  // diamonds
        return Draw(512, 512, [=](double u, double v) {
            const int n = 8 + index / 2;
            const double a = u * n + v * n, b = u * n - v * n;
            return std::fabs(a - std::round(a)) + std::fabs(b - std::round(b));
        });
    case 8:  // frosted with coarse waves
        return Draw(512, 512, [=](double u, double v) {
            return 0.6 * Fbm(u, v, 6, 6, 5, seed) + 0.4 * std::sin(v * 10 * 2 * kPi) * 0.5 + 0.2;
        });
    default:  // concentric rings per cell
        return Draw(512, 512, [=](double u, double v) {
            const int n = 3 + index / 5;
            const double fx = u * n - std::floor(u * n) - 0.5, fy = v * n - std::floor(v * n) - 0.5;
            return 0.5 + 0.5 * std::cos(std::hypot(fx, fy) * 28 * kPi);
        });
    }
}

// ---- Halftone screens ----

// Spot function of a halftone cell at (a, b), each in -1..1: low at the
// centre of a dot, high far from it.
double Spot(int kind, double a, double b)
{
    switch (kind) {
    case 0: return (a * a + b * b) / 2;                          // round dot
    case 1: return std::max(std::fabs(a), std::fabs(b));          // square dot
    case 2: return (std::fabs(a) + std::fabs(b)) / 2;             // diamond dot
    case 3: return std::fabs(b);                                  // line
    case 4: return std::min(std::fabs(a), std::fabs(b));          // cross
    case 5: return std::min(1.0, (a * a + 2.5 * b * b) / 2.2);    // ellipse
    case 6: return std::fabs(std::hypot(a, b) - 0.55) / 0.85;     // ring
    default: return std::min(1.0, std::fabs(a) * 0.5 + std::fabs(b));  // triangle-ish
    }
}

TField Halftone(int index)
{
    // 24 screens: 8 spot kinds at 3 cell sizes; even kinds upright, odd ones
    // also on a 45-degree grid at the middle size.
    const int kind = index % 8;
    const int cell = (index / 8 == 0) ? 8 : (index / 8 == 1) ? 16 : 32;
    const bool diagonal = index / 8 == 1 && (kind % 2 == 1);
    return Draw(64, 64, [=](double u, double v) {
        const double x = u * 64 + 0.5, y = v * 64 + 0.5;
        double p = x / cell, q = y / cell;
        if (diagonal) {
            p = (x + y) / cell;
            q = (x - y) / cell;
        }
        const double a = (p - std::floor(p)) * 2 - 1, b = (q - std::floor(q)) * 2 - 1;
        return Spot(kind, a, b);
    });
}

bool Save(const TField& field, const QString& path)
{
    QImage image(field.W, field.H, QImage::Format_Grayscale8);
    for (int y = 0; y < field.H; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < field.W; ++x)
            row[x] = static_cast<uchar>(std::lround(std::clamp(field.At(x, y), 0.0f, 1.0f) * 255.0f));
    }
    if (!image.save(path, "JPG", 95)) {
        std::fprintf(stderr, "make_textures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_textures <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "make_textures: cannot create %s\n", argv[1]);
        return 1;
    }
    struct TNamed {
        const char* name;
        std::function<TField()> draw;
        bool normalize;
    };
    const std::vector<TNamed> reliefs = {
        {"emboss0002.jpg", Bricks, false},
        {"Puzzle.jpg", Puzzle, false},
        {"emboss0003.jpg", Bark, true},
        {"emboss0004.jpg", Circuit, false},
        {"emboss0005.jpg", [] { return Canvas(32, 0.15, 121); }, true},
        {"emboss006.jpg", [] { return Lines(0, 64, 0.0, 122); }, true},
        {"emboss009.jpg", [] { return Lines(0.125, 48, 0.6, 123); }, true},
        {"emboss010.jpg", [] { return Canvas(16, 0.1, 124); }, true},
        {"emboss011.jpg", [] { return Canvas(64, 0.3, 125); }, true},
        {"emboss012.jpg", [] { return Canvas(8, 0.35, 126); }, true},
        {"Feathers.jpg", Feathers, true},
        {"Footprints.jpg", Footprints, true},
        {"Frosted Glass.jpg", Frosted, true},
        {"Glass007.jpg", GlassGrid, false},
        {"Lines.jpg", [] { return Lines(0.25, 32, 1.5, 127); }, true},
        {"Mountains 1.jpg", [] { return Ridged(128); }, true},
        {"Rust Flakes.jpg", RustFlakes, true},
        {"Snake Skin.jpg", SnakeSkin, true},
        {"Strands 1.jpg", Strands, true},
        {"Stucco 2.jpg", Stucco, true},
    };
    bool ok = true;
    for (const TNamed& t : reliefs) {
        TField f = t.draw();
        if (t.normalize) Normalize(f);
        ok = Save(f, dir.filePath(QString::fromUtf8(t.name))) && ok;
    }
    for (int i = 2; i <= 22; ++i) {
        if (i == 7) continue;  // "Glass007" is the grid relief above
        TField f = GlassMap(i);
        Normalize(f);
        ok = Save(f, dir.filePath(QString::asprintf("Glass%03d.jpg", i))) && ok;
    }
    for (int i = 1; i <= 24; ++i) {
        TField f = Halftone(i - 1);
        Normalize(f);
        ok = Save(f, dir.filePath(QString::asprintf("Halftone%d.jpg", i))) && ok;
    }
    return ok ? 0 : 1;
}
