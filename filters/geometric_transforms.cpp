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

uint8_t edgeAction = MCLAMP;
float angle = 0, angle2 = 0, centreX = 0, centreY = 0, radius = 0, icentreX = 0, icentreY = 0;
int32_t sides = 0;
float xScale = 0, yScale = 0, amount = 0, turbulence = 0;
std::array<float, 256> sinTable{}, cosTable{};
uint8_t PolarMode = 0;
float width = 0, height = 0;
float xAmplitude = 0, yAmplitude = 0, xWavelength = 0, yWavelength = 0;
uint8_t waveType = 0;
float vcos = 1, vsin = 0;
float shx = 0, shy = 0, xoffset = 0, yoffset = 0;
float amplitude = 0, wavelength = 0, phase = 0, radius2 = 0;
int32_t dw = 0, dh = 0;
std::vector<int16_t> xmap, ymap;
// The refraction's map values (R + G + B of each map pixel) and their roll:
// RefractionFilter keeps its map's values here after the pass, as the
// displacement keeps its tables.
std::vector<uint16_t> refractionValues;
const uint16_t* rolledMap = nullptr;
int32_t rollX = 0, rollY = 0;

TAlphaColor getPixel(const TAlphaColor* pixels, int32_t w, int32_t h, int32_t x, int32_t y)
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

bool PolarInverse(int32_t x, int32_t y, float* out);

// The pair for a pixel; false when the coordinate function leaves it as it is.
bool Inverse(uint8_t kind, int32_t x, int32_t y, float* out)
{
    switch (kind) {
        case kKaleidoscope:
            transformKaleidoscope(x, y, out);
            return true;
        case kMarble:
            transformMarble(x, y, out);
            return true;
        case kPolar:
            return PolarInverse(x, y, out);
        case kRipple:
            transformRipple(x, y, out);
            return true;
        case kRotate:
            transformRotate(x, y, out);
            return true;
        case kShear:
            transformShear(x, y, out);
            return true;
        case kWater:
            transformWater(x, y, out);
            return true;
        case kDisplace:
            transformDisplace(x, y, out);
            return true;
        case kRefraction:
            transformRefraction(x, y, out);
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
int64_t TiledIndex(int32_t x, int32_t y) { return static_cast<int64_t>(pixel::fmod(y, dh)) * dw + pixel::fmod(x, dw); }

bool TablesUsable()
{
    return dw > 0 && dh > 0 && xmap.size() >= static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh) &&
           ymap.size() == xmap.size();
}

}  // namespace

void transformKaleidoscope(int32_t x, int32_t y, float* out)
{
    const float dx = Single(x - static_cast<double>(icentreX));
    const float dy = Single(y - static_cast<double>(icentreY));
    float r = Single(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    float t = Single(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) - angle - angle2);
    t = SafeTriangle(Single(t / kPi * sides * 0.5));
    if (radius != 0.0f) {
        const float c = Single(std::cos(static_cast<double>(t)));
        const float rc = Single(radius / static_cast<double>(c));
        r = Single(rc * static_cast<double>(SafeTriangle(Single(r / static_cast<double>(rc)))));
    } else {
        t = Single(static_cast<double>(t) + angle);
    }
    out[0] = Single(icentreX + r * std::cos(static_cast<double>(t)));
    out[1] = Single(icentreY + r * std::sin(static_cast<double>(t)));
}

void transformMarble(int32_t x, int32_t y, float* out)
{
    const float nx = Single(x / static_cast<double>(xScale));
    const float ny = Single(y / static_cast<double>(xScale));
    // A zero (or unusable) scale gives no noise offset instead of noise of
    // infinite coordinates.
    const float n = Usable(nx) && Usable(ny) ? noise::noise2(nx, ny) : 0.0f;
    const int32_t d = Usable(127.0 * (1.0 + n)) ? pixel::clamp(platform::Trunc32(127.0 * (1.0 + n))) : 127;
    out[0] = Single(x + static_cast<double>(sinTable[static_cast<std::size_t>(d)]));
    out[1] = Single(y + static_cast<double>(cosTable[static_cast<std::size_t>(d)]));
}

