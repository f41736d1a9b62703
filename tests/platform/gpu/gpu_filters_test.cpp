#include "platform/gpu/gpu_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/thread_pool.h"
#include "support/bitmaps.h"

namespace {

using testing_support::NoiseBitmap;
using testing_support::SamePixels;

using platform::EFilterError;
using platform::MakeBitmap;
using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapPtr;
using platform::TFilterManager;

TBitmapPtr RandomBitmap(int w, int h, uint32_t seed) { return std::make_shared<TBitmap>(NoiseBitmap(w, h, seed)); }

TBitmapPtr Blur(const TBitmapPtr& input, float amount)
{
    auto f = TFilterManager::FilterByName("GaussianBlur");
    f->SetValueAsFloat("BlurAmount", amount);
    f->SetValueAsBitmap("Input", input);
    return f->ValueAsBitmap("output");
}

// The blur amount whose Gaussian has standard deviation `sigma` pixels.
float AmountForSigma(double sigma) { return static_cast<float>(3.0 * sigma * platform::kBlurAmountPerPixel); }

// ---- The manager and values by name ----

TEST(FilterManager, MakesANewInstanceOfEachBuiltInFilterByName)
{
    for (const char* name : {"GaussianBlur", "Invert", "gaussianblur", "INVERT"}) {
        SCOPED_TRACE(name);
        auto a = TFilterManager::FilterByName(name);
        auto b = TFilterManager::FilterByName(name);
        ASSERT_TRUE(a);
        EXPECT_NE(a.get(), b.get());
        EXPECT_TRUE(TFilterManager::IsRegistered(name));
    }
}

TEST(FilterManager, UnknownNameIsAClearError)
{
    EXPECT_FALSE(TFilterManager::IsRegistered("NoSuchFilter"));
    try {
        TFilterManager::FilterByName("NoSuchFilter");
        FAIL() << "no error";
    } catch (const EFilterError& e) {
        EXPECT_NE(std::string(e.what()).find("NoSuchFilter"), std::string::npos);
    }
}

// A filter registered from outside, with a float, a point and a second bitmap.
class TProbeFilter : public platform::TFilter {
public:
    TProbeFilter() : TFilter("Probe")
    {
        DeclareFloat("Amount", 2.5f);
        DeclarePoint("Center", {1.0f, 2.0f});
        DeclareBitmap("Input");
        DeclareBitmap("Target");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        auto out = MakeBitmap(input.Width(), input.Height());
        const auto c = ValueAsPoint("Center");
        out->Clear(static_cast<TAlphaColor>(ValueAsFloat("Amount")) + static_cast<TAlphaColor>(c.X) * 16 +
                   (ValueAsBitmap("Target") ? 0x100u : 0u));
        return out;
    }
};

TEST(FilterManager, FiltersRegisteredLaterAreMadeByName)
{
    TFilterManager::RegisterFilter("Probe", [] { return std::make_shared<TProbeFilter>(); });
    auto f = TFilterManager::FilterByName("probe");
    EXPECT_EQ(f->Name(), "Probe");
    EXPECT_EQ(f->ValueAsFloat("Amount"), 2.5f);
    EXPECT_EQ(f->ValueAsPoint("center"), (platform::TPointF{1.0f, 2.0f}));
    f->SetValueAsFloat("Amount", 3.0f);
    f->SetValueAsPoint("Center", {2.0f, 0.0f});
    f->SetValueAsBitmap("Target", MakeBitmap(1, 1));
    f->SetValueAsBitmap("Input", MakeBitmap(2, 2));
    const auto out = f->ValueAsBitmap("output");
    ASSERT_EQ(out->Width(), 2);
    EXPECT_EQ(out->Pixel(1, 1), 3u + 32u + 0x100u);
    EXPECT_THROW(TFilterManager::RegisterFilter("", [] { return std::make_shared<TProbeFilter>(); }), EFilterError);
}

TEST(FilterValues, WrongNamesKindsAndMissingInputAreClearErrors)
{
    auto f = TFilterManager::FilterByName("GaussianBlur");
    EXPECT_THROW(f->SetValueAsFloat("Radius", 1.0f), EFilterError);    // no such value
    EXPECT_THROW(f->SetValueAsPoint("BlurAmount", {}), EFilterError);  // a float, not a point
    EXPECT_THROW(f->SetValueAsFloat("Input", 1.0f), EFilterError);     // a bitmap
    EXPECT_THROW(f->SetValueAsBitmap("output", MakeBitmap(1, 1)), EFilterError);
    EXPECT_THROW(f->ValueAsBitmap("output"), EFilterError);  // no input yet
    EXPECT_TRUE(f->HasValue("blurAmount"));
    EXPECT_FALSE(f->HasValue("Radius"));
}

TEST(FilterValues, OutputIsOwnedByTheCallerAndOutlivesTheFilter)
{
    auto input = RandomBitmap(5, 4, 1);
    const TBitmap before(*input);
    std::weak_ptr<platform::TFilter> watch;
    TBitmapPtr out;
    {
        auto f = TFilterManager::FilterByName("Invert");
        watch = f;
        f->SetValueAsBitmap("Input", input);
        out = f->ValueAsBitmap("output");
        auto second = f->ValueAsBitmap("output");
        EXPECT_NE(out.get(), second.get());  // each read is a bitmap of its own
    }
    EXPECT_TRUE(watch.expired());   // the filter is released...
    EXPECT_EQ(out.use_count(), 1);  // ...and the result belongs to the caller alone
    EXPECT_NE(out.get(), input.get());
    EXPECT_TRUE(SamePixels(*input, before));  // the input is never changed
}

// ---- "Invert" ----

TEST(InvertFilter, InvertsColoursKeepsAlphaAndSize)
{
    const std::pair<TAlphaColor, TAlphaColor> cases[] = {
        {0xFF000000u, 0xFFFFFFFFu}, {0x80FF0000u, 0x8000FFFFu}, {0x00123456u, 0x00EDCBA9u}, {0xFFFFFFFFu, 0xFF000000u}};
    auto input = MakeBitmap(4, 1);
    for (int x = 0; x < 4; ++x) input->SetPixel(x, 0, cases[x].first);
    auto f = TFilterManager::FilterByName("Invert");
    f->SetValueAsBitmap("Input", input);
    const auto out = f->ValueAsBitmap("output");
    ASSERT_EQ(out->Width(), 4);
    ASSERT_EQ(out->Height(), 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out->Pixel(x, 0), cases[x].second) << x;
}

TEST(InvertFilter, EmptyInputGivesEmptyOutput)
{
    auto f = TFilterManager::FilterByName("Invert");
    f->SetValueAsBitmap("Input", MakeBitmap(0, 0));
    const auto out = f->ValueAsBitmap("output");
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->IsEmpty());
}

