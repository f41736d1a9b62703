#include "platform/gpu_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/thread_pool.h"

namespace platform {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        const unsigned char lx = (x >= 'A' && x <= 'Z') ? static_cast<unsigned char>(x + 32) : x;
        const unsigned char ly = (y >= 'A' && y <= 'Z') ? static_cast<unsigned char>(y + 32) : y;
        if (lx != ly) return false;
    }
    return true;
}

std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

constexpr std::string_view kInput = "Input";

// A copy of the pixels with the default pitch.
TBitmap PlainCopy(const TBitmap& input)
{
    TBitmap out(input.Width(), input.Height());
    for (int y = 0; y < input.Height(); ++y)
        std::memcpy(out.ScanLine(y), input.ScanLine(y), static_cast<size_t>(input.Width()) * 4);
    return out;
}
constexpr std::string_view kOutput = "output";

}  // namespace

// ---- TFilter ----

void TFilter::Declare(std::string name, Kind kind)
{
    for (auto& v : values_)
        if (SameName(v.name, name)) {
            v.kind = kind;
            return;
        }
    Value v;
    v.name = std::move(name);
    v.kind = kind;
    values_.push_back(std::move(v));
}

void TFilter::DeclareFloat(std::string name, float defaultValue)
{
    Declare(name, Kind::Float);
    Find(name, Kind::Float).number = defaultValue;
}

void TFilter::DeclarePoint(std::string name, TPointF defaultValue)
{
    Declare(name, Kind::Point);
    Find(name, Kind::Point).point = defaultValue;
}

void TFilter::DeclareBitmap(std::string name) { Declare(std::move(name), Kind::Bitmap); }

TFilter::Value& TFilter::Find(std::string_view name, Kind kind)
{
    return const_cast<Value&>(static_cast<const TFilter*>(this)->Find(name, kind));
}

const TFilter::Value& TFilter::Find(std::string_view name, Kind kind) const
{
    for (const auto& v : values_) {
        if (!SameName(v.name, name)) continue;
        if (v.kind != kind)
            throw EFilterError("Filter \"" + name_ + "\": value \"" + std::string(name) + "\" is of another kind");
        return v;
    }
    throw EFilterError("Filter \"" + name_ + "\" has no value \"" + std::string(name) + "\"");
}

void TFilter::SetValueAsFloat(std::string_view name, float value) { Find(name, Kind::Float).number = value; }
float TFilter::ValueAsFloat(std::string_view name) const { return Find(name, Kind::Float).number; }
void TFilter::SetValueAsPoint(std::string_view name, TPointF value) { Find(name, Kind::Point).point = value; }
TPointF TFilter::ValueAsPoint(std::string_view name) const { return Find(name, Kind::Point).point; }

void TFilter::SetValueAsBitmap(std::string_view name, TBitmapPtr value)
{
    if (SameName(name, kOutput)) throw EFilterError("Filter \"" + name_ + "\": \"output\" cannot be set");
    Find(name, Kind::Bitmap).bitmap = std::move(value);
}

TBitmapPtr TFilter::ValueAsBitmap(std::string_view name)
{
    if (!SameName(name, kOutput)) return Find(name, Kind::Bitmap).bitmap;
    const TBitmapPtr input = Find(kInput, Kind::Bitmap).bitmap;
    if (!input) throw EFilterError("Filter \"" + name_ + "\": \"output\" read before \"Input\" was set");
    TBitmapPtr result = Render(*input);
    if (!result) result = MakeBitmap(input->Width(), input->Height());
    return result;
}

bool TFilter::HasValue(std::string_view name) const
{
    if (SameName(name, kOutput)) return true;
    for (const auto& v : values_)
        if (SameName(v.name, name)) return true;
    return false;
}

std::vector<std::string> TFilter::ValueNames() const
{
    std::vector<std::string> names;
    for (const auto& v : values_) names.push_back(v.name);
    names.emplace_back(kOutput);
    return names;
}

// ---- TFilterManager ----

