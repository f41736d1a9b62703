/*
 * Checks the geometric picture filters against a plain per-pixel reference and against results
 * worked out by hand. A front runs one filter and returns the transform built from the same
 * parameters; the oracle then walks the source with that transform, and both pictures must agree
 * exactly. The remaining tests cover identities, picture edges, centre points, degenerate
 * parameters, displacement and refraction maps, and recorded hashes. All of them start from the
 * seed and noise set up by the fixture, and several change the global worker count.
 */
#include "filters/geometric_transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "filters/noise.h"
#include "pixel/pixel_core.h"
#include "pixel/random.h"
#include "pixel/rectangles.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using namespace filters;
using namespace filters::transforms;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class GeometricTransforms : public testing_support::FreshServices {
protected:
    // The base set-up goes first, so that nothing it does can undo the seed, and the seed comes
    // before noise::init, so that anything init draws from it repeats. The marble and noise-ripple
    // results would otherwise not be reproducible.
    void SetUp() override
    {
        FreshServices::SetUp();
        pixel::Rnd::RandSeed = 31;
        noise::init();
    }
};

// The source pixel at integer (x, y) for an edge action, written out here.
TAlphaColor EdgeSample(const TBitmap& s, int edge, int64_t x, int64_t y)
{
    // Kept in 64 bits because the oracle passes coordinates as far out as a thousand million and
    // adds 1 to them.
    const int64_t W = s.Width(), H = s.Height();
    if (x >= 0 && x < W && y >= 0 && y < H) return s.Pixel(static_cast<int>(x), static_cast<int>(y));
    // Tiling. The remainder of a negative number is negative in C++, hence the added size and
    // second remainder: x = -1 with W = 10 gives -1, then 9, the last column.
    if (edge == 1) return s.Pixel(static_cast<int>(((x % W) + W) % W), static_cast<int>(((y % H) + H) % H));
    if (edge == 2)
        return s.Pixel(static_cast<int>(std::clamp<int64_t>(x, 0, W - 1)),
                       static_cast<int>(std::clamp<int64_t>(y, 0, H - 1)));
    // Any other action, 0 as well as unknown values, gives opaque black outside the picture.
    return 0xFF000000u;
}

// The pass pixel by pixel in raster order, every neighbour through the edge rule.
TBitmap Oracle(const TBitmap& s, const TTransform& t, int edge)
{
    // Copied for its size only; the loops below write every pixel.
    TBitmap out = s;
    // Declared outside the loops on purpose. A transform may leave the pair untouched, as the
    // polar inversion does at its exact centre, and the pixel then reuses the coordinates of the
    // one before it. Resetting the pair for each pixel would break the match.
    float pair[2] = {0, 0};
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            transformInverse(t, x, y, pair);
            const double u = pair[0], v = pair[1];
            // Coordinates that are not finite or are huge must be caught before the casts below,
            // because converting a floating value that does not fit the integer type is undefined
            // behaviour.
            if (!std::isfinite(u) || !std::isfinite(v) || std::fabs(u) > 1e9 || std::fabs(v) > 1e9) {
                // Such a pixel takes one far-off sample, without blending. In a 14 x 10 picture
                // that is black for action 0, pixel (0, 0) for clamping, and (8, 0) for tiling, as
                // -1000000000 leaves remainder -6 by 14 and 0 by 10.
                out.SetPixel(x, y, EdgeSample(s, edge, -1000000000, -1000000000));
                continue;
            }
            // Floor, not truncation, keeps the fractions between 0 and 1 on the negative side: u =
            // -0.25 gives sx = -1 and a fraction of 0.75, while truncation would give 0 and -0.25.
            const int64_t sx = static_cast<int64_t>(std::floor(u)), sy = static_cast<int64_t>(std::floor(v));
            out.SetPixel(
                x, y,
                pixel::bilinearInterpolate(static_cast<float>(u - sx), static_cast<float>(v - sy),
                                           EdgeSample(s, edge, sx, sy), EdgeSample(s, edge, sx + 1, sy),
                                           EdgeSample(s, edge, sx, sy + 1), EdgeSample(s, edge, sx + 1, sy + 1)));
        }
    return out;
}

