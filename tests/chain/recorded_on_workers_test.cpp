// Passes whose work follows a fixed order (random draws, reads of pixels the
// pass itself wrote) or that were rewritten for speed, held to fingerprints
// recorded from the one-thread code before they were spread over the
// workers: with 1, 3 and 8 workers each gives the recorded picture, the
// recorded state of Rnd (and of the run-time library's generator for the
// passes that draw from it) and the recorded number of yields, whole and when
// a stop comes part way (the rows or marks done before the stop stay, nothing
// after it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adapter_fixture.h"
#include "filters/bokeh.h"
#include "filters/cellular.h"
#include "filters/geometric_transforms.h"
#include "filters/mean_shift.h"
#include "filters/median_kuwahara.h"
#include "filters/neighbourhood.h"
#include "filters/noise.h"
#include "filters/perlin_noise.h"
#include "filters/smear.h"
#include "pixel/gradient.h"
#include "pixel/levels.h"
#include "pixel/pencil_sketch.h"
#include "pixel/plasma.h"
#include "pixel/random.h"
#include "pixel/texture_mapping.h"
#include "pixel/textures.h"
#include "pixel/services.h"
#include "platform/rtl_random.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"
#include "texture_fixture.h"

namespace {

using platform::TBitmap;
using testing_support::PixelHash;

// A copy of `b` whose rows are padded by `extra` slots.
TBitmap Padded(const TBitmap& b, int extra)
{
    TBitmap p = TBitmap::WithPitch(b.Width(), b.Height(), 4 * (b.Width() + extra));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) p.SetPixel(x, y, b.Pixel(x, y));
    return p;
}

class RecordedOnWorkers : public testing_support::AdapterFixture {
protected:
    struct Case {
        std::string name;
        int stopOn;  // 0: runs to the end
        uint64_t recorded;
    };

    // Runs `pass` for every case with 1, 3 and 8 workers; the fingerprint
    // covers the picture, Rnd's state after the pass and the yields made,
    // and with `withRtl` the run-time library generator's state too.
    void ExpectRecorded(const std::vector<Case>& cases, const std::function<TBitmap(const std::string&)>& pass,
                        bool withRtl = false)
    {
        const int saved = platform::WorkerCount();
        for (const Case& c : cases)
            for (const int workers : {1, 3, 8}) {
                platform::SetWorkerCount(workers);
                uint64_t hash = 0;
                {
                    testing_support::StopTrigger stop(c.stopOn);
                    const TBitmap result = pass(c.name);
                    hash = PixelHash(result);
                    const auto add = [&hash](uint64_t v) {
                        for (int k = 0; k < 8; ++k, v >>= 8) hash = (hash ^ (v & 0xFFu)) * 1099511628211ull;
                    };
                    add(static_cast<uint64_t>(pixel::Rnd::RandSeed));
                    add(static_cast<uint64_t>(stop.Yields()));
                    if (withRtl) add(platform::rtl::RandSeed);
                }
                EXPECT_EQ(hash, c.recorded) << c.name << ", stop on yield " << c.stopOn << ", " << workers
                                            << " workers";
                if (hash != c.recorded && workers == 1)
                    std::printf("recorded: {\"%s\", %d, 0x%016llxull},\n", c.name.c_str(), c.stopOn,
                                static_cast<unsigned long long>(hash));
            }
        platform::SetWorkerCount(saved);
    }
};

TEST_F(RecordedOnWorkers, SmearEveryShapeWholeAndStopped)
{
    // 331 x 257 (no power of two divides either side), marks of every shape
    // over the picture and over white, and stops mid-way.
    const TBitmap picture = testing_support::OpaqueNoise(331, 257, 41);
    const auto smear = [&](const std::string& name) {
        const uint8_t shape = static_cast<uint8_t>(name[0] - '0');
        const bool background = name[1] == 'w';
        // 'i': the picture smeared in place, each mark reading what the
        // marks before it left; 'r': over padded rows.
        TBitmap out = picture;
        const TBitmap padded = Padded(picture, 7);
        const TBitmap& in = name[1] == 'i' ? out : name[1] == 'r' ? padded : picture;
        // 'h': a seed above the 32-bit range, kept as it is until a draw.
        pixel::Rnd::RandSeed = name.size() > 2 && name[2] == 'h' ? 0x9E3779B9 : 1234 + shape;
        // 'l': marks longer than the picture is high.
        const bool longMarks = name.size() > 2 && name[2] == 'l';
        filters::SmearFilter(in, out,
                             {.angle = 0.7, .density = shape == filters::LINES ? 0.4 : 1.5,
                              .distance = longMarks ? 300 : 6, .shape = shape, .mix = 0.45, .background = background});
        return out;
    };
    ExpectRecorded({{"0p", 0, 0x34561ca3c9a6105bull},
                    {"0w", 0, 0xc5f367f46f12ea3cull},
                    {"1p", 0, 0x55477f07752b3a76ull},
                    {"1w", 0, 0xa43a2c9c6933b8fcull},
                    {"2p", 0, 0xb151d97fd94de670ull},
                    {"2w", 0, 0x11636dc8cb9562ebull},
                    {"3p", 0, 0xdc734a8aab07e685ull},
                    {"3w", 0, 0x468f1f2f5533667cull},
                    {"0i", 0, 0xad5603340c262b86ull},
                    {"1i", 0, 0xe2d69fb52e4d9f96ull},
                    {"2i", 0, 0xe9676b51a0a8adf3ull},
                    {"1r", 0, 0x12af3949ae3b27c4ull},
                    {"3r", 0, 0x8b81714e4b13a8d5ull},
                    {"1ph", 0, 0x73c7cf4dc62b06b8ull},
                    {"1ph", 1, 0xd6f00667abd49770ull},
                    {"1pl", 0, 0x5215bb780c7f8d79ull},
                    {"0pl", 0, 0xb72ccefd4cc7283aull},
                    {"0p", 1, 0x1d30acdd774c01c5ull},
                    {"0p", 407, 0x5590b48dfe967894ull},
                    {"1p", 331, 0xc06214ae14875e44ull},
                    {"2p", 4000, 0x2f88b7349014a349ull},
                    {"3w", 5001, 0x58e50ab2c8500df0ull}},
                   smear);
}

