/*
 * Generates brushed metal, wood and caustics, computing the rows of a bitmap in parallel while
 * keeping the random sequence of a serial pass. Each filter refreshes, maps the bitmap, takes
 * Rnd's state once and gives every drawing row its own stream jumped from that state. Rows share
 * only read-only settings and a flag array with one byte per row. After the pass those flags
 * decide how far Rnd is advanced. Metal and wood write just their own row, whereas caustics
 * scatters light across rows and therefore adds it atomically.
 */
#include "filters/metal_wood_caustics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "filters/noise.h"
#include "filters/random_stream.h"
#include "filters/texture_helpers.h"
#include "pixel/gradient.h"
#include "pixel/pixel_core.h"
#include "pixel/services.h"

namespace filters {

using platform::Single;
using platform::Trunc;

namespace {

// Rows 0..k-1 done, k the first row not reached.
int RowsDone(const std::vector<uint8_t>& done)
{
    // Stops at the first gap: flags 1, 1, 0, 1 give 2, although a later row finished. With no gap
    // the result is the height.
    return static_cast<int>(std::find(done.begin(), done.end(), 0) - done.begin());
}

}  // namespace

namespace metal {

// Takes exactly one draw even when amount is 0, which the per-row jump relies on. With v 200,
// amount 0.5 and a draw of 0.75 the offset is Trunc(63.75) = 63, and 263 is limited to 255.
int32_t frandom(TRandomStream& rnd, int32_t v, float amount)
{
    const double r = rnd.Random();
    return pixel::clamp(static_cast<int32_t>(v + Trunc(255.0 * (2.0 * r - 1.0) * amount)));
}

void blur(const int32_t* red, const int32_t* green, const int32_t* blue, int W, int32_t radius, TAlphaColor* row)
{
    // 64-bit width and sums keep a large radius from overflowing them. A window wider than the row
    // simply counts columns more than once, and n still matches the number of terms.
    const int64_t n = 2 * static_cast<int64_t>(radius) + 1;
    int64_t sR = 0, sG = 0, sB = 0;
    // Builds the window centred on column 0, so its left half comes from the row's far end. With W
    // 5 and radius 1 it sums columns 4, 0 and 1.
    for (int64_t i = -radius; i <= radius; ++i) {
        const int32_t col = pixel::fmod(static_cast<int32_t>(i), W);
        sR += red[col];
        sG += green[col];
        sB += blue[col];
    }
    for (int x = 0; x < W; ++x) {
        row[x] = pixel::Color32(static_cast<int32_t>(sR / n), static_cast<int32_t>(sG / n),
                                static_cast<int32_t>(sB / n), 255);
        // Slides the window to x + 1 after the pixel is written: the column entering on the right
        // is added, the one leaving on the left removed. In the example above, the step from x = 0
        // adds column 2 and drops column 4. The wrap is computed only where an index leaves the
        // row.
        int32_t i1 = x + radius + 1;
        if (i1 > W - 1) i1 = pixel::fmod(i1, W);
        int32_t i2 = x - radius;
        if (i2 < 0) i2 = pixel::fmod(i2, W);
        sR += red[i1] - red[i2];
        sG += green[i1] - green[i2];
        sB += blue[i1] - blue[i2];
    }
}

}  // namespace metal

void BrushedMetalFilter(const TBitmap& /*source*/, TBitmap& destination, int32_t radius, float amount,
                        TAlphaColor colour, float shine, bool monochrome)
{
    pixel::RefreshFilter();
    const int W = destination.Width();
    const int H = destination.Height();
    const int32_t r = pixel::RedComponent(colour);
    const int32_t g = pixel::GreenComponent(colour);
    const int32_t b = pixel::BlueComponent(colour);
    pixel::ScopedMap map(destination, pixel::DstData);
    if (!map) return;
    if (radius < 1) radius = 1;
    // Must equal what the row loop really draws, or neighbouring rows would overlap or skip
    // numbers. A coloured row of 100 pixels takes 300 draws, so row 4 starts 1200 draws in.
    const uint64_t drawsPerRow = static_cast<uint64_t>(W) * (monochrome ? 1 : 3);
    const uint32_t start = TRandomStream::FromRnd().State();

    // The shine of each column, the same on every row.
    std::vector<int32_t> shineOf(static_cast<size_t>(W), 0);
    // Half a sine wave: nothing at the left edge, strongest in the middle. With shine 0.5 and W
    // 200, column 100 gains Trunc(127.5) = 127.
    if (shine != 0.0f)
        for (int x = 0; x < W; ++x)
            shineOf[x] =
                static_cast<int32_t>(Trunc(static_cast<double>(shine) * 255.0 * std::sin(std::numbers::pi * x / W)));

    // One byte per row, not vector<bool>, whose packed bits would make threads finishing
    // neighbouring rows race on a shared word.
    std::vector<uint8_t> done(static_cast<size_t>(H), 0);
    pixel::PassRowsParallel(H, [&](int y) {
        TRandomStream rnd(TRandomStream::Jump(start, drawsPerRow * static_cast<uint64_t>(y)));
        std::vector<int32_t> red(static_cast<size_t>(W)), green(static_cast<size_t>(W)), blue(static_cast<size_t>(W));
        for (int x = 0; x < W; ++x) {
            const int32_t tr = r + shineOf[x], tg = g + shineOf[x], tb = b + shineOf[x];
            if (monochrome) {
                // A single offset serves the three channels, so the noise changes brightness
                // rather than tint, apart from clamping.
                const double R = rnd.Random();
                const int32_t k = static_cast<int32_t>(Trunc((2.0 * R - 1.0) * 255.0 * amount));
                red[x] = pixel::clamp(tr + k);
                green[x] = pixel::clamp(tg + k);
                blue[x] = pixel::clamp(tb + k);
            } else {
                red[x] = metal::frandom(rnd, tr, amount);
                green[x] = metal::frandom(rnd, tg, amount);
                blue[x] = metal::frandom(rnd, tb, amount);
            }
        }
        // Needs the complete noise row first, because the wrapping window at column 0 already
        // reads the last columns.
        metal::blur(red.data(), green.data(), blue.data(), W, radius, pixel::DstData.GetScanline(y));
        done[y] = 1;
    });
    TRandomStream(TRandomStream::Jump(start, drawsPerRow * static_cast<uint64_t>(RowsDone(done)))).StoreInRnd();
}

void WoodFilter(TBitmap& bitmap, float scale, float stretch, float angle, float rings, float turbulence, float fibres,
                float gain, bool monochrome, bool transparent, const std::string& gradientText)
{
    // The gradient text has to be parsed before Ramp is tested and mapped. The optional holds that
    // mapping until the function returns, so it outlasts the row pass. Monochrome wood goes on
    // without a ramp.
    pixel::RefreshFilter();
    pixel::StringToGradient(gradientText);
    std::optional<pixel::ScopedMap> rampMap;
    if (pixel::Ramp) rampMap.emplace(*pixel::Ramp, pixel::RampData);
    if (!monochrome && !(rampMap && *rampMap)) return;  // no ramp to look colours up in

    scale = SafeScale(scale);
    const float m00 = Single(std::cos(static_cast<double>(angle)));
    const float m01 = Single(std::sin(static_cast<double>(angle)));
    const float m10 = Single(-std::sin(static_cast<double>(angle)));
    const float m11 = Single(std::cos(static_cast<double>(angle)));
    const float degrees = Single(static_cast<double>(angle) * 57.29577951308232);
    // The exact comparison works because the product is rounded to single precision: the float
    // nearest pi/2 gives about 90.0000025, which rounds to 90. At other angles no random number is
    // drawn and F stays 50.
    const bool drawsFibreFrequency = degrees == 90.0f || degrees == 270.0f;

    pixel::ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    const int W = bitmap.Width();
    const int H = bitmap.Height();
    const uint32_t start = TRandomStream::FromRnd().State();
    std::vector<uint8_t> done(static_cast<size_t>(H), 0);
    pixel::PassRowsParallel(H, [&](int y) {
        int32_t F = 50;
        if (drawsFibreFrequency) {
            TRandomStream rnd(TRandomStream::Jump(start, static_cast<uint64_t>(y)));
            F = rnd.Random(50);
        }
        TAlphaColor* row = pixel::DstData.GetScanline(y);
        for (int x = 0; x < W; ++x) {
            // Rotates the pixel position by the angle, then divides by scale; stretch acts on the
            // second axis only.
            const float nx = Single((static_cast<double>(m00) * x + static_cast<double>(m01) * y) / scale);
            const float ny = Single((static_cast<double>(m10) * x + static_cast<double>(m11) * y) / scale * stretch);
            float t = Single(noise::noise2(nx, ny) + 0.1 * turbulence *
                                                         noise::noise2(Single(static_cast<double>(nx) * 0.05),
                                                                       Single(static_cast<double>(ny) * 20.0)));
            t = Single(static_cast<double>(t) * 0.5 + 0.5);
            // Cuts the noise into rings by keeping the fraction: 0.62 with rings 0.2 gives 6.2,
            // hence 0.2. Trunc rounds towards zero, so a negative value keeps a negative fraction.
            t = Single(static_cast<double>(t) * rings * 50.0);
            t = Single(static_cast<double>(t) - static_cast<double>(Trunc(t)));
            // Fades the value back to 0 between gain and 1, so a ring doesn't end in a hard jump
            // where the fraction restarts.
            t = Single(static_cast<double>(t) * (1.0 - pixel::smoothStep(gain, 1.0f, t)));
            // Multiplying nx by scale undoes the earlier division, so along this axis the fibres
            // don't grow with the rings.
            t = Single(t + static_cast<double>(fibres) * noise::noise2(Single(static_cast<double>(nx) * scale),
                                                                       Single(static_cast<double>(ny) * F)));
            // Alpha is read before the pixel is overwritten below.
            const int32_t alpha = transparent ? pixel::AlphaComponent(row[x]) : 255;
            if (monochrome) {
                const int32_t v = ByteOf(static_cast<double>(t) * 255.0);
                row[x] = pixel::Color32(v, v, v, alpha);
            } else {
                row[x] = pixel::SetAlpha(pixel::colormap_getColor2(FiniteOrZero(t)), alpha);
            }
        }
        done[y] = 1;
    });
    // Without draws Rnd is left untouched.
    if (drawsFibreFrequency)
        TRandomStream(TRandomStream::Jump(start, static_cast<uint64_t>(RowsDone(done)))).StoreInRnd();
}

namespace caustics {

// Maps x and time onto two noise axes, with time pushing them in opposite directions. At time 0, x
// = 10 gives about 0.998 and 9.95. A turbulence of exactly 0 selects the plain noise.
float TCausticsNoise::evaluate(float x, float y) const
{
    const float xt = Single(static_cast<double>(s) * x + static_cast<double>(c) * time);
    const float tt = Single(static_cast<double>(c) * x - static_cast<double>(c) * time);
    return turbulence == 0.0f ? noise::noise3(xt, y, tt) : noise::turbulence3(xt, y, tt, turbulence);
}

}  // namespace caustics

namespace {

// Adds v to the channels of `mask` (bytes 0 blue, 1 green, 2 red) of one
// pixel, each limited to 255, alpha unchanged. Hits of different rows may
// land on one pixel from several threads: the add is atomic, and saturating
// adds of non-negative amounts give the same pixel in any order.
void AddLight(TAlphaColor& pixel, uint32_t mask, int32_t v)
{
    std::atomic_ref<TAlphaColor> slot(pixel);
    TAlphaColor old = slot.load(std::memory_order_relaxed);
    for (;;) {
        TAlphaColor now = old;
        for (int k = 0; k < 3; ++k) {
            if (!(mask & (1u << k))) continue;
            const int shift = 8 * k;
            const int32_t channel = static_cast<int32_t>((old >> shift) & 0xFFu) + v;
            now = (now & ~(0xFFu << shift)) | (static_cast<uint32_t>(std::min(channel, 255)) << shift);
        }
        // A failed exchange reloads old, so the sum is recomputed from the other thread's result.
        // A pixel whose selected channels are already full needs no write.
        if (now == old || slot.compare_exchange_weak(old, now, std::memory_order_relaxed)) return;
    }
}

}  // namespace

void CausticsFilter(TBitmap& bitmap, float scale, float /*angle*/, int32_t brightness, float amount, float turbulence,
                    float dispersion, float time, int32_t samples, TAlphaColor background, bool transparent)
{
    pixel::RefreshFilter();
    const caustics::TCausticsNoise noise{Single(std::sin(0.1)), Single(std::cos(0.1)), time, turbulence};
    // Clearing comes before the sample check, so the background is painted even when no light
    // follows.
    if (!transparent) bitmap.Clear(background);
    if (samples < 1) return;  // no sample: no light to add, nothing to divide among
    // Brightness 10 over 3 samples adds 3 per hit; brightness 1 over 10 samples rounds to 0 and is
    // raised to 1.
    int32_t v = static_cast<int32_t>(platform::Round(static_cast<double>(brightness) / samples));
    if (v == 0) v = 1;
    scale = SafeScale(scale);
    const float rs = Single(1.0 / scale);
    const float d = 0.95f;
    // The 0.1 keeps some displacement when amount is 0. Multiplying by scale turns the noise
    // difference into a distance in pixels.
    const float focus = Single(static_cast<double>(amount) + 0.1);
    const double reach = static_cast<double>(scale) * focus;

    pixel::ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    const int W = bitmap.Width();
    const int H = bitmap.Height();
    const uint64_t drawsPerRow = static_cast<uint64_t>(W) * static_cast<uint64_t>(samples) * 2;
    const uint32_t start = TRandomStream::FromRnd().State();
    const platform::TBitmapData& data = pixel::DstData;
    auto hit = [&](float X, float Y, uint32_t mask) {
        // Light landing in the last column or row is dropped: with W 100, X = 98.9 hits column 98
        // and 99.0 is ignored. A NaN fails these comparisons too, so it never becomes an index.
        if (X >= 0.0f && X < W - 1 && Y >= 0.0f && Y < H - 1)
            AddLight(data.GetScanline(static_cast<int>(Trunc(Y)))[Trunc(X)], mask, v);
    };
    std::vector<uint8_t> done(static_cast<size_t>(H), 0);
    pixel::PassRowsParallel(H, [&](int y) {
        TRandomStream rnd(TRandomStream::Jump(start, drawsPerRow * static_cast<uint64_t>(y)));
        for (int x = 0; x < W; ++x) {
            for (int32_t k = 0; k < samples; ++k) {
                // Jitters the sample inside its pixel. Separate statements fix the order of the
                // two draws, and both are taken whether or not the light lands in the picture.
                const float sx = Single(x + rnd.Random());
                const float sy = Single(y + rnd.Random());
                const float nx = Single(static_cast<double>(sx) * rs);
                const float ny = Single(static_cast<double>(sy) * rs);
                // The noise difference across 2 x d approximates a slope, which bends the sample.
                // dx subtracts the higher side from the lower, dy the reverse.
                const float dx = Single(static_cast<double>(noise.evaluate(Single(static_cast<double>(nx) - d), ny)) -
                                        noise.evaluate(Single(static_cast<double>(nx) + d), ny));
                const float dy = Single(static_cast<double>(noise.evaluate(nx, Single(static_cast<double>(ny) + d))) -
                                        noise.evaluate(nx, Single(static_cast<double>(ny) - d)));
                if (dispersion <= 0.0f) {
                    hit(Single(sx + reach * dx), Single(sy + reach * dy), 7u);
                } else {
                    // Splits the sample into blue, green and red hits at growing distances:
                    // dispersion 0.5 gives factors 1, 1.5 and 2.
                    for (int c = 0; c < 3; ++c) {
                        const float ca = Single(1.0 + c * static_cast<double>(dispersion));
                        hit(Single(sx + reach * dx * ca), Single(sy + reach * dy * ca), 1u << c);
                    }
                }
            }
        }
        done[y] = 1;
    });
    TRandomStream(TRandomStream::Jump(start, drawsPerRow * static_cast<uint64_t>(RowsDone(done)))).StoreInRnd();
}

}  // namespace filters