namespace {

// The one list of built-in filters.
struct BuiltIn {
    const char* name;
    TFilterPtr (*make)();
};
const BuiltIn kBuiltIns[] = {
    {"GaussianBlur", [] { return TFilterPtr(std::make_shared<TGaussianBlurFilter>()); }},
    {"Invert", [] { return TFilterPtr(std::make_shared<TInvertFilter>()); }},
    {"BoxBlur", MakeBoxBlurFilter},
    {"RadialBlur", MakeRadialBlurFilter},
    {"Emboss", MakeEmbossFilter},
    {"PaperSketch", MakePaperSketchFilter},
    {"PencilStroke", MakePencilStrokeFilter},
    {"Toon", MakeToonFilter},
    {"Wave", MakeWaveFilter},
    {"BandedSwirl", MakeBandedSwirlFilter},
    {"Bands", MakeBandsFilter},
    {"Ripple", MakeRippleFilter},
    {"CrumpleTransition", MakeCrumpleTransitionFilter},
    {"WiggleTransition", MakeWiggleTransitionFilter},
};

struct Registry {
    Registry()
    {
        for (const BuiltIn& b : kBuiltIns) factories[Lower(b.name)] = b.make;
    }
    std::mutex mutex;
    std::map<std::string, TFilterFactory> factories;  // keyed by the lower-case name
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

std::vector<std::string> BuiltInFilterNames()
{
    std::vector<std::string> names;
    for (const BuiltIn& b : kBuiltIns) names.emplace_back(b.name);
    return names;
}

TFilterPtr TFilterManager::FilterByName(std::string_view name)
{
    TFilterFactory factory;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        const auto it = r.factories.find(Lower(name));
        if (it == r.factories.end()) throw EFilterError("No filter named \"" + std::string(name) + "\"");
        factory = it->second;
    }
    TFilterPtr filter = factory();
    if (!filter) throw EFilterError("The filter \"" + std::string(name) + "\" could not be made");
    return filter;
}

void TFilterManager::RegisterFilter(std::string_view name, TFilterFactory factory)
{
    if (name.empty() || !factory) throw EFilterError("RegisterFilter: a name and a factory are needed");
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.factories[Lower(name)] = std::move(factory);
}

bool TFilterManager::IsRegistered(std::string_view name)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.factories.count(Lower(name)) != 0;
}

// ---- "Invert" ----

TInvertFilter::TInvertFilter() : TFilter("Invert") { DeclareBitmap(std::string(kInput)); }

TBitmapPtr TInvertFilter::Render(const TBitmap& input)
{
    auto out = MakeBitmap(input.Width(), input.Height());
    const int w = input.Width();
    ParallelFor(0, input.Height(), [&](int y) {
        const TAlphaColor* src = input.ScanLine(y);
        TAlphaColor* dst = out->ScanLine(y);
        for (int x = 0; x < w; ++x) dst[x] = src[x] ^ 0x00FFFFFFu;
    });
    return out;
}

// ---- "GaussianBlur" ----

TGaussianBlurFilter::TGaussianBlurFilter() : TFilter("GaussianBlur")
{
    DeclareFloat("BlurAmount", 0.0f);
    DeclareBitmap(std::string(kInput));
}

TBitmapPtr TGaussianBlurFilter::Render(const TBitmap& input)
{
    // radius = BlurAmount / kBlurAmountPerPixel; standard deviation = radius / 3.
    const double radius = static_cast<double>(ValueAsFloat("BlurAmount")) / kBlurAmountPerPixel;
    return std::make_shared<TBitmap>(GaussianBlurBitmap(input, radius / 3.0));
}