TEST_F(RecordedOnWorkers, BokehStampsWholeAndStopped)
{
    // Translucent pixels (which stamp nothing) among opaque ones; discs and
    // polygons, squares, radii from 0 past the picture's side, over the
    // picture and over colour 0; stops between the tenths of the stamps.
    const TBitmap picture = testing_support::NoiseBitmap(523, 389, 43);
    const TBitmap small = testing_support::NoiseBitmap(61, 40, 44);
    const TBitmap padded = Padded(picture, 5);
    const auto bokeh = [&](const std::string& name) {
        TBitmap out;
        pixel::Rnd::RandSeed = 99;
        if (name == "disc")
            filters::BokehFilter(picture, out, {.density = 0.5, .sides = 30, .minRadius = 5, .maxRadius = 90,
                                                .minMix = 10, .maxMix = 90});
        if (name == "hexagon")
            filters::BokehFilter(picture, out, {.density = 0.4, .sides = 6, .rotation = 20, .minRadius = 0,
                                                .maxRadius = 70, .shape = filters::SQUARES, .minMix = 0,
                                                .maxMix = 100});
        if (name == "over 0")
            filters::BokehFilter(picture, out, {.density = 0.3, .sides = 5, .minRadius = 40, .maxRadius = 120,
                                                .minMix = 50, .maxMix = 60, .transparent = true});
        if (name == "small")
            filters::BokehFilter(small, out, {.density = 0.2, .sides = 8, .rotation = 45, .minRadius = 3,
                                              .maxRadius = 200, .minMix = 20, .maxMix = 80});
        if (name == "padded")
            filters::BokehFilter(padded, out, {.density = 0.5, .sides = 7, .rotation = 10, .minRadius = 5,
                                               .maxRadius = 90, .minMix = 10, .maxMix = 90});
        return out;
    };
    ExpectRecorded({{"disc", 0, 0xafe84dbd56e4e9f1ull},
                    {"hexagon", 0, 0xd75bac1e8ba38119ull},
                    {"over 0", 0, 0x4ec2fe86165fb8ddull},
                    {"small", 0, 0x1769b777ab5ce7e1ull},
                    {"disc", 1, 0xe0aed7adf0f12727ull},
                    {"disc", 4, 0xcfa2d1e7e55eef43ull},
                    {"hexagon", 9, 0xb46a586c0928c209ull},
                    {"padded", 0, 0x5d61c53a922cf03aull},
                    {"padded", 6, 0x7b1a98083b463804ull}},
                   bokeh);
}

TEST_F(RecordedOnWorkers, PlasmaSmallAndStretchedWholeAndStopped)
{
    const auto plasma = [](const std::string& name) {
        TBitmap b = name == "large" ? TBitmap(1500, 700) : TBitmap(613, 419);
        b.Clear(0xFF204060u);
        pixel::Rnd::RandSeed = 77;
        pixel::RunPlasma(b);
        return b;
    };
    ExpectRecorded({{"small", 0, 0x07d823b066869934ull}, {"large", 0, 0x832f64f8e269f0a0ull}, {"small", 1, 0xec3043738f111ccbull}, {"small", 200, 0x172e60d48d70d767ull}, {"large", 333, 0x9d2acaef57329677ull}},
                   plasma);
}

