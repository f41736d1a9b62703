// The framework's named image filters, computed on the processor.
//
// A filter is obtained by its registered name from TFilterManager::FilterByName
// (a new instance per call). Its values are set by name: numbers as floats,
// points, and bitmaps ("Input", and further bitmaps some filters take).
// Reading the bitmap value "output" renders the result from the current
// values into a new bitmap of the input's size; the caller owns it (shared
// ownership), so it stays valid for as long as anyone holds it, whatever
// happens to the filter afterwards.
//
// Registration is open: the filter library registers its own filters with
// RegisterFilter (a factory per name). "GaussianBlur" and "Invert" are built in.
// Names of filters and of values are matched without regard to ASCII case.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/gpu/blur.h"
#include "platform/thread_pool.h"

namespace platform {

// A point of single-precision coordinates.
struct TPointF {
    float X = 0.0f;
    float Y = 0.0f;
    bool operator==(const TPointF&) const = default;
};

// A misuse of the filter interface: an unknown filter or value name, a value
// of the wrong kind, or an output read before "Input" was given.
class EFilterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFilter {
public:
    explicit TFilter(std::string name) : name_(std::move(name)) {}
    virtual ~TFilter() = default;
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    const std::string& Name() const { return name_; }

    // Values by name. Setting or reading a name the filter does not declare,
    // or a declared name of another kind, raises EFilterError.
    void SetValueAsFloat(std::string_view name, float value);
    float ValueAsFloat(std::string_view name) const;
    void SetValueAsPoint(std::string_view name, TPointF value);
    TPointF ValueAsPoint(std::string_view name) const;
    // A bitmap value is held, not copied; a filter never changes it. Setting
    // nullptr lets go of it.
    void SetValueAsBitmap(std::string_view name, TBitmapPtr value);
    // "output" renders the result into a new bitmap (the same size as
    // "Input"); any other name returns the bitmap that was set.
    TBitmapPtr ValueAsBitmap(std::string_view name);

    bool HasValue(std::string_view name) const;
    // The declared value names, in declaration order ("output" included).
    std::vector<std::string> ValueNames() const;

protected:
    // Declarations, made by a filter's constructor. "Input" and "output" are
    // declared by every filter.
    void DeclareFloat(std::string name, float defaultValue);
    void DeclarePoint(std::string name, TPointF defaultValue);
    void DeclareBitmap(std::string name);

    // Renders the result from the current values. Called by reading "output"
    // with "Input" set (possibly to an empty bitmap). Must return a bitmap of
    // the input's size and never change the input.
    virtual TBitmapPtr Render(const TBitmap& input) = 0;

private:
    enum class Kind { Float, Point, Bitmap };
    struct Value {
        std::string name;
        Kind kind = Kind::Float;
        float number = 0.0f;
        TPointF point;
        TBitmapPtr bitmap;
    };
    Value& Find(std::string_view name, Kind kind);
    const Value& Find(std::string_view name, Kind kind) const;
    void Declare(std::string name, Kind kind);