// A front routine run with an edge action, giving the transform of its pass
// (built from the same parameters) for the oracle.
struct Front {
    std::string name;
    // Takes source, destination and edge action. It fills the destination through the filter and
    // returns the matching transform, so both must be given equal parameters or the comparison
    // means nothing.
    std::function<TTransform(const TBitmap&, TBitmap&, uint8_t)> run;
};

// The displacement and refraction entries hold `map` by reference, so it must outlive the returned
// list.
std::vector<Front> Fronts(const TBitmap& map)
{
    // Shared with the refraction entry's lambda, so the table is computed once, copies of the
    // entry stay cheap, and the values live as long as the entry does.
    const auto values = std::make_shared<const std::vector<uint16_t>>(RefractionValues(map));
    // The outer lambda fixes the shape parameters and the inner one fills in the edge action at
    // each call. The inner one captures by value, since `p` is gone once the outer call returns.
    const auto kaleidoscope = [](TKaleidoscopeParams p) {
        return [p](const TBitmap& s, TBitmap& d, uint8_t e) {
            TKaleidoscopeParams q = p;
            q.edgeAction = e;
            KaleidoscopeFilter(s, d, q);
            return KaleidoscopeTransform(s, q);
        };
    };
    const auto polar = [](uint8_t mode) {
        return [mode](const TBitmap& s, TBitmap& d, uint8_t e) {
            PolarFilter(s, d, {.edgeAction = e, .mode = mode});
            return PolarTransform(s, {.edgeAction = e, .mode = mode});
        };
    };
    const auto ripple = [](uint8_t waveType) {
        return [waveType](const TBitmap& s, TBitmap& d, uint8_t e) {
            const TRippleParams p{.edgeAction = e,
                                  .xAmplitude = 3,
                                  .yAmplitude = 2,
                                  .xWavelength = 4,
                                  .yWavelength = 5,
                                  .waveType = waveType};
            RippleFilter(s, d, p);
            return RippleTransform(p);
        };
    };
    std::vector<Front> f = {
        {"kaleidoscope",
         kaleidoscope({.angle = 0.3f, .angle2 = 0.2f, .centreX = 0.4f, .centreY = 0.6f, .sides = 6, .radius = 0})},
        {"kaleidoscope r",
         kaleidoscope({.angle = 0.3f, .angle2 = 0.2f, .centreX = 0.5f, .centreY = 0.5f, .sides = 5, .radius = 7.5f})},
        {"marble",
         [](const TBitmap& s, TBitmap& d, uint8_t e) {
             const TMarbleParams p{.edgeAction = e, .xScale = 4.5f, .yScale = 4.5f, .amount = 0, .turbulence = 3};
             MarbleFilter(s, d, p);
             return MarbleTransform(p);
         }},
        {"polar 0", polar(0)},
        {"polar 1", polar(1)},
        {"polar 2", polar(2)},
        {"polar 3", polar(3)},
        {"ripple sine", ripple(0)},
        {"ripple saw", ripple(1)},
        {"ripple triangle", ripple(2)},
        {"ripple noise", ripple(3)},
        {"rotate",
         [](const TBitmap& s, TBitmap& d, uint8_t e) {
             RotateFilter(s, d, {.edgeAction = e, .angle = 0.4f});
             // The angle is written twice here; change both together.
             return RotateTransform({.edgeAction = e, .angle = 0.4f});
         }},
        {"shear",
         [](const TBitmap& s, TBitmap& d, uint8_t e) {
             const TShearParams p{.edgeAction = e, .xAngle = 0.3f, .yAngle = -0.2f, .xOffset = 1.5f, .yOffset = -2.25f};
             ShearFilter(s, d, p);
             return ShearTransform(p);
         }},
        {"water",
         [](const TBitmap& s, TBitmap& d, uint8_t e) {
             // This kind is run by handing its transform straight to TransformFilter, so the
             // oracle gets the very object the filter used. The radius of 6 about (6, 4) leaves
             // part of the 14 x 10 picture outside the wave.
             const TTransform t = WaterTransform(
                 {.edgeAction = e, .amplitude = 2, .wavelength = 3, .phase = 0.5f, .radius = 6, .icentreX = 6, .icentreY = 4});
             TransformFilter(s, d, t);
             return t;
         }},
        {"displace",
         [&map](const TBitmap& s, TBitmap& d, uint8_t e) {
             DisplaceFilter(s, d, map, {.edgeAction = e, .amount = 0.1f});
             TTransform t;
             // Unlike the other builders this one fills a transform passed to it, and it needs the
             // destination's width besides the map.
             DisplaceTransform(map, d.Width(), {.edgeAction = e, .amount = 0.1f}, t);
             return t;
         }},
        {"refraction",
         [&map, values](const TBitmap& s, TBitmap& d, uint8_t e) {
             RefractionFilter(s, d, map, {.edgeAction = e, .amount = 0.01f});
             return RefractionTransform({.values = *values, .mapWidth = map.Width(), .mapHeight = map.Height()},
                                        {.edgeAction = e, .amount = 0.01f});
         }},
    };
    return f;
}

