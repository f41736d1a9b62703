#include "filters/cellular.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include <hwy/targets.h>

#include "filters/noise.h"
#include "pixel/gradient.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"
#include "texture_fixture.h"

namespace {

using filters::CellularFilter;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::Numbered;

class Cellular : public texture_testing::TextureTest {};

constexpr TAlphaColor kEdge = 0xFF00FF00u;

// The adapters' argument list with the few values a test changes.
struct Args {
    uint8_t mode = 1;
    float scale = 8;
    float stretch = 1;
    float angle = 0;
    float amount = 1;
    float turbulence = 1;
    float power = 2;
    bool useColour = false;
    std::vector<float> coefficients{1, 0, 0, 0};
    float randomness = 0;
    int32_t grid = 1;
    float edge = 0.1f;
    bool fade = false;
    float fuzziness = 0;
    std::string gradient;
};

// The pass's parameters for `a`.
filters::cellular::TCellularParams Params(const Args& a)
{
    return {.mode = a.mode, .scale = a.scale, .stretch = a.stretch, .angle = a.angle, .amount = a.amount,
            .turbulence = a.turbulence, .distancePower = a.power, .useColour = a.useColour,
            .coefficients = {a.coefficients[0], a.coefficients[1], a.coefficients[2]}, .randomness = a.randomness,
            .gridType = a.grid, .edgeThickness = a.edge, .fadeEdges = a.fade, .edgeColour = kEdge,
            .fuzziness = a.fuzziness};
}

// The pass over `source` into `destination` (mode 0 through a blue-green ramp
// or a's gradient).
void Filter(const Args& a, TBitmap& source, TBitmap& destination)
{
    CellularFilter(source, destination, Params(a),
                   {.colours = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu}, .gradientText = a.gradient});
}

TBitmap RunCellular(const Args& a, const TBitmap& picture)
{
    TBitmap source = picture;
    TBitmap destination = picture;
    Filter(a, source, destination);
    EXPECT_TRUE(testing_support::SamePixels(source, picture));  // the source is only read
    return destination;
}

TEST_F(Cellular, ProbabilitiesHoldThePoissonTable)
{
    filters::cellular::InitCellular();
    const auto& table = filters::cellular::probabilities;
    ASSERT_EQ(table.size(), 8192u);
    const int counts[] = {672, 1681, 2101, 1752, 1094, 547, 228, 82, 25, 7};
    int index = 0;
    for (int value = 0; value < 10; ++value)
        for (int k = 0; k < counts[value]; ++k, ++index) ASSERT_EQ(table[index], value) << index;
    EXPECT_EQ(index, 8189);
    EXPECT_EQ(table[8189] + table[8190] + table[8191], 0);
    ASSERT_EQ(filters::cellular::results.size(), 3u);
}

TEST_F(Cellular, CrystallizeSquareGridFillsCellsWithTheCentreColour)
{
    const TBitmap picture = Numbered(40, 24);
    for (float edge : {0.1f, 0.0f}) {  // an edge thickness of 0 divides nothing
        Args a;
        a.edge = edge;
        const TBitmap out = RunCellular(a, picture);
        for (int cy = 0; cy < 3; ++cy)
            for (int cx = 0; cx < 5; ++cx) {
                const TAlphaColor centre = picture.Pixel(8 * cx + 4, 8 * cy + 4);
                EXPECT_EQ(out.Pixel(8 * cx + 4, 8 * cy + 4), centre);
                EXPECT_EQ(out.Pixel(8 * cx + 3, 8 * cy + 5), centre);
                // On a cell border two points are equally near: the seam.
                EXPECT_EQ(out.Pixel(8 * cx, 8 * cy + 4), kEdge) << edge << " " << cx << "," << cy;
            }
    }
    // Faded seams: the border pixel mixes the two cells' colours.
    Args fade;
    fade.fade = true;
    const TBitmap out = RunCellular(fade, picture);
    const TAlphaColor left = picture.Pixel(4, 4), right = picture.Pixel(12, 4);
    EXPECT_EQ(out.Pixel(8, 4), pixel::mixColors(0.5f, left, right));
}

