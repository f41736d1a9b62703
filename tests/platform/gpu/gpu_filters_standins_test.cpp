// The stand-ins of the framework's named filters: one table over all of
// them for what they share (size, identity at zero strength, the alpha rule,
// determinism, one thread against many), then a few checks of each look.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gpu/gpu_filters.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"

namespace {

using platform::MakeBitmap;
using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapPtr;
using platform::TFilter;
using platform::TFilterManager;
using platform::TPointF;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

using Setter = std::function<void(TFilter&, int w, int h)>;

// How a stand-in treats alpha: it keeps each pixel's alpha, or it mixes
// pixels (weighting colours by alpha).
enum class AlphaRule { Kept, Mixed };

struct StandIn {
    const char* name;
    Setter strong;  // values that change the picture clearly
    Setter zero;    // values that leave it as it is (null: none)
    AlphaRule alpha;
    bool transition = false;
    bool shades = false;  // mixes, and lights or shades what it mixed
};

// Values to set, by name; `center` (a fraction of the width and height), when
// given, is set as "Center" after them.
Setter Values(std::vector<std::pair<const char*, float>> floats, std::optional<TPointF> center = std::nullopt)
{
    return [floats = std::move(floats), center](TFilter& f, int w, int h) {
        for (const auto& [name, v] : floats) f.SetValueAsFloat(name, v);
        if (center) f.SetValueAsPoint("Center", {w * center->X, h * center->Y});
    };
}

const std::vector<StandIn>& StandIns()
{
    static const std::vector<StandIn> table = {
        {"BoxBlur", Values({{"BlurAmount", 1.3f}}), Values({{"BlurAmount", 0.0f}}), AlphaRule::Mixed},
        {"RadialBlur", Values({{"BlurAmount", 15.0f}}, TPointF{0.3f, 0.6f}),
         Values({{"BlurAmount", 0.0f}}, TPointF{0.3f, 0.6f}), AlphaRule::Mixed},
        {"Emboss", Values({{"Amount", 5.0f}, {"Width", 2.0f}}), nullptr, AlphaRule::Kept},
        {"PaperSketch", Values({{"brushSize", 3.0f}}), nullptr, AlphaRule::Kept},
        {"PencilStroke", Values({{"brushSize", 3.0f}}), nullptr, AlphaRule::Kept},
        {"Toon", Values({{"Levels", 4.0f}}), nullptr, AlphaRule::Kept},
        {"Wave", Values({{"WaveSize", 40.0f}}), Values({{"WaveSize", 0.0f}}), AlphaRule::Mixed},
        {"BandedSwirl", Values({{"Bands", 3.0f}, {"Strength", 40.0f}, {"AspectRatio", 1.2f}}, TPointF{0.5f, 0.4f}),
         Values({{"Bands", 3.0f}, {"Strength", 0.0f}}, TPointF{0.5f, 0.4f}), AlphaRule::Mixed},
        {"Bands", Values({{"BandDensity", 3.0f}, {"BandIntensity", 0.8f}}),
         Values({{"BandDensity", 3.0f}, {"BandIntensity", 0.0f}}), AlphaRule::Kept},
        {"Ripple",
         Values({{"Amplitude", 1.0f}, {"Frequency", 6.0f}, {"Phase", 1.0f}, {"AspectRatio", 1.0f}},
                TPointF{0.5f, 0.5f}),
         Values({{"Amplitude", 0.0f}, {"Frequency", 6.0f}}, TPointF{0.5f, 0.5f}), AlphaRule::Mixed},
        {"CrumpleTransition", Values({{"Progress", 45.0f}, {"RandomSeed", 0.25f}}),
         Values({{"Progress", 0.0f}, {"RandomSeed", 0.25f}}), AlphaRule::Mixed, true, true},
        {"WiggleTransition", Values({{"Progress", 45.0f}, {"RandomSeed", 0.25f}}),
         Values({{"Progress", 0.0f}, {"RandomSeed", 0.25f}}), AlphaRule::Mixed, true},
    };
    return table;
}

// Opaque smooth gradients with some texture: a picture every look changes.
TBitmapPtr Photo(int w, int h)
{
    auto b = MakeBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t r = static_cast<uint32_t>(x * 255 / std::max(1, w - 1));
            const uint32_t g = static_cast<uint32_t>(y * 255 / std::max(1, h - 1));
            const uint32_t bl = ((x / 4 + y / 4) % 2) ? 200u : 40u;
            b->SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | bl);
        }
    return b;
}