namespace {

// How the blur is computed. It must cost the same per pixel at any radius
// (radii of several hundred pixels occur), so it is separable (rows, then
// columns) and, from kBoxFromSigma on, made of three successive extended box
// filters computed with running sums (a box of whole radius r plus a
// fractional weight on the two samples just outside it): their convolution
// approaches the Gaussian closely, and the fractional weight makes the
// variances of the three add up to sigma^2 exactly. Below kBoxFromSigma
// boxes are too coarse a shape, and a sampled, normalised Gaussian kernel of
// radius ceil(3 sigma) (at most 2 x 8 + 1 taps) is applied directly instead.
// Edges are clamped: a sample beyond the border repeats the border pixel.
//
// Colours are weighted by alpha (premultiplied) while blurred and divided
// back at the end, so transparent pixels do not darken their neighbours.
// Every row and every column is computed the same way whichever
// thread runs it, so the result does not depend on the number of threads.
constexpr double kBoxFromSigma = 2.5;
// Beyond this the result no longer changes visibly; the cap keeps the box
// widths within range for absurd amounts.
constexpr double kMaxSigma = 1.0e5;
constexpr int kBoxPasses = 3;

struct BlurPlan {
    bool boxes = false;
    int passes = kBoxPasses;    // box filters applied in turn
    std::vector<float> kernel;  // direct kernel, taps -r..r
    int kernelRadius = 0;
    int boxRadius = 0;     // whole radius of each extended box
    double boxEdge = 0.0;  // weight of the samples at -(r + 1) and r + 1
};

BlurPlan MakePlan(double sigma)
{
    BlurPlan plan;
    if (sigma >= kBoxFromSigma) {
        // Each pass carries a third of the variance. A box of radius r has
        // variance r(r + 1) / 3; r is the largest whole radius not above the
        // share, and the edge weight a supplies the rest:
        // v = (r(r + 1)(2r + 1) / 3 + 2a(r + 1)^2) / (2r + 1 + 2a).
        const double v = sigma * sigma / kBoxPasses;
        int r = static_cast<int>(std::floor(0.5 * std::sqrt(12.0 * v + 1.0) - 0.5));
        while (r > 0 && r * (r + 1.0) / 3.0 > v) --r;
        while ((r + 1.0) * (r + 2.0) / 3.0 <= v) ++r;
        const double r1 = r + 1.0;
        plan.boxes = true;
        plan.boxRadius = r;
        plan.boxEdge = (2.0 * r + 1.0) * (v - r * r1 / 3.0) / (2.0 * (r1 * r1 - v));
        return plan;
    }
    const int r = static_cast<int>(std::ceil(3.0 * sigma));
    plan.kernelRadius = r;
    std::vector<double> k(2 * r + 1);
    double total = 0.0;
    for (int j = -r; j <= r; ++j) {
        k[j + r] = std::exp(-(static_cast<double>(j) * j) / (2.0 * sigma * sigma));
        total += k[j + r];
    }
    plan.kernel.resize(k.size());
    for (size_t i = 0; i < k.size(); ++i) plan.kernel[i] = static_cast<float>(k[i] / total);
    return plan;
}

inline int ClampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// Lines are blurred kBand at a time: kBand rows (or columns) side by side, so
// a sample of a line group is kLanes floats (kBand pixels of 4 channels) and
// every loop over the lanes has a fixed length. Each lane is computed on its
// own by the same operations, so which lines share a group changes nothing.
constexpr int kBand = 16;
constexpr int kLanes = kBand * 4;

// One extended box filter (radius r, edge weight `edge`) over n samples of
// kLanes floats, from `in` to `out` (distinct), edges clamped. Running sums
// in double.
void BoxLine(const float* __restrict in, float* __restrict out, int n, int r, double edge)
{
    const double scale = 1.0 / (2.0 * r + 1.0 + 2.0 * edge);
    double sums[kLanes];
    // Sum over the window -r..r around sample 0, in O(min(r, n)).
    const int inside = std::min(r, n - 1);
    const double before = r;                                             // copies of sample 0 at -r..-1
    const double after = static_cast<double>(std::max(0, r - (n - 1)));  // copies of the last sample beyond n-1
    const float* first = in;
    const float* last = in + static_cast<size_t>(n - 1) * kLanes;
    for (int c = 0; c < kLanes; ++c) sums[c] = before * first[c] + after * last[c];
    for (int j = 0; j <= inside; ++j) {
        const float* s = in + static_cast<size_t>(j) * kLanes;
        for (int c = 0; c < kLanes; ++c) sums[c] += s[c];
    }
    for (int i = 0; i < n; ++i) {
        float* o = out + static_cast<size_t>(i) * kLanes;
        const float* left = in + static_cast<size_t>(ClampIndex(i - r - 1, n)) * kLanes;
        const float* right = in + static_cast<size_t>(ClampIndex(i + r + 1, n)) * kLanes;
        const float* sub = in + static_cast<size_t>(ClampIndex(i - r, n)) * kLanes;
        for (int c = 0; c < kLanes; ++c)
            o[c] = static_cast<float>((sums[c] + edge * (static_cast<double>(left[c]) + right[c])) * scale);
        for (int c = 0; c < kLanes; ++c) sums[c] += static_cast<double>(right[c]) - sub[c];
    }
}

// The sampled kernel over n samples of kLanes floats, from `in` to `out`
// (distinct), edges clamped.
void KernelLine(const float* __restrict in, float* __restrict out, int n, const BlurPlan& plan)
{
    const int r = plan.kernelRadius;
    for (int i = 0; i < n; ++i) {
        float sums[kLanes] = {};
        for (int j = -r; j <= r; ++j) {
            const float w = plan.kernel[j + r];
            const float* s = in + static_cast<size_t>(ClampIndex(i + j, n)) * kLanes;
            for (int c = 0; c < kLanes; ++c) sums[c] += w * s[c];
        }
        float* o = out + static_cast<size_t>(i) * kLanes;
        for (int c = 0; c < kLanes; ++c) o[c] = sums[c];
    }
}

// Blurs a line group held in `a` (n samples); `b` is scratch of the same
// size. Returns the buffer that holds the result.
float* BlurLines(float* a, float* b, int n, const BlurPlan& plan)
{
    if (!plan.boxes) {
        KernelLine(a, b, n, plan);
        return b;
    }
    float* in = a;
    float* out = b;
    for (int p = 0; p < plan.passes; ++p) {
        BoxLine(in, out, n, plan.boxRadius, plan.boxEdge);
        std::swap(in, out);
    }
    return in;
}

inline uint32_t ToByte(double v)
{
    const double r = std::nearbyint(v);
    return r <= 0.0 ? 0u : (r >= 255.0 ? 255u : static_cast<uint32_t>(r));
}

// Two line-group buffers of `size` floats for the calling thread, kept from
// call to call so that a blur does not allocate (and fault in) fresh pages
// for every group. Contents are left over from earlier use.
std::pair<float*, float*> Scratch(size_t size)
{
    thread_local std::vector<float> a, b;
    if (a.size() < size) {
        a.resize(size);
        b.resize(size);
    }
    return {a.data(), b.data()};
}

// A single extended box of the given radius (whole part and fraction).
BlurPlan MakeBoxPlan(double radius)
{
    BlurPlan plan;
    plan.boxes = true;
    plan.passes = 1;
    plan.boxRadius = static_cast<int>(std::floor(radius));
    plan.boxEdge = radius - plan.boxRadius;
    return plan;
}

TBitmap BlurBitmap(const TBitmap& input, const BlurPlan& plan);

}  // namespace