TEST_F(Cellular, GreyCellularIsWhiteOnPointsAndClampsFarDistances)
{
    const TBitmap picture = Numbered(24, 16);
    Args a;
    a.mode = 0;
    const TBitmap out = RunCellular(a, picture);
    EXPECT_EQ(out.Pixel(4, 4), 0xFFFFFFFFu);  // on a feature point
    EXPECT_EQ(out.Pixel(12, 12), 0xFFFFFFFFu);
    EXPECT_EQ(out.Pixel(0, 0), 0xFF000000u);  // distance sqrt(0.5) > 1 / 2
    // A huge weight makes huge values: clamped before the conversion, black.
    a.coefficients = {1e10f, 0, 0};
    const TBitmap far = RunCellular(a, picture);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ(far.Pixel(x, y), (x % 8 == 4 && y % 8 == 4) ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
}

TEST_F(Cellular, PointillizeDotsAndFilledCells)
{
    const TBitmap picture = Numbered(24, 16);
    Args a;
    a.mode = 2;
    a.edge = 0.2f;
    a.fuzziness = 0.1f;
    const TBitmap dots = RunCellular(a, picture);
    EXPECT_EQ(dots.Pixel(4, 4), picture.Pixel(4, 4));  // inside the dot
    EXPECT_EQ(dots.Pixel(0, 0), kEdge);                // beyond the rim

    // Filled cells with two points at distance 0 from the sample (a huge
    // Minkowski power makes every near distance 0): no 0 / 0.
    a.fade = true;
    a.power = 1000;
    TBitmap filled;
    ASSERT_NO_THROW(filled = RunCellular(a, picture));
    EXPECT_EQ(filled.Pixel(4, 4), picture.Pixel(4, 4));
    EXPECT_EQ(filled.Pixel(8, 4), picture.Pixel(12, 4));  // equal distances: the first cube examined stays nearest
    EXPECT_EQ(filled.Pixel(5, 4), picture.Pixel(4, 4));
}

TEST_F(Cellular, ModesAndGridTypesOutsideTheRange)
{
    const TBitmap picture = Numbered(16, 8);
    Args a;
    a.mode = 3;  // writes no pixel
    EXPECT_TRUE(testing_support::SamePixels(RunCellular(a, picture), picture));

    a.mode = 1;
    a.grid = 1;
    const TBitmap square = RunCellular(a, picture);
    for (int32_t grid : {-1, 5, 1000}) {  // drawn as the square grid
        a.grid = grid;
        EXPECT_TRUE(testing_support::SamePixels(RunCellular(a, picture), square)) << grid;
    }
    // A scale of 0 acts as 1 instead of dividing into an infinity.
    a.grid = 2;
    a.scale = 0;
    EXPECT_NO_THROW(RunCellular(a, picture));
}

TEST_F(Cellular, KeyMovesDrawnPointsButNotNoiseJitteredOnes)
{
    const TBitmap picture = testing_support::NoiseBitmap(32, 20, 5);
    auto withKey = [&](int32_t key, int32_t grid) {
        filters::noise::KRandom = key;
        Args a;
        a.grid = grid;
        a.randomness = 0.6f;
        a.scale = 5;
        return RunCellular(a, picture);
    };
    for (int32_t grid : {0, 1}) EXPECT_FALSE(testing_support::SamePixels(withKey(3, grid), withKey(17, grid))) << grid;
    for (int32_t grid : {2, 3, 4})
        EXPECT_TRUE(testing_support::SamePixels(withKey(3, grid), withKey(17, grid))) << grid;
}

// The nearest point found by the search is the nearest of all points of the
// 3 x 3 cubes around the sample, drawn here from the cube seeds directly.
TEST_F(Cellular, SearchFindsTheNearestPointOfTheRandomGrid)
{
    filters::cellular::InitCellular();
    filters::cellular::TCellularParams params;
    params.gridType = 0;
    filters::cellular::TCellular search(params);
    const int32_t key = filters::noise::KRandom;
    uint32_t s = 99;
    for (int n = 0; n < 300; ++n) {
        s = texture_testing::Step(s);
        const float x = 1000.0f + static_cast<float>(s % 4000) / 97.0f;
        s = texture_testing::Step(s);
        const float y = 1000.0f + static_cast<float>(s % 4000) / 89.0f;
        const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
        double best = 1e300;
        for (int cx = ix - 1; cx <= ix + 1; ++cx)
            for (int cy = iy - 1; cy <= iy + 1; ++cy) {
                uint32_t r = static_cast<uint32_t>((key + 571) * cx + 23 * cy);
                auto draw = [&] {
                    r = texture_testing::Step(r);
                    return r * 2.3283064365386963e-10;
                };
                r = texture_testing::Step(r);
                const int count = filters::cellular::probabilities[((static_cast<uint64_t>(8191) * r) >> 32) & 8191];
                for (int i = 0; i < count; ++i) {
                    const float px = static_cast<float>(draw());
                    const float py = static_cast<float>(draw());
                    best = std::min(best, std::hypot(double(x) - (cx + double(px)), double(y) - (cy + double(py))));
                }
            }
        search.evaluate(x, y);
        EXPECT_NEAR(search.Results()[0].distance, best, 1e-3) << x << "," << y;
    }
}

TEST_F(Cellular, ColourModeUsesTheRampAndLeavesRndAtTheLastCube)
{
    const TBitmap picture = Numbered(20, 10);
    Args a;
    a.mode = 0;
    a.useColour = true;
    a.grid = 1;
    a.randomness = 0.3f;
    a.gradient = "$FF000000$FFFF0000,$0000$2710";
    const TBitmap out = RunCellular(a, picture);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(out.Pixel(x, y) >> 24, 0xFFu);
            EXPECT_EQ(out.Pixel(x, y) & 0xFFFFu, 0u);  // black to red
        }
    // The state after the last cube: its seed advanced by its two draws.
    std::set<uint32_t> candidates;
    const int32_t key = filters::noise::KRandom;
    for (int cx = 1000; cx <= 1004; ++cx)
        for (int cy = 1000; cy <= 1003; ++cy)
            candidates.insert(texture_testing::Advance(static_cast<uint32_t>((key + 571) * cx + 23 * cy), 2));
    EXPECT_TRUE(candidates.count(texture_testing::RndState()));
}

}  // namespace