TEST_F(GeometricTransforms, EveryKindMatchesTheRasterOrderPassOnEveryEdgeAndThreadCount)
{
    const TBitmap source = NoiseBitmap(14, 10, 3);
    const TBitmap map = NoiseBitmap(5, 4, 8);  // smaller than the picture: tiled
    for (const Front& f : Fronts(map))
        for (uint8_t edge : {0, 1, 2, 7})
            for (int workers : {1, 4}) {
                platform::SetWorkerCount(workers);
                // The odd fill makes a pixel the filter failed to write show up in the comparison.
                TBitmap destination = Filled(14, 10, 0x11223344u);
                const TTransform t = f.run(source, destination, edge);
                ASSERT_TRUE(SamePixels(destination, Oracle(source, t, edge > 2 ? 0 : edge)))
                    << f.name << " edge " << int(edge) << " workers " << workers;
            }
}

TEST_F(GeometricTransforms, IdentitiesAndTheTopLeftPivot)
{
    const TBitmap source = NoiseBitmap(9, 7, 5);
    for (uint8_t edge : {0, 1, 2}) {
        TBitmap a = Filled(9, 7, 0), b = Filled(9, 7, 0);
        // With angle 0 every sample falls exactly on a pixel, so the neighbours past the edge
        // carry no weight and the result is the same for all three edge actions.
        RotateFilter(source, a, {.edgeAction = edge, .angle = 0});
        ShearFilter(source, b, {.edgeAction = edge});
        EXPECT_TRUE(SamePixels(a, source));
        EXPECT_TRUE(SamePixels(b, source));
    }
    TBitmap turned = Filled(9, 7, 0);
    RotateFilter(source, turned, {.edgeAction = ZERO, .angle = 0.5f});
    EXPECT_EQ(turned.Pixel(0, 0), source.Pixel(0, 0));  // about the top-left corner
    EXPECT_EQ(turned.Pixel(0, 6), 0xFF000000u);         // samples at x < 0, uncovered: opaque black
}

