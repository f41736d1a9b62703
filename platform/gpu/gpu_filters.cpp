/*
 * Holds the filters' named values, keeps the registry that turns a filter name into a new filter,
 * and supplies the sampling, noise and luminance helpers that the individual filters draw with. A
 * filter's constructor fills its value table through the Declare methods; setters and getters then
 * reach an entry through Find, which checks both name and kind. Reading "output" bypasses that
 * table and runs the filter's Render on the bitmap held as "Input". The registry is built from the
 * table of built-ins on first use, and its map is read or changed under its mutex from then on.
 * Value names and filter names fold ASCII case alike, by SameName and Lower.
 */
#include "platform/gpu/gpu_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/thread_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded, without the locale: other bytes, such as those of accented UTF-8
        // letters, must match exactly.
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        const unsigned char lx = (x >= 'A' && x <= 'Z') ? static_cast<unsigned char>(x + 32) : x;
        const unsigned char ly = (y >= 'A' && y <= 'Z') ? static_cast<unsigned char>(y + 32) : y;
        if (lx != ly) return false;
    }
    return true;
}

// Makes the registry's keys. Registration and lookup must both go through it, or a name stored in
// one case is not found in another.
std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

constexpr std::string_view kInput = "Input";

constexpr std::string_view kOutput = "output";

}  // namespace

// ---- TFilter ----

void TFilter::Declare(std::string name, Kind kind)
{
    // A name declared twice keeps its one entry and its place in the order; only its kind changes.
    // Names therefore stay unique across kinds, which lets Find stop at the first match.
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
    // The name is copied, not moved, because Find needs it on the next line. That Find cannot
    // fail: Declare has just made the entry with this kind.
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
    // The cast takes away only the const added here to reach the other overload. The reference
    // points into values_, so a later Declare that adds an entry may leave it dangling.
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
    // Tested before Find, so that the caller learns that "output" is read-only rather than that it
    // is unknown.
    if (SameName(name, kOutput)) throw EFilterError("Filter \"" + name_ + "\": \"output\" cannot be set");
    Find(name, Kind::Bitmap).bitmap = std::move(value);
}

TBitmapPtr TFilter::ValueAsBitmap(std::string_view name)
{
    if (!SameName(name, kOutput)) return Find(name, Kind::Bitmap).bitmap;
    // This copy of the pointer keeps the input alive during Render even if the filter's own value
    // is replaced meanwhile.
    const TBitmapPtr input = Find(kInput, Kind::Bitmap).bitmap;
    if (!input) throw EFilterError("Filter \"" + name_ + "\": \"output\" read before \"Input\" was set");
    // Nothing is cached: each read of "output" renders again from the values as they stand, so a
    // caller that needs the result twice should keep the pointer.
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
    // A plain function pointer, so an entry may be a factory function or a lambda without
    // captures.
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
        // No lock is needed: this runs while the static in TheRegistry is initialised, and other
        // threads asking for it wait until that is done.
        for (const BuiltIn& b : kBuiltIns) factories[Lower(b.name)] = b.make;
    }
    std::mutex mutex;
    std::map<std::string, TFilterFactory> factories;  // keyed by the lower-case name
};

Registry& TheRegistry()
{
    // Built at the first call rather than at program start, so a registration made from another
    // file's static initialiser already finds the map constructed.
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
        // The factory is copied out and called after the lock is released. A factory that itself
        // asks for or registers a filter would otherwise deadlock on this non-recursive mutex, and
        // the copy stays valid if the entry is replaced meanwhile.
        factory = it->second;
    }
    TFilterPtr filter = factory();
    if (!filter) throw EFilterError("The filter \"" + std::string(name) + "\" could not be made");
    return filter;
}