namespace {

// The pass's whole result as one number: the pixels, Rnd's state and the
// three nearest points it leaves.
uint64_t Fingerprint(const TBitmap& out)
{
    uint64_t h = testing_support::PixelHash(out);
    auto add = [&h](uint64_t v) {
        for (int k = 0; k < 8; ++k, v >>= 8) h = (h ^ (v & 0xFFu)) * 1099511628211ull;
    };
    add(static_cast<uint64_t>(texture_testing::RndState()));
    for (const auto& e : filters::cellular::results) {
        uint64_t d;
        std::memcpy(&d, &e.distance, sizeof d);
        uint32_t x, y;
        std::memcpy(&x, &e.x, sizeof x);
        std::memcpy(&y, &e.y, sizeof y);
        add(d);
        add((static_cast<uint64_t>(x) << 32) | y);
    }
    return h;
}

}  // namespace

// Results recorded from the plain search (every cube's points drawn and
// tested one by one), for every mode, grid type and distance power, with one
// worker and with several, into a plain and into a padded destination.
TEST_F(Cellular, RecordedResultsWithOneWorkerAndMany)
{
    struct Case {
        Args args;
        uint64_t plain, padded;  // fingerprints into a plain and a padded destination
    };
    auto with = [](auto change) {
        Args a;
        change(a);
        return a;
    };
    const Case cases[] = {
        {with([](Args& a) { a.mode = 0, a.grid = 0, a.scale = 7; }), 0x1798d32e5e55ce73ull, 0x40f483a069e241b5ull},
        {with([](Args& a) {
             a.mode = 0, a.grid = 0, a.scale = 9, a.turbulence = 6, a.stretch = 0.3f, a.angle = 0.4f;
             a.useColour = true, a.randomness = 0.5f, a.coefficients = {1, -0.5f, 0.3f};
         }),
         0x9b25f7058cb46914ull, 0x6e1cbd0eddeade28ull},
        {with([](Args& a) {
             a.mode = 0, a.grid = 0, a.scale = 6, a.power = 1, a.coefficients = {0, 1, 0};
         }),
         0xf3d7481749ca07d7ull, 0xf001e78b15baa84dull},
        {with([](Args& a) {
             a.mode = 0, a.grid = 0, a.scale = 5, a.power = 3, a.coefficients = {0, 0, 1};
         }),
         0xa10f5c896ffd1b54ull, 0x7c0d3f91256faf9cull},
        {with([](Args& a) {
             a.mode = 0, a.grid = 0, a.scale = 30, a.stretch = 0.01f, a.turbulence = 6, a.useColour = true;
         }),
         0xf372856b706f6353ull, 0x38e4223a2f4c3ebfull},
        {with([](Args& a) {
             a.mode = 0, a.grid = 0, a.scale = 1.5f, a.angle = -2.0f, a.coefficients = {-1, 1, 0};
         }),
         0x5dbeb751f836645bull, 0xdbdd758d19485d71ull},
        {with([](Args& a) { a.mode = 1, a.grid = 2, a.scale = 6, a.randomness = 0.4f; }), 0x2baa64ef74e41c34ull,
         0xe64648862c9703fdull},
        {with([](Args& a) { a.mode = 1, a.grid = 3, a.scale = 8, a.angle = 1.0f, a.fade = true; }),
         0x10c19826ac98b437ull, 0x477973ce3304bfbaull},
        {with([](Args& a) { a.mode = 1, a.grid = 1, a.scale = 5, a.randomness = 0.9f, a.edge = 0.3f; }),
         0x694c9ccefd8cf676ull, 0xa28c4d689aabf5ffull},
        {with([](Args& a) { a.mode = 1, a.grid = 0, a.scale = 4, a.stretch = 2.5f, a.edge = 0; }),
         0x437b8572a5d8511cull, 0x01c1d11357731f00ull},
        {with([](Args& a) {
             a.mode = 2, a.grid = 4, a.scale = 7, a.randomness = 0.7f, a.edge = 0.2f, a.fuzziness = 0.2f;
         }),
         0x177a45b68b875d81ull, 0x815c5e06853635f0ull},
        {with([](Args& a) { a.mode = 2, a.grid = 0, a.scale = 6, a.fade = true; }), 0x540f52e599ea4997ull,
         0x1ada8abad146fadfull},
        {with([](Args& a) { a.mode = 2, a.grid = 0, a.scale = 3, a.power = 1.5f, a.edge = 0.3f, a.fuzziness = 0.1f; }),
         0x3cb4d44cb8cf0167ull, 0xef458cfa1858668bull},
    };
    const TBitmap picture = testing_support::OpaqueNoiseBitmap(131, 77, 42);
    int index = 0;
    for (const Case& c : cases) {
        for (int workers : {1, 5}) {
            for (bool padded : {false, true}) {
                platform::SetWorkerCount(workers);
                texture_testing::PrepareStep(77 + index);
                TBitmap source = picture;
                TBitmap destination = padded ? TBitmap::WithPitch(131, 77, 4 * 131 + 20) : picture;
                if (padded)
                    for (int y = 0; y < 77; ++y)
                        for (int x = 0; x < 131; ++x) destination.SetPixel(x, y, picture.Pixel(x, y));
                const Args& a = c.args;
                Filter(a, source, destination);
                EXPECT_EQ(Fingerprint(destination), padded ? c.padded : c.plain)
                    << "case " << index << ", " << workers << " workers" << (padded ? ", padded" : "");
            }
        }
        ++index;
    }
}

