#include "filters/point_filters.h"

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include "filters/filter_pass.h"
#include "filters/random_stream.h"
#include "pixel/hsl.h"
#include "pixel/pixel_core.h"
#include "pixel/random.h"
#include "platform/rtl_random.h"

namespace filters {

using pixel::AlphaComponent;
using pixel::BlueComponent;
using pixel::clamp;
using pixel::Color32;
using pixel::GreenComponent;
using pixel::RedComponent;
using pixel::ScopedMap;
using pixel::SetAlpha;
using platform::Round;
using platform::Single;
using platform::Trunc;

namespace {

// Applies op to every pixel of the bitmap (mapped into DstData) by linear
// index, rows in parallel; op must be a pure function of the pixel.
template <class Op>
void PointPass(TBitmap& bitmap, Op&& op)
{
    ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    const int width = bitmap.Width();
    pass::Rows(bitmap.Height(), true, [&](int y) {
        pass::WithLinearRow(bitmap, pixel::DstData, y, [&](TAlphaColor* row) {
            for (int x = 0; x < width; ++x) row[x] = op(row[x]);
        });
    });
}

// Red, green and blue through a table; alpha kept.
template <class Table>
TAlphaColor MapChannels(const Table& table, TAlphaColor c)
{
    return Color32(table[RedComponent(c)], table[GreenComponent(c)], table[BlueComponent(c)], AlphaComponent(c));
}

int32_t AddClamped(int32_t channel, int64_t n)
{
    const int64_t v = channel + n;
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int32_t>(v));
}

// The polar method in two parts: the draws of an accepted pair (a, s), made
// in order on the run-time library's generator, and the deviate of the pair.
// Pairs with s = 0 or s >= 1 are drawn again.
void GaussianPair(float& a, float& s)
{
    float b;
    do {
        a = Single(2.0 * platform::rtl::Random() - 1.0);
        b = Single(2.0 * platform::rtl::Random() - 1.0);
        s = Single(static_cast<double>(a) * a + static_cast<double>(b) * b);
    } while (s >= 1.0f || s == 0.0f);
}

float GaussianFromPair(float a, float s) { return Single(a * std::sqrt(-2.0 * std::log(static_cast<double>(s)) / s)); }

}  // namespace

float GaussianDeviate()
{
    float a, s;
    GaussianPair(a, s);
    return GaussianFromPair(a, s);
}

void NoiseFilter(TBitmap& bitmap, int32_t amount, int32_t distribution, bool mono, float density)
{
    pixel::RefreshFilter();
    ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    const int width = bitmap.Width();
    const bool uniform = distribution != GAUSSIAN;

    // Uniform noise with every pixel drawn (u is below 1, so a density of 1 or
    // more never skips one) makes the same number of draws per pixel: rows can
    // start at their own state, reached by jumping the generator ahead.
    if (uniform && !(density < 1.0f)) {
        const uint64_t perPixel = mono ? 2 : 4;
        const uint64_t perRow = perPixel * static_cast<uint64_t>(width);
        const uint32_t start = static_cast<uint32_t>(pixel::Rnd::RandSeed);
        std::atomic<int> rowsDone{0};
        pass::Rows(bitmap.Height(), true, [&](int y) {
            TRandomStream stream(TRandomStream::Jump(start, perRow * static_cast<uint64_t>(y)));
            auto next = [&stream] { return stream.Random(); };
            pass::WithLinearRow(bitmap, pixel::DstData, y, [&](TAlphaColor* row) {
                for (int x = 0; x < width; ++x) {
                    next();  // the density draw
                    const TAlphaColor c = row[x];
                    int32_t r = RedComponent(c), g = GreenComponent(c), b = BlueComponent(c);
                    if (mono) {
                        const int64_t n = Trunc((2.0 * next() - 1.0) * amount);
                        r = AddClamped(r, n);
                        g = AddClamped(g, n);
                        b = AddClamped(b, n);
                    } else {
                        r = AddClamped(r, Trunc((2.0 * next() - 1.0) * amount));
                        g = AddClamped(g, Trunc((2.0 * next() - 1.0) * amount));
                        b = AddClamped(b, Trunc((2.0 * next() - 1.0) * amount));
                    }
                    row[x] = Color32(r, g, b, AlphaComponent(c));
                }
            });
            rowsDone.fetch_add(1);
        });
        TRandomStream(TRandomStream::Jump(start, perRow * static_cast<uint64_t>(rowsDone.load()))).StoreInRnd();
        return;
    }

    // Otherwise the draws follow the pixels in raster order (the density
    // draw decides how many come next, and Gaussian deviates reject pairs).
    // Per band of rows: the yields, then the draws on this thread in raster
    // order (only the cheap part of a Gaussian deviate: its accepted pair),
    // then the logarithms and the pixels on all threads.
    struct TDraw {
        bool noised = false;
        int64_t n[3] = {0, 0, 0};                  // uniform deviations
        float a[3] = {0, 0, 0}, s[3] = {0, 0, 0};  // accepted Gaussian pairs
    };
    const int height = bitmap.Height();
    std::vector<TDraw> draws(static_cast<std::size_t>(pixel::kRowsPerBand) * static_cast<std::size_t>(width));
    const int channels = mono ? 1 : 3;
    for (int start = 0; start < height; start += pixel::kRowsPerBand) {
        const int end = std::min(height, start + pixel::kRowsPerBand);
        int stopAt = end;
        for (int y = start; y < end; ++y)
            if (pixel::YieldAndTestStop()) {
                stopAt = y;
                break;
            }
        for (int y = start; y < stopAt; ++y)
            for (int x = 0; x < width; ++x) {
                TDraw& d = draws[static_cast<std::size_t>(y - start) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(x)];
                d.noised = !(pixel::Rnd::Random() > density);
                if (!d.noised) continue;
                for (int k = 0; k < channels; ++k)
                    if (uniform)
                        d.n[k] = Trunc((2.0 * pixel::Rnd::Random() - 1.0) * amount);
                    else
                        GaussianPair(d.a[k], d.s[k]);
            }
        platform::ParallelFor(start, stopAt, [&](int y) {
            pass::WithLinearRow(bitmap, pixel::DstData, y, [&](TAlphaColor* row) {
                for (int x = 0; x < width; ++x) {
                    const TDraw& d = draws[static_cast<std::size_t>(y - start) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(x)];
                    if (!d.noised) continue;
                    int64_t n[3];
                    for (int k = 0; k < 3; ++k) {
                        const int j = mono ? 0 : k;
                        n[k] = uniform ? d.n[j] : Trunc(static_cast<double>(GaussianFromPair(d.a[j], d.s[j])) * amount);
                    }
                    const TAlphaColor c = row[x];
                    row[x] = Color32(AddClamped(RedComponent(c), n[0]), AddClamped(GreenComponent(c), n[1]),
                                     AddClamped(BlueComponent(c), n[2]), AlphaComponent(c));
                }
            });
        });
        if (stopAt < end) return;
    }
}