TBitmap GaussianBlurBitmap(const TBitmap& input, double sigma)
{
    if (!(sigma > 0.0) || input.IsEmpty()) return PlainCopy(input);  // also NaN: nothing to blur
    const BlurPlan plan = MakePlan(std::min(sigma, kMaxSigma));
    if (!plan.boxes && plan.kernelRadius == 0) return PlainCopy(input);
    return BlurBitmap(input, plan);
}

TBitmap BoxBlurBitmap(const TBitmap& input, double radius)
{
    if (!(radius > 0.0) || input.IsEmpty()) return PlainCopy(input);
    return BlurBitmap(input, MakeBoxPlan(std::min(radius, kMaxSigma)));
}

namespace {

TBitmap BlurBitmap(const TBitmap& input, const BlurPlan& plan)
{
    TBitmap out(input.Width(), input.Height());
    const int w = input.Width();
    const int h = input.Height();

    // Four floats per pixel, row after row: alpha, then red, green and blue
    // times alpha.
    const auto planes = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(w) * h * 4);

    // Rows, kBand at a time: premultiply into lanes, blur along x, store.
    ParallelFor(0, (h + kBand - 1) / kBand, [&](int band) {
        const int y0 = band * kBand;
        const int rows = std::min(kBand, h - y0);
        auto [a, b] = Scratch(static_cast<size_t>(w) * kLanes);
        if (rows < kBand) std::fill(a, a + static_cast<size_t>(w) * kLanes, 0.0f);
        const TAlphaColor* src[kBand];
        for (int r = 0; r < rows; ++r) src[r] = input.ScanLine(y0 + r);
        for (int x = 0; x < w; ++x) {
            float* lane = a + static_cast<size_t>(x) * kLanes;
            for (int r = 0; r < rows; ++r, lane += 4) {
                const TAlphaColor c = src[r][x];
                const float alpha = static_cast<float>(c >> 24);
                lane[0] = alpha;
                lane[1] = static_cast<float>((c >> 16) & 0xFF) * alpha;
                lane[2] = static_cast<float>((c >> 8) & 0xFF) * alpha;
                lane[3] = static_cast<float>(c & 0xFF) * alpha;
            }
        }
        const float* blurred = BlurLines(a, b, w, plan);
        float* row[kBand];
        for (int r = 0; r < rows; ++r) row[r] = planes.get() + static_cast<size_t>(y0 + r) * w * 4;
        for (int x = 0; x < w; ++x) {
            const float* lane = blurred + static_cast<size_t>(x) * kLanes;
            for (int r = 0; r < rows; ++r) std::memcpy(row[r] + 4 * x, lane + 4 * r, 4 * sizeof(float));
        }
    });