namespace {

// The cellular texture (mode 0, grey) pixel by pixel through
// TCellular::getPixelCellular, each row with a search of its own, as the
// whole-row path must give it: the pixels, then the last row's three nearest
// points and Rnd's state after its last cube.
struct TOneAtATime {
    std::vector<TAlphaColor> pixels;
    std::array<filters::cellular::TPoint, 3> results;
    uint32_t state = 0;
};

TOneAtATime OneAtATime(const Args& a, int width, int height)
{
    filters::cellular::InitCellular();
    TOneAtATime out;
    for (int r = 0; r < height; ++r) {
        filters::cellular::TCellular search(Params(a));
        for (int c = 0; c < width; ++c) out.pixels.push_back(search.getPixelCellular(c, r));
        out.results = search.Results();
        out.state = search.LastState();
    }
    return out;
}

}  // namespace

// Several columns are searched together in vector lanes: on every
// instruction set the lanes were built for, the pass gives what the search
// one pixel at a time gives, also where the lanes hand columns back (cubes
// sharing a cache slot, samples beyond the lanes' range) and at the ends of
// rows whose width no lane count divides.
TEST_F(Cellular, ColumnsTogetherGiveTheOneAtATimeResultOnEveryInstructionSet)
{
    auto with = [](auto change) {
        Args a;
        a.mode = 0;
        a.grid = 0;
        change(a);
        return a;
    };
    const Args cases[] = {
        with([](Args& a) {
            a.scale = 9, a.turbulence = 6, a.stretch = 0.3f, a.angle = 0.4f, a.coefficients = {1, -0.5f, 0.3f, 0};
        }),
        with([](Args& a) {
            a.scale = 6, a.power = 1, a.coefficients = {0, 1, 0, 0};
        }),
        with([](Args& a) { a.grid = 3, a.scale = 7, a.turbulence = 4, a.randomness = 0.3f; }),
        with([](Args& a) { a.grid = 2, a.scale = 5, a.angle = 1, a.randomness = 0.4f, a.power = 1; }),
        with([](Args& a) { a.grid = 1, a.scale = 0.7f, a.stretch = 3, a.angle = -2, a.randomness = 0.8f; }),
        with([](Args& a) { a.scale = 30, a.stretch = 0.01f, a.turbulence = 6, a.amount = 0.6f; }),
        // Neighbouring columns 4096 cubes apart: their cubes share cache slots.
        with([](Args& a) { a.scale = 1.0f / 4096; }),
        // Samples below 0 in noise space (sides of their cubes below 0).
        with([](Args& a) {
            a.scale = 0.05f, a.angle = 3, a.turbulence = 6, a.coefficients = {0.5f, 1, -1, 0};
        }),
        // Samples beyond 2^31 from the middle of the rows on (their cubes wrap).
        with([](Args& a) { a.scale = 1e-7f, a.turbulence = 6; }),
    };
    constexpr int kWidth = 67, kHeight = 9;
    const TBitmap picture = testing_support::OpaqueNoiseBitmap(kWidth, kHeight, 8);
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::SetSupportedTargetsForTest(target);
        int index = 0;
        for (const Args& a : cases) {
            SCOPED_TRACE(testing::Message() << "case " << index++);
            platform::SetWorkerCount(3);
            texture_testing::PrepareStep(500 + index);
            const TBitmap out = RunCellular(a, picture);
            const std::array<filters::cellular::TPoint, 3> results = {
                filters::cellular::results[0], filters::cellular::results[1], filters::cellular::results[2]};
            const uint32_t state = texture_testing::RndState();
            const TOneAtATime expected = OneAtATime(a, kWidth, kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    ASSERT_EQ(out.Pixel(x, y), expected.pixels[static_cast<size_t>(y * kWidth + x)]) << x << "," << y;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(results[k].distance, expected.results[k].distance);
                EXPECT_EQ(results[k].x, expected.results[k].x);
                EXPECT_EQ(results[k].y, expected.results[k].y);
                EXPECT_EQ(results[k].dx, expected.results[k].dx);
                EXPECT_EQ(results[k].dy, expected.results[k].dy);
            }
            EXPECT_EQ(state, expected.state);
        }
    }
    hwy::SetSupportedTargetsForTest(0);
    platform::SetWorkerCount(1);
}
