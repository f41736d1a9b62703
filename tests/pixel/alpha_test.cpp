#include "pixel/alpha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "pixel/grey_keying.h"
#include "platform/hooks.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using testing_support::Filled;
using testing_support::NoiseBitmap;

using namespace pixel;
using platform::MakeBitmap;

class Alpha : public testing_support::FreshServices {
protected:
    void TearDown() override
    {
        FreshServices::TearDown();
        Filter.reset();
    }
};

// An opaque picture of vertical colour stripes with a transparent hole.
TBitmapPtr PictureWithHole()
{
    auto b = MakeBitmap(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const TAlphaColor colour = (x / 4) % 2 ? 0x00FF2000u : 0x000020FFu;
            const bool hole = x >= 15 && x < 25 && y >= 10 && y < 20;
            b->SetPixel(x, y, colour | (hole ? 0x00000000u : 0xFF000000u));
        }
    return b;
}

// ---- GaussianBlur ----

TEST_F(Alpha, GaussianBlurKeepsTheAlphaExactlyWhenAskedAndBlursTheColours)
{
    const auto original = PictureWithHole();
    const TBitmap before = *original;
    TBitmapPtr variable = original;
    GaussianBlur(variable, 10.0f, false);
    ASSERT_NE(variable.get(), original.get());
    ASSERT_EQ(variable->Width(), 40);
    ASSERT_EQ(variable->Height(), 30);
    int coloursChanged = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            EXPECT_EQ(variable->Pixel(x, y) >> 24, before.Pixel(x, y) >> 24) << x << "," << y;
            if ((variable->Pixel(x, y) & 0xFFFFFF) != (before.Pixel(x, y) & 0xFFFFFF)) ++coloursChanged;
            EXPECT_EQ(original->Pixel(x, y), before.Pixel(x, y));  // the old bitmap is left as it was
        }
    EXPECT_GT(coloursChanged, 600);
}

TEST_F(Alpha, GaussianBlurWithBlurAlphaBlursTheHoleEdge)
{
    TBitmapPtr variable = PictureWithHole();
    GaussianBlur(variable, 10.0f, true);
    EXPECT_EQ(variable->Pixel(5, 5) >> 24, 255u);         // far from the hole
    const uint32_t edge = variable->Pixel(15, 15) >> 24;  // first column of the hole
    EXPECT_GT(edge, 30u);
    EXPECT_LT(edge, 225u);
    EXPECT_LT(variable->Pixel(20, 15) >> 24, edge);  // the centre stays more transparent
}

TEST_F(Alpha, GaussianBlurFollowsTheFilterCallPattern)
{
    std::vector<int> pauses;
    platform::Pause = [&](int ms) { pauses.push_back(ms); };
    TBitmapPtr first = PictureWithHole();
    GaussianBlur(first, 10.0f, true);
    ASSERT_TRUE(Filter);
    EXPECT_EQ(Filter->Name(), "GaussianBlur");
    EXPECT_EQ(Filter->ValueAsFloat("BlurAmount"), 1.33333f);
    EXPECT_EQ(Filter->ValueAsBitmap("Input"), nullptr);  // the private copy is freed
    EXPECT_EQ(pauses, std::vector<int>{200});

    // A second call supersedes the filter; the first result stays valid and
    // the superseded filter is released.
    const std::weak_ptr<platform::TFilter> firstFilter = Filter;
    const TBitmap firstResult = *first;
    TBitmapPtr second = PictureWithHole();
    GaussianBlur(second, 3.0f, true);
    EXPECT_TRUE(firstFilter.expired());
    EXPECT_EQ(first.use_count(), 1);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(first->Pixel(x, 15), firstResult.Pixel(x, 15));

    TBitmapPtr none;
    GaussianBlur(none, 5.0f, false);
    EXPECT_FALSE(none);
}

// ---- IntensityToAlpha, IntensityToAlpha2 ----

using TransferRoutine = void (*)(TBitmap&, const TBitmap&);
class IntensityTransfer : public Alpha, public testing::WithParamInterface<TransferRoutine> {};