TBitmapPtr Render(const StandIn& s, const TBitmapPtr& input, const Setter& values, TBitmapPtr target = nullptr)
{
    auto f = TFilterManager::FilterByName(s.name);
    values(*f, input->Width(), input->Height());
    f->SetValueAsBitmap("Input", input);
    if (s.transition) f->SetValueAsBitmap("Target", target ? target : Photo(9, 5));
    return f->ValueAsBitmap("output");
}

TEST(StandIns, AllAreBuiltInWithTheirValues)
{
    const auto names = platform::BuiltInFilterNames();
    for (const auto& s : StandIns()) {
        SCOPED_TRACE(s.name);
        EXPECT_NE(std::find(names.begin(), names.end(), std::string(s.name)), names.end());
        auto f = TFilterManager::FilterByName(s.name);
        EXPECT_EQ(f->Name(), s.name);
        EXPECT_TRUE(f->HasValue("Input"));
        EXPECT_EQ(f->HasValue("Target"), s.transition);
    }
    EXPECT_EQ(names.size(), StandIns().size() + 2);  // with "GaussianBlur" and "Invert"
}

TEST(StandIns, KeepTheSizeChangeThePictureAndNeverTheirBitmaps)
{
    for (const auto& s : StandIns()) {
        SCOPED_TRACE(s.name);
        for (auto [w, h] : {std::pair{23, 17}, {1, 1}, {1, 6}, {7, 1}, {0, 0}}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const auto input = Photo(w, h);
            const TBitmap before(*input);
            const auto target = Photo(5, 3);
            const TBitmap targetBefore(*target);
            const auto out = Render(s, input, s.strong, target);
            ASSERT_TRUE(out);
            EXPECT_EQ(out->Width(), w);
            EXPECT_EQ(out->Height(), h);
            EXPECT_TRUE(SamePixels(*input, before));
            EXPECT_TRUE(SamePixels(*target, targetBefore));
            if (w > 4 && h > 4) {
                EXPECT_FALSE(SamePixels(*out, *input));
            }
        }
    }
}

TEST(StandIns, ZeroStrengthGivesTheInputBack)
{
    const auto input = std::make_shared<TBitmap>(NoiseBitmap(19, 13, 5));  // any alpha, any colour
    for (const auto& s : StandIns()) {
        if (!s.zero) continue;
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(SamePixels(*Render(s, input, s.zero), *input));
    }
}

TEST(StandIns, SameValuesSamePixelsWithOneThreadOrMany)
{
    const auto input = std::make_shared<TBitmap>(NoiseBitmap(37, 29, 6));
    for (const auto& s : StandIns()) {
        SCOPED_TRACE(s.name);
        platform::SetWorkerCount(1);
        const auto one = Render(s, input, s.strong);
        platform::SetWorkerCount(5);
        const auto many = Render(s, input, s.strong);
        const auto again = Render(s, input, s.strong);
        EXPECT_TRUE(SamePixels(*one, *many));
        EXPECT_TRUE(SamePixels(*many, *again));
    }
    platform::SetWorkerCount(4);
}

