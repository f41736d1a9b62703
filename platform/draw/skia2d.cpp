/*
 * Colours are worked out in floating point one row at a time, filtered, rounded to 8 bits and
 * blended onto the bitmap. DrawPaint and DrawRect both end in FillArea, which asks the paint's
 * shader for a row or uses the solid colour; DrawImage takes 8-bit pixels straight from another
 * bitmap instead. Shaders build their tables in the constructor and only read them in ShadeRow, so
 * rows on different threads can share one shader. Shader output may lie outside 0..1; it is
 * clamped in the colour filter or on conversion to a pixel.
 */
#include "platform/draw/skia2d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/thread_pool.h"

namespace platform::sk {

namespace {

// NaN and values below 0 give 0, values above 1 give 1.
float Unit(float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Clamping first keeps NaN and negative values out of the unsigned cast. Ties go to the even
// integer in the default rounding mode: 0.5 gives 127.5, stored as 128.
uint32_t Channel(float v) { return static_cast<uint32_t>(std::nearbyint(Unit(v) * 255.0f)); }

// Colours spread evenly over 0..1, interpolated as straight colours, clamped
// outside.
class TEvenGradient {
public:
    explicit TEvenGradient(const std::vector<TAlphaColor>& colors)
    {
        for (TAlphaColor c : colors) colors_.push_back(ToColor4f(c));
    }
    // Needs at least one colour, which the factory functions ensure by refusing an empty list.
    // With three colours, t = 0.75 gives pos 1.5, so i = 1 and f = 0.5: halfway between the second
    // and third.
    TColor4f At(float t) const
    {
        const size_t n = colors_.size();
        // The negated test also sends NaN to the first colour. A single colour must leave here,
        // because n - 2 below would wrap around.
        if (n == 1 || !(t > 0.0f)) return colors_.front();
        if (t >= 1.0f) return colors_.back();
        const float pos = t * static_cast<float>(n - 1);
        // For t just under 1 the product can round up to n - 1; the limit keeps i + 1 inside the
        // list, and f = 1 then gives the last colour.
        const size_t i = std::min(static_cast<size_t>(pos), n - 2);
        const float f = pos - static_cast<float>(i);
        const TColor4f& a = colors_[i];
        const TColor4f& b = colors_[i + 1];
        return {a.R + (b.R - a.R) * f, a.G + (b.G - a.G) * f, a.B + (b.B - a.B) * f, a.A + (b.A - a.A) * f};
    }

private:
    std::vector<TColor4f> colors_;
};

class TSweepGradient : public TShader {
public:
    TSweepGradient(float cx, float cy, const std::vector<TAlphaColor>& colors, float start, float end)
        : cx_(cx), cy_(cy), start_(start), end_(end), gradient_(colors)
    {
    }
    void ShadeRow(int y, int x0, int n, TColor4f* out) const override
    {
        const double dy = y + 0.5 - cy_;
        const double span = static_cast<double>(end_) - start_;
        for (int i = 0; i < n; ++i) {
            const double dx = x0 + i + 0.5 - cx_;
            double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;  // clockwise on screen
            // atan2 returns -180..180, so the upper half of the image is moved to 180..360. A
            // pixel straight above the centre has -90, becomes 270, and over a 0..360 sweep gets t
            // = 0.75.
            if (angle < 0) angle += 360.0;
            // Equal start and end angles would divide by zero; t = 0 gives the first colour
            // everywhere.
            const double t = span != 0 ? (angle - start_) / span : 0.0;
            out[i] = gradient_.At(static_cast<float>(t));
        }
    }

private:
    float cx_, cy_, start_, end_;
    TEvenGradient gradient_;
};

class TRadialGradient : public TShader {
public:
    TRadialGradient(float cx, float cy, float radius, const std::vector<TAlphaColor>& colors)
        : cx_(cx), cy_(cy), radius_(radius), gradient_(colors)
    {
    }
    void ShadeRow(int y, int x0, int n, TColor4f* out) const override
    {
        const double dy = y + 0.5 - cy_;
        for (int i = 0; i < n; ++i) {
            const double dx = x0 + i + 0.5 - cx_;
            const double t = radius_ > 0 ? std::sqrt(dx * dx + dy * dy) / radius_ : 1.0;
            out[i] = gradient_.At(static_cast<float>(t));
        }
    }

private:
    float cx_, cy_, radius_;
    TEvenGradient gradient_;
};

// feTurbulence: the lattice and gradients of the SVG reference generator.
class TPerlin : public TShader {
public:
    TPerlin(float fx, float fy, int octaves, float seed, bool fractalSum)
        : fx_(fx), fy_(fy), octaves_(octaves), fractalSum_(fractalSum)
    {
        Init(static_cast<long>(std::trunc(static_cast<double>(seed))));
    }

    void ShadeRow(int y, int x0, int n, TColor4f* out) const override
    {
        for (int i = 0; i < n; ++i) {
            const double point[2] = {x0 + i + 0.5, y + 0.5};
            float c[4];
            for (int channel = 0; channel < 4; ++channel) {
                const double sum = Turbulence(channel, point);
                // The signed sum is recentred: -1 maps to 0, 0 to 127.5 and 1 to 255. The
                // turbulence sum is already non-negative and is only scaled.
                const double v = fractalSum_ ? (sum * 255.0 + 255.0) / 2.0 : sum * 255.0;
                c[channel] = static_cast<float>(v / 255.0);
            }
            out[i] = {c[0], c[1], c[2], c[3]};
        }
    }

private:
    static constexpr int kBSize = 0x100;
    static constexpr int kBM = 0xff;
    static constexpr int kPerlinN = 0x1000;
    static constexpr long kRandM = 2147483647;  // 2^31 - 1
    static constexpr long kRandA = 16807;       // 7^5, primitive root of m
    static constexpr long kRandQ = 127773;      // m / a
    static constexpr long kRandR = 2836;        // m % a

    // Brings the seed into 1..kRandM - 1, the range Random needs: 0 becomes 1 and -5 becomes 6. A
    // zero would leave the generator stuck at kRandM.
    static long SetupSeed(long seed)
    {
        if (seed <= 0) seed = -(seed % (kRandM - 1)) + 1;
        if (seed > kRandM - 1) seed = kRandM - 1;
        return seed;
    }
    static long Random(long seed)
    {
        // Computes kRandA * seed mod kRandM by splitting the seed at kRandQ, so each product stays
        // below 2^31 and fits a 32-bit long. The difference can be negative, hence the correction
        // below.
        long result = kRandA * (seed % kRandQ) - kRandR * (seed / kRandQ);
        if (result <= 0) result += kRandM;
        return result;
    }

    // Gradients and shuffle draw from one random sequence, so the order of these loops is part of
    // the result: reordering them changes the noise for every seed.
    void Init(long seed)
    {
        seed = SetupSeed(seed);
        int i = 0;
        for (int k = 0; k < 4; ++k) {
            for (i = 0; i < kBSize; ++i) {
                lattice_[i] = i;
                for (int j = 0; j < 2; ++j) {
                    seed = Random(seed);
                    // The remainder 0..511 becomes a component from -1 to just under 1: 300 gives
                    // 44 / 256 = 0.171875. The pair is then scaled to unit length.
                    gradient_[k][i][j] = static_cast<double>((seed % (kBSize + kBSize)) - kBSize) / kBSize;
                }
                const double s = std::sqrt(gradient_[k][i][0] * gradient_[k][i][0] +
                                           gradient_[k][i][1] * gradient_[k][i][1]);
                // A zero vector (both draws exactly kBSize) stays zero instead of NaN.
                if (s != 0) {
                    gradient_[k][i][0] /= s;
                    gradient_[k][i][1] /= s;
                }
            }
        }
        // Relies on i being kBSize after the loops above, so the shuffle swaps entries 255 down to
        // 1, each with a random position.
        while (--i) {
            const int k = lattice_[i];
            seed = Random(seed);
            const int j = static_cast<int>(seed % kBSize);
            lattice_[i] = lattice_[j];
            lattice_[j] = k;
        }
        // Repeats the table past its end so that Noise2 can index lattice_[i + by0], up to 255 +
        // 255, without another mask.
        for (i = 0; i < kBSize + 2; ++i) {
            lattice_[kBSize + i] = lattice_[i];
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 2; ++j) gradient_[k][kBSize + i][j] = gradient_[k][i][j];
        }
    }

    // Gradient noise for one channel: the cell's four corners pick gradients through the shuffled
    // table, each is dotted with the offset from its corner, and the four results are blended.
    double Noise2(int channel, double vx, double vy) const
    {
        // Coordinates far outside the lattice's range wrap through the mask;
        // the integer part is taken in 64 bits so huge values stay defined.
        const double tx = vx + kPerlinN;
        const double ty = vy + kPerlinN;
        // The added kPerlinN makes truncation act as floor for coordinates above -4096: -0.25
        // becomes 4095.75, cell 4095 with fraction 0.75. As a multiple of 256 it does not shift
        // the masked cell.
        const double ix = std::trunc(tx), iy = std::trunc(ty);
        // Rejects NaN and infinity, and keeps the 64-bit casts below within range.
        if (!std::isfinite(ix) || !std::isfinite(iy) || std::fabs(ix) > 9e15 || std::fabs(iy) > 9e15) return 0.0;
        const int bx0 = static_cast<int>(static_cast<int64_t>(ix) & kBM);
        const int bx1 = (bx0 + 1) & kBM;
        const int by0 = static_cast<int>(static_cast<int64_t>(iy) & kBM);
        const int by1 = (by0 + 1) & kBM;
        const double rx0 = tx - ix, rx1 = rx0 - 1.0;
        const double ry0 = ty - iy, ry1 = ry0 - 1.0;
        const int i = lattice_[bx0];
        const int j = lattice_[bx1];
        const int b00 = lattice_[i + by0];
        const int b10 = lattice_[j + by0];
        const int b01 = lattice_[i + by1];
        const int b11 = lattice_[j + by1];
        // An S-curve with zero slope at both ends, so neighbouring cells join without visible
        // creases; a fraction of 0.25 gives the weight 0.15625.
        const double sx = rx0 * rx0 * (3.0 - 2.0 * rx0);
        const double sy = ry0 * ry0 * (3.0 - 2.0 * ry0);
        const auto& g = gradient_[channel];
        double u = rx0 * g[b00][0] + ry0 * g[b00][1];
        double v = rx1 * g[b10][0] + ry0 * g[b10][1];
        const double a = u + sx * (v - u);
        u = rx0 * g[b01][0] + ry1 * g[b01][1];
        v = rx1 * g[b11][0] + ry1 * g[b11][1];
        const double b = u + sx * (v - u);
        return a + sy * (b - a);
    }

    // Each octave doubles the frequency and halves the weight: three octaves count 1, 1/2 and 1/4.
    double Turbulence(int channel, const double point[2]) const
    {
        double sum = 0.0;
        double vx = point[0] * fx_;
        double vy = point[1] * fy_;
        double ratio = 1.0;
        for (int octave = 0; octave < octaves_; ++octave) {
            const double n = Noise2(channel, vx, vy);
            sum += (fractalSum_ ? n : std::fabs(n)) / ratio;
            vx *= 2;
            vy *= 2;
            ratio *= 2;
        }
        return sum;
    }

    double fx_, fy_;
    int octaves_;
    bool fractalSum_;
    int lattice_[kBSize + kBSize + 2] = {};
    double gradient_[4][kBSize + kBSize + 2][2] = {};
};

// Shades and composites the rows of `target` inside [x0, x1) x [y0, y1).
void FillArea(TBitmap& target, int x0, int y0, int x1, int y1, const TPaint& paint)
{
    // Clipping comes first, so ScanLine and the row offsets stay inside the bitmap and callers may
    // pass any rectangle.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, target.Width());
    y1 = std::min(y1, target.Height());
    if (x0 >= x1 || y0 >= y1) return;
    const int n = x1 - x0;
    const TColor4f solid = ToColor4f(paint.Color);
    ParallelFor(y0, y1, [&](int y) {
        // Each row has its own buffer, so threads share no scratch memory. It starts as the solid
        // colour, which remains when there is no shader.
        std::vector<TColor4f> colors(static_cast<size_t>(n), solid);
        if (paint.Shader) paint.Shader->ShadeRow(y, x0, n, colors.data());
        TAlphaColor* row = target.ScanLine(y) + x0;
        for (int i = 0; i < n; ++i) {
            const TColor4f c = paint.ColorFilter ? paint.ColorFilter->Apply(colors[i]) : colors[i];
            row[i] = BlendSourceOver(row[i], ToAlphaColor(c));
        }
    });
}

}  // namespace

TAlphaColor ToAlphaColor(const TColor4f& c)
{
    // Alpha sits in the top byte, then red, green and blue: {1, 0, 0, 0.5} gives 0x80FF0000.
    return Channel(c.A) << 24 | Channel(c.R) << 16 | Channel(c.G) << 8 | Channel(c.B);
}

TColor4f ToColor4f(TAlphaColor c)
{
    return {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
            static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
}

TColor4f TColorFilter::Apply(const TColor4f& c) const
{
    // Inputs are clamped as well as results, so noise outside 0..1 enters the matrix as the value
    // it would have been stored as, apart from rounding.
    const float in[4] = {Unit(c.R), Unit(c.G), Unit(c.B), Unit(c.A)};
    float out[4];
    for (int row = 0; row < 4; ++row) {
        const float* m = &matrix_[static_cast<size_t>(row) * 5];
        out[row] = Unit(m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3] + m[4]);
    }
    return {out[0], out[1], out[2], out[3]};
}

TAlphaColor TColorFilter::Apply(TAlphaColor c) const { return ToAlphaColor(Apply(ToColor4f(c))); }

TShaderPtr MakeSweepGradient(float cx, float cy, const std::vector<TAlphaColor>& colors, float startAngle,
                             float endAngle)
{
    if (colors.empty()) return nullptr;
    return std::make_shared<TSweepGradient>(cx, cy, colors, startAngle, endAngle);
}

TShaderPtr MakeRadialGradient(float cx, float cy, float radius, const std::vector<TAlphaColor>& colors)
{
    if (colors.empty()) return nullptr;
    return std::make_shared<TRadialGradient>(cx, cy, radius, colors);
}

TShaderPtr MakePerlinFractalNoise(float baseFrequencyX, float baseFrequencyY, int octaves, float seed)
{
    return std::make_shared<TPerlin>(baseFrequencyX, baseFrequencyY, octaves, seed, true);
}

TShaderPtr MakePerlinTurbulence(float baseFrequencyX, float baseFrequencyY, int octaves, float seed)
{
    return std::make_shared<TPerlin>(baseFrequencyX, baseFrequencyY, octaves, seed, false);
}

TColorFilterPtr MakeColorMatrixFilter(const TColorMatrix& matrix) { return std::make_shared<TColorFilter>(matrix); }

void TCanvas::DrawPaint(const TPaint& paint)
{
    // With a filter this shortcut would be wrong: the matrix's constant column can turn a
    // transparent colour into a visible one.
    if (!paint.Shader && !paint.ColorFilter && paint.Color == TAlphaColors::Null) return;
    FillArea(target_, 0, 0, target_.Width(), target_.Height(), paint);
}

void TCanvas::DrawRect(const TRectF& rect, const TPaint& paint)
{
    // Pixels whose centre x + 0.5 lies in [Left, Right): x from ceil(Left - 0.5).
    const auto first = [](float edge) { return static_cast<int>(std::ceil(std::clamp(edge - 0.5f, -1e9f, 1e9f))); };
    // The same rounding serves the exclusive end: edges 0.5 and 2.5 give 0 and 2, so pixels 0 and
    // 1 are filled. Rectangles sharing an edge neither overlap nor leave a gap. The clamp keeps
    // huge edges within int.
    FillArea(target_, first(rect.Left), first(rect.Top), first(rect.Right), first(rect.Bottom), paint);
}

void TCanvas::DrawImage(const TBitmap& image, float x, float y, const TPaint* paint)
{
    if (image.IsEmpty() || target_.IsEmpty()) return;
    // Ties round to even, so 0.5 lands on 0 and 1.5 on 2. The clamp leaves room to add the image
    // size in int.
    const int dx = static_cast<int>(std::nearbyint(std::clamp(x, -1e9f, 1e9f)));
    const int dy = static_cast<int>(std::nearbyint(std::clamp(y, -1e9f, 1e9f)));
    const int x0 = std::max(dx, 0), y0 = std::max(dy, 0);
    const int x1 = std::min(dx + image.Width(), target_.Width());
    const int y1 = std::min(dy + image.Height(), target_.Height());
    if (x0 >= x1 || y0 >= y1) return;
    // Only the filter is taken from the paint; its shader and colour have no effect on images.
    const TColorFilter* filter = paint ? paint->ColorFilter.get() : nullptr;
    ParallelFor(y0, y1, [&](int yy) {
        TAlphaColor* out = target_.ScanLine(yy);
        const TAlphaColor* in = image.ScanLine(yy - dy);
        for (int xx = x0; xx < x1; ++xx) {
            // The clipping above keeps this index inside the image: with dx = -3, target column 0
            // reads image column 3.
            const TAlphaColor c = in[xx - dx];
            out[xx] = BlendSourceOver(out[xx], filter ? filter->Apply(c) : c);
        }
    });
}

void SkiaDraw(TBitmap& bitmap, const std::function<void(TCanvas&)>& draw)
{
    if (bitmap.IsEmpty()) throw ESkiaError("Invalid bitmap");
    bitmap.Clear(TAlphaColors::Null);
    // The canvas only refers to the bitmap and ends with this call, so the procedure must not keep
    // it. An exception from the procedure passes through, leaving what was drawn so far.
    TCanvas canvas(bitmap);
    draw(canvas);
}

}  // namespace platform::sk