void ChannelMixFilter(TBitmap& bitmap, int32_t blueGreen, int32_t redBlue, int32_t greenRed, int32_t intoRed,
                      int32_t intoGreen, int32_t intoBlue)
{
    pixel::RefreshFilter();
    // (into x (mix x a + (255 - mix) x b) / 255 + (255 - into) x c) / 255, rounded.
    auto channel = [](int64_t into, int64_t mix, int64_t a, int64_t b, int64_t c) {
        const double mixed = static_cast<double>(into * (mix * a + (255 - mix) * b)) / 255.0;
        return clamp(static_cast<int32_t>(Round((mixed + static_cast<double>((255 - into) * c)) / 255.0)));
    };
    PointPass(bitmap, [&](TAlphaColor p) {
        const int32_t r = RedComponent(p), g = GreenComponent(p), b = BlueComponent(p);
        return Color32(channel(intoRed, blueGreen, g, b, r), channel(intoGreen, redBlue, b, r, g),
                       channel(intoBlue, greenRed, r, g, b), AlphaComponent(p));
    });
}

void GainFilter(TBitmap& bitmap, float gain, float bias)
{
    pixel::RefreshFilter();
    std::array<int32_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const float x = Single(i / 255.0);
        const float y = pixel::fbias(pixel::fgain(x, gain), bias);
        table[i] = clamp(static_cast<int32_t>(Trunc(static_cast<double>(y) * 255.0)));
    }
    PointPass(bitmap, [&](TAlphaColor p) { return MapChannels(table, p); });
}

void PosterizeFilter(TBitmap& bitmap, int32_t levels)
{
    pixel::RefreshFilter();
    const int64_t n = levels < 2 ? 2 : levels;
    std::array<uint8_t, 256> table{};
    for (int64_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>((255 * ((n * i) / 256)) / (n - 1));
    PointPass(bitmap, [&](TAlphaColor p) { return MapChannels(table, p); });
}

void ToneFilter(TBitmap& bitmap, int32_t levels)
{
    pixel::RefreshFilter();
    // More than 256 levels would make the step 0: 256 is the finest.
    const int32_t n = std::clamp(levels, 2, 256);
    const int32_t step = 256 / n;
    std::array<uint8_t, 256> table{};
    for (int32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(step * ((i + step) / step) - step);
    PointPass(bitmap, [&](TAlphaColor p) {
        int32_t h, s, l;
        pixel::RGBtoHSL2(p, h, s, l);
        if (h != 0) {
            s = table[s];
            if (s >= 192) s = 192;
            if (s <= 64) s = 64;
        }
        const TAlphaColor c = pixel::HSLtoRGB2(h, s, l);
        return Color32(table[RedComponent(c)], table[GreenComponent(c)], table[BlueComponent(c)], AlphaComponent(p));
    });
}

void ThresholdFilter(TBitmap& bitmap, uint8_t low, uint8_t high, TAlphaColor lowColour, TAlphaColor highColour)
{
    pixel::RefreshFilter();
    const int32_t lowSum = 3 * low, highSum = 3 * high;
    PointPass(bitmap, [&](TAlphaColor p) {
        const int32_t s = RedComponent(p) + GreenComponent(p) + BlueComponent(p);
        if (s < lowSum) return SetAlpha(lowColour, AlphaComponent(p));
        if (s > highSum) return SetAlpha(highColour, AlphaComponent(p));
        return p;
    });
}

}  // namespace filters