TEST(StandIns, AlphaIsStraight)
{
    // Filters that keep alpha keep it pixel for pixel. Filters that mix
    // pixels leave a uniform translucent colour exactly as it is (a mix of
    // premultiplied colours left undivided would darken it), and transparent
    // pixels lend no darkness to opaque red beside them.
    const auto noise = std::make_shared<TBitmap>(NoiseBitmap(21, 15, 7));
    auto translucent = MakeBitmap(21, 15);
    translucent->Clear(0x4D3C82E1u);
    auto half = MakeBitmap(21, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 21; ++x) half->SetPixel(x, y, x < 10 ? 0xFFFF0000u : 0x00000000u);
    for (const auto& s : StandIns()) {
        SCOPED_TRACE(s.name);
        if (s.alpha == AlphaRule::Kept) {
            const auto out = Render(s, noise, s.strong);
            for (int y = 0; y < 15; ++y)
                for (int x = 0; x < 21; ++x)
                    ASSERT_EQ(out->Pixel(x, y) >> 24, noise->Pixel(x, y) >> 24) << x << "," << y;
            continue;
        }
        // A shading filter may change the levels of the colours, never the alpha
        // or a hue (pure red stays pure red).
        const TAlphaColor hue = s.shades ? 0xFF000000u : 0xFFFFFFFFu;
        const auto flat = Render(s, translucent, s.strong, translucent);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 21; ++x)
                ASSERT_EQ(flat->Pixel(x, y) & hue, translucent->Pixel(x, y) & hue) << x << "," << y;
        const auto out = Render(s, half, s.strong, half);
        int partial = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 21; ++x) {
                const TAlphaColor c = out->Pixel(x, y);
                if ((c >> 24) == 0) continue;
                if (s.shades)
                    ASSERT_EQ(c & 0x0000FFFFu, 0u) << x << "," << y;
                else
                    ASSERT_EQ(c & 0x00FFFFFFu, 0x00FF0000u) << x << "," << y;
                if ((c >> 24) < 255) ++partial;
            }
        EXPECT_GT(partial, 0);
    }
}

TEST(StandIns, NonFiniteValuesNeverCrash)
{
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f};
    const auto input = Photo(9, 7);
    for (const auto& s : StandIns()) {
        SCOPED_TRACE(s.name);
        for (float v : odd) {
            auto f = TFilterManager::FilterByName(s.name);
            s.strong(*f, 9, 7);
            for (const auto& name : f->ValueNames()) {
                if (name == "Input" || name == "Target" || name == "output") continue;
                if (name == "Center")
                    f->SetValueAsPoint(name, {v, v});
                else
                    f->SetValueAsFloat(name, v);
            }
            f->SetValueAsBitmap("Input", input);
            const auto out = f->ValueAsBitmap("output");
            EXPECT_EQ(out->Width(), 9);
            EXPECT_EQ(out->Height(), 7);
        }
    }
}

// ---- The looks ----

// The mean of the premultiplied window around (x, y), edges clamped: a
// direct sum, the oracle of the box blur's running sums.
TAlphaColor BoxMean(const TBitmap& b, int x, int y, int r)
{
    double a = 0, red = 0, green = 0, blue = 0;
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
            const TAlphaColor c = b.Pixel(std::clamp(x + i, 0, b.Width() - 1), std::clamp(y + j, 0, b.Height() - 1));
            const double ca = c >> 24;
            a += ca;
            red += ca * ((c >> 16) & 0xFF);
            green += ca * ((c >> 8) & 0xFF);
            blue += ca * (c & 0xFF);
        }
    if (a == 0) return 0;
    const double n = (2.0 * r + 1) * (2.0 * r + 1);
    auto byte = [](double v) { return static_cast<TAlphaColor>(std::nearbyint(v)); };
    return byte(a / n) << 24 | byte(red / a) << 16 | byte(green / a) << 8 | byte(blue / a);
}

TEST(BoxBlurStandIn, IsTheMeanOverTheSquareWindow)
{
    const auto input = std::make_shared<TBitmap>(NoiseBitmap(17, 12, 8));
    for (int r : {1, 2, 6}) {
        SCOPED_TRACE(r);
        auto f = TFilterManager::FilterByName("BoxBlur");
        f->SetValueAsFloat("BlurAmount", static_cast<float>(r) / 5.0f);  // five pixels per unit
        f->SetValueAsBitmap("Input", input);
        const auto out = f->ValueAsBitmap("output");
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 17; ++x) {
                const TAlphaColor want = BoxMean(*input, x, y, r);
                const TAlphaColor got = out->Pixel(x, y);
                for (int shift : {24, 16, 8, 0})
                    ASSERT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 1)
                        << x << "," << y;
            }
    }
}