// ---- "GaussianBlur" ----

TEST(GaussianBlurFilter, AmountZeroNegativeOrNaNCopies)
{
    const auto input = RandomBitmap(7, 5, 2);
    for (float amount : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(amount);
        EXPECT_TRUE(SamePixels(*Blur(input, amount), *input));
    }
}

TEST(GaussianBlurFilter, UniformPictureStaysUniformUpToTheEdges)
{
    // A blur that did not clamp its edges would darken or fade the border.
    for (float amount : {0.2f, 2.0f, 26.0f, 1000.0f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(amount);
        auto input = MakeBitmap(37, 23);
        input->Clear(0xC8336699u);
        const auto out = Blur(input, amount);
        ASSERT_EQ(out->Width(), 37);
        ASSERT_EQ(out->Height(), 23);
        EXPECT_TRUE(SamePixels(*out, *input));
    }
}

TEST(GaussianBlurFilter, StepEdgeSpreadsWithTheStandardDeviationOfTheRadius)
{
    // A vertical black/white edge blurs into the Gaussian's cumulative profile;
    // the steps between neighbouring columns form the Gaussian itself, whose
    // variance must be sigma^2 (radius = amount / 0.133333, sigma = radius / 3).
    for (double sigma : {0.8, 1.5, 2.4, 3.0, 8.0, 25.0, 70.0}) {
        SCOPED_TRACE(sigma);
        const int w = static_cast<int>(16 * sigma) + 40;
        auto input = MakeBitmap(w, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) input->SetPixel(x, y, x < w / 2 ? 0xFF000000u : 0xFFFFFFFFu);
        const auto out = Blur(input, AmountForSigma(sigma));
        double total = 0, mean = 0, square = 0;
        for (int x = 1; x < w; ++x) {
            const double step = static_cast<double>(out->Pixel(x, 1) & 0xFF) - (out->Pixel(x - 1, 1) & 0xFF);
            EXPECT_GE(step, 0.0) << x;  // monotonic
            const double at = x - 0.5;
            total += step;
            mean += step * at;
            square += step * at * at;
        }
        ASSERT_EQ(total, 255.0);
        mean /= total;
        const double variance = square / total - mean * mean;
        EXPECT_NEAR(mean, w / 2.0 - 0.5, 0.5);
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.03 * sigma + 0.1);
    }
}

TEST(GaussianBlurFilter, ColoursAreWeightedByAlpha)
{
    // Opaque red beside transparent black: the transparent pixels lend no
    // darkness; where any alpha arrives the colour is pure red.
    auto input = MakeBitmap(40, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 40; ++x) input->SetPixel(x, y, x < 20 ? 0xFFFF0000u : 0x00000000u);
    const auto out = Blur(input, AmountForSigma(3.0));
    int partial = 0;
    for (int x = 0; x < 40; ++x) {
        const TAlphaColor c = out->Pixel(x, 2);
        if ((c >> 24) == 0) continue;
        EXPECT_EQ(c & 0x00FFFFFFu, 0x00FF0000u) << x;
        if ((c >> 24) < 255) ++partial;
    }
    EXPECT_GT(partial, 4);  // the alpha itself is blurred
}