namespace {

// The polar pair; false where the pair is left as it was.
bool PolarInverse(int32_t x, int32_t y, float* out)
{
    const double cx = centreX, cy = centreY;
    switch (PolarMode) {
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
            out[0] = Single((width - 1.0) - (width - 1.0) / (2.0 * kPi) * t);
            out[1] = Single(static_cast<double>(height) * r / radius);
            return true;
        }
        case 1: {
            const float t = Single(x / static_cast<double>(width) * kPi * 2.0);
            float t2;
            if (t >= 3.0 * kPi / 2.0)
                t2 = Single(2.0 * kPi - t);
            else if (t >= kPi)
                t2 = Single(t - kPi);
            else if (t >= kPi / 2.0)
                t2 = Single(kPi - t);
            else
                t2 = t;
            const float r = Single(radius * (y / static_cast<double>(height)));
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

void transformPolar(int32_t x, int32_t y, float* out) { PolarInverse(x, y, out); }

namespace {

// One ripple axis: the wave of n by waveType. An axis whose wavelength is 0
// (or whose phase is unusable) carries no wave.
float RippleWave(float n)
{
    if (!Usable(n)) return 0.0f;
    switch (waveType) {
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
float RippleRowWave(int32_t y) { return RippleWave(Single(y / static_cast<double>(xWavelength))); }
float RippleColumnWave(int32_t x) { return RippleWave(Single(x / static_cast<double>(yWavelength))); }

void RipplePair(int32_t x, int32_t y, float rowWave, float columnWave, float* out)
{
    out[0] = Single(x + static_cast<double>(xAmplitude) * rowWave);
    out[1] = Single(y + static_cast<double>(yAmplitude) * columnWave);
}

}  // namespace

void transformRipple(int32_t x, int32_t y, float* out) { RipplePair(x, y, RippleRowWave(y), RippleColumnWave(x), out); }

void transformRotate(int32_t x, int32_t y, float* out)
{
    out[0] = Single(static_cast<double>(x) * vcos - static_cast<double>(y) * vsin);
    out[1] = Single(static_cast<double>(y) * vcos + static_cast<double>(x) * vsin);
}

void transformShear(int32_t x, int32_t y, float* out)
{
    out[0] = Single(x + static_cast<double>(xoffset) + static_cast<double>(y) * shx);
    out[1] = Single(y + static_cast<double>(yoffset) + static_cast<double>(x) * shy);
}

void transformWater(int32_t x, int32_t y, float* out)
{
    const float dx = Single(x - static_cast<double>(icentreX));
    const float dy = Single(y - static_cast<double>(icentreY));
    const float d2 = Single(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    // Outside the circle, and for a circle of radius 0 or waves of length 0
    // (which have no shape), the pixel stays where it is.
    if (d2 > radius2 || radius == 0.0f || wavelength == 0.0f) {
        out[0] = static_cast<float>(x);
        out[1] = static_cast<float>(y);
        return;
    }
    const float d = Single(std::sqrt(static_cast<double>(d2)));
    // The scratch value is local: rows may run on several threads.
    float a = Single(amplitude * std::sin(d / static_cast<double>(wavelength) * 2.0 * kPi - phase));
    a = Single(a * (static_cast<double>(radius) - d) / radius);
    if (d != 0.0f) a = Single(a * static_cast<double>(wavelength) / d);
    out[0] = Single(x + static_cast<double>(dx) * a);
    out[1] = Single(y + static_cast<double>(dy) * a);
}

void transformDisplace(int32_t x, int32_t y, float* out)
{
    if (!TablesUsable()) {  // no usable map: the identity
        out[0] = static_cast<float>(x);
        out[1] = static_cast<float>(y);
        return;
    }
    const int64_t i = TiledIndex(x, y);
    out[0] = Single(x + static_cast<double>(amount) * xmap[static_cast<std::size_t>(i)]);
    out[1] = Single(y + static_cast<double>(amount) * ymap[static_cast<std::size_t>(i)]);
}

void transformRefraction(int32_t x, int32_t y, float* out)
{
    if (rolledMap != nullptr) {  // a map given by its values, rolled
        const int32_t v = rolledMap[TiledIndex(x - rollX, y - rollY)];
        out[0] = Single(x + static_cast<double>(amount) * v / 3.0);
        out[1] = Single(y + static_cast<double>(amount) * v / 3.0);
        return;
    }
    if (!TablesUsable()) {
        out[0] = static_cast<float>(x);
        out[1] = static_cast<float>(y);
        return;
    }
    // A map at least as large as the picture is read at (x, y) itself; a
    // smaller one tiles, as the displacement map does.
    const int64_t i = TiledIndex(x, y);
    out[0] = Single(x + static_cast<double>(amount) * xmap[static_cast<std::size_t>(i)] / 3.0);
    out[1] = Single(y + static_cast<double>(amount) * ymap[static_cast<std::size_t>(i)] / 3.0);
}

void transformInverse(uint8_t kind, int32_t x, int32_t y, float* out) { Inverse(kind, x, y, out); }

namespace {

// Where pixel (x, y) samples: the top-left tap and the fractions toward
// the others. `pair` keeps its value where the coordinate function leaves it.
struct TSamplePoint {
    int32_t sx, sy;
    float fx, fy;
};
TSamplePoint SamplePoint(uint8_t kind, int32_t x, int32_t y, float rowWave, const std::vector<float>& columnWaves,
                         float* pair)
{
    if (kind == kRipple)
        RipplePair(x, y, rowWave, columnWaves[static_cast<std::size_t>(x)], pair);
    else
        Inverse(kind, x, y, pair);
    const float u = Sanitised(pair[0]);
    const float v = Sanitised(pair[1]);
    const int32_t sx = noise::floor(u);
    const int32_t sy = noise::floor(v);
    return {sx, sy, Single(static_cast<double>(u) - sx), Single(static_cast<double>(v) - sy)};
}

// Where a tap of the bilinear sample lies: its index among the picture's
// pixels, or -1 for the black outside the picture (edge action "none").
int64_t TapIndex(int32_t w, int32_t h, int32_t x, int32_t y)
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
void InPlaceWavefront(uint8_t kind, TBitmap& bitmap, const std::vector<float>& columnWaves)
{
    const int32_t W = bitmap.Width(), H = bitmap.Height();
    TAlphaColor* const pixels = pixel::DstData.Slots();
    const std::vector<TAlphaColor> before(pixels, pixels + static_cast<int64_t>(W) * H);
    pixel::PassRowsWavefront(H, W, pixel::YieldAndTestStop, [&](int y, pixel::TWaveRow& wave) {
        const float rowWave = kind == kRipple ? RippleRowWave(y) : 0.0f;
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
            const TSamplePoint p = SamplePoint(kind, x, y, rowWave, columnWaves, pair);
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
                nw = tap(TapIndex(W, H, p.sx, p.sy), at);
                ne = tap(TapIndex(W, H, p.sx + 1, p.sy), at);
                sw = tap(TapIndex(W, H, p.sx, p.sy + 1), at);
                se = tap(TapIndex(W, H, p.sx + 1, p.sy + 1), at);
            }
            pixels[at] = pixel::bilinearInterpolate(p.fx, p.fy, nw, ne, sw, se);
            wave.Finished(x + 1);
        }
    });
}

}  // namespace

void TransformFilter(const TBitmap& source, TBitmap& destination, uint8_t kind)
{
    pixel::RefreshFilter();
    const int32_t W = source.Width(), H = source.Height();
    const int32_t DW = destination.Width();
    TBitmapData sourceData;
    pixel::ScopedMap sourceMap(const_cast<TBitmap&>(source), sourceData);  // read only
    if (!sourceMap) return;
    pixel::ScopedMap destinationMap(destination, pixel::DstData);
    if (!destinationMap) return;
    if ((kind == kMarble || (kind == kRipple && waveType == 3)) && noise::p.empty()) noise::init();

    // The same bitmap as source and destination: the pass reads what it has
    // written, so it keeps raster order on this thread.
    const bool inPlace = &source == &destination;
    std::vector<TAlphaColor> copy;
    const TAlphaColor* pixels = pass::LinearPixels(source, sourceData, copy);
    const bool neverWrites = kind > kRefraction || (kind == kPolar && PolarMode > 2);
    std::vector<float> columnWaves;
    if (kind == kRipple)
        for (int32_t x = 0; x < DW; ++x) columnWaves.push_back(RippleColumnWave(x));

    if (inPlace && kind != kPolar && kind <= kRefraction && pass::Unpadded(destination, pixel::DstData) &&
        platform::WorkerCount() > 1) {
        InPlaceWavefront(kind, destination, columnWaves);
        return;
    }

    pass::Rows(destination.Height(), !inPlace, [&](int y) {
        // The pair carried into this row: the last one written in the rows before.
        float pair[2] = {0.0f, 0.0f};
        if (!neverWrites) {
            bool found = false;
            for (int32_t yy = y - 1; yy >= 0 && !found; --yy)
                for (int32_t xx = DW - 1; xx >= 0 && !found; --xx) found = Inverse(kind, xx, yy, pair);
        }
        // The ripple's waves depend on one coordinate each: the row's once,
        // the columns' once per pass, the same values as pixel by pixel.
        const float rowWave = kind == kRipple ? RippleRowWave(y) : 0.0f;
        pass::WithLinearRow(destination, pixel::DstData, y, [&](TAlphaColor* row) {
            for (int32_t x = 0; x < DW; ++x) {
                const auto [sx, sy, fx, fy] = SamplePoint(kind, x, y, rowWave, columnWaves, pair);
                TAlphaColor nw, ne, sw, se;
                if (sx >= 0 && sx < W - 1 && sy >= 0 && sy < H - 1) {
                    const TAlphaColor* p = pixels + static_cast<int64_t>(sy) * W + sx;
                    nw = p[0];
                    ne = p[1];
                    sw = p[W];
                    se = p[W + 1];
                } else {
                    nw = getPixel(pixels, W, H, sx, sy);
                    ne = getPixel(pixels, W, H, sx + 1, sy);
                    sw = getPixel(pixels, W, H, sx, sy + 1);
                    se = getPixel(pixels, W, H, sx + 1, sy + 1);
                }
                row[x] = pixel::bilinearInterpolate(fx, fy, nw, ne, sw, se);
            }
        });
    });
}

void KaleidoscopeFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, float angleValue, float angle2Value,
                        float centreXValue, float centreYValue, int32_t sidesValue, float radiusValue)
{
    pixel::RefreshFilter();
    edgeAction = edge;
    angle = angleValue;
    angle2 = angle2Value;
    centreX = centreXValue;
    centreY = centreYValue;
    sides = sidesValue;
    radius = radiusValue;
    icentreX = Single(source.Width() * static_cast<double>(centreX));
    icentreY = Single(source.Height() * static_cast<double>(centreY));
    TransformFilter(source, destination, kKaleidoscope);
}

void MarbleFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, float xScaleValue, float yScaleValue,
                  float amountValue, float turbulenceValue)
{
    pixel::RefreshFilter();
    edgeAction = edge;
    xScale = xScaleValue;
    yScale = yScaleValue;
    amount = amountValue;
    turbulence = turbulenceValue;
    for (int i = 0; i < 256; ++i) {
        const float a = Single(2.0 * kPi * i / 256.0 * turbulence);
        sinTable[static_cast<std::size_t>(i)] = Single(-static_cast<double>(yScale) * std::sin(static_cast<double>(a)));
        cosTable[static_cast<std::size_t>(i)] = Single(static_cast<double>(yScale) * std::cos(static_cast<double>(a)));
    }
    TransformFilter(source, destination, kMarble);
}

void PolarFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, uint8_t mode)
{
    pixel::RefreshFilter();
    edgeAction = edge;
    PolarMode = mode;
    width = static_cast<float>(source.Width());
    height = static_cast<float>(source.Height());
    centreX = Single(width / 2.0);
    centreY = Single(height / 2.0);
    radius = centreY > centreX ? centreY : centreX;
    TransformFilter(source, destination, kPolar);
}

void RippleFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, float xAmplitudeValue,
                  float yAmplitudeValue, float xWavelengthValue, float yWavelengthValue, uint8_t waveTypeValue)
{
    pixel::RefreshFilter();
    edgeAction = edge;
    xAmplitude = xAmplitudeValue;
    yAmplitude = yAmplitudeValue;
    xWavelength = xWavelengthValue;
    yWavelength = yWavelengthValue;
    waveType = waveTypeValue;
    TransformFilter(source, destination, kRipple);
}

void RotateFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, float angleValue)
{
    pixel::RefreshFilter();
    edgeAction = edge;
    vcos = Single(std::cos(static_cast<double>(angleValue)));
    vsin = Single(std::sin(static_cast<double>(angleValue)));
    TransformFilter(source, destination, kRotate);
}

void ShearFilter(const TBitmap& source, TBitmap& destination, uint8_t edge, float xAngle, float yAngle, float xOffset,
                 float yOffset)
{
    pixel::RefreshFilter();
    edgeAction = edge;
    shx = Single(std::sin(static_cast<double>(xAngle)));
    shy = Single(std::sin(static_cast<double>(yAngle)));
    xoffset = xOffset;
    yoffset = yOffset;
    TransformFilter(source, destination, kShear);
}

namespace {

// The tables of displace and refraction from a map: value(colour) per map
// pixel, then tables(values). False when a stop came during the walk.
// A map that cannot be mapped (an empty one among them) leaves empty tables,
// which the transforms take as the identity.
template <class Value, class Tables>
bool BuildTables(const TBitmap& map, int32_t destinationWidth, Value&& value, Tables&& tables)
{
    dw = map.Width();
    dh = map.Height();
    pixel::DstData = TBitmapData{};
    xmap.clear();
    ymap.clear();
    std::vector<uint16_t>().swap(refractionValues);
    rolledMap = nullptr;
    TBitmapData mapData;
    pixel::ScopedMap mapped(const_cast<TBitmap&>(map), mapData);  // read only
    if (!mapped) {
        dw = dh = 0;
        return true;
    }
    const int64_t count = static_cast<int64_t>(dw) * dh;
    std::vector<int16_t> m(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        if (destinationWidth > 0 && i % destinationWidth == 0 && pixel::YieldAndTestStop()) return false;
        m[static_cast<std::size_t>(i)] = static_cast<int16_t>(value(mapPixels(map, mapData, i)));
    }
    xmap.resize(static_cast<std::size_t>(count));
    ymap.resize(static_cast<std::size_t>(count));
    tables(m);
    return true;
}

}  // namespace

