/*
 * Checks a plasma picture generator from its integer noise up to the finished bitmap.
 * InitPlasmaNoise fills the shared tables P and G2i from the random seed, noise2Di and
 * turbulence2Dia read them, GenerateMap turns turbulence into grey cells, and the map functions
 * colour and combine such cells. RunPlasma does the whole job on a bitmap. The seed is shared
 * state that each draw advances, so a test sets it right before the step whose numbers it wants to
 * replay.
 */
#include "pixel/plasma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "pixel/random.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/stop_trigger.h"

namespace {

using testing_support::SamePixels;

namespace plasma = pixel::plasma;
using platform::TAlphaColor;
using platform::TBitmap;

class Plasma : public testing_support::FreshServices {
protected:
    // Identity permutation and one gradient for every lattice point.
    static void UniformTables(plasma::TGradient2i g)
    {
        // The first 2 x B + 2 entries repeat the permutation, the same layout that
        // NoiseTablesDrawTheirNumbersInOrder expects of the real tables; the rest is 0.
        for (int i = 0; i < plasma::kTableSize; ++i) {
            plasma::P[i] = i < 2 * plasma::B + 2 ? i % plasma::B : 0;
            plasma::G2i[i] = g;
        }
    }
};

TEST_F(Plasma, ShiftsRoundTowardZero)
{
    struct Case {
        int32_t in, sar, sar10;
    };
    // SAR divides by 2^20 and SAR10 by 2^10, both in place and toward zero. An arithmetic shift
    // would round down instead: -1 would stay -1, and -(2^20) - 1 would give -2 rather than -1.
    const Case cases[] = {
        {-(1 << 20) - 1, -1, -1024},
        {(1 << 20) - 1, 0, 1023},
        {-(1 << 20) + 1, 0, -1023},
        {3 << 20, 3, 3 << 10},
        {-1, 0, 0},
        {INT32_MIN, -2048, -(1 << 21)},
        {INT32_MAX, 2047, (1 << 21) - 1},
    };
    for (const auto& c : cases) {
        int32_t a = c.in, b = c.in;
        plasma::SAR(a);
        plasma::SAR10(b);
        EXPECT_EQ(a, c.sar) << c.in;
        EXPECT_EQ(b, c.sar10) << c.in;
    }
}

TEST_F(Plasma, NoiseOfHandComputedLattice)
{
    // Every gradient (1024, 0): along x the noise is fade-blended ramps.
    UniformTables({1024, 0});
    // Cells are 1024 wide. At x = 256 the blend is 262144 - 1048576 x 160 / 1024 = 98304, and
    // 98304 / 1024 = 96. At x = 768 the ramps are 786432 and -262144, which gives -96.
    EXPECT_EQ(plasma::noise2Di(0, 0), 0);
    EXPECT_EQ(plasma::noise2Di(256, 0), 96);    // u 262144, v -786432, wx 160
    EXPECT_EQ(plasma::noise2Di(512, 0), 0);     // the two ramps cancel in the middle
    EXPECT_EQ(plasma::noise2Di(768, 0), -96);   // wx 864
    EXPECT_EQ(plasma::noise2Di(256, 700), 96);  // y does not matter with these gradients
    EXPECT_EQ(plasma::turbulence2Dia(256, 0, 1), 96);
    // Octave 2 at x = 512: noise 0; octave 3 at x = 1024: noise 0.
    EXPECT_EQ(plasma::turbulence2Dia(256, 0, 3), 96);
    EXPECT_EQ(plasma::turbulence2Dia(768, 0, 1), 96);  // absolute value
}

TEST_F(Plasma, TurbulenceWithoutOctavesIsZero)
{
    pixel::Rnd::RandSeed = 5;
    plasma::InitPlasmaNoise(100);
    // A count of zero or less adds no octave, so the sum keeps its starting value of 0 whatever
    // the tables hold.
    EXPECT_EQ(plasma::turbulence2Dia(12345, 678, 0), 0);
    EXPECT_EQ(plasma::turbulence2Dia(12345, 678, -3), 0);
}

TEST_F(Plasma, NoiseRepeatsEvery256CellsAlsoAcrossThe32BitWrap)
{
    pixel::Rnd::RandSeed = 77;
    plasma::InitPlasmaNoise(100);
    // 256 cells of 1024 make a period of 2^18. Since 2^32 is a multiple of it, a coordinate that
    // wraps around the 32-bit range still lands on the same place in the lattice. AddWrap is
    // needed because plain signed overflow is undefined.
    const int32_t period = 256 * 1024;
    const int32_t xs[] = {0, 1000, INT32_MAX - 5000, INT32_MIN + 17, -300000};
    for (int32_t x : xs)
        for (int32_t y : {3, INT32_MAX - 100}) {
            EXPECT_EQ(plasma::noise2Di(x, y), plasma::noise2Di(platform::AddWrap(x, period), y)) << x;
            EXPECT_EQ(plasma::noise2Di(x, y), plasma::noise2Di(x, platform::AddWrap(y, period))) << y;
        }
    // Large coordinates at many octaves double past 2^31 and wrap; still defined.
    (void)plasma::turbulence2Dia(INT32_MAX - 3, INT32_MIN + 3, 40);
}

TEST_F(Plasma, NoiseTablesDrawTheirNumbersInOrder)
{
    pixel::Rnd::RandSeed = 2024;
    // The tables use 1792 draws in all. The count matters as much as the values: one draw more or
    // less would shift whatever is drawn afterwards and change the picture of every stored seed.
    for (int k = 0; k < 256 * 6 + 256; ++k) pixel::Rnd::Random();
    const int64_t expectedSeed = pixel::Rnd::RandSeed;

    pixel::Rnd::RandSeed = 2024;
    plasma::InitPlasmaNoise(100);
    EXPECT_EQ(pixel::Rnd::RandSeed, expectedSeed);

    // Sorted, the first 256 entries must be exactly 0 to 255, so each value occurs once.
    std::vector<int32_t> perm(plasma::P.begin(), plasma::P.begin() + 256);
    std::sort(perm.begin(), perm.end());
    for (int i = 0; i < 256; ++i) EXPECT_EQ(perm[i], i);
    // The copy goes two entries beyond the second 256, up to index 513.
    for (int i = 0; i <= 257; ++i) {
        EXPECT_EQ(plasma::P[256 + i], plasma::P[i]);
        EXPECT_EQ(plasma::G2i[256 + i], plasma::G2i[i]);
    }
    for (int i = 0; i < 256; ++i) {
        const auto g = plasma::G2i[i];
        const double len = std::hypot(g.x, g.y);
        // Whole-number components make a gradient slightly shorter than 1024, hence the tolerance.
        // A zero vector is accepted too.
        EXPECT_TRUE(len == 0 || (len > 1020 && len <= 1024)) << i << ": " << g.x << "," << g.y;
    }
}

TEST_F(Plasma, MapDrawsOnlyTheDefaultsItIsAskedFor)
{
    plasma::TLongArray cells;
    pixel::Rnd::RandSeed = 9;
    plasma::InitPlasmaNoise(100);
    const int64_t seed = pixel::Rnd::RandSeed;
    // Each argument has a value of its own here, so no default is drawn and the seed stands still.
    plasma::GenerateMap(cells, 4, 3, 1.0, 1.0, 3, 5.0, 5.0);
    EXPECT_EQ(pixel::Rnd::RandSeed, seed);
    EXPECT_EQ(cells.size(), 12u);

    for (int k = 0; k < 5; ++k) pixel::Rnd::Random();
    const int64_t afterFive = pixel::Rnd::RandSeed;
    pixel::Rnd::RandSeed = seed;
    // Five arguments ask for a default, four with 0 and the octaves with -1, and each costs one
    // draw. Octaves need a negative marker because 0 is a real setting that gives black.
    plasma::GenerateMap(cells, 4, 3, 0, 0, -1, 0, 0);
    EXPECT_EQ(pixel::Rnd::RandSeed, afterFive);

    // Seven cells fit neither call, so an unchanged size shows that the empty map returned before
    // resizing.
    cells.assign(7, 1);
    plasma::GenerateMap(cells, 0, 3, 0, 0, -1, 0, 0);  // no cells: nothing at all
    EXPECT_EQ(cells.size(), 7u);
    EXPECT_EQ(pixel::Rnd::RandSeed, afterFive);
}

TEST_F(Plasma, ZeroOctavesGiveBlackWhichPowMapTurnsTo254)
{
    pixel::Rnd::RandSeed = 1;
    plasma::InitPlasmaNoise(100);
    plasma::TLongArray cells;
    plasma::GenerateMap(cells, 5, 2, 1.0, 1.0, 0, 3.0, 3.0);
    for (auto c : cells) EXPECT_EQ(c, 0u);
    plasma::ColorizeBaseMap(cells, 0x00C08040);
    for (auto c : cells) EXPECT_EQ(c, 0u);
    plasma::PowMap(cells);
    // PowMap computes (255 - c) squared div 256, and 65025 div 256 = 254, so black does not reach
    // 255.
    for (auto c : cells) EXPECT_EQ(c, 0xFEFEFEu);
}

TEST_F(Plasma, ColourRampAndProducts)
{
    // The ramp scales the colour by grey / 127 and holds each channel at 255: for grey 255, red
    // would be 512.
    plasma::TLongArray cells = {127, 255, 256 + 127, 64};
    plasma::ColorizeBaseMap(cells, 0x00FF6401);  // red 255, green 100, blue 1
    EXPECT_EQ(cells[0], 0xFF6401u);              // entry 127 is the colour itself
    EXPECT_EQ(cells[1], 0xFFC902u);              // 255 x 100 / 127 = 200.8 -> 201; 255 / 127 -> 2
    EXPECT_EQ(cells[2], cells[0]);               // grey levels wrap modulo 256
    EXPECT_EQ(cells[3], 0x813201u);              // 64 x 255 / 127 = 128.50 -> 129; 50.39 -> 50; 0.504 -> 1

    plasma::Map = {0x64FEFEu};
    plasma::TLongArray other = {0xC8FE00u};
    // The product replaces the first operand, here the shared Map. Each of its channels is first
    // raised to 1.5 times its value plus 127.
    plasma::MultMap(plasma::Map, other);
    // red (150 + 127) x 200 div 256 = 216; green (381 + 127) x 254 div 256 = 504 -> 255; blue x 0 = 0.
    EXPECT_EQ(plasma::Map[0], 0xD8FF00u);

    plasma::TLongArray p = {0x00FF80u};
    plasma::PowMap(p);
    EXPECT_EQ(p[0], 0xFE003Fu);  // 255 -> 0, 128 -> 127 x 127 div 256 = 63
}

TEST_F(Plasma, WorkingSizeIsAtMost1024OnTheLongSide)
{
    struct Case {
        int w, h, ww, wh;
    };
    // The long side becomes 1024 and the other is scaled and rounded: 2333 x 1024 / 3500 = 682.6
    // gives 683. For 1 x 5000 the short side would round to 0 and is held at 1.
    const Case cases[] = {
        {2048, 1000, 1024, 500}, {1000, 2048, 500, 1024}, {2000, 2000, 1024, 1024}, {1024, 300, 1024, 300},
        {3500, 2333, 1024, 683}, {1, 5000, 1, 1024},      {5000, 1, 1024, 1},
    };
    for (const auto& c : cases) {
        int32_t ww, wh;
        plasma::WorkingSize(c.w, c.h, ww, wh);
        EXPECT_EQ(ww, c.ww) << c.w << "x" << c.h;
        EXPECT_EQ(wh, c.wh) << c.w << "x" << c.h;
    }
}

TBitmap Picture(int w, int h)
{
    // The alpha varies from pixel to pixel, so that a result which is opaque everywhere cannot
    // come from the source.
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, pixel::Color32(x, y, 7, (x * y) & 255));
    return b;
}