TEST_F(RecordedOnWorkers, WatercolorFrameWholeAndStopped)
{
    // The shipped frame's settings (six layers, rough edges, into alpha) and
    // the plain grey mask, on a picture with translucent pixels.
    UsePicture(testing_support::NoiseBitmap(421, 307, 5));
    const auto frame = [&](const std::string& name) {
        Set("Slider189", 6);
        Set("Slider190", 8);
        Set("Slider191", 130);
        Check("CheckBox34", name == "alpha");
        return Step("Watercolor Frame", chain::TRunMode::Apply, 7637);
    };
    ExpectRecorded({{"alpha", 0, 0x6dd006ad6f82a601ull}, {"grey", 0, 0xcf4fd3aa65213baaull}, {"grey", 500, 0xa78ed7ae5e246d4bull}, {"alpha", 1700, 0x08eced11cbde2192ull}}, frame);
}

TEST_F(RecordedOnWorkers, PerlinCellularAndEdge)
{
    const TBitmap picture = testing_support::OpaqueNoise(389, 263, 9);
    const auto pass = [&](const std::string& name) {
        TBitmap out = picture;
        pixel::Rnd::RandSeed = 4242;
        if (name == "perlin smooth") filters::PerlinNoise(out, 128, 0, 0, 0);
        if (name == "perlin grain 40") filters::PerlinNoise(out, 40, 0, 0, 0);
        if (name == "perlin layer 6") filters::PerlinNoise(out, 128, 6, 0, 0);
        if (name == "perlin two level") filters::PerlinNoise(out, 200, 0, 1, 0);
        if (name == "perlin large") {  // grids over several 2 MB regions
            TBitmap large(1700, 1400);
            filters::PerlinNoise(large, 128, 0, 0, 0);
            return large;
        }
        if (name == "edge") filters::EdgeFilter(picture, out, 1.0f);
        if (name == "edge 2.5") filters::EdgeFilter(picture, out, 2.5f);
        if (name.rfind("cellular", 0) == 0) {
            filters::noise::KRandom = pixel::Rnd::Random(50);
            filters::noise::InitNoise();
            TBitmap source = picture;
            const float turbulence = name == "cellular 3" ? 6.0f : 1.0f;
            filters::CellularFilter(source, out,
                                    {.mode = 0, .scale = 30.0f, .stretch = 0.01f, .amount = 0.6f,
                                     .turbulence = turbulence, .useColour = true, .randomness = 0.5f},
                                    {.colours = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu}});
        }
        return out;
    };
    ExpectRecorded({{"perlin smooth", 0, 0x576486308141abc0ull},
                    {"perlin grain 40", 0, 0x4a0909ed0396daffull},
                    {"perlin layer 6", 0, 0xae61e28349555a63ull},
                    {"perlin two level", 0, 0x1adc2e6716e55dc0ull},
                    {"perlin large", 0, 0xe21f60c2e86d3924ull},
                    {"perlin smooth", 5, 0x0787e12db0a914ebull},
                    {"perlin smooth", 100, 0x716d9ee75d1f462aull},
                    {"edge", 0, 0x55befce0e9023b1dull},
                    {"edge 2.5", 0, 0x368d593315bd9343ull},
                    {"edge", 120, 0x0da5eaed2fc3bd20ull},
                    {"cellular 3", 0, 0x1979a5389cc8fcc2ull},
                    {"cellular 1", 0, 0xbd2564b8bdb11823ull},
                    {"cellular 3", 150, 0x80c93ecd4bcc648cull}},
                   pass);
}

TEST_F(RecordedOnWorkers, TextureReliefAndChromaWholeAndStopped)
{
    // A translucent picture, a larger texture read in its own row order.
    const TBitmap picture = testing_support::NoiseBitmap(409, 301, 21);
    const TBitmap texture = testing_support::OpaqueNoise(500, 300, 22);
    const auto map = [&](const std::string& name) {
        TBitmap b = picture, t = texture;
        pixel::Rnd::RandSeed = 5;  // no draws: it must stay
        if (name == "relief") pixel::MapTexture2(b, t, 7.3f);
        if (name == "chroma") pixel::MapChromaTexture(b, t, 4.1f, 0.3f, 0.5f, 0.2f, 10, 20, 30, 0.7f, false);
        if (name == "chroma relief") pixel::MapChromaTexture(b, t, 4.1f, 0.3f, 0.5f, 0.2f, 10, 20, 30, 0.7f, true);
        return b;
    };
    ExpectRecorded({{"relief", 0, 0x60343fe7849fe86aull}, {"relief", 120, 0x870eb5364c53d606ull}, {"chroma", 0, 0xea3e886344d31354ull}, {"chroma relief", 0, 0xf613d7f03da970e6ull}}, map);
}