TEST_P(IntensityTransfer, AlphaBecomesTheGreyIntensity)
{
    const std::pair<TAlphaColor, uint32_t> cases[] = {
        {0xFFC8C8C8u, 200}, {0x00FF0000u, 60}, {0x12FFFFFFu, 255}, {0xFF000000u, 0}, {0xFF00FF00u, 173}};
    TBitmap d = Filled(5, 3, 0x80123456u);
    TBitmap grey(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) grey.SetPixel(x, y, cases[x].first);
    GetParam()(d, grey);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(d.Pixel(x, y), (cases[x].second << 24) | 0x123456u) << x;
}

TEST_P(IntensityTransfer, DifferentSizesTouchOnlyTheCommonArea)
{
    for (auto [gw, gh] : {std::pair{2, 5}, {7, 1}, {9, 9}}) {
        SCOPED_TRACE(testing::Message() << gw << "x" << gh);
        TBitmap d = Filled(4, 3, 0xFF123456u);
        GetParam()(d, Filled(gw, gh, 0xFF646464u));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(d.Pixel(x, y) >> 24, x < gw && y < gh ? 100u : 255u) << x << "," << y;
    }
}

TEST_P(IntensityTransfer, GreyThatCannotBeMappedStillCleansTheDestination)
{
    TBitmap d = TBitmap::WithPitch(100, 1, 416);
    for (int x = 0; x < 100; ++x) d.SetPixel(x, 0, 0xFF000000u | static_cast<uint32_t>(x));
    TBitmap empty;
    GetParam()(d, empty);
    EXPECT_EQ(d.Pixel(25, 0), 23u | 0xFF000000u);  // CleanBitmap copied column 23 into 25
    EXPECT_EQ(d.Pixel(24, 0), 24u | 0xFF000000u);
}