TBitmap PlasmaOf(int w, int h, int64_t seed)
{
    TBitmap b = Picture(w, h);
    // The seed is set last before the run, because RunPlasma takes its random numbers from it.
    pixel::Rnd::RandSeed = seed;
    pixel::RunPlasma(b);
    return b;
}

TEST_F(Plasma, SeedReplaysThePicture)
{
    int steps = 0;
    pixel::ProgessBarStepUp = [&] { ++steps; };
    const TBitmap a = PlasmaOf(64, 48, 1234);
    // One step per row. This has to be read before the next runs, which go on counting in the same
    // variable.
    EXPECT_EQ(steps, 48);
    EXPECT_EQ(pixel::FlagRunPlasma, 0);
    const TBitmap b = PlasmaOf(64, 48, 1234);
    const TBitmap c = PlasmaOf(64, 48, 1235);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_FALSE(SamePixels(a, c));

    // Opaque everywhere whatever the source's alpha, and not a flat colour.
    std::vector<TAlphaColor> seen;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(a.Pixel(x, y) >> 24, 255u);
            seen.push_back(a.Pixel(x, y));
        }
    std::sort(seen.begin(), seen.end());
    // std::unique drops only neighbouring duplicates, so the sort above is needed to count
    // distinct colours.
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 10);
}