    std::string name_;
    std::vector<Value> values_;
};

using TFilterPtr = std::shared_ptr<TFilter>;
using TFilterFactory = std::function<TFilterPtr()>;

class TFilterManager {
public:
    // A new instance of the filter registered under `name`; EFilterError when
    // no filter of that name is registered.
    static TFilterPtr FilterByName(std::string_view name);
    // Registers (or replaces) the factory of `name`.
    static void RegisterFilter(std::string_view name, TFilterFactory factory);
    static bool IsRegistered(std::string_view name);
};

// ---- The built-in filters ----

// BlurAmount b blurs with a Gaussian whose radius is b / kBlurAmountPerPixel
// pixels and whose standard deviation is a third of that radius. Computed on
// the processor at a cost per pixel that does not grow with the radius:
// separable (rows, then columns in strips, each on the thread pool), three
// extended box filters by running sums whose variances add up to the
// Gaussian's exactly (a sampled kernel of at most 17 taps for deviations
// below 2.5 pixels, both directions in one sweep), edges clamped, colours
// weighted by alpha. Between the rows and the columns of the boxes the
// picture is held as straight 8-bit pixels, so each channel may differ from
// an exact blur by a level. See GaussianBlurBitmap.
inline constexpr double kBlurAmountPerPixel = 0.133333;

// "GaussianBlur": values "BlurAmount" (float, default 0) and "Input".
class TGaussianBlurFilter : public TFilter {
public:
    TGaussianBlurFilter();

protected:
    TBitmapPtr Render(const TBitmap& input) override;
};

// "Invert": red, green and blue become 255 minus themselves, alpha is kept.
class TInvertFilter : public TFilter {
public:
    TInvertFilter();

protected:
    TBitmapPtr Render(const TBitmap& input) override;
};

// ---- The stand-ins of the framework's other named filters ----
//
// Each lives in its own file platform/gpu/gpu_filter_<name>.cpp, whose comment
// says what each of its values means, and is made by its factory below (the
// list of built-ins in gpu_filters.cpp calls them). All of them keep the
// input's size, never change their bitmap values, give the same pixels for
// the same values (whatever the number of threads), and treat colours as
// straight (not premultiplied): where they mix pixels they weight colours by
// alpha and divide back.
TFilterPtr MakeBoxBlurFilter();            // "BoxBlur"
TFilterPtr MakeRadialBlurFilter();         // "RadialBlur"
TFilterPtr MakeEmbossFilter();             // "Emboss"
TFilterPtr MakePaperSketchFilter();        // "PaperSketch"
TFilterPtr MakePencilStrokeFilter();       // "PencilStroke"
TFilterPtr MakeToonFilter();               // "Toon"
TFilterPtr MakeWaveFilter();               // "Wave"
TFilterPtr MakeBandedSwirlFilter();        // "BandedSwirl"
TFilterPtr MakeBandsFilter();              // "Bands"
TFilterPtr MakeRippleFilter();             // "Ripple"
TFilterPtr MakeCrumpleTransitionFilter();  // "CrumpleTransition"
TFilterPtr MakeWiggleTransitionFilter();   // "WiggleTransition"

// The names of every built-in filter, in the order of the list of built-ins.
std::vector<std::string> BuiltInFilterNames();

// ---- What the stand-ins share ----
namespace standin {

// A colour whose red, green and blue are premultiplied by alpha: A is 0..255
// and each colour is colour x A / 255. Mixing is done on these.
struct TPremul {
    float A = 0.0f, R = 0.0f, G = 0.0f, B = 0.0f;
};

inline TPremul Premultiply(TAlphaColor c)
{
    const float a = static_cast<float>(c >> 24);
    const float k = a * (1.0f / 255.0f);
    return {a, static_cast<float>((c >> 16) & 0xFF) * k, static_cast<float>((c >> 8) & 0xFF) * k,
            static_cast<float>(c & 0xFF) * k};
}

inline TPremul Mix(const TPremul& p, const TPremul& q, float t)
{
    return {p.A + (q.A - p.A) * t, p.R + (q.R - p.R) * t, p.G + (q.G - p.G) * t, p.B + (q.B - p.B) * t};
}

// A byte from a float: rounded to nearest (ties to even), clamped to 0..255
// (NaN gives 0).
inline uint32_t ToByte(float v)
{
    if (!(v > 0.0f)) return 0u;
    if (v >= 255.0f) return 255u;
    // Adding 1.5 x 2^23 leaves v rounded (ties to even) in the low mantissa
    // bits: the same as std::nearbyint, without a library call.
    const float shifted = v + 12582912.0f;
    uint32_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return bits - 0x4B400000u;
}

// Back to a straight colour: colours divided by alpha. A pixel whose alpha
// rounds to 0 is transparent black.
inline TAlphaColor Straight(const TPremul& p)
{
    const uint32_t a = ToByte(p.A);
    if (a == 0) return 0u;
    const float k = 255.0f / p.A;
    return (a << 24) | (ToByte(p.R * k) << 16) | (ToByte(p.G * k) << 8) | ToByte(p.B * k);
}

// Packs straight channels given as floats (each rounded and clamped).
inline TAlphaColor Pack(float a, float r, float g, float b)
{
    return (ToByte(a) << 24) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

// Luminance 0..255 of a straight colour (601 weights).
inline float Luma(TAlphaColor c)
{
    return 0.299f * static_cast<float>((c >> 16) & 0xFF) + 0.587f * static_cast<float>((c >> 8) & 0xFF) +
           0.114f * static_cast<float>(c & 0xFF);
}

// The four taps of a bilinear sample at (x, y) in a non-empty w x h picture,
// pixel centres at whole coordinates: columns x0, x1, rows y0, y1 and the
// weights fx, fy of x1 and y1. The point is clamped to the picture first, so
// huge, infinite or NaN coordinates never reach an integer conversion.
struct TBilinearTaps {
    int x0, y0, x1, y1;
    float fx, fy;
};

inline TBilinearTaps BilinearTaps(int w, int h, float x, float y)
{
    const float cx = x > 0.0f ? (x < static_cast<float>(w - 1) ? x : static_cast<float>(w - 1)) : 0.0f;
    const float cy = y > 0.0f ? (y < static_cast<float>(h - 1) ? y : static_cast<float>(h - 1)) : 0.0f;
    TBilinearTaps t;
    t.x0 = static_cast<int>(cx);
    t.y0 = static_cast<int>(cy);
    t.x1 = std::min(t.x0 + 1, w - 1);
    t.y1 = std::min(t.y0 + 1, h - 1);
    t.fx = cx - static_cast<float>(t.x0);
    t.fy = cy - static_cast<float>(t.y0);
    return t;
}

// The bilinear mix of the values at (x0, y0) a, (x1, y0) b, (x0, y1) c and
// (x1, y1) d: along x first, then along y.
template <class V>
inline V Bilerp(const V& a, const V& b, const V& c, const V& d, float fx, float fy)
{
    const V top = a + (b - a) * fx;
    const V bottom = c + (d - c) * fx;
    return top + (bottom - top) * fy;
}

// Bilinear sample of a non-empty bitmap at (x, y), pixel centres at whole
// coordinates, edges clamped (a coordinate beyond the picture, infinite or
// NaN reads the nearest edge).
TPremul Sample(const TBitmap& bitmap, float x, float y);

// Bilinear sample of `other` at the point (x, y) of a w x h picture, the
// point scaled into other's own bounds (a picture of another size is
// stretched to fit). `other` must not be empty.
inline TPremul SampleFitted(const TBitmap& other, int w, int h, float x, float y)
{
    if (other.Width() == w && other.Height() == h) return Sample(other, x, y);
    const float sx = static_cast<float>(other.Width()) / static_cast<float>(w);
    const float sy = static_cast<float>(other.Height()) / static_cast<float>(h);
    return Sample(other, (x + 0.5f) * sx - 0.5f, (y + 0.5f) * sy - 0.5f);
}

// A well-mixed 32-bit hash of three numbers.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c);
// Smooth value noise in [0, 1]: random values on the whole lattice points,
// blended with a smoothstep; the same for the same seed.
float ValueNoise(float x, float y, uint32_t seed);
// The seed of a float value (its bits), so that every value gives its own noise.
uint32_t SeedOf(float value);

// A new bitmap of the input's size whose pixel (x, y) is the input sampled at
// where(x, y) (a TPointF), rows in parallel. An empty input gives an empty
// bitmap.
template <class Where>
TBitmapPtr Remap(const TBitmap& input, Where&& where)
{
    auto out = MakeBitmap(input.Width(), input.Height());
    if (input.IsEmpty()) return out;
    const int w = input.Width();
    ParallelFor(0, input.Height(), [&](int y) {
        TAlphaColor* row = out->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const TPointF p = where(x, y);
            row[x] = Straight(Sample(input, p.X, p.Y));
        }
    });
    return out;
}

// A new bitmap of the input's size whose pixel (x, y) is pixel(x, y), rows in
// parallel.
template <class Pixel>
TBitmapPtr PerPixel(const TBitmap& input, Pixel&& pixel)
{
    auto out = MakeBitmap(input.Width(), input.Height());
    const int w = input.Width();
    ParallelFor(0, input.Height(), [&](int y) {
        TAlphaColor* row = out->ScanLine(y);
        for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
    });
    return out;
}

// Luminance (Luma) of every pixel, row after row.
std::vector<float> LumaPlane(const TBitmap& input);
// The same luminance blurred by a Gaussian of standard deviation sigma
// (GaussianBlurBitmap on an opaque grey picture; edges clamped).
std::vector<float> BlurredLumaPlane(const TBitmap& input, double sigma);
// Bilinear sample of a plane of w x h values, edges clamped.
float SamplePlane(const std::vector<float>& plane, int w, int h, float x, float y);

// `other` stretched to w x h by SampleFitted (a plain copy at its own size).
TBitmapPtr FittedCopy(const TBitmap& other, int w, int h);

// A plain copy of the pixels in a new bitmap of the same size.
TBitmapPtr CopyOf(const TBitmap& input);

// The frame of the transition stand-ins: values "Progress" (0 to 100,
// clamped; not a number counts as 0), "RandomSeed", "Input" and "Target".
// Progress 0 (or an empty input) gives a copy of the input, 100 the target
// fitted to the input's size; a missing or empty target is the input itself.
// Between, RenderBetween draws the picture at p in (0, 1) with the folds or
// waves chosen by seed (SeedOf "RandomSeed").
class TTransitionFilter : public TFilter {
protected:
    explicit TTransitionFilter(std::string name) : TFilter(std::move(name))
    {
        DeclareFloat("Progress", 0.0f);
        DeclareFloat("RandomSeed", 0.0f);
        DeclareBitmap("Input");
        DeclareBitmap("Target");
    }

    TBitmapPtr Render(const TBitmap& input) final
    {
        const float value = ValueAsFloat("Progress");
        const float p = std::isfinite(value) ? std::clamp(value / 100.0f, 0.0f, 1.0f) : 0.0f;
        const TBitmapPtr targetValue = ValueAsBitmap("Target");
        const TBitmap& target = targetValue && !targetValue->IsEmpty() ? *targetValue : input;
        if (input.IsEmpty() || p == 0.0f) return CopyOf(input);
        if (p == 1.0f) return FittedCopy(target, input.Width(), input.Height());
        return RenderBetween(input, target, p, SeedOf(ValueAsFloat("RandomSeed")));
    }

    virtual TBitmapPtr RenderBetween(const TBitmap& input, const TBitmap& target, float p, uint32_t seed) = 0;
};

}  // namespace standin

}  // namespace platform