TEST(RadialBlurStandIn, StreaksGrowWithTheDistanceFromTheCentre)
{
    // Vertical stripes, centre in the middle: near the centre the stripes stay
    // sharp, far from it (along the stripes' normal) they smear.
    auto input = MakeBitmap(81, 41);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 81; ++x) input->SetPixel(x, y, (x / 2) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    auto f = TFilterManager::FilterByName("RadialBlur");
    f->SetValueAsFloat("BlurAmount", 10.0f);
    f->SetValueAsPoint("Center", {40.0f, 20.0f});
    f->SetValueAsBitmap("Input", input);
    const auto out = f->ValueAsBitmap("output");
    auto contrast = [&](int x0) {
        int lo = 255, hi = 0;
        for (int x = x0; x < x0 + 4; ++x) {
            lo = std::min<int>(lo, out->Pixel(x, 20) & 0xFF);
            hi = std::max<int>(hi, out->Pixel(x, 20) & 0xFF);
        }
        return hi - lo;
    };
    EXPECT_EQ(out->Pixel(40, 20), input->Pixel(40, 20));
    EXPECT_GT(contrast(40), 200);
    EXPECT_LT(contrast(2), 60);
    EXPECT_LT(contrast(75), 60);
}

// Results recorded from the plain two-plane passes over four-channel pixels (every pass reads one
// whole plane and writes another), for one, two and three passes, streaks
// toward and away from the centre, centres inside, on a row and outside the
// picture, with one worker and with several.
TEST(RadialBlurStandIn, RecordedResultsWithOneWorkerAndMany)
{
    const struct {
        int w, h;
        float amount, cx, cy;
        uint64_t fingerprint;
        bool opaque = false;
    } cases[] = {
        {61, 47, 0.3f, 30.5f, 20.25f, 0xc8482b44070da0cfull},
        {61, 47, 2.0f, 30.5f, 20.25f, 0x25da12513809ad1aull},
        {97, 133, 20.0f, 40.0f, 66.0f, 0x2bd052382ed34731ull},
        {97, 133, -8.0f, 40.0f, 66.0f, 0x6b129e67c6cfc2caull},
        {120, 90, 12.0f, -30.0f, -45.5f, 0xb5d49d872e2c7987ull},
        {120, 90, -15.0f, 150.0f, 200.0f, 0xed12511a545f8b23ull},
        {150, 61, 20.0f, 75.0f, 30.999f, 0x1ee20c8f11e6bf8aull},
        {53, 171, 16.0f, 10.0f, 171.0f, 0xf2b7e200dd8e449full},
        {88, 88, -20.0f, 44.0f, 0.0f, 0x2d0339bd0a71f3ffull},
        {160, 171, 20.0f, 0.0f, 0.0f, 0xf49a8a197f21aab0ull},
        {170, 150, 18.0f, 85.0f, 75.0f, 0x4b6686d5de92005cull},
        {200, 200, 20.0f, 100.3f, 100.1f, 0xd578e75f6f1b161aull},
        {190, 200, -18.0f, 57.7f, 133.3f, 0x63b42a4b84801f82ull},
        {200, 190, 9.0f, 0.1f, 0.7f, 0x070c5fdaba326651ull},
        // Opaque pictures (their alpha stays 255 along every streak).
        {61, 47, 2.0f, 30.5f, 20.25f, 0xef67f73cf74f14afull, true},
        {97, 133, 20.0f, 40.0f, 66.0f, 0xa57e9c9a4cd98d2dull, true},
        {120, 90, -15.0f, 150.0f, 200.0f, 0x04ac7bf6c74cf80bull, true},
        {200, 200, 20.0f, 100.3f, 100.1f, 0x93d68be52b9ddba0ull, true},
    };
    const TBitmapPtr noise = std::make_shared<TBitmap>(NoiseBitmap(200, 200, 99));
    for (const auto& c : cases)
        for (int workers : {1, 6}) {
            platform::SetWorkerCount(workers);
            auto input = MakeBitmap(c.w, c.h);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) input->SetPixel(x, y, noise->Pixel(x, y) | (c.opaque ? 0xFF000000u : 0u));
            auto f = TFilterManager::FilterByName("RadialBlur");
            f->SetValueAsFloat("BlurAmount", c.amount);
            f->SetValueAsPoint("Center", {c.cx, c.cy});
            f->SetValueAsBitmap("Input", input);
            const uint64_t got = testing_support::PixelHash(*f->ValueAsBitmap("output"));
            EXPECT_EQ(got, c.fingerprint)
                << c.w << "x" << c.h << " amount " << c.amount << ", " << workers << " workers";
        }
    platform::SetWorkerCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