TEST_F(RecordedOnWorkers, SprayAndPaintingWholeAndStopped)
{
    // 331 x 257, offsets reaching past every edge; "n": Spray of radius n,
    // "step": the "Spray" step, "painting": "Painting 1"; stops on the first,
    // a middle and the last row's yield (a stopped Spray leaves the picture).
    // "large": 1200 x 900, enough work that bands go to the workers.
    const TBitmap picture = testing_support::NoiseBitmap(331, 257, 17);
    const TBitmap large = testing_support::NoiseBitmap(1200, 900, 18);
    UsePicture(picture);
    const auto spray = [&](const std::string& name) {
        platform::rtl::RandSeed = 0x9E3779B9u;
        if (name == "step") {
            Set("Slider8", 23);
            return Step("Spray", chain::TRunMode::Apply, 31);
        }
        if (name == "painting") {
            Set("Slider4", 70);
            Set("Slider5", 40);
            return Step("Painting 1", chain::TRunMode::Apply, 31);
        }
        TBitmap b = name == "large" ? large : picture;
        pixel::Rnd::RandSeed = 8;  // no draws from Rnd: it must stay
        pixel::Spray(name == "large" ? 9 : std::stoi(name), b);
        return b;
    };
    ExpectRecorded({{"8", 0, 0x89fe590c7913e628ull},
                    {"2", 0, 0xca8a0a111e7b5440ull},
                    {"1", 0, 0x38e59cacd7129deaull},
                    {"400", 0, 0xb1a56133a5031864ull},
                    {"step", 0, 0x5e9c2c9d9fbfb8a6ull},
                    {"painting", 0, 0x934ce986ab4b79b2ull},
                    {"8", 1, 0x33a77deac16a5160ull},
                    {"8", 130, 0xaf200ae8c1e22858ull},
                    {"8", 257, 0x38e59cacd7129deaull},
                    {"step", 77, 0xf4b821d92c27e379ull},
                    {"painting", 3, 0xf34b6103d640621bull},
                    {"painting", 200, 0xcc7dee8a1a1a982bull},
                    {"large", 0, 0x39de53a8dfaba3b9ull},
                    {"large", 611, 0x1f02c6d528e8a26aull}},
                   spray, true);
}

TEST_F(RecordedOnWorkers, MosaicWholeAndStopped)
{
    // Cells that divide neither side (partial cells right and below), one
    // cell wider than the picture, and the steps; stops keep the cell rows
    // done. "large": cells of 3 on 1600 x 1201, enough for the workers.
    const TBitmap picture = testing_support::NoiseBitmap(331, 257, 19);
    const TBitmap large = testing_support::NoiseBitmap(1600, 1201, 20);
    UsePicture(picture);
    const auto mosaic = [&](const std::string& name) {
        platform::rtl::RandSeed = 3;  // no draws: it must stay
        if (name == "step") {
            Set("Slider7", 13);
            return Step("Mosaic", chain::TRunMode::Apply, 5);
        }
        if (name == "step 2") {
            Set("Slider207", 9);
            Set("Slider208", 300);
            return Step("Mosaic 2", chain::TRunMode::Apply, 5);
        }
        TBitmap b = name == "large" ? large : picture;
        pixel::Rnd::RandSeed = 8;
        pixel::Mosaic(b, name == "large" ? 3 : std::stoi(name));
        return b;
    };
    ExpectRecorded({{"2", 0, 0xdf1c3ecc03e05358ull},
                    {"7", 0, 0xcb76064ad87bb72full},
                    {"16", 0, 0x08d98e4809045eb4ull},
                    {"400", 0, 0x91a83509d450dc24ull},
                    {"step", 0, 0x2ad3e47f39a2f2c6ull},
                    {"step 2", 0, 0x17ca549ef30ca3caull},
                    {"2", 1, 0x5e0264082f40b898ull},
                    {"2", 64, 0x1818232894b27b4aull},
                    {"7", 36, 0xbd60777b905111bfull},
                    {"step", 10, 0xed67b92d00e003e1ull},
                    {"large", 0, 0xca07cdfd05979380ull},
                    {"large", 250, 0x6e06cf950f979604ull}},
                   mosaic, true);
}

