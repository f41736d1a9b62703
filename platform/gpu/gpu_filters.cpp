#include "platform/gpu/gpu_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/gpu/blur_simd.h"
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
// back after each phase, so transparent pixels do not darken their
// neighbours. The sampled kernel runs both directions in one sweep down
// each strip of columns (ColumnSweep, each strip reading the r source
// columns beside it again). For the boxes the rows phase writes its result
// into the output picture as
// straight 8-bit pixels, and the columns phase reads them back from there:
// no picture-sized buffer of floats is needed (its memory traffic and fresh
// pages cost more than the blur itself), at the price of one rounding
// between the phases. Weighting the second phase by the rounded alpha of the
// first gives the same weights as a two-dimensional premultiplied blur.
// Running sums are kept in float: the rounding of a sum is a tiny fraction
// of a level of the mean, and a flat picture stays exactly flat. Every row and every column is computed the
// same way whichever thread runs it and whichever lines share its group or
// strip, so the result does not depend on the number of threads. The inner
// loops are blur_simd's, on planes of floats, vectorised for the instruction
// set found at run time and giving the same bits on every one.
//
// Pictures are mostly opaque, or have alphas that stay the same down long
// runs of rows, and the alpha plane then need not be computed again: a row
// (or group of rows) of opaque pixels blurs only its colours, its alphas
// being the ones the same operations give on 255s (computed once); and
// where a step's window down a column holds rows whose alphas equal those
// of the rows above, the step's alphas are those of the row above (a running
// sum that adds x - x is unchanged), copied rather than computed again. The
// bits are those of the full computation.
constexpr double kBoxFromSigma = 2.5;
// Beyond this the result no longer changes visibly; the cap keeps the box
// widths within range for absurd amounts.
constexpr double kMaxSigma = 1.0e5;
constexpr int kBoxPasses = 3;
// The sampled kernel's largest radius: ceil(3 x kBoxFromSigma).
constexpr int kMaxKernelRadius = 8;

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
    const int r = std::min(static_cast<int>(std::ceil(3.0 * sigma)), kMaxKernelRadius);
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

// A pixel as one vector of four floats (an SSE register), for the samplers
// of the stand-ins.
typedef float Pixel4 __attribute__((vector_size(16)));

// The four bytes of a pixel as floats, in its byte order: blue, green, red,
// alpha.
inline Pixel4 Unbyte(TAlphaColor c)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(c));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
#else
    return Pixel4{static_cast<float>(c & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                  static_cast<float>((c >> 16) & 0xFF), static_cast<float>(c >> 24)};
#endif
}

// The boxes along a line of n samples that all hold the same alpha (255,
// opaque pixels): every sample of every pass then holds the same alpha too,
// as the running sum changes by (alpha - alpha) = 0 at each step. This gives
// that alpha after each pass (alphas[0] = 255, alphas[p] after pass p),
// computed by the routines that blur the line, so with the same bits.
struct ConstantBoxes {
    ConstantBoxes(const BlurPlan& plan, int n, float edge, float scale)
    {
        const int r = plan.boxRadius;
        const int inside = std::min(r, n - 1);
        constexpr size_t kB = blur_simd::kBlurBlock;
        float in[kB], sum[kB], out[kB];
        std::fill(in, in + kB, 255.0f);
        alphas.push_back(255.0f);
        for (int p = 0; p < plan.passes; ++p) {
            blur_simd::BoxStart(sum, in, in, static_cast<float>(r), static_cast<float>(r - inside), kB);
            for (int j = 0; j <= inside; ++j) blur_simd::Accumulate(sum, in, kB);
            blur_simd::BoxStep(sum, in, in, in, edge, scale, out, kB);
            alphas.push_back(out[0]);
            std::copy(out, out + kB, in);
        }
    }
    std::vector<float> alphas;
};