// The sketch stand-ins' results recorded from the passes that held the grey
// picture and a luminance plane beside the blurred plane, with one worker
// and many.
TEST(SketchStandIns, RecordedResultsWithOneWorkerAndMany)
{
    const struct {
        const char* name;
        float size;
        uint64_t fingerprint;
    } cases[] = {
        {"PaperSketch", 1.0f, 0x060e7eed943c7123ull},
        {"PaperSketch", 6.0f, 0x3e42dcbd0887e850ull},
        {"PencilStroke", 2.0f, 0x4c9af67ee8574f6cull},
    };
    const TBitmapPtr input = std::make_shared<TBitmap>(NoiseBitmap(83, 61, 17));
    for (const auto& c : cases)
        for (int workers : {1, 6}) {
            platform::SetWorkerCount(workers);
            auto f = TFilterManager::FilterByName(c.name);
            f->SetValueAsFloat("brushSize", c.size);
            f->SetValueAsBitmap("Input", input);
            EXPECT_EQ(testing_support::PixelHash(*f->ValueAsBitmap("output")), c.fingerprint)
                << c.name << " " << c.size << ", " << workers << " workers";
        }
    platform::SetWorkerCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

TEST(EmbossStandIn, FlatGreyWithRidgesOnEdges)
{
    auto input = MakeBitmap(30, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) input->SetPixel(x, y, x < 15 ? 0xFF202020u : 0xFFE0E0E0u);
    auto f = TFilterManager::FilterByName("Emboss");
    f->SetValueAsFloat("Amount", 2.0f);
    f->SetValueAsFloat("Width", 0.0f);
    f->SetValueAsBitmap("Input", input);
    const auto out = f->ValueAsBitmap("output");
    EXPECT_EQ(out->Pixel(3, 5), 0xFF808080u);  // flat: mid-grey
    EXPECT_EQ(out->Pixel(26, 5), 0xFF808080u);
    EXPECT_GT(out->Pixel(15, 5) & 0xFF, 0xC0u);  // the edge faces the light
}

TEST(ToonStandIn, FlatLevelsAndDarkOutlines)
{
    auto input = MakeBitmap(30, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) input->SetPixel(x, y, x < 15 ? 0xFF30A0F0u : 0xFFF0D040u);
    auto f = TFilterManager::FilterByName("Toon");
    f->SetValueAsFloat("Levels", 3.0f);  // 0, 128 (127.5 to even), 255
    f->SetValueAsBitmap("Input", input);
    const auto out = f->ValueAsBitmap("output");
    EXPECT_EQ(out->Pixel(3, 5), 0xFF0080FFu);
    EXPECT_EQ(out->Pixel(26, 5), 0xFFFFFF80u);
    EXPECT_LT(out->Pixel(15, 5) & 0xFF, 0x20u);  // ink on the edge
}

TEST(SketchStandIns, FlatAreasArePaperEdgesAreLines)
{
    auto input = MakeBitmap(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) input->SetPixel(x, y, x < 20 ? 0xFF404040u : 0xFFF8F8F8u);
    for (const char* name : {"PaperSketch", "PencilStroke"}) {
        SCOPED_TRACE(name);
        auto f = TFilterManager::FilterByName(name);
        f->SetValueAsFloat("brushSize", 1.0f);
        f->SetValueAsBitmap("Input", input);
        const auto out = f->ValueAsBitmap("output");
        auto grey = [&](int x) { return static_cast<int>((out->Pixel(x, 10) >> 8) & 0xFF); };
        EXPECT_GT(grey(35), 200);            // light flat area: paper
        EXPECT_LT(grey(19), grey(35) - 60);  // the edge's dark side: a line
    }
}

TEST(RemappingStandIns, UniformPicturesStayUniform)
{
    // Every remap reads inside the picture (edges clamped): nothing from
    // outside shows at the borders, whatever the centre.
    auto input = MakeBitmap(25, 18);
    input->Clear(0xFF6688AAu);
    for (const auto& s : StandIns()) {
        if (std::string(s.name) != "Wave" && std::string(s.name) != "BandedSwirl" && std::string(s.name) != "Ripple" &&
            std::string(s.name) != "RadialBlur")
            continue;
        SCOPED_TRACE(s.name);
        auto f = TFilterManager::FilterByName(s.name);
        s.strong(*f, 25, 18);
        if (f->HasValue("Center")) f->SetValueAsPoint("Center", {-40.0f, 70.0f});
        f->SetValueAsBitmap("Input", input);
        EXPECT_TRUE(SamePixels(*f->ValueAsBitmap("output"), *input));
    }
}

TEST(BandsStandIn, AlternateLightAndShadeAcrossRows)
{
    auto input = MakeBitmap(4, 40);
    input->Clear(0xFF808080u);
    auto f = TFilterManager::FilterByName("Bands");
    f->SetValueAsFloat("BandDensity", 2.0f);  // two pairs: light near rows 5 and 25, shade near 15 and 35
    f->SetValueAsFloat("BandIntensity", 1.0f);
    f->SetValueAsBitmap("Input", input);
    const auto out = f->ValueAsBitmap("output");
    auto level = [&](int y) { return static_cast<int>(out->Pixel(1, y) & 0xFF); };
    EXPECT_GT(level(5), 180);
    EXPECT_LT(level(15), 70);
    EXPECT_GT(level(25), 180);
    EXPECT_LT(level(35), 70);
}

TEST(TransitionStandIns, RunFromInputToTargetOfAnySize)
{
    const auto input = Photo(24, 16);
    auto target = MakeBitmap(6, 4);  // smaller: stretched, read within its own bounds
    target->Clear(0xFF10E020u);
    auto wideTarget = MakeBitmap(60, 9);
    wideTarget->Clear(0xFF10E020u);
    for (const char* name : {"CrumpleTransition", "WiggleTransition"}) {
        SCOPED_TRACE(name);
        for (const auto& t : {target, wideTarget}) {
            auto f = TFilterManager::FilterByName(name);
            f->SetValueAsBitmap("Input", input);
            f->SetValueAsBitmap("Target", t);
            f->SetValueAsFloat("RandomSeed", 0.7f);
            f->SetValueAsFloat("Progress", 100.0f);
            auto end = f->ValueAsBitmap("output");
            auto uniform = MakeBitmap(24, 16);
            uniform->Clear(0xFF10E020u);
            EXPECT_TRUE(SamePixels(*end, *uniform));
            f->SetValueAsFloat("Progress", 0.0f);
            EXPECT_TRUE(SamePixels(*f->ValueAsBitmap("output"), *input));
        }
        // The seed chooses the folds or wiggles.
        auto f = TFilterManager::FilterByName(name);
        f->SetValueAsBitmap("Input", input);
        f->SetValueAsBitmap("Target", target);
        f->SetValueAsFloat("Progress", 50.0f);
        f->SetValueAsFloat("RandomSeed", 0.1f);
        const auto a = f->ValueAsBitmap("output");
        f->SetValueAsFloat("RandomSeed", 0.6f);
        EXPECT_FALSE(SamePixels(*a, *f->ValueAsBitmap("output")));
        // Without a target the input turns into itself.
        auto alone = TFilterManager::FilterByName(name);
        alone->SetValueAsBitmap("Input", input);
        alone->SetValueAsFloat("Progress", 100.0f);
        EXPECT_TRUE(SamePixels(*alone->ValueAsBitmap("output"), *input));
    }
}

}  // namespace