void TFilterManager::RegisterFilter(std::string_view name, TFilterFactory factory)
{
    // An empty std::function is refused here, where the mistake is made, instead of throwing at
    // some later FilterByName.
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

namespace {

// A pixel as one vector of four floats (an SSE register), for the samplers
// of the stand-ins.
typedef float Pixel4 __attribute__((vector_size(16)));

// The four bytes of a pixel as floats, in its byte order: blue, green, red,
// alpha.
inline Pixel4 Unbyte(TAlphaColor c)
{
#if defined(__SSE2__)
    // Interleaving with zeros widens the bytes to 16 and then 32 bits before the conversion. For
    // example 0x80FF4020 becomes {32, 64, 255, 128}.
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(c));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
#else
    return Pixel4{static_cast<float>(c & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                  static_cast<float>((c >> 16) & 0xFF), static_cast<float>(c >> 24)};
#endif
}

}  // namespace

// ---- What the stand-ins share ----

namespace standin {

TPremul Sample(const TBitmap& bitmap, float x, float y)
{
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    const TBilinearTaps t = BilinearTaps(w, h, x, y);
    const TAlphaColor* r0 = bitmap.ScanLine(t.y0);
    const TAlphaColor* r1 = bitmap.ScanLine(t.y1);
    // The four pixels as vectors (blue, green, red times alpha / 255; alpha),
    // mixed as TPremul's Mix does, channel by channel.
    auto premul = [](TAlphaColor c) {
        const Pixel4 f = Unbyte(c);
        // This scales all four lanes, alpha included: alpha 128 would become about 64.25, so the
        // next line puts the true alpha back.
        Pixel4 p = f * (f[3] * (1.0f / 255.0f));
        p[3] = f[3];
        return p;
    };
    const Pixel4 v = Bilerp(premul(r0[t.x0]), premul(r0[t.x1]), premul(r1[t.x0]), premul(r1[t.x1]), t.fx, t.fy);
    // The vector runs blue to alpha, TPremul alpha to blue, hence the reversed order.
    return {v[3], v[2], v[1], v[0]};
}

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    // Different multipliers make the order of the arguments matter, and unsigned overflow simply
    // wraps. The steps below are invertible, so they never merge two different values of h.
    // Changing any constant changes the pictures drawn from this noise.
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
    // The clamp keeps large values within the range of int32_t. Negative cells wrap as unsigned: x
    // = -0.25 gives ix = 0xFFFFFFFF and ix + 1 = 0, so the noise joins up across zero.
    const auto ix = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(fx0, -1.0e9f, 1.0e9f)));
    const auto iy = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(fy0, -1.0e9f, 1.0e9f)));
    float fx = x - fx0;
    float fy = y - fy0;
    // Exactly 1 is allowed, because a tiny negative x minus its floor of -1 rounds to 1 in single
    // precision.
    if (!(fx >= 0.0f && fx <= 1.0f)) fx = 0.0f;  // NaN or infinite input
    if (!(fy >= 0.0f && fy <= 1.0f)) fy = 0.0f;
    // The smoothstep is flat at both ends, so neighbouring cells meet without a crease; 0.25
    // becomes 0.15625.
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    constexpr float kUnit = 1.0f / 16777216.0f;
    // The top 24 bits of the hash fit a float exactly, so the largest value is 16777215 /
    // 16777216, just below 1.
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
        // Each row writes its own stretch of the plane, so the threads need no lock. The index is
        // computed in size_t to keep large pictures from overflowing int.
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
        // Full alpha gives every pixel the same weight in the blur. The luminance sits in the
        // lowest byte alone, the one read back below, and is rounded to a whole level: pure red,
        // 76.245, is stored as 76.
        for (int x = 0; x < w; ++x) out[x] = 0xFF000000u | ToByte(Luma(row[x]));
    });
    const TBitmap blurred = GaussianBlurBitmap(grey, sigma);
    grey = TBitmap();  // given back before the plane is made
    std::vector<float> plane(static_cast<size_t>(w) * std::max(0, h));
    ParallelFor(0, h, [&](int y) {
        const TAlphaColor* row = blurred.ScanLine(y);
        for (int x = 0; x < w; ++x) plane[static_cast<size_t>(y) * w + x] = static_cast<float>(row[x] & 0xFF);
    });
    return plane;
}

float SamplePlane(const std::vector<float>& plane, int w, int h, float x, float y)
{
    const TBilinearTaps t = BilinearTaps(w, h, x, y);
    // Rows lie w values apart without padding, so w must be the width the plane was made with.
    const float* r0 = plane.data() + static_cast<size_t>(t.y0) * w;
    const float* r1 = plane.data() + static_cast<size_t>(t.y1) * w;
    return Bilerp(r0[t.x0], r0[t.x1], r1[t.x0], r1[t.x1], t.fx, t.fy);
}

TBitmapPtr FittedCopy(const TBitmap& other, int w, int h)
{
    // At equal size the pixels skip Straight, which would turn one with alpha 0 into 0 whatever
    // colour it held.
    if (other.Width() == w && other.Height() == h) return CopyOf(other);
    auto out = MakeBitmap(w, h);
    ParallelFor(0, h, [&](int y) {
        TAlphaColor* row = out->ScanLine(y);
        // Pixel centres are matched, not corners: stretching 100 columns to 200, x = 0 reads
        // -0.25, clamped to 0, and x = 1 reads 0.25.
        for (int x = 0; x < w; ++x)
            row[x] = Straight(SampleFitted(other, w, h, static_cast<float>(x), static_cast<float>(y)));
    });
    return out;
}

TBitmapPtr CopyOf(const TBitmap& input) { return std::make_shared<TBitmap>(PlainCopy(input)); }

}  // namespace standin

}  // namespace platform