// The column phase over the strip of columns [x0, x0 + cols) of a picture,
// in place: the rows are read once from top to bottom, and every box pass
// (or the kernel) runs as a stage that keeps only the rows its next stage
// still needs, in a ring; the last stage's rows go straight back into the
// picture (below the rows still to be read). A stage's running sums work
// exactly as in the rows phase (blur_simd::BoxLine), edges clamped, so every
// column gives what a pass over the whole column would.
class ColumnSweep {
public:
    // With `source` given (the kernel only), the rows of stage 0 are the
    // source's rows blurred along x here, so that the whole blur is one
    // sweep; otherwise they are the picture's own rows.
    ColumnSweep(TBitmap& bitmap, int x0, int cols, const BlurPlan& plan, const TBitmap* source = nullptr)
        : bitmap_(bitmap), source_(source), plan_(plan), x0_(x0), cols_(cols), h_(bitmap.Height()),
          plane_(blur_simd::Padded(static_cast<size_t>(cols))), floats_(4 * plane_)
    {
        stages_ = plan.boxes ? plan.passes : 1;
        r_ = plan.boxes ? plan.boxRadius : plan.kernelRadius;
        if (source_) {
            // The source row's pixels x0 - r .. x0 + cols + r - 1, in planes
            // with room for the reach of the padded lanes.
            pixels_.resize(static_cast<size_t>(cols_) + 2 * static_cast<size_t>(r_));
            linePlane_ = blur_simd::Padded(plane_ + 2 * static_cast<size_t>(r_) + blur_simd::kBlurBlock);
            line_.resize(4 * linePlane_);
        }
        ring_ = RingRows(plan, h_);
        opaque_.assign(ring_, 0);
        if (source_) OpaqueAlphas();
        edge_ = static_cast<float>(plan.boxEdge);
        scale_ = static_cast<float>(1.0 / (2.0 * r_ + 1.0 + 2.0 * plan.boxEdge));
        changed_.assign(stages_, 0);
        alphas_.resize(plane_);
        rings_.resize(static_cast<size_t>(stages_) * ring_ * floats_);
        sums_.resize(static_cast<size_t>(stages_) * floats_);
        produced_.assign(stages_, 0);
    }

    // Rows a stage keeps: those it reads around its own (r + 1 on each side
    // for a box, r for the kernel).
    static int RingRows(const BlurPlan& plan, int h)
    {
        const int reach = plan.boxes ? plan.boxRadius + 1 : plan.kernelRadius;
        return static_cast<int>(std::min<int64_t>(2 * static_cast<int64_t>(reach) + 1, h));
    }

    void Run()
    {
        for (int y = 0; y < h_; ++y) Compute(stages_, y, nullptr, bitmap_.ScanLine(y) + x0_);
    }

private:
    // The alpha the kernel gives along a row of opaque pixels (every lane
    // adds the same numbers in the same order, so all agree), and then down
    // rows that all hold that: computed here by the same routine.
    void OpaqueAlphas()
    {
        const int r = r_;
        std::vector<float> line(blur_simd::Padded(2 * static_cast<size_t>(r) + blur_simd::kBlurBlock), 255.0f);
        std::vector<float> across(blur_simd::kBlurBlock), down(blur_simd::kBlurBlock);
        const float* near[kMaxKernelRadius + 1];
        const float* far[kMaxKernelRadius + 1];
        for (int j = 0; j <= r; ++j) {
            near[j] = line.data() + r - j;
            far[j] = line.data() + r + j;
        }
        blur_simd::Kernel(near, far, plan_.kernel.data() + r, r, across.data(), blur_simd::kBlurBlock);
        for (int j = 0; j <= r; ++j) near[j] = far[j] = across.data();
        blur_simd::Kernel(near, far, plan_.kernel.data() + r, r, down.data(), blur_simd::kBlurBlock);
        rowAlpha_ = across[0];
        opaqueAlpha_ = down[0];
    }

    // Row i (clamped) of stage k's ring; stage 0 holds the picture's rows.
    float* Ring(int k, int i)
    {
        i = std::clamp(i, 0, h_ - 1);
        return rings_.data() + (static_cast<size_t>(k) * ring_ + i % ring_) * floats_;
    }