// A transform of a bitmap onto itself reads, where a tap lies before the
// pixel in raster order, what the pass already wrote there. On several
// workers it must still give the one-worker pass's pixels: every edge
// action, taps before and after the pixel (negative and positive
// refraction, a rotation, ripples), whole and stopped.
TEST_F(RecordedOnWorkers, InPlaceTransformsMatchTheOneWorkerPass)
{
    const TBitmap picture = testing_support::OpaqueNoise(521, 397, 12);
    std::vector<uint16_t> values(static_cast<size_t>(97) * 89);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>((i * 7919u) % 766u);
    struct Case {
        const char* name;
        std::function<void(TBitmap&)> pass;
    };
    namespace t = filters::transforms;
    const auto refraction = [&](int32_t dx, int32_t dy, uint8_t edge, float amount) {
        return [&values, dx, dy, edge, amount](TBitmap& b) {
            filters::RefractionFilterRolled(b, {.values = values, .mapWidth = 97, .mapHeight = 89, .dx = dx, .dy = dy},
                                            {.edgeAction = edge, .amount = amount});
        };
    };
    const std::vector<Case> cases = {
        {"refraction +, clamp", refraction(5, 3, t::MCLAMP, 0.08f)},
        {"refraction +, wrap", refraction(5, 3, t::WRAP, 0.08f)},
        {"refraction -, clamp", refraction(1, 2, t::MCLAMP, -0.05f)},
        {"refraction -, black", refraction(1, 2, t::ZERO, -0.05f)},
        {"rotate", [](TBitmap& b) { filters::RotateFilter(b, b, {.edgeAction = t::MCLAMP, .angle = 0.3f}); }},
        {"ripple",
         [](TBitmap& b) {
             filters::RippleFilter(b, b, {.edgeAction = t::WRAP, .xAmplitude = 6.0f, .yAmplitude = 9.0f,
                                          .xWavelength = 17.0f, .yWavelength = 23.0f, .waveType = 0});
         }},
    };
    const int saved = platform::WorkerCount();
    for (const Case& c : cases)
        for (const int stopOn : {0, 60, 150}) {
            uint64_t expected = 0;
            for (const int workers : {1, 3, 8}) {
                platform::SetWorkerCount(workers);
                TBitmap b = picture;
                {
                    testing_support::StopTrigger stop(stopOn);
                    c.pass(b);
                }
                if (workers == 1) {
                    expected = PixelHash(b);
                    EXPECT_NE(expected, PixelHash(picture)) << c.name << ", stop " << stopOn;
                } else {
                    EXPECT_EQ(PixelHash(b), expected) << c.name << ", stop " << stopOn << ", " << workers << " workers";
                }
            }
        }
    platform::SetWorkerCount(saved);
}

// The in-place transforms of every kind whose taps reach before the pixel,
// recorded from the raster-order code: the marble of the watercolour
// painting (taps less than a pixel away, up and left), a wide marble that
// wraps round the picture's edges, ripples, a negative refraction, a
// kaleidoscope, a shear and a rotation; whole and stopped part way (the
// refraction's stops also fall in the yields of its map walk).
TEST_F(RecordedOnWorkers, InPlaceTransformsWholeAndStopped)
{
    const TBitmap picture = testing_support::OpaqueNoise(523, 331, 17);
    std::vector<uint16_t> values(static_cast<size_t>(61) * 53);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>((i * 104729u) % 766u);
    const auto pass = [&](const std::string& name) {
        TBitmap b = picture;
        // The noise lattice is drawn from Rnd on first use: every run draws it.
        pixel::Rnd::RandSeed = 5;
        filters::noise::p.clear();
        namespace t = filters::transforms;
        if (name == "marble")
            filters::MarbleFilter(b, b, {.edgeAction = t::WRAP, .xScale = 0.62f, .yScale = 0.62f, .turbulence = 4.0f});
        if (name == "marble wide")
            filters::MarbleFilter(b, b, {.edgeAction = t::MCLAMP, .xScale = 9.0f, .yScale = 7.5f, .turbulence = 1.7f});
        if (name == "ripple")
            filters::RippleFilter(b, b, {.edgeAction = t::ZERO, .xAmplitude = 4.0f, .yAmplitude = 11.0f,
                                         .xWavelength = 13.0f, .yWavelength = 29.0f, .waveType = 3});
        if (name == "refraction")
            filters::RefractionFilterRolled(b, {.values = values, .mapWidth = 61, .mapHeight = 53, .dx = 7, .dy = 2},
                                            {.edgeAction = t::MCLAMP, .amount = -0.04f});
        if (name == "kaleidoscope")
            filters::KaleidoscopeFilter(b, b, {.edgeAction = t::WRAP, .angle = 0.4f, .angle2 = 0.1f, .centreX = 0.45f,
                                               .centreY = 0.55f, .sides = 5, .radius = 90.0f});
        if (name == "shear")
            filters::ShearFilter(b, b, {.edgeAction = t::MCLAMP, .xAngle = -0.3f, .yAngle = 0.2f, .xOffset = 3.0f,
                                        .yOffset = -4.0f});
        if (name == "rotate") filters::RotateFilter(b, b, {.edgeAction = t::ZERO, .angle = -0.7f});
        return b;
    };
    ExpectRecorded({{"marble", 0, 0x797a1feb15d50f0dull},
                    {"marble", 1, 0x1803bb2cb185a62dull},
                    {"marble", 97, 0x4907e81990194f3bull},
                    {"marble wide", 0, 0x6488a6efb0d8b240ull},
                    {"marble wide", 200, 0x2f1ffb078eba902dull},
                    {"ripple", 0, 0x5a1bf227e82bececull},
                    {"ripple", 150, 0xc84a6b781b7cdcc6ull},
                    {"refraction", 0, 0x2370ffa2998cfc69ull},
                    {"refraction", 40, 0xea7d53db29ce2296ull},
                    {"refraction", 300, 0xd27db7321dde17ccull},
                    {"kaleidoscope", 0, 0xc99c6abb1c0f37a6ull},
                    {"kaleidoscope", 64, 0x041cffbd23648e97ull},
                    {"shear", 0, 0x8cf12bbfb5367a33ull},
                    {"shear", 33, 0x5528c839370fb291ull},
                    {"rotate", 0, 0xbbc59d0bacc8fbf4ull},
                    {"rotate", 250, 0x849d5523120514f0ull}},
                   pass);
}

