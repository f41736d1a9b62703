#include "filters/bokeh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "filters/smear.h"
#include "pixel/hsl.h"
#include "pixel/random.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/rnd_steps.h"

namespace {

using filters::Bokeh2Filter;
using filters::BokehFilter;
using filters::CIRCLES;
using filters::SQUARES;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::Filled;
using testing_support::OpaqueNoiseBitmap;
using testing_support::rnd::Advance;
using testing_support::rnd::State;
using testing_support::SamePixels;

class Bokeh : public testing_support::FreshServices {};

int Differences(const TBitmap& a, const TBitmap& b)
{
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) n += a.Pixel(x, y) != b.Pixel(x, y);
    return n;
}

// Bokeh2Filter's parameters at the step's defaults except what a test changes.
filters::TBokeh2Params Bokeh2Args()
{
    return {.density = 0.1, .sides = 6, .minRadius = 3, .maxRadius = 3, .minMix = 50, .maxMix = 50,
            .brushColor = 0xFFFFFFFFu, .fillColor = 0xFFD4D4D4u, .backgroundColor = 0xFF213074u,
            .outlineThickness = 20, .brushOpacity = 100};
}

TEST_F(Bokeh, RandomRangeDrawsOnceBetweenTheTwo)
{
    pixel::Rnd::RandSeed = 5;
    for (int i = 0; i < 200; ++i) {
        const int32_t v = filters::RandomRange(9, 3);  // minimum above the maximum
        EXPECT_GE(v, 3);
        EXPECT_LT(v, 9);
    }
    EXPECT_EQ(State(), Advance(5, 200));
    EXPECT_EQ(filters::RandomRange(4, 4), 4);
    EXPECT_EQ(State(), Advance(5, 201));
}

TEST_F(Bokeh, StampCountIsTruncOfDensityTimesSixTimesHundred)
{
    // Evaluated left to right in double: Trunc(0.15 x 6 x 100) = 89 where
    // Trunc(0.15 x 600) would be 90, and Trunc(0.57 x 6 x 100) = 342 where
    // Trunc(0.57 x 600) would be 341. Every stamp draws four numbers in
    // BokehFilter, five in Bokeh2Filter.
    struct Case {
        double density;
        int stamps;
    };
    for (const Case c : {Case{0.15, 89}, Case{0.57, 342}, Case{1.0 / 600 - 1e-9, 0}, Case{0.0, 0}}) {
        const TBitmap src = OpaqueNoiseBitmap(12, 12, 1);
        TBitmap dst;
        pixel::Rnd::RandSeed = 77;
        BokehFilter(src, dst, {.density = c.density, .sides = 6, .minRadius = 1, .maxRadius = 3, .minMix = 10,
                               .maxMix = 90});
        EXPECT_EQ(State(), Advance(77, 4 * c.stamps)) << c.density;
        filters::TBokeh2Params args = Bokeh2Args();
        args.density = c.density;
        pixel::Rnd::RandSeed = 77;
        Bokeh2Filter(src, dst, args);
        EXPECT_EQ(State(), Advance(77, 5 * c.stamps)) << c.density;
    }
}

TEST_F(Bokeh, ApertureStampIsWhiteInsideGreyOnTheOutlineAndRotatesClockwise)
{
    // A 4-sided aperture is a diamond centred at (450, 450) with radius 450;
    // turned by 45 degrees about (500, 450) it becomes an upright square.
    const TBitmap stamp = *filters::RegularPolygon_Paint({.numberOfSides = 4, .angle = 0}, 20);
    ASSERT_EQ(stamp.Width(), 1000);
    EXPECT_EQ(stamp.Pixel(450, 450), 0xFFFFFFFFu);
    EXPECT_EQ(stamp.Pixel(990, 990), 0u);
    EXPECT_EQ(stamp.Pixel(770, 110), 0u);
    EXPECT_EQ(stamp.Pixel(895, 450), 0xFF7F7F7Fu);  // on the outline by vertex 0
    const TBitmap turned = *filters::RegularPolygon_Paint({.numberOfSides = 4, .angle = 45}, 0);  // no outline
    EXPECT_EQ(turned.Pixel(770, 110), 0xFFFFFFFFu);
    EXPECT_EQ(turned.Pixel(895, 450), 0u);
}