    void Ensure(int k, int row)
    {
        row = std::min(row, h_ - 1);
        while (produced_[k] <= row) {
            const int y = produced_[k]++;
            Compute(k, y, Ring(k, y));
        }
    }

    // Row y of stage k into dst, or (the last stage) packed into `packed`.
    void Compute(int k, int y, float* dst, TAlphaColor* packed = nullptr)
    {
        const float* near[kMaxKernelRadius + 1];
        const float* far[kMaxKernelRadius + 1];
        const int r = r_;
        if (k == 0 && source_) {
            // The source row's pixels x0 - r .. x0 + cols + r - 1 (edges
            // clamped), blurred along x by the kernel.
            const int w = source_->Width();
            const TAlphaColor* src = source_->ScanLine(y);
            // Pixels lo .. hi - 1 lie inside the picture and are unpacked
            // straight from its row, the clamped ends from copies of its end
            // pixels; from left to right, as the last vector of each part
            // may spill over into the next one.
            const int first = x0_ - r, count = static_cast<int>(pixels_.size());
            const int lo = std::clamp(-first, 0, count), hi = std::clamp(w - first, lo, count);
            // Opaque pixels (the source's own range holds both end pixels
            // when they are repeated): only the colours are blurred, the
            // alpha plane holds what the kernel gives for them.
            const bool opaque = blur_simd::Opaque(src + first + lo, static_cast<size_t>(hi - lo));
            const auto unpack = opaque ? blur_simd::UnpackColours : blur_simd::Unpack;
            // A row with the alphas of the row above gives the same alpha
            // plane: copied from that row instead of computed.
            const bool same =
                y > 0 && (opaque ? opaque_[(y - 1) % ring_] != 0
                                 : blur_simd::SameAlphas(src + first + lo, source_->ScanLine(y - 1) + first + lo,
                                                         static_cast<size_t>(hi - lo)));
            if (!same) Changed(0, y);
            opaque_[y % ring_] = opaque;
            if (lo > 0) {
                std::fill(pixels_.begin(), pixels_.begin() + lo, src[0]);
                unpack(pixels_.data(), static_cast<size_t>(lo), line_.data(), linePlane_);
            }
            unpack(src + first + lo, static_cast<size_t>(hi - lo), line_.data() + lo, linePlane_);
            if (hi < count) {
                std::fill(pixels_.begin(), pixels_.begin() + (count - hi), src[w - 1]);
                unpack(pixels_.data(), static_cast<size_t>(count - hi), line_.data() + hi, linePlane_);
            }
            if (same) {
                const float* above = Ring(0, y - 1) + 3 * plane_;
                std::copy(above, above + plane_, dst + 3 * plane_);
            } else if (opaque) {
                std::fill(dst + 3 * plane_, dst + 4 * plane_, rowAlpha_);
            }
            for (size_t c = 0; c < (opaque || same ? 3u : 4u); ++c) {
                const float* centre = line_.data() + c * linePlane_ + r;
                for (int j = 0; j <= r; ++j) {
                    near[j] = centre - j;
                    far[j] = centre + j;
                }
                blur_simd::Kernel(near, far, plan_.kernel.data() + r, r, dst + c * plane_, plane_);
            }
            return;
        }
        if (k == 0) {
            const TAlphaColor* row = bitmap_.ScanLine(y) + x0_;
            const bool opaque = blur_simd::Opaque(row, cols_);
            if (y > 0 && !(opaque ? opaque_[(y - 1) % ring_] != 0
                                  : blur_simd::SameAlphas(row, bitmap_.ScanLine(y - 1) + x0_, cols_)))
                Changed(0, y);
            opaque_[y % ring_] = opaque;
            if (opaque) {
                // The colours only, the alpha plane filled.
                blur_simd::UnpackColours(row, cols_, dst, plane_);
                std::fill(dst + 3 * plane_, dst + floats_, 255.0f);
            } else {
                blur_simd::Unpack(row, cols_, dst, plane_);
            }
            return;
        }
        if (!plan_.boxes) {
            Ensure(0, y + r);
            for (int j = 0; j <= r; ++j) {
                near[j] = Ring(0, y - j);
                far[j] = Ring(0, y + j);
            }
            bool opaque = source_ != nullptr;
            for (int j = -r; opaque && j <= r; ++j) opaque = opaque_[std::clamp(y + j, 0, h_ - 1) % ring_];
            // Rows whose window has the alphas of the window above give the
            // alphas of the row above.
            const bool steady = y > 0 && alphasAbove_ && SameSince(0, y - r);
            alphasAbove_ = !opaque;
            if (packed && opaque)
                blur_simd::KernelPackAlpha(near, far, plan_.kernel.data() + r, r, plane_, opaqueAlpha_, packed, cols_);
            else if (packed && steady)
                blur_simd::KernelPackAlphas(near, far, plan_.kernel.data() + r, r, plane_, alphas_.data(), packed,
                                            cols_);
            else if (packed)
                blur_simd::KernelPack(near, far, plan_.kernel.data() + r, r, plane_, packed, cols_, alphas_.data());
            else
                blur_simd::Kernel(near, far, plan_.kernel.data() + r, r, dst, floats_);
            return;
        }
        Ensure(k - 1, y + r + 1);
        float* sum = sums_.data() + static_cast<size_t>(k - 1) * floats_;
        // A step whose window and the window before hold rows of the same
        // alphas (down each column) leaves the sum's alpha as it is and gives
        // the alphas of the row above: only the colour planes are computed,
        // the alphas are copied from that row.
        const bool steady = y > 0 && SameSince(k - 1, y - r - 1);
        if (k < stages_ && !steady) Changed(k, y);
        const size_t count = steady ? 3 * plane_ : floats_;
        if (y == 0) {
            // The window -r..r around row 0, as in the rows phase.
            const int inside = std::min(r, h_ - 1);
            blur_simd::BoxStart(sum, Ring(k - 1, 0), Ring(k - 1, h_ - 1), static_cast<float>(r),
                                static_cast<float>(r - inside), count);
            for (int j = 0; j <= inside; ++j) blur_simd::Accumulate(sum, Ring(k - 1, j), count);
        }
        const float *left = Ring(k - 1, y - r - 1), *right = Ring(k - 1, y + r + 1), *leaving = Ring(k - 1, y - r);
        if (packed && steady)
            blur_simd::BoxStepPackAlphas(sum, left, right, leaving, edge_, scale_, plane_, alphas_.data(), packed,
                                         cols_);
        else if (packed)
            blur_simd::BoxStepPack(sum, left, right, leaving, edge_, scale_, plane_, packed, cols_, alphas_.data());
        else
            blur_simd::BoxStep(sum, left, right, leaving, edge_, scale_, dst, count);
        if (steady && !packed) {
            const float* above = Ring(k, y - 1) + 3 * plane_;
            std::copy(above, above + plane_, dst + 3 * plane_);
        }
    }

