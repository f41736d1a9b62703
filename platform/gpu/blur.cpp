#include "platform/gpu/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gpu/blur_simd.h"
#include "platform/thread_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// A copy of the pixels with the default pitch.
TBitmap PlainCopy(const TBitmap& input)
{
    TBitmap out(input.Width(), input.Height());
    for (int y = 0; y < input.Height(); ++y)
        std::memcpy(out.ScanLine(y), input.ScanLine(y), static_cast<size_t>(input.Width()) * 4);
    return out;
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

}  // namespace platform