TEST_F(Plasma, FixedSeedGivesTheStoredPicture)
{
    // Pins the picture seed 42 gives, so presets keep replaying pixel for pixel.
    const TBitmap a = PlasmaOf(16, 8, 42);
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) h = (h ^ a.Pixel(x, y)) * 1099511628211ull;
    EXPECT_EQ(h, 9989655153841359236ull) << "hash " << h;
}

TEST_F(Plasma, LargePictureIsWorkedSmallAndStretchedBack)
{
    int steps = 0, yields = 0;
    pixel::ProgessBarStepUp = [&] { ++steps; };
    pixel::ApplicationProcessMessages = [&] { ++yields; };
    const TBitmap big = PlasmaOf(2048, 1000, 7);
    ASSERT_EQ(big.Width(), 2048);
    ASSERT_EQ(big.Height(), 1000);
    // 2048 x 1000 is worked at 1024 x 500, and the yields come per working row. Both counters are
    // read before the small picture runs and adds to them.
    EXPECT_EQ(yields, 500);
    EXPECT_EQ(steps, 501);  // one per working row and one after the stretch
    const TBitmap small = PlasmaOf(1024, 500, 7);

    // Same seed at the working size: the big picture is that one stretched 2x.
    double diff = 0;
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 2048; ++x) {
            const TAlphaColor p = big.Pixel(x, y);
            ASSERT_EQ(p >> 24, 255u);
            const TAlphaColor q = small.Pixel(x / 2, y / 2);
            for (int s = 0; s < 24; s += 8)
                diff += std::abs(static_cast<int>((p >> s) & 255) - static_cast<int>((q >> s) & 255));
        }
    // The stretch may blend neighbouring pixels, so the pictures are compared by their mean
    // difference per channel and not pixel by pixel.
    EXPECT_LT(diff / (2048.0 * 1000 * 3), 4.0);
}