    // Row y of stage k does not have the alphas of row y - 1 (row 0 has no
    // row above, and beyond either end the rows repeat the end ones).
    void Changed(int k, int y)
    {
        if (y > 0) changed_[k] = y;
    }
    // Whether every row of stage k made so far from row `from` on has the
    // alphas of the row above it.
    bool SameSince(int k, int from) const { return changed_[k] < std::max(from, 1); }

    TBitmap& bitmap_;
    const TBitmap* source_;
    const BlurPlan& plan_;
    int x0_, cols_, h_;
    size_t plane_, floats_;  // a plane of a row of the strip (padded), the row
    size_t linePlane_ = 0;
    int stages_ = 1, r_ = 0, ring_ = 1;
    float edge_ = 0.0f, scale_ = 1.0f;
    float rowAlpha_ = 255.0f, opaqueAlpha_ = 255.0f;  // see OpaqueAlphas
    std::vector<char> opaque_;                        // stage 0's ring rows made of opaque pixels
    std::vector<int> changed_;   // per stage, its last row (from 1) whose alphas differ from the row above
    std::vector<float> alphas_;  // the alpha plane of the last row packed
    bool alphasAbove_ = false;   // alphas_ holds the last row's alphas (the kernel; not after an opaque row)
    std::vector<float> rings_, sums_, line_;
    std::vector<TAlphaColor> pixels_;
    std::vector<int> produced_;
};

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