TEST_F(Alpha, PaddedRowsOfTheSameLayoutAreWalkedAsTheirPassesSay)
{
    // Width 100, rows of 104 slots. By linear index pixel i sits in slot
    // Trunc(i x 1.04): slots 25, 51, 77 and 103 of each row are skipped. By
    // (x, y) slots 0..99 are visited. Either way CleanBitmap then copies slots
    // 23, 49 and 75 into 25, 51 and 77.
    const auto make = [](auto slotColour) {
        TBitmap b = TBitmap::WithPitch(100, 2, 416);
        for (int y = 0; y < 2; ++y)
            for (int s = 0; s < 104; ++s) b.ScanLine(y)[s] = slotColour(s, y);
        return b;
    };
    const auto level = [](int s, int y) { return static_cast<uint32_t>(2 * s + y); };
    const TBitmap grey = make([&](int s, int y) { return 0xFF000000u | level(s, y) * 0x010101u; });
    const TBitmap target = make([](int s, int y) { return 0xC8000000u | static_cast<uint32_t>(s << 8 | y); });
    struct Case {
        const char* name;
        std::function<void(TBitmap&)> run;
        bool linear;
        std::function<uint32_t(int, int)> alpha;  // the new alpha of a visited slot
    } cases[] = {
        {"IntensityToAlpha", [&](TBitmap& t) { IntensityToAlpha(t, grey); }, true, level},
        {"IntensityToAlpha2", [&](TBitmap& t) { IntensityToAlpha2(t, grey); }, false, level},
        {"MergeAlpha", [&](TBitmap& t) { MergeAlpha(grey, t); }, true,
         [&](int s, int y) { return std::min(level(s, y), 0xC8u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap t = target;
        c.run(t);
        for (int y = 0; y < 2; ++y)
            for (int s = 0; s < 104; ++s) {
                const bool skipped = c.linear ? (s == 25 || s == 51 || s == 77 || s == 103) : s >= 100;
                const bool copied = s == 25 || s == 51 || s == 77;
                const int from = copied ? s - 2 : s;
                const TAlphaColor was = target.ScanLine(y)[from];
                const bool changed = copied || !skipped;
                const TAlphaColor expected = changed ? (was & 0x00FFFFFFu) | c.alpha(from, y) << 24 : was;
                EXPECT_EQ(t.ScanLine(y)[s], expected) << "row " << y << " slot " << s;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Both, IntensityTransfer, testing::Values(&IntensityToAlpha, &IntensityToAlpha2));

// ---- MergeAlpha ----

TEST_F(Alpha, MergeAlphaLimitsTheAlphaByTheMaskBlue)
{
    struct Case {
        TAlphaColor mask, target, expected;
    } cases[] = {
        {0xFF000064u, 0x32ABCDEFu, 0x32ABCDEFu},  // 100 over 50 keeps 50
        {0xFF000064u, 0xC8ABCDEFu, 0x64ABCDEFu},  // 100 over 200 gives 100
        {0xFF000064u, 0x64ABCDEFu, 0x64ABCDEFu},  // equal: unchanged
        {0x00FFFF00u, 0xFF010203u, 0x00010203u},  // only the blue counts
    };
    TBitmap mask(4, 2), target(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            mask.SetPixel(x, y, cases[x].mask);
            target.SetPixel(x, y, cases[x].target);
        }
    MergeAlpha(mask, target);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(target.Pixel(x, y), cases[x].expected) << x;
}

TEST_F(Alpha, MergeAlphaCleansFDestAndTheBitmapItWasGiven)
{
    const auto padded = [] {
        TBitmap b = TBitmap::WithPitch(100, 2, 416);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 100; ++x) b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x));
        return b;
    };
    FDest = std::make_shared<TBitmap>(padded());
    TBitmap target = padded();
    TBitmap empty;  // a mask that cannot be mapped: no pixel work, the cleaning still runs
    MergeAlpha(empty, target);
    EXPECT_EQ(FDest->Pixel(51, 1), 0xFF000000u | 49u);
    EXPECT_EQ(target.Pixel(51, 1), 0xFF000000u | 49u);

    // Given FDest itself (what every caller does): the same, once.
    *FDest = padded();
    MergeAlpha(Filled(100, 2, 0xFF0000FFu), *FDest);
    EXPECT_EQ(FDest->Pixel(77, 0), 0xFF000000u | 75u);

    FDest.reset();
    TBitmap alone = padded();
    MergeAlpha(Filled(100, 2, 0xFF000010u), alone);  // no FDest: no error
    EXPECT_EQ(alone.Pixel(0, 0), 0x10000000u);
}

TEST_F(Alpha, MergeAlphaWithDifferentSizesTouchesOnlyTheCommonArea)
{
    TBitmap target = Filled(3, 3, 0xFFFFFFFFu);
    MergeAlpha(Filled(2, 5, 0xFF000000u), target);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(target.Pixel(x, y) >> 24, x < 2 ? 0u : 255u) << x << "," << y;
    TBitmap big = Filled(6, 6, 0xFFFFFFFFu);
    MergeAlpha(Filled(2, 2, 0xFF000000u), big);
    EXPECT_EQ(big.Pixel(1, 1) >> 24, 0u);
    EXPECT_EQ(big.Pixel(5, 5) >> 24, 255u);
}

TEST_F(Alpha, AlphaRoundTripThroughTheGreyMask)
{
    // The engine's use: a grey copy of the alpha, work that loses the alpha,
    // then IntensityToAlpha puts it back exactly.
    TBitmap picture = NoiseBitmap(16, 16, 9);
    const TBitmap before = picture;
    TBitmap mask;
    AlphaToGrayscale(mask, picture);
    ResetAlpha(picture, picture);
    IntensityToAlpha(picture, mask);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(picture.Pixel(x, y), before.Pixel(x, y));
}

TEST(TransferAlpha, GivesWhatIntensityToAlphaGivesWithTheGreyMask)
{
    // The shortcut GaussianBlur takes: one pass instead of the grey mask and
    // IntensityToAlpha, with the same pixels (an unpadded destination), and
    // over the common area only when the sizes differ.
    const TBitmap source = NoiseBitmap(23, 17, 41);
    TBitmap viaMask = NoiseBitmap(23, 17, 42);
    TBitmap direct = viaMask;
    TBitmap mask;
    AlphaToGrayscale(mask, source);
    IntensityToAlpha(viaMask, mask);
    TransferAlpha(direct, source);
    EXPECT_TRUE(testing_support::SamePixels(direct, viaMask));

    TBitmap small = NoiseBitmap(5, 4, 43);
    const TBitmap before = small;
    TransferAlpha(small, source);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(small.Pixel(x, y), (before.Pixel(x, y) & 0x00FFFFFFu) | (source.Pixel(x, y) & 0xFF000000u));
}

}  // namespace