TEST_F(Plasma, StopInTheMiddleKeepsTheRowsDone)
{
    const TBitmap full = PlasmaOf(32, 16, 99);
    const TBitmap original = Picture(32, 16);
    TBitmap b = original;
    // Drawing the full picture has moved the seed on, so it is set again; otherwise the finished
    // rows would not match.
    pixel::Rnd::RandSeed = 99;
    {
        testing_support::StopTrigger stop(5);
        pixel::RunPlasma(b);
        EXPECT_EQ(stop.Yields(), 5);
        EXPECT_EQ(pixel::FlagRunPlasma, 0);
        EXPECT_FALSE(pixel::DstData.IsMapped());
    }
    // The fifth yield stops the run before row 4, so rows 0 to 3 are plasma and the rest is the
    // source, alpha included.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(b.Pixel(x, y), y < 4 ? full.Pixel(x, y) : original.Pixel(x, y)) << x << "," << y;
}

TEST_F(Plasma, StoppedLargePictureKeepsItsSize)
{
    TBitmap b(2048, 1000);
    b.Clear(0xFF102030);
    pixel::Rnd::RandSeed = 3;
    {
        // 249 finished working rows stretch to rows 0 to 497 of the large bitmap. The check below
        // starts at 502 to leave a margin for blending at the border.
        testing_support::StopTrigger stop(250);  // working rows 0..248 written
        pixel::RunPlasma(b);
        EXPECT_EQ(pixel::FlagRunPlasma, 0);
    }
    ASSERT_EQ(b.Width(), 2048);
    ASSERT_EQ(b.Height(), 1000);
    int changedTop = 0;
    for (int x = 0; x < 2048; ++x) {
        changedTop += b.Pixel(x, 100) != 0xFF102030u;
        for (int y = 502; y < 1000; y += 7) ASSERT_EQ(b.Pixel(x, y), 0xFF102030u) << x << "," << y;
    }
    // Only about half of row 100 has to differ, since a plasma pixel may happen to equal the fill
    // colour.
    EXPECT_GT(changedTop, 1000);
}

TEST_F(Plasma, EmptyBitmapStaysEmpty)
{
    TBitmap b;
    pixel::RunPlasma(b);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(pixel::FlagRunPlasma, 0);
}

TEST_F(Plasma, RunsWithTheFlagSet)
{
    int seenSet = 0;
    pixel::ApplicationProcessMessages = [&] { seenSet += pixel::FlagRunPlasma; };
    TBitmap b(8, 4);
    pixel::RunPlasma(b);
    // The flag is added up at each of the four row yields, so a total of 4 means that it was 1
    // every time.
    EXPECT_EQ(seenSet, 4);
    EXPECT_EQ(pixel::FlagRunPlasma, 0);
}

}  // namespace