void DisplaceFilter(const TBitmap& source, TBitmap& destination, const TBitmap& map, uint8_t edge, float amountValue)
{
    pixel::RefreshFilter();
    edgeAction = edge;
    amount = amountValue;
    const bool done = BuildTables(
        map, destination.Width(),
        [](uint32_t c) { return (pixel::RedComponent(c) + pixel::GreenComponent(c) + pixel::BlueComponent(c)) / 8; },
        [](const std::vector<int16_t>& m) {
            for (int32_t y = 0; y < dh; ++y) {
                const int64_t j1 = static_cast<int64_t>((y + dh - 1) % dh) * dw, j2 = static_cast<int64_t>(y) * dw,
                              j3 = static_cast<int64_t>((y + 1) % dh) * dw;
                for (int32_t x = 0; x < dw; ++x) {
                    const int64_t k1 = (x + dw - 1) % dw, k2 = x, k3 = (x + 1) % dw;
                    auto at = [&](int64_t i) { return m[static_cast<std::size_t>(i)]; };
                    const std::size_t i = static_cast<std::size_t>(j2 + x);
                    xmap[i] = static_cast<int16_t>(at(k1 + j1) + at(k1 + j2) + at(k1 + j3) - at(k3 + j1) - at(k3 + j2) -
                                                   at(k3 + j3));
                    ymap[i] = static_cast<int16_t>(at(k1 + j3) + at(k2 + j3) + at(k3 + j3) - at(k1 + j1) - at(k2 + j1) -
                                                   at(k3 + j1));
                }
            }
        });
    if (!done) return;
    pixel::TimerCount = 0;
    TransformFilter(source, destination, kDisplace);
}