TEST_F(GeometricTransforms, LastColumnGoesThroughTheEdgeAction)
{
    // Half a pixel to the right: the last column's sample lies between it and
    // the column past the edge.
    TBitmap source = Filled(4, 3, 0xFF000000u);
    for (int y = 0; y < 3; ++y) {
        source.SetPixel(0, y, 0xFFC8C8C8u);
        source.SetPixel(3, y, 0xFF646464u);
    }
    TBitmap clamped = Filled(4, 3, 0), tiled = Filled(4, 3, 0);
    // Column 3 samples x = 3.5, halfway between columns 3 and 4. WRAP repeats the last column, so
    // both halves are 0x64 = 100. MCLAMP tiles, so column 4 is column 0 with 0xC8 = 200, and the
    // mean is 150 = 0x96.
    ShearFilter(source, clamped, {.edgeAction = WRAP, .xOffset = 0.5f});
    ShearFilter(source, tiled, {.edgeAction = MCLAMP, .xOffset = 0.5f});
    EXPECT_EQ(clamped.Pixel(3, 1), 0xFF646464u);
    EXPECT_EQ(tiled.Pixel(3, 1), 0xFF969696u);  // (100 + 200) / 2
}

TEST_F(GeometricTransforms, PolarInversionCentreRepeatsThePixelBefore)
{
    const TBitmap source = NoiseBitmap(8, 6, 2);
    TBitmap d = Filled(8, 6, 0);
    PolarFilter(source, d, {.edgeAction = MCLAMP, .mode = 2});
    // The centre of an 8 x 6 picture is (4, 3). The transform writes nothing there, so the pixel
    // takes the coordinates computed for (3, 3), the one before it in the row.
    EXPECT_EQ(d.Pixel(4, 3), d.Pixel(3, 3));
    // Arbitrary marker values; finding them unchanged after the call proves that the pair was not
    // written.
    float before[2] = {1, 2};
    transformPolar(PolarTransform(source, {.mode = 2}), 4, 3, before);  // the exact centre leaves the pair
    EXPECT_EQ(before[0], 1.0f);
    EXPECT_EQ(before[1], 2.0f);
}

TEST_F(GeometricTransforms, KaleidoscopeAddsTheAngleBackOnlyAtRadiusZero)
{
    // The point (17, 13) used below lies 7 right of and 3 below this centre, at a distance of
    // about 7.62.
    TTransform t{.angle = 0.7f, .angle2 = 0.1f, .sides = 4, .radius = 0, .icentreX = 10, .icentreY = 10};
    float out[2];
    transformKaleidoscope(t, 17, 13, out);
    const double r = std::hypot(7.0, 3.0);
    EXPECT_NEAR(std::hypot(out[0] - 10.0, out[1] - 10.0), r, 1e-4);  // distance kept
    // The expected angle, worked out separately: the point's own angle less angle + angle2 = 0.8,
    // scaled by the number of sides and folded by the triangle wave.
    const double folded = pixel::triangle(static_cast<float>((std::atan2(3.0, 7.0) - 0.8) / M_PI * 4 * 0.5));
    EXPECT_NEAR(std::atan2(out[1] - 10.0, out[0] - 10.0), folded + 0.7, 1e-5);
    // Only the radius changes, so the missing 0.7 in the next angle check comes from that alone.
    t.radius = 5;
    transformKaleidoscope(t, 17, 13, out);
    EXPECT_NEAR(std::atan2(out[1] - 10.0, out[0] - 10.0), folded, 1e-5);
    // The distance times cos(folded) is the horizontal offset from the centre, so this bound says
    // that the sample lies at most 5 to the right of it, apart from rounding.
    EXPECT_LE(std::hypot(out[0] - 10.0, out[1] - 10.0), 5 / std::cos(folded) + 1e-4);
}