TEST_F(Bokeh, PathHasItsVerticesCounterClockwiseFromTheRight)
{
    const platform::TPathData path = filters::RegularPolygon_CreatePath(4, 100, 60);
    const QPainterPath& p = path.Path();
    // Move to vertex 0, lines to vertices 1..4, the close, a move to the centre.
    ASSERT_GE(p.elementCount(), 6);
    EXPECT_NEAR(p.elementAt(0).x, 80, 1e-9);
    EXPECT_NEAR(p.elementAt(0).y, 30, 1e-9);
    EXPECT_NEAR(p.elementAt(1).x, 50, 1e-9);  // vertex 1 is above the centre
    EXPECT_NEAR(p.elementAt(1).y, 0, 1e-9);
    const QPainterPath::Element last = p.elementAt(p.elementCount() - 1);
    EXPECT_TRUE(last.isMoveTo());
    EXPECT_EQ(last.x, 50);
    EXPECT_EQ(last.y, 30);
    // No sides: no path, no division by zero.
    EXPECT_TRUE(filters::RegularPolygon_CreatePath(0, 100, 60).IsEmpty());
}

TEST_F(Bokeh, TwentySixSidesStampFullDiscsAndRadiusZeroItsCentre)
{
    // With mix 100 a stamp paints its colour: a disc of 26+ sides covers
    // every pixel within r, the hexagonal aperture leaves part of the box.
    const TBitmap src = OpaqueNoiseBitmap(30, 30, 4);
    TBitmap six, many;
    pixel::Rnd::RandSeed = 12;
    BokehFilter(src, six, {.density = 1.0 / 600, .sides = 6, .minRadius = 8, .maxRadius = 8, .minMix = 100,
                           .maxMix = 100, .transparent = true});
    pixel::Rnd::RandSeed = 12;
    BokehFilter(src, many, {.density = 1.0 / 600 + 1e-12, .sides = 26, .minRadius = 8, .maxRadius = 8, .minMix = 100,
                            .maxMix = 100, .transparent = true});
    const TBitmap clear = Filled(30, 30, 0);
    const int disc = Differences(many, clear);
    const int hexagon = Differences(six, clear);
    EXPECT_GT(hexagon, 0);
    EXPECT_LT(hexagon, disc);
    EXPECT_LE(disc, 197);  // the lattice points of a disc of radius 8 at most

    // Radius 0: one pixel with 26 sides, none with 6 (and no NaN on the way).
    pixel::Rnd::RandSeed = 12;
    BokehFilter(src, many, {.density = 1.0 / 600 + 1e-12, .sides = 30, .minRadius = 0, .maxRadius = 0, .shape = SQUARES,
                            .minMix = 100, .maxMix = 100, .transparent = true});
    EXPECT_EQ(Differences(many, clear), 1);
    pixel::Rnd::RandSeed = 12;
    BokehFilter(src, six, {.density = 1.0 / 600 + 1e-12, .sides = 6, .minRadius = 0, .maxRadius = 0, .shape = SQUARES,
                           .minMix = 100, .maxMix = 100, .transparent = true});
    EXPECT_EQ(Differences(six, clear), 0);
}

TEST_F(Bokeh, OnlyFullyOpaqueSourcePixelsStamp)
{
    TBitmap src = OpaqueNoiseBitmap(16, 16, 2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) src.SetPixel(x, y, (src.Pixel(x, y) & 0x00FFFFFFu) | 0xFE000000u);
    TBitmap dst;
    BokehFilter(src, dst, {.density = 0.5, .sides = 30, .minRadius = 3, .maxRadius = 6, .minMix = 100, .maxMix = 100});
    EXPECT_TRUE(SamePixels(dst, src));
    BokehFilter(src, dst, {.density = 0.5, .sides = 30, .minRadius = 3, .maxRadius = 6, .minMix = 100, .maxMix = 100,
                           .transparent = true});
    EXPECT_TRUE(SamePixels(dst, Filled(16, 16, 0)));
}