// Per-pixel passes of the pencil sketch and of the gradient recolouring,
// recorded from their one-thread code. The picture is large enough that the
// bands after the first are spread over the workers (a small one stays on
// this thread); stops part way keep exactly the rows done.
TEST_F(RecordedOnWorkers, PencilSketchAndRecolourWholeAndStopped)
{
    const TBitmap picture = testing_support::NoiseBitmap(1301, 977, 33);
    const auto pass = [&](const std::string& name) {
        TBitmap b = picture;
        pixel::Rnd::RandSeed = 31;  // no draws: it must stay
        if (name == "desaturate") pixel::Desaturate32(b);
        if (name == "inverse") pixel::InverseBitmap32(b);
        if (name == "sketch") {
            TBitmap out = picture;
            pixel::PencilSketchScaled(&picture, &out, 6.0f, 1.0f, 40.0f);
            return out;
        }
        if (name == "recolour") {
            platform::TGradientEdit editor;
            const platform::TGradient working = pixel::Gradient;
            pixel::StringToGradient("$FF102030$FFFF8000$FF20E0F0,$0000$1388$2710", &editor);
            pixel::Gradient = working;
            pixel::GoReColor(b, editor);
        }
        return b;
    };
    ExpectRecorded({{"desaturate", 0, 0x417e7fa98c69e35bull},
                    {"desaturate", 500, 0xd3f579db6ca69c6aull},
                    {"inverse", 0, 0x6cfd1d1317b7fdd2ull},
                    {"inverse", 77, 0x5f0a78e993c06112ull},
                    {"sketch", 0, 0xce63948e7c4e12ccull},
                    {"sketch", 2600, 0xa99502f0bd6b43adull},
                    {"recolour", 0, 0xfd9ff6ebabb3de2dull},
                    {"recolour", 1, 0x535a07bbe80f5586ull},
                    {"recolour", 640, 0x63f4566cfd95b6aeull}},
                   pass);
}

// "Art Fragmentation" with its colour change and blended border on: its
// per-pixel passes over the picture, whole and stopped in each of them (the
// four passes of the levels come between the colour change's 901 yields and
// the blend's).
TEST_F(RecordedOnWorkers, ArtFragmentationWholeAndStopped)
{
    UsePicture(testing_support::NoiseBitmap(1201, 901, 17));
    const auto fragment = [&](const std::string& name) {
        Check("CheckBox31", true);
        Check("CheckBox32", name != "plain border");
        Check("CheckBox30", name == "auto stroke");
        Set("Slider160", 12);
        Set("Slider161", 4);
        return Step("Art Fragmentation", chain::TRunMode::Apply, 8);
    };
    ExpectRecorded({{"blended", 0, 0x6d36c363846391f6ull},
                    {"plain border", 0, 0x424e5c64631852c9ull},
                    {"auto stroke", 0, 0x90c417f381c4f0ecull},
                    {"blended", 450, 0xbc956ccec53c24bfull},
                    {"blended", 1000, 0x5462b427b8fb9093ull},
                    {"blended", 2000, 0x6e3d42d394f84194ull},
                    {"blended", 4400, 0x5dd28bce858d3809ull},
                    {"blended", 4900, 0x7c207181fb971a86ull},
                    {"blended", 5900, 0x97e750f5b572a4e0ull}},
                   fragment);
}

// Whole apply runs through the executor over a translucent picture large
// enough that its copies, its grey alpha and the merge of that alpha at the
// end are spread over the workers; one chain on an opaque picture (no alpha
// to keep), and a texture step, whose texture is stretched and tiled through
// the painter. Stopped runs still composite and merge the alpha of what was
// done. The edited picture is never written.
TEST_F(RecordedOnWorkers, ApplyRunsWholeAndStopped)
{
    const TBitmap translucent = testing_support::NoiseBitmap(1100, 700, 41);
    const TBitmap opaque = testing_support::OpaqueNoise(1100, 700, 42);
    const auto apply = [&](const std::string& name) {
        const TBitmap& picture = name == "opaque flip" ? opaque : translucent;
        UsePicture(picture);
        pixel::Rnd::RandSeed = 6;  // no draws: it must stay
        std::vector<std::string> lines;
        if (name == "flip" || name == "opaque flip") lines = {"Flip Horizontal=Variant=1", "QX=null"};
        if (name == "fill") lines = {"Fill Color=Variant=1", "QX=null"};
        if (name == "canvas") lines = {"Canvas 1=Variant=1", "QX=null"};
        if (name == "buffers")
            lines = {"Copy to Buffer#1=Variant=1", "Flip Vertical=Variant=2",
                     "From Buffer#1=Slider92=60,\"cbBlendMode1=Difference\",Variant=3", "Posterize=Variant=4",
                     "QX=null"};
        // The built-in textures of the build's data folder.
        const std::string tools = chain::ToolsPath;
        chain::ToolsPath = std::filesystem::path(SOLVENDRA_TEXTURES_DIR).parent_path().parent_path().string() + "/";
        const TBitmap result = RunChain(lines, chain::TRunMode::Apply);
        chain::ToolsPath = tools;
        EXPECT_TRUE(engine_->RunErrors().empty() && host_.Messages.empty()) << name;  // a texture found
        EXPECT_TRUE(testing_support::SamePixels(*engine_->Internals().FSourceEdit, picture)) << name;
        return result;
    };
    ExpectRecorded({{"flip", 0, 0xb036082dc99235b6ull},
                    {"opaque flip", 0, 0xfd2fc7485152739dull},
                    {"fill", 0, 0x890aa73308d39774ull},
                    {"canvas", 0, 0xaf5078525ff80099ull},
                    {"buffers", 0, 0xd53c2160203c6094ull},
                    {"buffers", 3, 0x837b62647593de1full},
                    {"buffers", 350, 0x76b937ab7b1f211dull}},
                   apply);
}