TEST_F(GeometricTransforms, DegenerateParametersNeverReachAnIntegerConversion)
{
    const TBitmap source = NoiseBitmap(8, 6, 4);
    const float nan = std::nanf("");
    const struct {
        const char* name;
        std::function<void(TBitmap&)> run;
        // True where the degenerate value must switch the effect off and the picture come through
        // exactly. Where it is false, the run only has to finish without throwing and the pixels
        // are not compared.
        bool identity;
    } cases[] = {
        {"ripple x wavelength 0",
         [&](TBitmap& d) {
             RippleFilter(source, d, {.edgeAction = WRAP, .xAmplitude = 5, .yWavelength = 10});
         },
         true},
        {"ripple both 0, saw",
         [&](TBitmap& d) {
             RippleFilter(source, d, {.edgeAction = WRAP, .xAmplitude = 5, .yAmplitude = 5, .waveType = 1});
         },
         true},
        {"ripple 0, triangle",
         [&](TBitmap& d) {
             RippleFilter(source, d, {.edgeAction = WRAP, .xAmplitude = 5, .yAmplitude = 5, .waveType = 2});
         },
         true},
        {"ripple 0, noise",
         [&](TBitmap& d) {
             RippleFilter(source, d, {.edgeAction = WRAP, .xAmplitude = 5, .yAmplitude = 5, .waveType = 3});
         },
         true},
        {"marble scale 0",
         [&](TBitmap& d) { MarbleFilter(source, d, {.edgeAction = WRAP, .xScale = 0, .yScale = 0, .turbulence = 3}); },
         true},
        {"water radius 0",
         [&](TBitmap& d) { TransformFilter(source, d, WaterTransform({.amplitude = 3, .wavelength = 2})); }, true},
        {"water wavelength 0",
         [&](TBitmap& d) {
             // Radius 20 about (4, 3) covers the whole 8 x 6 picture, so the identity here comes
             // from the zero wavelength and not from pixels lying outside the radius.
             TransformFilter(source, d,
                             WaterTransform({.amplitude = 3, .wavelength = 0, .radius = 20, .icentreX = 4, .icentreY = 3}));
         },
         true},
        {"shear to 1e30", [&](TBitmap& d) { ShearFilter(source, d, {.edgeAction = MCLAMP, .xOffset = 1e30f}); },
         false},
        {"rotate by NaN", [&](TBitmap& d) { RotateFilter(source, d, {.edgeAction = WRAP, .angle = nan}); }, false},
        {"kaleidoscope NaN centre",
         [&](TBitmap& d) {
             KaleidoscopeFilter(source, d, {.edgeAction = ZERO, .centreX = nan, .centreY = 0.5f, .sides = 3, .radius = 5});
         },
         false},
        {"kaleidoscope huge sides",
         [&](TBitmap& d) {
             KaleidoscopeFilter(source, d, {.edgeAction = ZERO, .sides = 2000000000, .radius = 5});
         },
         false},
    };
    for (const auto& c : cases) {
        // Starting from zeros means an identity case has to write the picture; a filter that
        // returned early would fail.
        TBitmap d = Filled(8, 6, 0);
        ASSERT_NO_THROW(c.run(d)) << c.name;
        if (c.identity) {
            EXPECT_TRUE(SamePixels(d, source)) << c.name;
        }
    }
    // Wave type above 3 acts as the sine, edge action above 2 as zero.
    TBitmap a = Filled(8, 6, 0), b = Filled(8, 6, 0);
    TRippleParams ripple{.edgeAction = WRAP, .xAmplitude = 3, .yAmplitude = 2, .xWavelength = 4, .yWavelength = 5};
    RippleFilter(source, a, ripple);
    ripple.waveType = 9;
    RippleFilter(source, b, ripple);
    EXPECT_TRUE(SamePixels(a, b));
    RotateFilter(source, a, {.edgeAction = ZERO, .angle = 0.3f});
    // An action of 3 is one past the last valid value, the nearest one that must fall back to
    // ZERO.
    RotateFilter(source, b, {.edgeAction = 3, .angle = 0.3f});
    EXPECT_TRUE(SamePixels(a, b));
}