    // Columns, kBand at a time: blur along y, divide back, write.
    ParallelFor(0, (w + kBand - 1) / kBand, [&](int band) {
        const int x0 = band * kBand;
        const int cols = std::min(kBand, w - x0);
        auto [a, b] = Scratch(static_cast<size_t>(h) * kLanes);
        if (cols < kBand) std::fill(a, a + static_cast<size_t>(h) * kLanes, 0.0f);
        for (int y = 0; y < h; ++y)
            std::memcpy(a + static_cast<size_t>(y) * kLanes, planes.get() + (static_cast<size_t>(y) * w + x0) * 4,
                        static_cast<size_t>(cols) * 4 * sizeof(float));
        const float* blurred = BlurLines(a, b, h, plan);
        for (int y = 0; y < h; ++y) {
            TAlphaColor* dst = out.ScanLine(y) + x0;
            const float* p = blurred + static_cast<size_t>(y) * kLanes;
            for (int x = 0; x < cols; ++x) {
                const double alpha = p[4 * x];
                uint32_t red = 0, green = 0, blue = 0;
                // Below a thousandth of a level the colour is only noise of
                // the sums: such a pixel holds no colour.
                if (alpha >= 1.0e-3) {
                    red = ToByte(p[4 * x + 1] / alpha);
                    green = ToByte(p[4 * x + 2] / alpha);
                    blue = ToByte(p[4 * x + 3] / alpha);
                }
                dst[x] = (ToByte(alpha) << 24) | (red << 16) | (green << 8) | blue;
            }
        }
    });
    return out;
}

}  // namespace

// ---- What the stand-ins share ----

namespace standin {

TPremul Sample(const TBitmap& bitmap, float x, float y)
{
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    // Clamped first, so that huge, infinite or NaN coordinates never reach
    // an integer conversion.
    const float cx = x > 0.0f ? (x < static_cast<float>(w - 1) ? x : static_cast<float>(w - 1)) : 0.0f;
    const float cy = y > 0.0f ? (y < static_cast<float>(h - 1) ? y : static_cast<float>(h - 1)) : 0.0f;
    const int x0 = static_cast<int>(cx);
    const int y0 = static_cast<int>(cy);
    const int x1 = std::min(x0 + 1, w - 1);
    const int y1 = std::min(y0 + 1, h - 1);
    const float fx = cx - static_cast<float>(x0);
    const float fy = cy - static_cast<float>(y0);
    const TAlphaColor* r0 = bitmap.ScanLine(y0);
    const TAlphaColor* r1 = bitmap.ScanLine(y1);
    const TPremul top = Mix(Premultiply(r0[x0]), Premultiply(r0[x1]), fx);
    const TPremul bottom = Mix(Premultiply(r1[x0]), Premultiply(r1[x1]), fx);
    return Mix(top, bottom, fy);
}

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float ValueNoise(float x, float y, uint32_t seed)
{
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const auto ix = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(fx0, -1.0e9f, 1.0e9f)));
    const auto iy = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(fy0, -1.0e9f, 1.0e9f)));
    float fx = x - fx0;
    float fy = y - fy0;
    if (!(fx >= 0.0f && fx <= 1.0f)) fx = 0.0f;  // NaN or infinite input
    if (!(fy >= 0.0f && fy <= 1.0f)) fy = 0.0f;
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    constexpr float kUnit = 1.0f / 16777216.0f;
    const float v00 = static_cast<float>(Hash(ix, iy, seed) >> 8) * kUnit;
    const float v10 = static_cast<float>(Hash(ix + 1, iy, seed) >> 8) * kUnit;
    const float v01 = static_cast<float>(Hash(ix, iy + 1, seed) >> 8) * kUnit;
    const float v11 = static_cast<float>(Hash(ix + 1, iy + 1, seed) >> 8) * kUnit;
    const float top = v00 + (v10 - v00) * fx;
    const float bottom = v01 + (v11 - v01) * fx;
    return top + (bottom - top) * fy;
}

