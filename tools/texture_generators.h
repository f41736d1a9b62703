// The procedural generators shared by the programs that draw the program's
// pictures at build time (tools/make_textures, tools/make_app_pictures): grey
// fields of floats, hashing, periodic value noise and its fractal sum, jittered
// cells, smoothing, drawing a field from a function of the unit square, and
// normalising and blurring a field. Everything is periodic on the unit square,
// so what is drawn from it tiles; every result depends only on its seeds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace texgen {

inline constexpr double kPi = std::numbers::pi;

// A grey field of floats, nominally 0..1.
struct TField {
    int W = 0, H = 0;
    std::vector<float> V;
    TField(int w, int h) : W(w), H(h), V(static_cast<size_t>(w) * h, 0.0f) {}
    float& At(int x, int y) { return V[static_cast<size_t>(y) * W + x]; }
    float At(int x, int y) const { return V[static_cast<size_t>(y) * W + x]; }
};

inline uint32_t Hash(int x, int y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}
inline double Unit(int x, int y, uint32_t seed) { return Hash(x, y, seed) / 4294967296.0; }
inline int Wrap(int i, int n) { return ((i % n) + n) % n; }
inline double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Value noise on a lattice of px x py cells over the unit square, periodic.
inline double PeriodicNoise(double u, double v, int px, int py, uint32_t seed)
{
    const double x = u * px, y = v * py;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = Fade(x - x0), fy = Fade(y - y0);
    const auto n = [&](int i, int j) { return Unit(Wrap(i, px), Wrap(j, py), seed); };
    const double a = n(x0, y0) + (n(x0 + 1, y0) - n(x0, y0)) * fx;
    const double b = n(x0, y0 + 1) + (n(x0 + 1, y0 + 1) - n(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
}

// Fractal sum of periodic noise: octave k has 2^k times the base cells.
inline double Fbm(double u, double v, int px, int py, int octaves, uint32_t seed, double gain = 0.5)
{
    double sum = 0, amp = 1, norm = 0;
    for (int k = 0; k < octaves; ++k) {
        sum += amp * PeriodicNoise(u, v, px << k, py << k, seed + 101u * k);
        norm += amp;
        amp *= gain;
    }
    return sum / norm;
}

struct TCells {
    double F1 = 1e9, F2 = 1e9;  // nearest and second-nearest distances (in cells)
    int Id = 0;                  // hash of the nearest cell
    double Dx = 0, Dy = 0;       // offset from the nearest cell's point (in cells)
};

// Jittered cells, n x n over the unit square, periodic.
inline TCells Worley(double u, double v, int n, uint32_t seed, double jitter = 1.0)
{
    const double x = u * n, y = v * n;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    TCells c;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int gx = Wrap(cx + i, n), gy = Wrap(cy + j, n);
            const double px = cx + i + 0.5 + (Unit(gx, gy, seed) - 0.5) * jitter;
            const double py = cy + j + 0.5 + (Unit(gx, gy, seed + 7) - 0.5) * jitter;
            const double d = std::hypot(x - px, y - py);
            if (d < c.F1) {
                c.F2 = c.F1;
                c.F1 = d;
                c.Id = static_cast<int>(Hash(gx, gy, seed + 13) & 0x7FFFFFFF);
                c.Dx = x - px;
                c.Dy = y - py;
            } else if (d < c.F2) {
                c.F2 = d;
            }
        }
    return c;
}

inline double Smooth(double a, double b, double x)
{
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Fills a w x h field from f(u, v) with u, v in [0, 1) at pixel corners, so
// that a pattern periodic on the unit square tiles exactly.
inline TField Draw(int w, int h, const std::function<double(double, double)>& f)
{
    TField field(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) field.At(x, y) = static_cast<float>(f(static_cast<double>(x) / w, static_cast<double>(y) / h));
    return field;
}

// Stretches the field's values to 0..1.
inline void Normalize(TField& f)
{
    const auto [lo, hi] = std::minmax_element(f.V.begin(), f.V.end());
    const float a = *lo, span = std::max(*hi - *lo, 1e-6f);
    for (float& v : f.V) v = (v - a) / span;
}

// Periodic box blur of radius r (keeps the tiling).
inline void Blur(TField& f, int r)
{
    if (r <= 0) return;
    TField t = f;
    for (int y = 0; y < f.H; ++y)
        for (int x = 0; x < f.W; ++x) {
            double s = 0;
            for (int k = -r; k <= r; ++k) s += f.At(Wrap(x + k, f.W), y);
            t.At(x, y) = static_cast<float>(s / (2 * r + 1));
        }
    for (int y = 0; y < f.H; ++y)
        for (int x = 0; x < f.W; ++x) {
            double s = 0;
            for (int k = -r; k <= r; ++k) s += t.At(x, Wrap(y + k, f.H));
            f.At(x, y) = static_cast<float>(s / (2 * r + 1));
        }
}

}  // namespace texgen