TEST_F(Bokeh, OtherShapesStampNothing)
{
    const TBitmap src = OpaqueNoiseBitmap(16, 16, 2);
    TBitmap dst;
    BokehFilter(src, dst, {.density = 0.5, .sides = 30, .minRadius = 3, .maxRadius = 6, .shape = filters::LINES,
                           .minMix = 100, .maxMix = 100});
    EXPECT_TRUE(SamePixels(dst, src));
    filters::TBokeh2Params args = Bokeh2Args();
    args.shape = filters::CROSSES;
    Bokeh2Filter(src, dst, args);
    EXPECT_TRUE(SamePixels(dst, Filled(16, 16, args.backgroundColor)));
}

TEST_F(Bokeh, Bokeh2BlendLevelZeroMixesNothingIn)
{
    // a = 0: every colour stays the background's (no division by zero); with
    // no outline the hue and lightness change is skipped too.
    const TBitmap src = OpaqueNoiseBitmap(20, 20, 3);
    TBitmap dst;
    filters::TBokeh2Params args = Bokeh2Args();
    args.density = 0.5;
    args.blendLevelLess100 = -100;
    args.outlineThickness = 0;
    Bokeh2Filter(src, dst, args);
    EXPECT_TRUE(SamePixels(dst, Filled(20, 20, args.backgroundColor)));
    // At full blend level the stamps show.
    args.blendLevelLess100 = 0;
    args.minMix = args.maxMix = 100;
    Bokeh2Filter(src, dst, args);
    EXPECT_GT(Differences(dst, Filled(20, 20, args.backgroundColor)), 0);
}

TEST_F(Bokeh, Bokeh2OutlineAltersLightnessAndHue)
{
    // Opacity 100 doubles the outline's lightness (limited to 235): with a
    // thick outline the result differs from the same bokeh without change.
    const TBitmap src = OpaqueNoiseBitmap(30, 30, 3);
    TBitmap plain, altered;
    filters::TBokeh2Params args = Bokeh2Args();
    args.density = 0.2;
    args.minRadius = args.maxRadius = 10;
    args.outlineThickness = 150;
    args.brushOpacity = 0;
    pixel::Rnd::RandSeed = 4;
    Bokeh2Filter(src, plain, args);
    args.brushOpacity = 100;
    args.hueAlteration = 50;
    pixel::Rnd::RandSeed = 4;
    Bokeh2Filter(src, altered, args);
    EXPECT_GT(Differences(plain, altered), 0);
}

TEST_F(Bokeh, Bokeh2MergesAlphaIntoItsOwnDestination)
{
    // The source's alpha limits the result's, in the destination passed in;
    // the engine's FDest is left alone.
    TBitmap src = OpaqueNoiseBitmap(16, 16, 6);
    for (int x = 0; x < 16; ++x) src.SetPixel(x, 5, (src.Pixel(x, 5) & 0x00FFFFFFu) | 0x40000000u);
    pixel::FDest = platform::MakeBitmap(16, 16);
    pixel::FDest->Clear(0xFF00FF00u);
    TBitmap dst;
    filters::TBokeh2Params args = Bokeh2Args();
    Bokeh2Filter(src, dst, args);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(dst.Pixel(x, 5) >> 24, 0x40u) << x;
        EXPECT_EQ(dst.Pixel(x, 6) >> 24, 0xFFu) << x;
    }
    EXPECT_TRUE(SamePixels(*pixel::FDest, Filled(16, 16, 0xFF00FF00u)));
}