TEST_F(GeometricTransforms, DisplacementAndRefractionMaps)
{
    const TBitmap source = NoiseBitmap(10, 8, 6);
    {  // a uniform map has no gradient: the picture is copied; the map is only read
        const TBitmap map = Filled(3, 2, 0xFF507090u);
        TBitmap d = Filled(10, 8, 0);
        // The large amount would make even a slight gradient move pixels visibly.
        DisplaceFilter(source, d, map, {.edgeAction = WRAP, .amount = 5});
        EXPECT_TRUE(SamePixels(d, source));
        EXPECT_TRUE(SamePixels(map, Filled(3, 2, 0xFF507090u)));
    }
    {  // an empty map gives the identity (no mod 0)
        const TBitmap empty;
        TBitmap d = Filled(10, 8, 0), r = Filled(10, 8, 0);
        DisplaceFilter(source, d, empty, {.edgeAction = WRAP, .amount = 5});
        RefractionFilter(source, r, empty, {.edgeAction = WRAP, .amount = 5});
        EXPECT_TRUE(SamePixels(d, source));
        EXPECT_TRUE(SamePixels(r, source));
    }
    {  // refraction: pixel (x, y) samples (x + s, y + s), s = amount x (R + G + B) / 3
        TBitmap map(10, 8);
        // Only red is set, so the sum is 0, 1 or 2. The amount of 3 cancels the division by 3, and
        // shifts are whole pixels that need no blending.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) map.SetPixel(x, y, pixel::Color32((x + y) % 3, 0, 0, 255));
        const TBitmap before = map;
        TBitmap d = Filled(10, 8, 0);
        RefractionFilter(source, d, map, {.edgeAction = WRAP, .amount = 3});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const int s = (x + y) % 3;
                // The minimum is the clamping of WRAP at the right and bottom edges. Pixel (4, 1)
                // has s = 5 mod 3 = 2 and samples (6, 3); pixel (9, 7) has s = 1 and stays at (9,
                // 7).
                ASSERT_EQ(d.Pixel(x, y), source.Pixel(std::min(x + s, 9), std::min(y + s, 7))) << x << "," << y;
            }
        EXPECT_TRUE(SamePixels(map, before));
    }
    {  // a smaller refraction map tiles: a 1 x 1 map of sum 3 moves every pixel by (1, 1)
        TBitmap d = Filled(10, 8, 0);
        // The map's alpha is 0, so the expected shift of 1 also shows that alpha does not scale
        // the displacement.
        RefractionFilter(source, d, Filled(1, 1, pixel::Color32(1, 1, 1, 0)), {.edgeAction = WRAP, .amount = 1});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) ASSERT_EQ(d.Pixel(x, y), source.Pixel(std::min(x + 1, 9), std::min(y + 1, 7)));
    }
    {  // a stop during the table walk leaves the destination as the caller filled it
        TBitmap d = Filled(10, 8, 0xFF0000FFu);
        // Raises the stop on the first yield. Neither the hook nor the flag is reset in this test,
        // so this block has to stay the last one; a filter run after it would begin with the stop
        // already set.
        pixel::ApplicationProcessMessages = [] { pixel::FlagEnd = 1; };
        DisplaceFilter(source, d, NoiseBitmap(20, 20, 1), {.edgeAction = WRAP, .amount = 5});
        EXPECT_TRUE(SamePixels(d, Filled(10, 8, 0xFF0000FFu)));
    }
}