// The rows phase's layout: pixel x of the 16 rows from[0 .. 15] as 16
// pixels in a row at out + 16 x, for x < w.
void Interleave(const TAlphaColor* const* from, int w, TAlphaColor* out)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= w; x += 4)
        for (int i = 0; i < 16; i += 4) {
            __m128 r0 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from[i] + x)));
            __m128 r1 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from[i + 1] + x)));
            __m128 r2 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from[i + 2] + x)));
            __m128 r3 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from[i + 3] + x)));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            TAlphaColor* at = out + static_cast<size_t>(x) * 16 + i;
            _mm_storeu_ps(reinterpret_cast<float*>(at), r0);
            _mm_storeu_ps(reinterpret_cast<float*>(at + 16), r1);
            _mm_storeu_ps(reinterpret_cast<float*>(at + 32), r2);
            _mm_storeu_ps(reinterpret_cast<float*>(at + 48), r3);
        }
#endif
    for (; x < w; ++x)
        for (int i = 0; i < 16; ++i) out[static_cast<size_t>(x) * 16 + i] = from[i][x];
}

// The inverse of Interleave, into the rows to[i] that are not null.
void Deinterleave(const TAlphaColor* in, int w, TAlphaColor* const* to)
{
    int x = 0;
#if defined(__SSE2__)
    TAlphaColor spare[4];
    for (; x + 4 <= w; x += 4)
        for (int i = 0; i < 16; i += 4) {
            const TAlphaColor* at = in + static_cast<size_t>(x) * 16 + i;
            __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(at));
            __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(at + 16));
            __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(at + 32));
            __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(at + 48));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(reinterpret_cast<float*>(to[i] ? to[i] + x : spare), r0);
            _mm_storeu_ps(reinterpret_cast<float*>(to[i + 1] ? to[i + 1] + x : spare), r1);
            _mm_storeu_ps(reinterpret_cast<float*>(to[i + 2] ? to[i + 2] + x : spare), r2);
            _mm_storeu_ps(reinterpret_cast<float*>(to[i + 3] ? to[i + 3] + x : spare), r3);
        }
#endif
    for (; x < w; ++x)
        for (int i = 0; i < 16; ++i)
            if (to[i]) to[i][x] = in[static_cast<size_t>(x) * 16 + i];
}