namespace {

// R + G + B of a map pixel: the refraction's value.
inline uint16_t RefractionValue(uint32_t c)
{
    return static_cast<uint16_t>(pixel::RedComponent(c) + pixel::GreenComponent(c) + pixel::BlueComponent(c));
}

// The refraction over a map of mapWidth x mapHeight values rolled by
// (dx, dy), read in place (no tables of the map's size).
void RefractRolled(const TBitmap& source, TBitmap& destination, const std::vector<uint16_t>& values, int32_t mapWidth,
                   int32_t mapHeight, int32_t dx, int32_t dy)
{
    dw = mapWidth;
    dh = mapHeight;
    pixel::TimerCount = 0;
    rolledMap = values.data();
    rollX = dx % mapWidth;
    rollY = dy % mapHeight;
    TransformFilter(source, destination, kRefraction);
}

// The start of every refraction: the values, and the tables of an earlier
// map given back.
void StartRefraction(uint8_t edge, float amountValue)
{
    pixel::RefreshFilter();
    edgeAction = edge;
    amount = amountValue;
    pixel::DstData = TBitmapData{};
    std::vector<int16_t>().swap(xmap);
    std::vector<int16_t>().swap(ymap);
    std::vector<uint16_t>().swap(refractionValues);
    rolledMap = nullptr;
}

}  // namespace