TEST_F(Bokeh, Bokeh2KeepPictureTakesTheSmallerAlpha)
{
    TBitmap src = OpaqueNoiseBitmap(16, 16, 6);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) src.SetPixel(x, y, (src.Pixel(x, y) & 0x00FFFFFFu) | 0x90000000u);
    TBitmap dst;
    filters::TBokeh2Params args = Bokeh2Args();
    args.keepPicture = true;
    args.density = 0.5;
    Bokeh2Filter(src, dst, args);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_LE(dst.Pixel(x, y) >> 24, 0x90u);
    EXPECT_GT(Differences(dst, src), 0);
    // With clear alpha the stamps go over colour 0, which stays elsewhere.
    args.clearAlpha = true;
    args.density = 0.01;  // 6 stamps
    Bokeh2Filter(src, dst, args);
    const int untouched = 16 * 16 - Differences(dst, Filled(16, 16, 0));
    EXPECT_GT(untouched, 0);
    EXPECT_LT(untouched, 16 * 16);
}

TEST_F(Bokeh, Bokeh2AroundTheCentreKeepsCentresInTheMiddleHalf)
{
    // Radius 1 covers just its centre with the aperture's inside (box offset
    // 1 maps to stamp pixel 500), so painted pixels are the centres.
    const TBitmap src = OpaqueNoiseBitmap(40, 24, 8);
    TBitmap dst;
    filters::TBokeh2Params args = Bokeh2Args();
    args.density = 0.5;
    args.minRadius = args.maxRadius = 1;
    args.minMix = args.maxMix = 100;
    args.aroundCentre = true;
    Bokeh2Filter(src, dst, args);
    int painted = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            if (dst.Pixel(x, y) == args.backgroundColor) continue;
            ++painted;
            // W' = 39: centres 9 .. 9 + 19; H' = 23: 5 .. 5 + 11.
            EXPECT_TRUE(x >= 9 && x <= 28 && y >= 5 && y <= 16) << x << "," << y;
        }
    EXPECT_GT(painted, 10);
}

TEST_F(Bokeh, OneStampFollowsTheWrittenPixelRule)
{
    // One stamp, computed here pixel by pixel with the mix functions
    // themselves (the filter looks its mixes up in tables), over the
    // background and over the picture.
    TBitmap src = OpaqueNoiseBitmap(40, 40, 13);
    for (int x = 0; x < 40; ++x) src.SetPixel(x, 20, (src.Pixel(x, 20) & 0x00FFFFFFu) | 0x70000000u);
    for (const bool keep : {false, true}) {
        filters::TBokeh2Params args = Bokeh2Args();
        args.density = 1.0 / 600 + 1e-12;
        args.minRadius = args.maxRadius = 12;
        args.minMix = 30;
        args.maxMix = 80;
        args.keepPicture = keep;
        args.outlineThickness = 200;
        args.hueAlteration = 40;
        args.brushOpacity = 30;
        args.blendLevelLess100 = -20;
        args.sides = 5;
        args.rotation = 17;
        TBitmap dst;
        pixel::Rnd::RandSeed = 31;
        Bokeh2Filter(src, dst, args);

        // The same draws, and the stamp painted again with the same aperture.
        pixel::Rnd::RandSeed = 31;
        const int32_t r = filters::RandomRange(12, 12);
        const double m1 = filters::RandomRange(30, 80) / 100.0;
        const int32_t m2 = filters::RandomRange(30, 80);
        const double a = (m2 / 100.0) / (100.0 / 80.0);
        const int32_t sx = filters::randomGenerator() % 39, sy = filters::randomGenerator() % 39;
        const TBitmap stamp = *filters::RegularPolygon_Paint({.numberOfSides = 5, .angle = 17}, 200);
        const float scale = static_cast<float>(1000.0 / (2 * r));
        int stamped = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                TAlphaColor expected = keep ? src.Pixel(x, y) : args.backgroundColor;
                const int64_t u = platform::Round((x - (sx - r)) * static_cast<double>(scale));
                const int64_t v = platform::Round((y - (sy - r)) * static_cast<double>(scale));
                const bool inBox = std::abs(x - sx) <= r && std::abs(y - sy) <= r &&
                                   (x - sx) * (x - sx) + (y - sy) * (y - sy) <= r * r;
                const int k = inBox && u >= 0 && u < 1000 && v >= 0 && v < 1000
                                  ? pixel::RedComponent(stamp.Pixel(static_cast<int>(u), static_cast<int>(v)))
                                  : 0;
                if (k > 0) {
                    ++stamped;
                    const TAlphaColor colour = k < 129 ? args.brushColor : args.fillColor;
                    const TAlphaColor d = expected, s = src.Pixel(x, y);
                    TAlphaColor out =
                        keep ? pixel::mixColorsBokeh(float(m1), float(a),
                                                     pixel::mixColorsBokeh(0, float(a / 1.5), d, s), colour)
                             : pixel::mixColorsBokeh(float(m1), float(a), d, colour);
                    const int oa = pixel::AlphaComponent(out);
                    if (k < 250) {
                        int32_t h = 0, sat = 0, l = 0;
                        pixel::RGBtoHSL2(out, h, sat, l);
                        l = std::clamp(static_cast<int32_t>(platform::Round(l + l * 30 / 100.0)), 0, 235);
                        h = static_cast<int32_t>(platform::Round(h + h * 40 / 100.0));
                        out = pixel::HSLtoRGB2(h, sat, l);
                    }
                    expected = pixel::SetAlpha(out, keep ? std::min(pixel::AlphaComponent(s), oa) : 255);
                }
                // The alpha merge by the source's alpha.
                expected = pixel::SetAlpha(
                    expected, std::min(pixel::AlphaComponent(expected), pixel::AlphaComponent(src.Pixel(x, y))));
                ASSERT_EQ(dst.Pixel(x, y), expected) << keep << " " << x << "," << y;
            }
        EXPECT_GT(stamped, 100);
    }
}