TEST(GaussianBlurFilter, SameResultWithOneThreadAndMany)
{
    const auto input = RandomBitmap(83, 61, 3);
    for (float amount : {0.25f, AmountForSigma(1.7), AmountForSigma(6.0), AmountForSigma(40.0)}) {
        SCOPED_TRACE(amount);
        platform::SetWorkerCount(1);
        const auto one = Blur(input, amount);
        platform::SetWorkerCount(7);
        const auto many = Blur(input, amount);
        EXPECT_TRUE(SamePixels(*one, *many));
    }
    platform::SetWorkerCount(4);
}

TEST(GaussianBlurFilter, PaddedInputGivesTheSameResultAsUnpadded)
{
    const auto plain = RandomBitmap(9, 6, 4);
    auto padded = std::make_shared<TBitmap>(TBitmap::WithPitch(9, 6, 4 * 12));
    padded->Clear(0xFFFFFFFFu);  // padding slots that must not leak in
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) padded->SetPixel(x, y, plain->Pixel(x, y));
    EXPECT_TRUE(SamePixels(*Blur(plain, 1.0f), *Blur(padded, 1.0f)));
}

TEST(GaussianBlurFilter, TinyAndEmptyPictures)
{
    for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {0, 0}, {3, 0}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        auto input = MakeBitmap(w, h);
        input->Clear(0xFF102030u);
        const auto out = Blur(input, 30.0f);
        EXPECT_EQ(out->Width(), input->Width());
        EXPECT_EQ(out->Height(), input->Height());
        EXPECT_TRUE(SamePixels(*out, *input));
    }
}

// The one-dimensional passes the blur stands for: one sampled Gaussian below
// a deviation of 2.5 pixels, from there three extended boxes (radius r,
// weight a on the samples at r + 1) with variances adding up to sigma^2.
std::vector<std::vector<double>> ReferencePasses(double sigma)
{
    if (sigma < 2.5) {
        const int r = static_cast<int>(std::ceil(3.0 * sigma));
        std::vector<double> k(2 * r + 1);
        double total = 0;
        for (int j = -r; j <= r; ++j) total += k[j + r] = std::exp(-(1.0 * j * j) / (2.0 * sigma * sigma));
        for (double& v : k) v /= total;
        return {k};
    }
    const double v = sigma * sigma / 3.0;
    int r = 0;
    while ((r + 1.0) * (r + 2.0) / 3.0 <= v) ++r;
    const double a = (2.0 * r + 1.0) * (v - r * (r + 1.0) / 3.0) / (2.0 * ((r + 1.0) * (r + 1.0) - v));
    std::vector<double> box(2 * r + 3, 1.0);
    box.front() = box.back() = a;
    for (double& b : box) b /= 2.0 * r + 1.0 + 2.0 * a;
    return {box, box, box};
}

TEST(GaussianBlurFilter, MatchesDirectConvolutionsWithinALevel)
{
    // Direct convolutions in double precision, pass after pass (each pass
    // clamps at the edges what the previous one gave), rows then columns,
    // colours weighted by alpha: the sliding sums, the vectors and the 8-bit
    // rows in between may cost a level, no more.
    const int w = 41, h = 29;
    auto input = MakeBitmap(w, h);
    uint32_t seed = 77;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t alpha = y < 10 ? 255u : 96u + (seed >> 25);  // opaque rows, then translucent ones
            input->SetPixel(x, y, alpha << 24 | (seed & 0x00FFFFFFu));
        }
    for (double sigma : {0.9, 2.0, 3.0, 7.5}) {
        SCOPED_TRACE(sigma);
        const auto out = Blur(input, AmountForSigma(sigma));
        // Premultiplied planes: alpha, then the three colours times alpha.
        std::vector<std::array<double, 4>> plane(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TAlphaColor c = input->Pixel(x, y);
                const double a = c >> 24;
                plane[y * w + x] = {a, a * ((c >> 16) & 0xFF), a * ((c >> 8) & 0xFF), a * (c & 0xFF)};
            }
        // Each kernel of the passes by a direct sum, edges clamped: first
        // along x, then along y.
        for (const bool alongX : {true, false})
            for (const auto& k : ReferencePasses(sigma)) {
                const int r = static_cast<int>(k.size() / 2);
                auto next = plane;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        std::array<double, 4> sum = {};
                        for (int i = -r; i <= r; ++i) {
                            const int at = alongX ? y * w + std::clamp(x + i, 0, w - 1)
                                                  : std::clamp(y + i, 0, h - 1) * w + x;
                            for (int ch = 0; ch < 4; ++ch) sum[ch] += k[i + r] * plane[at][ch];
                        }
                        next[y * w + x] = sum;
                    }
                plane = next;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto& want = plane[y * w + x];
                const TAlphaColor got = out->Pixel(x, y);
                ASSERT_NEAR(static_cast<double>(got >> 24), want[0], 1.0) << x << "," << y;
                for (int ch = 1; ch < 4; ++ch)
                    ASSERT_NEAR(static_cast<double>((got >> (24 - 8 * ch)) & 0xFF), want[ch] / want[0], 1.0)
                        << x << "," << y << " channel " << ch;
            }
    }
}

}  // namespace
