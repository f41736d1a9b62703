/*
 * Checks the random gradient generator and its helpers: the random range, the count, order, hue
 * and alpha of the stops, and the sort that goes through texts. Random draws depend on the global
 * platform::rtl::RandSeed, so the tests set it first and repeat the same sequence on every run.
 * The test of sampled colours also sets the global pixel::Ramp and passes it in; the others pass a
 * null ramp.
 */
#include "app/dialogs/random_gradient.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>

#include "pixel/gradient.h"
#include "pixel/hsl.h"
#include "platform/rtl_random.h"

using namespace app;

namespace {

// The colours HSLtoRGB2 makes for hue h with any saturation and luminance.
std::set<uint32_t> ColoursOfHue(int32_t h)
{
    // All 256 x 256 pairs are tried, and the set folds those that give the same colour. The alpha
    // is forced to FF so that the entries can equal the opaque colours of the stops.
    std::set<uint32_t> colours;
    for (int32_t s = 0; s < 256; ++s)
        for (int32_t l = 0; l < 256; ++l) colours.insert(pixel::HSLtoRGB2(h, s, l) | 0xFF000000u);
    return colours;
}

}  // namespace

TEST(RandomGradient, RandomRangeFollowsTheRuntimeLibraryRule)
{
    platform::rtl::RandSeed = 12345;
    for (int i = 0; i < 200; ++i) {
        const int32_t up = RandomRange(3, 7);
        EXPECT_GE(up, 3);
        EXPECT_LT(up, 7);
        const int32_t down = RandomRange(7, 3);  // the bounds swapped: still 3..6
        EXPECT_GE(down, 3);
        EXPECT_LT(down, 7);
        // An empty range has nothing to draw from, so the bound itself comes back.
        EXPECT_EQ(RandomRange(5, 5), 5);
    }
}

TEST(RandomGradient, StopCountsHuesOrderAndAlpha)
{
    platform::rtl::RandSeed = 99;
    TRandomGradientSettings s;
    s.Mini = s.Maxi = 5;
    s.HM = s.HP = 50;  // hue Round(50 / 100 x 255) = 128
    const std::set<uint32_t> hue128 = ColoursOfHue(128);
    for (int round = 0; round < 20; ++round) {
        const platform::TGradient g = RandomGradient(s, nullptr);
        ASSERT_EQ(g.Count(), 5);
        for (int i = 0; i < g.Count(); ++i) {
            EXPECT_EQ(g.Points[i].Color >> 24, 0xFFu);
            EXPECT_TRUE(hue128.count(g.Points[i].Color)) << std::hex << g.Points[i].Color;
            EXPECT_GE(g.Points[i].Offset, 0.0);
            EXPECT_LT(g.Points[i].Offset, 1.0);
            if (i > 0) {
                EXPECT_LE(g.Points[i - 1].Offset, g.Points[i].Offset);
            }
        }
    }
    // The default bounds: 2..10 stops.
    std::set<int> counts;
    // Nine counts are possible, so 300 rounds leave ample room for both ends, 2 and 10, to turn
    // up.
    for (int round = 0; round < 300; ++round) counts.insert(RandomGradient({}, nullptr).Count());
    EXPECT_EQ(*counts.begin(), 2);
    EXPECT_EQ(*counts.rbegin(), 10);
}

TEST(RandomGradient, PreserveHueSamplesTheMiddleOfTheRampOnly)
{
    // Red up to 9 %, green from 10 % to 90 %, blue from 91 %.
    platform::TGradient ramp;
    // Pairs of equal colours make flat bands. Blending happens only in 0.08..0.095 and
    // 0.905..0.92, outside the sampled 10 % to 90 %, so a stop that is not pure green means a
    // sample was taken too near an end.
    ramp.Add(0xFFFF0000u, 0.0);
    ramp.Add(0xFFFF0000u, 0.08);
    ramp.Add(0xFF00FF00u, 0.095);
    ramp.Add(0xFF00FF00u, 0.905);
    ramp.Add(0xFF0000FFu, 0.92);
    ramp.Add(0xFF0000FFu, 1.0);
    pixel::SetRamp(ramp);
    ASSERT_TRUE(pixel::Ramp);
    int32_t h = 0, sat = 0, l = 0;
    pixel::RGBtoHSL2(0xFF00FF00u, h, sat, l);
    // The expected colour takes the same trip through HSL, as integer conversion need not return
    // exactly the green it began with.
    const uint32_t green = pixel::HSLtoRGB2(h, sat, l) | 0xFF000000u;

    platform::rtl::RandSeed = 4242;
    TRandomGradientSettings s;
    s.Hue = true;
    s.Mini = 20;
    s.Maxi = 30;
    bool low = false, high = false;
    for (int round = 0; round < 10; ++round) {
        const platform::TGradient g = RandomGradient(s, pixel::Ramp.get());
        for (const auto& p : g.Points) {
            EXPECT_EQ(p.Color, green) << p.Offset;
            low = low || p.Offset < 0.1;
            high = high || p.Offset > 0.9;
        }
    }
    EXPECT_TRUE(low && high);  // the offsets still spread over 0..1
}

TEST(RandomGradient, SortingThroughTextsIsLocaleFreeAndSharesColoursOfEqualOffsets)
{
    // Under a locale with a decimal comma, when the system has one, the
    // texts still use "." and read back.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because the next setlocale call may overwrite the text `old` points to.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    EXPECT_EQ(OffsetToText(0.25), "0.25");
    const float f = 0.123456789f;
    EXPECT_EQ(platform::Single(TextToOffset(OffsetToText(f))), f);
    EXPECT_EQ(StringListCompareStrings("0.5=1", "0.25=2"), 1);
    EXPECT_EQ(StringListCompareStrings("0.25=1", "0.5=2"), -1);
    // Only the number before "=" is compared; the differing 1 and 2 after it do not count.
    EXPECT_EQ(StringListCompareStrings("0.5=1", "0.5=2"), 0);

    platform::TGradient g;
    g.Add(0xFF0000FFu, platform::Single(0.75));
    g.Add(0xFF00FF00u, platform::Single(0.25));
    g.Add(0xFFFF0000u, platform::Single(0.75));  // the same offset as the first stop
    g.Add(0xFF000000u, platform::Single(0.5));
    SortGradientStops(g);
    ASSERT_EQ(g.Count(), 4);
    EXPECT_EQ(g.Points[0].Offset, platform::Single(0.25));
    EXPECT_EQ(g.Points[0].Color, 0xFF00FF00u);
    EXPECT_EQ(g.Points[1].Offset, platform::Single(0.5));
    // Both stops at 0.75 take the colour of the first of them.
    EXPECT_EQ(g.Points[2].Offset, platform::Single(0.75));
    EXPECT_EQ(g.Points[3].Offset, platform::Single(0.75));
    EXPECT_EQ(g.Points[2].Color, g.Points[3].Color);

    std::setlocale(LC_NUMERIC, saved.c_str());
}