TEST_F(Bokeh, OneDiscStampMixesTheCentreColourIn)
{
    // 30 sides: a full disc; every pixel within r becomes mixColors(mix /
    // 100, pixel, centre colour), computed here with mixColors itself.
    const TBitmap src = OpaqueNoiseBitmap(30, 30, 17);
    TBitmap dst;
    pixel::Rnd::RandSeed = 44;
    BokehFilter(src, dst, {.density = 1.0 / 600 + 1e-12, .sides = 30, .minRadius = 6, .maxRadius = 6, .minMix = 37,
                           .maxMix = 37});
    pixel::Rnd::RandSeed = 44;
    filters::RandomRange(6, 6);
    filters::RandomRange(37, 37);
    const int32_t sx = filters::randomGenerator() % 30, sy = filters::randomGenerator() % 30;
    const TAlphaColor c = src.Pixel(sx, sy);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool in = (x - sx) * (x - sx) + (y - sy) * (y - sy) <= 36;
            EXPECT_EQ(dst.Pixel(x, y), in ? pixel::mixColors(0.37f, src.Pixel(x, y), c) : src.Pixel(x, y))
                << x << "," << y;
        }
}

TEST_F(Bokeh, StopKeepsStampsAndSkipsTheAlphaMerge)
{
    // 600 stamps, yields every 60: stopped at the second yield, the picture
    // equals a run of exactly 60 stamps, but without the alpha merge.
    TBitmap src = OpaqueNoiseBitmap(24, 24, 9);
    for (int x = 0; x < 24; ++x) src.SetPixel(x, 0, src.Pixel(x, 0) & 0x00FFFFFFu);
    int calls = 0;
    pixel::ApplicationProcessMessages = [&] {
        if (++calls == 2) pixel::FlagEnd = 1;
    };
    int polls = 0;
    pixel::PollPort = [&] { ++polls; };
    pixel::FlagOutEdit = 1;
    TBitmap stopped;
    filters::TBokeh2Params args = Bokeh2Args();
    args.density = 1.0;
    pixel::Rnd::RandSeed = 21;
    Bokeh2Filter(src, stopped, args);
    EXPECT_EQ(calls, 3);  // two yields, then the closing one
    EXPECT_EQ(polls, 3);
    for (int x = 0; x < 24; ++x) EXPECT_EQ(stopped.Pixel(x, 0) >> 24, 0xFFu) << x;

    pixel::FlagEnd = 0;
    pixel::ApplicationProcessMessages = [] {};
    TBitmap sixty;
    args.density = 0.1;  // 60 stamps
    pixel::Rnd::RandSeed = 21;
    Bokeh2Filter(src, sixty, args);
    for (int x = 0; x < 24; ++x) EXPECT_EQ(sixty.Pixel(x, 0) >> 24, 0u) << x;  // merged
    for (int y = 1; y < 24; ++y)
        for (int x = 0; x < 24; ++x) EXPECT_EQ(stopped.Pixel(x, y), sixty.Pixel(x, y)) << x << "," << y;
}