uint32_t SeedOf(float value)
{
    uint32_t bits = 0;
    if (value == 0.0f) value = 0.0f;  // -0 and +0 are one seed
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::vector<float> LumaPlane(const TBitmap& input)
{
    const int w = input.Width();
    std::vector<float> plane(static_cast<size_t>(w) * std::max(0, input.Height()));
    ParallelFor(0, input.Height(), [&](int y) {
        const TAlphaColor* row = input.ScanLine(y);
        for (int x = 0; x < w; ++x) plane[static_cast<size_t>(y) * w + x] = Luma(row[x]);
    });
    return plane;
}

std::vector<float> BlurredLumaPlane(const TBitmap& input, double sigma)
{
    const int w = input.Width();
    const int h = input.Height();
    TBitmap grey(w, h);
    ParallelFor(0, h, [&](int y) {
        const TAlphaColor* row = input.ScanLine(y);
        TAlphaColor* out = grey.ScanLine(y);
        for (int x = 0; x < w; ++x) out[x] = 0xFF000000u | ToByte(Luma(row[x]));
    });
    const TBitmap blurred = GaussianBlurBitmap(grey, sigma);
    std::vector<float> plane(static_cast<size_t>(w) * std::max(0, h));
    ParallelFor(0, h, [&](int y) {
        const TAlphaColor* row = blurred.ScanLine(y);
        for (int x = 0; x < w; ++x) plane[static_cast<size_t>(y) * w + x] = static_cast<float>(row[x] & 0xFF);
    });
    return plane;
}

float SamplePlane(const std::vector<float>& plane, int w, int h, float x, float y)
{
    const float cx = x > 0.0f ? (x < static_cast<float>(w - 1) ? x : static_cast<float>(w - 1)) : 0.0f;
    const float cy = y > 0.0f ? (y < static_cast<float>(h - 1) ? y : static_cast<float>(h - 1)) : 0.0f;
    const int x0 = static_cast<int>(cx);
    const int y0 = static_cast<int>(cy);
    const int x1 = std::min(x0 + 1, w - 1);
    const int y1 = std::min(y0 + 1, h - 1);
    const float fx = cx - static_cast<float>(x0);
    const float fy = cy - static_cast<float>(y0);
    const float* r0 = plane.data() + static_cast<size_t>(y0) * w;
    const float* r1 = plane.data() + static_cast<size_t>(y1) * w;
    const float top = r0[x0] + (r0[x1] - r0[x0]) * fx;
    const float bottom = r1[x0] + (r1[x1] - r1[x0]) * fx;
    return top + (bottom - top) * fy;
}

TBitmapPtr FittedCopy(const TBitmap& other, int w, int h)
{
    if (other.Width() == w && other.Height() == h) return CopyOf(other);
    auto out = MakeBitmap(w, h);
    ParallelFor(0, h, [&](int y) {
        TAlphaColor* row = out->ScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = Straight(SampleFitted(other, w, h, static_cast<float>(x), static_cast<float>(y)));
    });
    return out;
}

TBitmapPtr CopyOf(const TBitmap& input) { return std::make_shared<TBitmap>(PlainCopy(input)); }

}  // namespace standin

}  // namespace platform