// The refraction over a map given by its values and rolled against the plain
// refraction over the map rolled into a bitmap of its own, in place, for
// shifts of every sign and beyond the map's size, maps of the picture's size
// and smaller (tiled), with one worker and many.
TEST_F(GeometricTransforms, RefractionOverRolledValuesIsRefractionOverTheRolledMap)
{
    const TBitmap source = NoiseBitmap(23, 17, 8);
    const struct {
        int mw, mh, dx, dy;
        // Shifts of -40 and 35 exceed the 23 x 17 map, and INT32_MIN cannot be negated in 32 bits,
        // so it catches arithmetic that flips the sign before reducing. The 9 x 6 map adds tiling,
        // and the last case checks a zero roll with a negative amount.
        float amount;
    } cases[] = {{23, 17, 5, -3, 0.02f}, {23, 17, -40, 35, 0.05f}, {23, 17, INT32_MIN, 7, 0.01f},
                 {9, 6, 4, 13, 0.03f},   {23, 17, 0, 0, -0.04f}};
    for (const auto& c : cases)
        for (int workers : {1, 6}) {
            platform::SetWorkerCount(workers);
            const TBitmap map = NoiseBitmap(c.mw, c.mh, 3);
            TBitmap rolled = map;
            // The reference side moves the map's pixels themselves and then runs the ordinary
            // filter.
            pixel::RollEx(rolled, nullptr, c.dx, c.dy);
            TBitmap want = source;
            RefractionFilter(want, want, rolled, {.edgeAction = ZERO, .amount = c.amount});
            TBitmap got = source;
            // The values come from the unrolled map, and the shift is passed beside them. Taking
            // them from `rolled` would apply the roll twice.
            RefractionFilterRolled(got, {.values = RefractionValues(map), .mapWidth = c.mw, .mapHeight = c.mh, .dx = c.dx, .dy = c.dy},
                                   {.edgeAction = ZERO, .amount = c.amount});
            EXPECT_TRUE(SamePixels(got, want)) << c.mw << "x" << c.mh << " by " << c.dx << "," << c.dy;
        }
    // Puts the worker count back to the machine's own number. hardware_concurrency may return 0
    // when it cannot tell, hence the lower bound of 1.
    platform::SetWorkerCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

// Refraction and displacement results recorded from the filters with 32-bit
// tables of the map's size (one per coordinate): into another bitmap and in
// place, maps of the picture's size, smaller and larger, each edge rule, one
// worker and many.
TEST_F(GeometricTransforms, RefractionAndDisplacementRecordedResults)
{
    const struct {
        bool displace;
        int mw, mh;
        uint8_t edge;
        float amount;
        // Source and destination are then the same bitmap. Only refraction cases set this; the
        // displacement cases all write to a separate one.
        bool inPlace;
        // Belongs to the exact inputs below: the picture's size and seed, the map's seed, the edge
        // action and the amount. Changing any of them calls for a newly recorded value. Both
        // worker counts must reproduce the same one.
        uint64_t fingerprint;
    } cases[] = {
        {false, 31, 22, ZERO, 0.02f, false, 0xe9f5f451a067cdc1ull},
        {false, 31, 22, MCLAMP, -0.03f, true, 0x1a2073f3a9a373e9ull},
        {false, 7, 5, WRAP, 0.05f, false, 0xdcdc4985c5a12274ull},
        {false, 40, 30, ZERO, 0.01f, true, 0x38964620b3f0aa07ull},
        {false, 31, 22, WRAP, 0.2f, true, 0x4d759f41f1af72dfull},
        {true, 31, 22, ZERO, 0.05f, false, 0x72d27874c3ef20a1ull},
        {true, 7, 5, MCLAMP, -0.1f, false, 0x974e0a061afb49b6ull},
        {true, 40, 30, WRAP, 0.3f, false, 0x795565f44f7fa163ull},
    };
    const TBitmap source = NoiseBitmap(31, 22, 12);
    for (const auto& c : cases)
        for (int workers : {1, 6}) {
            platform::SetWorkerCount(workers);
            const TBitmap map = NoiseBitmap(c.mw, c.mh, c.displace ? 14 : 13);
            TBitmap d = c.inPlace ? source : Filled(31, 22, 0);
            // A reference, not a copy: for an in-place case it names `d` itself, so the filter
            // really reads the bitmap it is writing. A copy would quietly turn it into an ordinary
            // two-bitmap run.
            const TBitmap& from = c.inPlace ? d : source;
            if (c.displace)
                DisplaceFilter(from, d, map, {.edgeAction = c.edge, .amount = c.amount});
            else
                RefractionFilter(from, d, map, {.edgeAction = c.edge, .amount = c.amount});
            EXPECT_EQ(testing_support::PixelHash(d), c.fingerprint)
                << (c.displace ? "displace " : "refraction ") << c.mw << "x" << c.mh << ", " << workers;
        }
    platform::SetWorkerCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