TBitmap BlurBitmap(const TBitmap& input, const BlurPlan& plan)
{
    // Every pixel is written below (by the rows phase, then in place by the
    // column sweeps, or by the sweeps alone): the pages are first touched
    // there, on the worker threads.
    auto out = TBitmap::ForOverwrite(input.Width(), input.Height());
    const int w = input.Width();
    const int h = input.Height();

    // Strips of columns narrow enough that the rings of a sweep stay in the
    // core's own cache, and at least two per worker; a multiple of 16
    // pixels wide (whole cache lines of the picture).
    constexpr size_t kRingBudget = 512 * 1024;  // bytes
    const size_t perColumn = 16 * static_cast<size_t>(plan.boxes ? plan.passes : 1) *
                             static_cast<size_t>(ColumnSweep::RingRows(plan, h));
    const int widest = static_cast<int>(std::max<size_t>(16, kRingBudget / perColumn / 16 * 16));
    const int strips = std::max((w + widest - 1) / widest, std::clamp((w + 15) / 16, 1, 2 * WorkerCount()));
    const int stripWidth = std::min(w, ((w + strips - 1) / strips + 15) / 16 * 16);
    auto sweep = [&](const TBitmap* source) {
        ParallelFor(0, (w + stripWidth - 1) / stripWidth, [&](int strip) {
            const int x0 = strip * stripWidth;
            ColumnSweep(out, x0, std::min(stripWidth, w - x0), plan, source).Run();
        });
    };
    // A small kernel: both directions in one sweep per strip of columns,
    // each strip reading the few source columns beside it again.
    if (!plan.boxes) {
        sweep(&input);
        return out;
    }

    // Rows, kRowGroup at a time side by side: in each plane, sample x of
    // the group's rows are kRowGroup floats in a row, so that one vector
    // works on several rows and the four planes' running sums are
    // independent. Unpack, blur along x plane by plane, pack into the result
    // (a straight picture of 8 bits per channel between the two phases). A
    // group short of rows is filled with transparent ones.
    constexpr int kRowGroup = static_cast<int>(blur_simd::kBlurBlock);
    static_assert(kRowGroup == 16, "Interleave works on groups of 16 rows");
    const int r = plan.boxRadius;
    const float edge = static_cast<float>(plan.boxEdge);
    const float scale = static_cast<float>(1.0 / (2.0 * r + 1.0 + 2.0 * edge));
    const ConstantBoxes rowConstant(plan, w, edge, scale);
    ParallelFor(0, (h + kRowGroup - 1) / kRowGroup, [&](int group) {
        thread_local std::vector<float> store;
        thread_local std::vector<TAlphaColor> pixels, zeros;
        const int y0 = group * kRowGroup;
        const int rows = std::min(kRowGroup, h - y0);
        const size_t plane = static_cast<size_t>(w) * kRowGroup;
        if (store.size() < 6 * plane) store.resize(6 * plane);
        if (pixels.size() < plane) pixels.resize(plane);
        if (zeros.size() < static_cast<size_t>(w)) zeros.assign(w, 0);
        const TAlphaColor* rowsIn[kRowGroup];
        for (int i = 0; i < kRowGroup; ++i) rowsIn[i] = i < rows ? input.ScanLine(y0 + i) : zeros.data();
        Interleave(rowsIn, w, pixels.data());
        float* planes = store.data();
        float* a = planes + 4 * plane;
        float* b = planes + 5 * plane;
        // A group of opaque rows: only the colours are blurred, the alpha
        // along every row is the constant of ConstantBoxes.
        const bool opaque = rows == kRowGroup && blur_simd::Opaque(pixels.data(), plane);
        (opaque ? blur_simd::UnpackColours : blur_simd::Unpack)(pixels.data(), plane, planes, plane);
        for (int c = 0; c < (opaque ? 3 : 4); ++c) {
            // plane -> a -> b -> a ...; the last pass writes back into the
            // plane (not read after the first pass).
            float* own = planes + c * plane;
            const float* from = own;
            for (int p = 0; p < plan.passes; ++p) {
                float* to = p == plan.passes - 1 && p > 0 ? own : (p % 2 == 0 ? a : b);
                blur_simd::BoxLine(from, to, w, kRowGroup, r, edge, scale);
                from = to;
            }
            if (from != own) std::copy(from, from + plane, own);
        }
        if (opaque)
            blur_simd::PackAlpha(planes, plane, rowConstant.alphas.back(), pixels.data(), plane);
        else
            blur_simd::Pack(planes, plane, pixels.data(), plane);
        TAlphaColor* rowsOut[kRowGroup];
        for (int i = 0; i < kRowGroup; ++i) rowsOut[i] = i < rows ? out.ScanLine(y0 + i) : nullptr;
        Deinterleave(pixels.data(), w, rowsOut);
    });

    // Columns, in strips side by side, each blurred down the picture in one
    // sweep and written back in place (see ColumnSweep).
    sweep(nullptr);
    return out;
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
        Pixel4 p = f * (f[3] * (1.0f / 255.0f));
        p[3] = f[3];
        return p;
    };
    const Pixel4 v = Bilerp(premul(r0[t.x0]), premul(r0[t.x1]), premul(r1[t.x0]), premul(r1[t.x1]), t.fx, t.fy);
    return {v[3], v[2], v[1], v[0]};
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
    const float* r0 = plane.data() + static_cast<size_t>(t.y0) * w;
    const float* r1 = plane.data() + static_cast<size_t>(t.y1) * w;
    return Bilerp(r0[t.x0], r0[t.x1], r1[t.x0], r1[t.x1], t.fx, t.fy);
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
