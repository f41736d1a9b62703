#include "filters/geometric_transforms.h"

#include <cmath>
#include <numbers>

#include "filters/filter_pass.h"
#include "filters/noise.h"
#include "pixel/pixel_core.h"
#include "pixel/row_wavefront.h"
#include "platform/thread_pool.h"

namespace filters {

using platform::Single;

namespace transforms {

TAlphaColor getPixel(uint8_t edgeAction, const TAlphaColor* pixels, int32_t w, int32_t h, int32_t x, int32_t y)
{
    if (x >= 0 && x < w && y >= 0 && y < h) return pixels[static_cast<int64_t>(y) * w + x];
    switch (edgeAction) {
        case MCLAMP:
            return pixels[static_cast<int64_t>(pixel::fmod(y, h)) * w + pixel::fmod(x, w)];
        case WRAP:
            return pixels[static_cast<int64_t>(pixel::clamp3(y, 0, h - 1)) * w + pixel::clamp3(x, 0, w - 1)];
        default:
            return 0xFF000000u;
    }
}

uint32_t mapPixels(const TBitmap& map, const TBitmapData& data, int64_t i)
{
    return platform::PixelToAlphaColor(data.Slots() + pixel::FixMap(map, data, i));
}

}  // namespace transforms

using namespace transforms;

namespace {

constexpr double kPi = std::numbers::pi;

// Values whose whole part no longer fits the integer conversions inside the
// wave and noise helpers (and every NaN or infinity) count as unusable.
bool Usable(double v) { return std::isfinite(v) && std::fabs(v) < 4.0e18; }

// The triangle wave, 0 for an unusable argument.
float SafeTriangle(float x) { return Usable(x) ? pixel::triangle(x) : 0.0f; }

bool PolarInverse(const TTransform& tf, int32_t x, int32_t y, float* out);

// The pair for a pixel; false when the coordinate function leaves it as it is.
bool Inverse(const TTransform& tf, int32_t x, int32_t y, float* out)
{
    switch (tf.kind) {
        case kKaleidoscope:
            transformKaleidoscope(tf, x, y, out);
            return true;
        case kMarble:
            transformMarble(tf, x, y, out);
            return true;
        case kPolar:
            return PolarInverse(tf, x, y, out);
        case kRipple:
            transformRipple(tf, x, y, out);
            return true;
        case kRotate:
            transformRotate(tf, x, y, out);
            return true;
        case kShear:
            transformShear(tf, x, y, out);
            return true;
        case kWater:
            transformWater(tf, x, y, out);
            return true;
        case kDisplace:
            transformDisplace(tf, x, y, out);
            return true;
        case kRefraction:
            transformRefraction(tf, x, y, out);
            return true;
        default:
            return false;
    }
}

// A sample position the integer conversions can take: NaN counts as far
// outside, and huge values stop at +-2^30 (outside every picture).
float Sanitised(float v)
{
    constexpr float kFar = 1073741824.0f;
    if (!(v >= -kFar)) return -kFar;
    return v > kFar ? kFar : v;
}

// The index of a pixel in a map that tiles the plane (the map not empty).
int64_t TiledIndex(const TTransform& t, int32_t x, int32_t y)
{
    return static_cast<int64_t>(pixel::fmod(y, t.dh)) * t.dw + pixel::fmod(x, t.dw);
}

bool TablesUsable(const TTransform& t)
{
    return t.dw > 0 && t.dh > 0 && t.xmap.size() >= static_cast<std::size_t>(t.dw) * static_cast<std::size_t>(t.dh) &&
           t.ymap.size() == t.xmap.size();
}

}  // namespace

void transformKaleidoscope(const TTransform& tf, int32_t x, int32_t y, float* out)
{
    const float dx = Single(x - static_cast<double>(tf.icentreX));
    const float dy = Single(y - static_cast<double>(tf.icentreY));
    float r = Single(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    float t = Single(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) - tf.angle - tf.angle2);
    t = SafeTriangle(Single(t / kPi * tf.sides * 0.5));
    if (tf.radius != 0.0f) {
        const float c = Single(std::cos(static_cast<double>(t)));
        const float rc = Single(tf.radius / static_cast<double>(c));
        r = Single(rc * static_cast<double>(SafeTriangle(Single(r / static_cast<double>(rc)))));
    } else {
        t = Single(static_cast<double>(t) + tf.angle);
    }
    out[0] = Single(tf.icentreX + r * std::cos(static_cast<double>(t)));
    out[1] = Single(tf.icentreY + r * std::sin(static_cast<double>(t)));
}

void transformMarble(const TTransform& tf, int32_t x, int32_t y, float* out)
{
    const float nx = Single(x / static_cast<double>(tf.xScale));
    const float ny = Single(y / static_cast<double>(tf.xScale));
    // A zero (or unusable) scale gives no noise offset instead of noise of
    // infinite coordinates.
    const float n = Usable(nx) && Usable(ny) ? noise::noise2(nx, ny) : 0.0f;
    const int32_t d = Usable(127.0 * (1.0 + n)) ? pixel::clamp(platform::Trunc32(127.0 * (1.0 + n))) : 127;
    out[0] = Single(x + static_cast<double>(tf.sinTable[static_cast<std::size_t>(d)]));
    out[1] = Single(y + static_cast<double>(tf.cosTable[static_cast<std::size_t>(d)]));
}

namespace {

// The polar pair; false where the pair is left as it was.
bool PolarInverse(const TTransform& tf, int32_t x, int32_t y, float* out)
{
    const double cx = tf.centreX, cy = tf.centreY;
    switch (tf.PolarMode) {
        case 0: {
            float t = 0.0f, r = 0.0f;
            const double distance = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            if (x >= cx) {
                if (y > cy) {
                    t = Single(kPi - std::atan((x - cx) / (y - cy)));
                    r = Single(distance);
                } else if (y < cy) {
                    t = Single(std::atan((x - cx) / (cy - y)));
                    r = Single(distance);
                } else {
                    t = 1.5707964f;
                    r = Single(x - cx);
                }
            } else {
                if (y < cy) {
                    t = Single(2.0 * kPi - std::atan((cx - x) / (cy - y)));
                    r = Single(distance);
                } else if (y > cy) {
                    t = Single(kPi + std::atan((cx - x) / (y - cy)));
                    r = Single(distance);
                } else {
                    t = 4.712389f;
                    r = Single(cx - x);
                }
            }
            out[0] = Single((tf.width - 1.0) - (tf.width - 1.0) / (2.0 * kPi) * t);
            out[1] = Single(static_cast<double>(tf.height) * r / tf.radius);
            return true;
        }
        case 1: {
            const float t = Single(x / static_cast<double>(tf.width) * kPi * 2.0);
            float t2;
            if (t >= 3.0 * kPi / 2.0)
                t2 = Single(2.0 * kPi - t);
            else if (t >= kPi)
                t2 = Single(t - kPi);
            else if (t >= kPi / 2.0)
                t2 = Single(kPi - t);
            else
                t2 = t;
            const float r = Single(tf.radius * (y / static_cast<double>(tf.height)));
            const float nx = Single(-r * std::sin(static_cast<double>(t2)));
            const float ny = Single(r * std::cos(static_cast<double>(t2)));
            if (t >= 3.0 * kPi / 2.0) {
                out[0] = Single(cx - nx);
                out[1] = Single(cy - ny);
            } else if (t >= kPi) {
                out[0] = Single(cx - nx);
                out[1] = Single(cy + ny);
            } else if (t >= kPi / 2.0) {
                out[0] = Single(cx + nx);
                out[1] = Single(cy + ny);
            } else {
                out[0] = Single(cx + nx);
                out[1] = Single(cy - ny);
            }
            return true;
        }
        case 2: {
            const float dx = Single(x - cx);
            const float dy = Single(y - cy);
            const float d2 = Single(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
            if (d2 == 0.0f) return false;
            out[0] = Single(cx + cx * cx * dx / d2);
            out[1] = Single(cy + cy * cy * dy / d2);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

void transformPolar(const TTransform& tf, int32_t x, int32_t y, float* out) { PolarInverse(tf, x, y, out); }

namespace {

// One ripple axis: the wave of n by tf.waveType. An axis whose tf.wavelength is 0
// (or whose tf.phase is unusable) carries no wave.
float RippleWave(const TTransform& tf, float n)
{
    if (!Usable(n)) return 0.0f;
    switch (tf.waveType) {
        case 1:
            return pixel::fmod2(n, 1.0f);
        case 2:
            return pixel::triangle(n);
        case 3:
            return noise::noise1(n);
        default:
            return Single(std::sin(static_cast<double>(n)));
    }
}

// The horizontal wave of row y and the vertical wave of column x: each axis
// is driven by the other coordinate alone.
float RippleRowWave(const TTransform& tf, int32_t y)
{
    return RippleWave(tf, Single(y / static_cast<double>(tf.xWavelength)));
}
float RippleColumnWave(const TTransform& tf, int32_t x)
{
    return RippleWave(tf, Single(x / static_cast<double>(tf.yWavelength)));
}

void RipplePair(const TTransform& tf, int32_t x, int32_t y, float rowWave, float columnWave, float* out)
{
    out[0] = Single(x + static_cast<double>(tf.xAmplitude) * rowWave);
    out[1] = Single(y + static_cast<double>(tf.yAmplitude) * columnWave);
}

}  // namespace

void transformRipple(const TTransform& tf, int32_t x, int32_t y, float* out)
{
    RipplePair(tf, x, y, RippleRowWave(tf, y), RippleColumnWave(tf, x), out);
}

void transformRotate(const TTransform& tf, int32_t x, int32_t y, float* out)
{
    out[0] = Single(static_cast<double>(x) * tf.vcos - static_cast<double>(y) * tf.vsin);
    out[1] = Single(static_cast<double>(y) * tf.vcos + static_cast<double>(x) * tf.vsin);
}

void transformShear(const TTransform& tf, int32_t x, int32_t y, float* out)
{
    out[0] = Single(x + static_cast<double>(tf.xoffset) + static_cast<double>(y) * tf.shx);
    out[1] = Single(y + static_cast<double>(tf.yoffset) + static_cast<double>(x) * tf.shy);
}

void transformWater(const TTransform& tf, int32_t x, int32_t y, float* out)
{
    const float dx = Single(x - static_cast<double>(tf.icentreX));
    const float dy = Single(y - static_cast<double>(tf.icentreY));
    const float d2 = Single(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    // Outside the circle, and for a circle of radius 0 or waves of length 0
    // (which have no shape), the pixel stays where it is.
    if (d2 > tf.radius2 || tf.radius == 0.0f || tf.wavelength == 0.0f) {
        out[0] = static_cast<float>(x);
        out[1] = static_cast<float>(y);
        return;
    }
    const float d = Single(std::sqrt(static_cast<double>(d2)));
    // The scratch value is local: rows may run on several threads.
    float a = Single(tf.amplitude * std::sin(d / static_cast<double>(tf.wavelength) * 2.0 * kPi - tf.phase));
    a = Single(a * (static_cast<double>(tf.radius) - d) / tf.radius);
    if (d != 0.0f) a = Single(a * static_cast<double>(tf.wavelength) / d);
    out[0] = Single(x + static_cast<double>(dx) * a);
    out[1] = Single(y + static_cast<double>(dy) * a);
}

void transformDisplace(const TTransform& tf, int32_t x, int32_t y, float* out)
{
    if (!TablesUsable(tf)) {  // no usable map: the identity
        out[0] = static_cast<float>(x);
        out[1] = static_cast<float>(y);
        return;
    }
    const int64_t i = TiledIndex(tf, x, y);
    out[0] = Single(x + static_cast<double>(tf.amount) * tf.xmap[static_cast<std::size_t>(i)]);
    out[1] = Single(y + static_cast<double>(tf.amount) * tf.ymap[static_cast<std::size_t>(i)]);
}

void transformRefraction(const TTransform& tf, int32_t x, int32_t y, float* out)
{
    if (tf.rolledMap != nullptr) {  // a map given by its values, rolled
        const int32_t v = tf.rolledMap[TiledIndex(tf, x - tf.rollX, y - tf.rollY)];
        out[0] = Single(x + static_cast<double>(tf.amount) * v / 3.0);
        out[1] = Single(y + static_cast<double>(tf.amount) * v / 3.0);
        return;
    }
    out[0] = static_cast<float>(x);  // no usable map: the identity
    out[1] = static_cast<float>(y);
}

void transformInverse(const TTransform& tf, int32_t x, int32_t y, float* out) { Inverse(tf, x, y, out); }

namespace {

// Where pixel (x, y) samples: the top-left tap and the fractions toward
// the others. `pair` keeps its value where the coordinate function leaves it.
struct TSamplePoint {
    int32_t sx, sy;
    float fx, fy;
};
TSamplePoint SamplePoint(const TTransform& tf, int32_t x, int32_t y, float rowWave,
                         const std::vector<float>& columnWaves, float* pair)
{
    if (tf.kind == kRipple)
        RipplePair(tf, x, y, rowWave, columnWaves[static_cast<std::size_t>(x)], pair);
    else
        Inverse(tf, x, y, pair);
    const float u = Sanitised(pair[0]);
    const float v = Sanitised(pair[1]);
    const int32_t sx = noise::floor(u);
    const int32_t sy = noise::floor(v);
    return {sx, sy, Single(static_cast<double>(u) - sx), Single(static_cast<double>(v) - sy)};
}

// Where a tap of the bilinear sample lies: its index among the picture's
// pixels, or -1 for the black outside the picture (edge action "none").
int64_t TapIndex(uint8_t edgeAction, int32_t w, int32_t h, int32_t x, int32_t y)
{
    if (x >= 0 && x < w && y >= 0 && y < h) return static_cast<int64_t>(y) * w + x;
    switch (edgeAction) {
        case MCLAMP:
            return static_cast<int64_t>(pixel::fmod(y, h)) * w + pixel::fmod(x, w);
        case WRAP:
            return static_cast<int64_t>(pixel::clamp3(y, 0, h - 1)) * w + pixel::clamp3(x, 0, w - 1);
        default:
            return -1;
    }
}

// A transform of an unpadded bitmap onto itself (a kind whose coordinate
// function always gives a pair), on the workers, with the pixels of the
// raster-order pass: that pass reads the picture as it was wherever a tap
// lies at or after the pixel being written, and the new value where it lies
// before. The rows run as a wavefront from a copy of the picture: each row
// left to right, a tap at or after the pixel read from the copy, a tap
// before it from the picture: in this row as written, in an earlier row once
// that row has finished the tap's column. Yields and stops are the
// raster-order pass's: a stop at a row leaves the rows before it finished.
void InPlaceWavefront(const TTransform& tf, TBitmap& bitmap, const std::vector<float>& columnWaves)
{
    const int32_t W = bitmap.Width(), H = bitmap.Height();
    TAlphaColor* const pixels = pixel::DstData.Slots();
    const std::vector<TAlphaColor> before(pixels, pixels + static_cast<int64_t>(W) * H);
    pixel::PassRowsWavefront(H, W, pixel::YieldAndTestStop, [&](int y, pixel::TWaveRow& wave) {
        const float rowWave = tf.kind == kRipple ? RippleRowWave(tf, y) : 0.0f;
        const int64_t rowStart = static_cast<int64_t>(y) * W;
        const int64_t aboveStart = rowStart - W;
        // The tap at index i for pixel `at` of this row.
        const auto tap = [&](int64_t i, int64_t at) -> TAlphaColor {
            if (i < 0) return 0xFF000000u;
            if (i >= at) return before[static_cast<std::size_t>(i)];
            if (i < rowStart) {
                if (i >= aboveStart)
                    wave.WaitAbove(static_cast<int>(i - aboveStart) + 1);
                else
                    wave.WaitRow(static_cast<int>(i / W), static_cast<int>(i % W) + 1);
            }
            return pixels[i];
        };
        for (int32_t x = 0; x < W; ++x) {
            float pair[2];
            const TSamplePoint p = SamplePoint(tf, x, y, rowWave, columnWaves, pair);
            const int64_t at = rowStart + x;
            TAlphaColor nw, ne, sw, se;
            if (p.sx >= 0 && p.sx < W - 1 && p.sy >= 0 && p.sy < H - 1) {
                const int64_t i = static_cast<int64_t>(p.sy) * W + p.sx;
                if (i >= at) {  // all four at or after the pixel
                    const TAlphaColor* b = before.data() + i;
                    nw = b[0];
                    ne = b[1];
                    sw = b[W];
                    se = b[W + 1];
                } else {
                    nw = tap(i, at);
                    ne = tap(i + 1, at);
                    sw = tap(i + W, at);
                    se = tap(i + W + 1, at);
                }
            } else {
                nw = tap(TapIndex(tf.edgeAction, W, H, p.sx, p.sy), at);
                ne = tap(TapIndex(tf.edgeAction, W, H, p.sx + 1, p.sy), at);
                sw = tap(TapIndex(tf.edgeAction, W, H, p.sx, p.sy + 1), at);
                se = tap(TapIndex(tf.edgeAction, W, H, p.sx + 1, p.sy + 1), at);
            }
            pixels[at] = pixel::bilinearInterpolate(p.fx, p.fy, nw, ne, sw, se);
            wave.Finished(x + 1);
        }
    });
}

}  // namespace

void TransformFilter(const TBitmap& source, TBitmap& destination, const TTransform& tf)
{
    pixel::RefreshFilter();
    const uint8_t kind = tf.kind;
    const int32_t W = source.Width(), H = source.Height();
    const int32_t DW = destination.Width();
    TBitmapData sourceData;
    pixel::ScopedMap sourceMap(const_cast<TBitmap&>(source), sourceData);  // read only
    if (!sourceMap) return;
    pixel::ScopedMap destinationMap(destination, pixel::DstData);
    if (!destinationMap) return;
    if ((kind == kMarble || (kind == kRipple && tf.waveType == 3)) && noise::p.empty()) noise::init();

    // The same bitmap as source and destination: the pass reads what it has
    // written, so it keeps raster order on this thread.
    const bool inPlace = &source == &destination;
    std::vector<TAlphaColor> copy;
    const TAlphaColor* pixels = pass::LinearPixels(source, sourceData, copy);
    const bool neverWrites = kind > kRefraction || (kind == kPolar && tf.PolarMode > 2);
    std::vector<float> columnWaves;
    if (kind == kRipple)
        for (int32_t x = 0; x < DW; ++x) columnWaves.push_back(RippleColumnWave(tf, x));

    if (inPlace && kind != kPolar && kind <= kRefraction && pass::Unpadded(destination, pixel::DstData) &&
        platform::WorkerCount() > 1) {
        InPlaceWavefront(tf, destination, columnWaves);
        return;
    }

    pass::Rows(destination.Height(), !inPlace, [&](int y) {
        // The pair carried into this row: the last one written in the rows before.
        float pair[2] = {0.0f, 0.0f};
        if (!neverWrites) {
            bool found = false;
            for (int32_t yy = y - 1; yy >= 0 && !found; --yy)
                for (int32_t xx = DW - 1; xx >= 0 && !found; --xx) found = Inverse(tf, xx, yy, pair);
        }
        // The ripple's waves depend on one coordinate each: the row's once,
        // the columns' once per pass, the same values as pixel by pixel.
        const float rowWave = kind == kRipple ? RippleRowWave(tf, y) : 0.0f;
        pass::WithLinearRow(destination, pixel::DstData, y, [&](TAlphaColor* row) {
            for (int32_t x = 0; x < DW; ++x) {
                const auto [sx, sy, fx, fy] = SamplePoint(tf, x, y, rowWave, columnWaves, pair);
                TAlphaColor nw, ne, sw, se;
                if (sx >= 0 && sx < W - 1 && sy >= 0 && sy < H - 1) {
                    const TAlphaColor* p = pixels + static_cast<int64_t>(sy) * W + sx;
                    nw = p[0];
                    ne = p[1];
                    sw = p[W];
                    se = p[W + 1];
                } else {
                    nw = getPixel(tf.edgeAction, pixels, W, H, sx, sy);
                    ne = getPixel(tf.edgeAction, pixels, W, H, sx + 1, sy);
                    sw = getPixel(tf.edgeAction, pixels, W, H, sx, sy + 1);
                    se = getPixel(tf.edgeAction, pixels, W, H, sx + 1, sy + 1);
                }
                row[x] = pixel::bilinearInterpolate(fx, fy, nw, ne, sw, se);
            }
        });
    });
}

TTransform KaleidoscopeTransform(const TBitmap& source, const TKaleidoscopeParams& params)
{
    return {.kind = kKaleidoscope,
            .edgeAction = params.edgeAction,
            .angle = params.angle,
            .angle2 = params.angle2,
            .sides = params.sides,
            .radius = params.radius,
            .icentreX = Single(source.Width() * static_cast<double>(params.centreX)),
            .icentreY = Single(source.Height() * static_cast<double>(params.centreY))};
}

TTransform MarbleTransform(const TMarbleParams& params)
{
    TTransform tf{.kind = kMarble, .edgeAction = params.edgeAction, .xScale = params.xScale};
    for (int i = 0; i < 256; ++i) {
        const float a = Single(2.0 * kPi * i / 256.0 * params.turbulence);
        const auto at = static_cast<std::size_t>(i);
        tf.sinTable[at] = Single(-static_cast<double>(params.yScale) * std::sin(static_cast<double>(a)));
        tf.cosTable[at] = Single(static_cast<double>(params.yScale) * std::cos(static_cast<double>(a)));
    }
    return tf;
}

TTransform PolarTransform(const TBitmap& source, const TPolarParams& params)
{
    TTransform tf{.kind = kPolar, .edgeAction = params.edgeAction, .PolarMode = params.mode};
    tf.width = static_cast<float>(source.Width());
    tf.height = static_cast<float>(source.Height());
    tf.centreX = Single(tf.width / 2.0);
    tf.centreY = Single(tf.height / 2.0);
    tf.radius = tf.centreY > tf.centreX ? tf.centreY : tf.centreX;
    return tf;
}

TTransform RippleTransform(const TRippleParams& params)
{
    return {.kind = kRipple,
            .edgeAction = params.edgeAction,
            .xAmplitude = params.xAmplitude,
            .yAmplitude = params.yAmplitude,
            .xWavelength = params.xWavelength,
            .yWavelength = params.yWavelength,
            .waveType = params.waveType};
}

TTransform RotateTransform(const TRotateParams& params)
{
    return {.kind = kRotate,
            .edgeAction = params.edgeAction,
            .vcos = Single(std::cos(static_cast<double>(params.angle))),
            .vsin = Single(std::sin(static_cast<double>(params.angle)))};
}

TTransform ShearTransform(const TShearParams& params)
{
    return {.kind = kShear,
            .edgeAction = params.edgeAction,
            .shx = Single(std::sin(static_cast<double>(params.xAngle))),
            .shy = Single(std::sin(static_cast<double>(params.yAngle))),
            .xoffset = params.xOffset,
            .yoffset = params.yOffset};
}

TTransform WaterTransform(const TWaterParams& params)
{
    return {.kind = kWater,
            .edgeAction = params.edgeAction,
            .radius = params.radius,
            .icentreX = params.icentreX,
            .icentreY = params.icentreY,
            .amplitude = params.amplitude,
            .wavelength = params.wavelength,
            .phase = params.phase,
            .radius2 = Single(static_cast<double>(params.radius) * params.radius)};
}

bool DisplaceTransform(const TBitmap& map, int32_t destinationWidth, const TDisplaceParams& params, TTransform& tf)
{
    tf = TTransform{.kind = kDisplace, .edgeAction = params.edgeAction, .amount = params.amount};
    TBitmapData mapData;
    pixel::ScopedMap mapped(const_cast<TBitmap&>(map), mapData);  // read only
    if (!mapped) return true;  // no tables: the identity
    const int32_t dw = map.Width(), dh = map.Height();
    const int64_t count = static_cast<int64_t>(dw) * dh;
    // The map's values, (R + G + B) / 8 per pixel, one yield per destination
    // row's worth of them.
    std::vector<int16_t> m(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        if (destinationWidth > 0 && i % destinationWidth == 0 && pixel::YieldAndTestStop()) return false;
        const uint32_t c = mapPixels(map, mapData, i);
        m[static_cast<std::size_t>(i)] =
            static_cast<int16_t>((pixel::RedComponent(c) + pixel::GreenComponent(c) + pixel::BlueComponent(c)) / 8);
    }
    tf.dw = dw;
    tf.dh = dh;
    tf.xmap.resize(static_cast<std::size_t>(count));
    tf.ymap.resize(static_cast<std::size_t>(count));
    const auto at = [&](int64_t i) { return m[static_cast<std::size_t>(i)]; };
    for (int32_t y = 0; y < dh; ++y) {
        const int64_t j1 = static_cast<int64_t>((y + dh - 1) % dh) * dw, j2 = static_cast<int64_t>(y) * dw,
                      j3 = static_cast<int64_t>((y + 1) % dh) * dw;
        for (int32_t x = 0; x < dw; ++x) {
            const int64_t k1 = (x + dw - 1) % dw, k2 = x, k3 = (x + 1) % dw;
            const std::size_t i = static_cast<std::size_t>(j2 + x);
            tf.xmap[i] =
                static_cast<int16_t>(at(k1 + j1) + at(k1 + j2) + at(k1 + j3) - at(k3 + j1) - at(k3 + j2) - at(k3 + j3));
            tf.ymap[i] =
                static_cast<int16_t>(at(k1 + j3) + at(k2 + j3) + at(k3 + j3) - at(k1 + j1) - at(k2 + j1) - at(k3 + j1));
        }
    }
    return true;
}

TTransform RefractionTransform(const TRolledMap& map, const TRefractionParams& params)
{
    TTransform tf{.kind = kRefraction, .edgeAction = params.edgeAction, .amount = params.amount};
    const int64_t count = static_cast<int64_t>(map.mapWidth) * map.mapHeight;
    if (map.mapWidth <= 0 || map.mapHeight <= 0 || map.values.size() < static_cast<std::size_t>(count))
        return tf;  // no usable map: the identity
    tf.dw = map.mapWidth;
    tf.dh = map.mapHeight;
    tf.rolledMap = map.values.data();
    tf.rollX = map.dx % map.mapWidth;
    tf.rollY = map.dy % map.mapHeight;
    return tf;
}

void KaleidoscopeFilter(const TBitmap& source, TBitmap& destination, const TKaleidoscopeParams& params)
{
    pixel::RefreshFilter();
    TransformFilter(source, destination, KaleidoscopeTransform(source, params));
}

void MarbleFilter(const TBitmap& source, TBitmap& destination, const TMarbleParams& params)
{
    pixel::RefreshFilter();
    TransformFilter(source, destination, MarbleTransform(params));
}

void PolarFilter(const TBitmap& source, TBitmap& destination, const TPolarParams& params)
{
    pixel::RefreshFilter();
    TransformFilter(source, destination, PolarTransform(source, params));
}

void RippleFilter(const TBitmap& source, TBitmap& destination, const TRippleParams& params)
{
    pixel::RefreshFilter();
    TransformFilter(source, destination, RippleTransform(params));
}

void RotateFilter(const TBitmap& source, TBitmap& destination, const TRotateParams& params)
{
    pixel::RefreshFilter();
    TransformFilter(source, destination, RotateTransform(params));
}

void ShearFilter(const TBitmap& source, TBitmap& destination, const TShearParams& params)
{
    pixel::RefreshFilter();
    TransformFilter(source, destination, ShearTransform(params));
}

void DisplaceFilter(const TBitmap& source, TBitmap& destination, const TBitmap& map, const TDisplaceParams& params)
{
    pixel::RefreshFilter();
    pixel::DstData = TBitmapData{};
    TTransform tf;
    if (!DisplaceTransform(map, destination.Width(), params, tf)) return;
    pixel::TimerCount = 0;
    TransformFilter(source, destination, tf);
}

namespace {

// R + G + B of a map pixel: the refraction's value.
inline uint16_t RefractionValue(uint32_t c)
{
    return static_cast<uint16_t>(pixel::RedComponent(c) + pixel::GreenComponent(c) + pixel::BlueComponent(c));
}

// The start of every refraction.
void StartRefraction()
{
    pixel::RefreshFilter();
    pixel::DstData = TBitmapData{};
}

// The pass over a map given by its values, read in place (no tables of the
// map's size).
void Refract(const TBitmap& source, TBitmap& destination, const TRolledMap& map, const TRefractionParams& params)
{
    pixel::TimerCount = 0;
    TransformFilter(source, destination, RefractionTransform(map, params));
}

}  // namespace

void RefractionFilter(const TBitmap& source, TBitmap& destination, const TBitmap& map, const TRefractionParams& params)
{
    StartRefraction();
    std::vector<uint16_t> values;
    {
        TBitmapData mapData;
        pixel::ScopedMap mapped(const_cast<TBitmap&>(map), mapData);  // read only
        if (!mapped || map.IsEmpty()) {  // no usable map: the identity
            Refract(source, destination, {.values = values}, params);
            return;
        }
        // The map's values, one yield per destination row's worth of them.
        const int32_t destinationWidth = destination.Width();
        const int64_t count = static_cast<int64_t>(map.Width()) * map.Height();
        values.resize(static_cast<std::size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            if (destinationWidth > 0 && i % destinationWidth == 0 && pixel::YieldAndTestStop()) return;
            values[static_cast<std::size_t>(i)] = RefractionValue(mapPixels(map, mapData, i));
        }
    }
    Refract(source, destination, {.values = values, .mapWidth = map.Width(), .mapHeight = map.Height()}, params);
}

std::vector<uint16_t> RefractionValues(const TBitmap& map)
{
    TBitmapData mapData;
    pixel::ScopedMap mapped(const_cast<TBitmap&>(map), mapData);  // read only
    if (!mapped) return {};
    const int64_t count = static_cast<int64_t>(map.Width()) * map.Height();
    std::vector<uint16_t> values(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = RefractionValue(mapPixels(map, mapData, i));
    return values;
}

void RefractionFilterRolled(TBitmap& bitmap, const TRolledMap& map, const TRefractionParams& params)
{
    StartRefraction();
    const int64_t count = static_cast<int64_t>(map.mapWidth) * map.mapHeight;
    const bool usable =
        map.mapWidth > 0 && map.mapHeight > 0 && map.values.size() >= static_cast<std::size_t>(count);
    // The yields of a walk over the map, one per row of the picture's width.
    const int32_t destinationWidth = bitmap.Width();
    if (usable && destinationWidth > 0)
        for (int64_t i = 0; i < count; i += destinationWidth)
            if (pixel::YieldAndTestStop()) return;
    Refract(bitmap, bitmap, map, params);  // without a usable map: the identity
}

}  // namespace filters