void RefractionFilter(const TBitmap& source, TBitmap& destination, const TBitmap& map, uint8_t edge, float amountValue)
{
    StartRefraction(edge, amountValue);
    std::vector<uint16_t> values;
    {
        TBitmapData mapData;
        pixel::ScopedMap mapped(const_cast<TBitmap&>(map), mapData);  // read only
        if (!mapped || map.IsEmpty()) {  // no usable map: the identity
            dw = dh = 0;
            pixel::TimerCount = 0;
            TransformFilter(source, destination, kRefraction);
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
    refractionValues = std::move(values);
    RefractRolled(source, destination, refractionValues, map.Width(), map.Height(), 0, 0);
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

void RefractionFilterRolled(TBitmap& bitmap, const std::vector<uint16_t>& values, int32_t mapWidth, int32_t mapHeight,
                            int32_t dx, int32_t dy, uint8_t edge, float amountValue)
{
    StartRefraction(edge, amountValue);
    const int64_t count = static_cast<int64_t>(mapWidth) * mapHeight;
    if (mapWidth <= 0 || mapHeight <= 0 || values.size() < static_cast<std::size_t>(count)) {
        dw = dh = 0;
        pixel::TimerCount = 0;
        TransformFilter(bitmap, bitmap, kRefraction);  // no usable map: the identity
        return;
    }
    // The yields of a walk over the map, one per row of the picture's width.
    const int32_t destinationWidth = bitmap.Width();
    if (destinationWidth > 0)
        for (int64_t i = 0; i < count; i += destinationWidth)
            if (pixel::YieldAndTestStop()) return;
    // The caller's values are read only during the pass.
    struct TRelease {
        ~TRelease() { rolledMap = nullptr; }
    } release;
    RefractRolled(bitmap, bitmap, values, mapWidth, mapHeight, dx, dy);
}

}  // namespace filters