TEST_F(Bokeh, BokehStopAndNoYieldForTenStampsOrFewer)
{
    const TBitmap src = OpaqueNoiseBitmap(16, 16, 1);
    int calls = 0;
    pixel::ApplicationProcessMessages = [&] { ++calls; };
    TBitmap dst;
    BokehFilter(src, dst, {.density = 10.0 / 600 + 1e-12, .sides = 6, .minRadius = 2, .maxRadius = 4, .minMix = 50,
                           .maxMix = 50});  // 10 stamps
    EXPECT_EQ(calls, 0);
    BokehFilter(src, dst, {.density = 15.0 / 600 + 1e-12, .sides = 6, .minRadius = 2, .maxRadius = 4, .minMix = 50,
                           .maxMix = 50});  // 15: every stamp
    EXPECT_EQ(calls, 15);
    pixel::FlagEnd = 1;
    pixel::Rnd::RandSeed = 3;
    BokehFilter(src, dst, {.density = 0.5, .sides = 6, .minRadius = 2, .maxRadius = 4, .minMix = 50, .maxMix = 50});
    EXPECT_TRUE(SamePixels(dst, src));
    EXPECT_EQ(State(), Advance(3, 2));  // radius and mix of the first stamp
}

TEST_F(Bokeh, SameSeedSameBokehAndEmptySourceIsHarmless)
{
    const TBitmap src = OpaqueNoiseBitmap(32, 20, 5);
    TBitmap a, b, c;
    filters::TBokeh2Params args = Bokeh2Args();
    args.density = 0.3;
    args.minRadius = 2;
    args.maxRadius = 9;
    args.minMix = 20;
    for (auto [out, seed] : {std::pair{&a, 7}, std::pair{&b, 7}, std::pair{&c, 8}}) {
        pixel::Rnd::RandSeed = seed;
        Bokeh2Filter(src, *out, args);
    }
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_FALSE(SamePixels(a, c));

    const TBitmap empty;
    TBitmap out;
    BokehFilter(empty, out, {.density = 1.0, .sides = 6, .minRadius = 2, .maxRadius = 4, .minMix = 50, .maxMix = 50});
    Bokeh2Filter(empty, out, args);
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(Bokeh, LargeStampsGiveTheSameResultWithOneThreadAndMany)
{
    const TBitmap src = OpaqueNoiseBitmap(150, 120, 5);
    TBitmap one, many;
    filters::TBokeh2Params args = Bokeh2Args();
    args.density = 0.05;
    args.minRadius = 50;
    args.maxRadius = 70;
    args.keepPicture = true;
    platform::SetWorkerCount(1);
    pixel::Rnd::RandSeed = 2;
    Bokeh2Filter(src, one, args);
    platform::SetWorkerCount(4);
    pixel::Rnd::RandSeed = 2;
    Bokeh2Filter(src, many, args);
    EXPECT_TRUE(SamePixels(one, many));
}

}  // namespace