// The brush-stroke texture: a grid of brushes drawn in random order from
// Rnd, each over its neighbours, whole and stopped in the first row, in a
// middle row and in the last; brushes of their own size and scaled.
TEST_F(RecordedOnWorkers, BrushStrokeTextureWholeAndStopped)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("recorded_brushes_" + std::to_string(::getpid()));
    std::string list;
    for (int k = 1; k <= 5; ++k) {
        TBitmap brush = testing_support::NoiseBitmap(64, 48, static_cast<uint32_t>(k));
        steps3_support::WriteDvt(folder / "Textures" / ("B-" + std::to_string(k) + ".dvt"), brush);
        list += (k > 1 ? "," : "") + std::string("B-") + std::to_string(k) + ".dvt";
    }
    TBitmap frame(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            frame.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(std::min({x, y, 39 - x, 39 - y}) * 12) * 0x010101u);
    steps3_support::WriteDvt(folder / "Textures" / "F.dvt", frame);
    const TBitmap picture = testing_support::NoiseBitmap(900, 600, 23);
    const auto paint = [&](const std::string& name) {
        pixel::ParamsPath = folder.string() + "/";
        pixel::Rnd::RandSeed = 77;
        TBitmap b = picture;
        pixel::BrushStrokeTextureEx(b, name == "scaled" ? 1.37f : 1.0f, "F.dvt", list);
        return b;
    };
    ExpectRecorded({{"plain", 0, 0x0371a27b94e474b0ull},
                    {"scaled", 0, 0xbe0b3f089e5b3cbcull},
                    {"plain", 5, 0x82a7bf1a9a4b7756ull},
                    {"plain", 170, 0x7a3cc3bdd47d2030ull},
                    {"scaled", 100, 0x29ee7c35e6868931ull},
                    {"plain", 359, 0x343030bb472f2d27ull}},
                   paint);
    std::filesystem::remove_all(folder);
}

// The levels adjustment: four look-up passes over the picture, each reading
// the untouched original; whole and stopped in the first, second and last
// pass.
TEST_F(RecordedOnWorkers, LevelsAdjustmentWholeAndStopped)
{
    const TBitmap picture = testing_support::NoiseBitmap(1201, 901, 29);
    const auto levels = [&](const std::string& name) {
        TBitmap b = picture;
        pixel::Rnd::RandSeed = 4;  // no draws: it must stay
        if (name == "darker") pixel::LevelsAdjustment(b, -30.0f, 10.0f, -10.0f, 10.0f);
        if (name == "lighter") pixel::LevelsAdjustment(b, 45.0f, -20.0f, 0.0f, 60.0f);
        return b;
    };
    ExpectRecorded({{"darker", 0, 0x10e030a08f16d80eull},
                    {"lighter", 0, 0x17a615dd657aeab7ull},
                    {"darker", 1, 0x52356e548f45d075ull},
                    {"darker", 450, 0xf4c08945d6b6fea7ull},
                    {"lighter", 1500, 0xce8f031b6d8967baull},
                    {"lighter", 3600, 0x4bb17dc9c1b08366ull}},
                   levels);
}

// Pure black and white only: the left third a checkerboard of single pixels
// (every square of two or more holds both, so no quadrant is uniform enough
// and the colour carried from the pixels before is used), the rest blocks of
// 7 x 7 of one colour each (uniform quadrants, whose means are black or
// white again); some pixels translucent.
TBitmap BlackAndWhite(int w, int h, uint32_t seed)
{
    TBitmap b(w, h);
    uint32_t state = seed;
    std::vector<uint32_t> blocks(static_cast<size_t>((w / 7 + 1) * (h / 7 + 1)));
    for (uint32_t& v : blocks) v = (state = state * 1664525u + 1013904223u) >> 31;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool white = x < w / 3 ? ((x + y) & 1) != 0 : blocks[static_cast<size_t>((y / 7) * (w / 7 + 1) + x / 7)] != 0;
            const uint32_t alpha = (x * 7 + y * 3) % 11 == 0 ? 0x80000000u : 0xFF000000u;
            b.SetPixel(x, y, alpha | (white ? 0xFFFFFFu : 0u));
        }
    return b;
}

// The smoothing passes that work on the picture in place, each window reading
// the pixels already rewritten above and to the left: Kuwahara ("Water
// Paint") and RGB mean shift ("Mean Shift"). Radii at both ends of their
// pages and beyond the picture, odd sizes, padded rows, the colour carried
// into pixels with no uniform quadrant, whole and stopped part way.
TEST_F(RecordedOnWorkers, InPlaceSmoothingWholeAndStopped)
{
    const TBitmap noise = testing_support::NoiseBitmap(263, 181, 61);
    const TBitmap opaque = testing_support::OpaqueNoise(263, 181, 62);
    const TBitmap small = testing_support::NoiseBitmap(97, 61, 63);
    const TBitmap blackWhite = BlackAndWhite(251, 163, 64);
    UsePicture(noise);
    const auto pass = [&](const std::string& name) {
        pixel::Rnd::RandSeed = 12;  // no draws: it must stay
        const auto number = [&](const char* key) { return std::stoi(name.substr(name.find(key) + 2)); };
        if (name.rfind("water", 0) == 0) {
            Set("Slider82", number(" w"));
            return Step("Water Paint", chain::TRunMode::Apply, 3);
        }
        if (name.rfind("shift step", 0) == 0) {
            Set("Slider163", number(" r"));
            Set("Slider164", number(" d"));
            Set("Slider165", 1);
            return Step("Mean Shift", chain::TRunMode::Apply, 3);
        }
        TBitmap b = name.find("small") != std::string::npos ? small
                    : name.find("bw") != std::string::npos  ? blackWhite
                    : name.find("opaque") != std::string::npos ? opaque
                                                                : noise;
        if (name.find("padded") != std::string::npos) b = Padded(b, 7);
        if (name.rfind("kuwahara", 0) == 0) filters::KuwaharaFilter(b, b, static_cast<uint8_t>(number(" r")));
        if (name.rfind("shift", 0) == 0)
            filters::MeanShift(b, b, static_cast<float>(number(" r")), static_cast<float>(number(" d")),
                               name.find("i3") != std::string::npos ? 3 : 100);
        return b;
    };
    ExpectRecorded({{"kuwahara r2", 0, 0x543f77576f393683ull},
                    {"kuwahara r10", 0, 0xcb8180bb6d0b3becull},
                    {"kuwahara r0", 0, 0x3e25d903358ab8f3ull},
                    {"kuwahara r1 opaque", 0, 0x0b9855326fbc1abdull},
                    {"kuwahara r255 small", 0, 0x1416ee07a633c932ull},
                    {"kuwahara r3 bw", 0, 0x85afeef51ae51aeaull},
                    {"kuwahara r10 bw", 0, 0x244d72c538ebdefbull},
                    {"kuwahara r4 padded", 0, 0x1b37dbeae3a81373ull},
                    {"kuwahara r2", 1, 0x2c59e13298977307ull},
                    {"kuwahara r2", 90, 0x95645dd120c5f2e5ull},
                    {"kuwahara r3 bw", 77, 0x28d8db3585483ba4ull},
                    {"water w2", 0, 0x7172bc40da2af950ull},
                    {"water w10", 0, 0x4032096be3f6cc87ull},
                    {"water w10", 120, 0x3ea4435786af36ffull},
                    {"shift r8 d75", 0, 0x6a6a88eb4aa3ffd6ull},
                    {"shift r8 d75 opaque", 0, 0xd26cb9eebfdea5f0ull},
                    {"shift r20 d210 small", 0, 0x68190d75fdd396faull},
                    {"shift r1 d30", 0, 0x0df996b4c053a07dull},
                    {"shift r0 d75", 0, 0x70f225d43be16684ull},
                    {"shift r3 d20", 0, 0xfc4266747610dbccull},
                    {"shift r5 d100 bw", 0, 0x4e3d47401bf580efull},
                    {"shift r6 d60 padded", 0, 0x18211b461a3ae8ddull},
                    {"shift r8 d75 i3", 0, 0x77079aeda898c679ull},
                    {"shift r8 d75", 1, 0x537e6ff34c0c6c20ull},
                    {"shift r8 d75", 301, 0x2e16e27a2110e1bdull},
                    {"shift r5 d100 bw", 500, 0x826f591bb02d857bull},
                    {"shift r6 d60 padded", 605, 0xf6be7785b3641f12ull},
                    {"shift step r8 d25", 0, 0xa9d61fafc988139dull},
                    {"shift step r20 d70", 0, 0x4a13d1c3d5539580ull},
                    {"shift step r8 d25", 700, 0xae36df7b717572d4ull}},
                   pass);
}

}  // namespace
