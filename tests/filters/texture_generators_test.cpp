// Properties every texture generator of the filter library shares, as one
// table over the routines: one worker thread and many give the same picture
// and leave Rnd in the same state; a stop keeps exactly the rows done.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "filters/brushed_metal.h"
#include "filters/caustics.h"
#include "filters/cellular.h"
#include "filters/fbm_texture.h"
#include "filters/stamp_texture.h"
#include "filters/wood.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"
#include "texture_fixture.h"

namespace {

using platform::TBitmap;

// Shared by both fbm entries and the wood entry below; the padded-row test leaves gradientText at
// its default.
const std::string kGradient = "$FF203040$FFFFE0A0$FF000000,$0000$1388$2710";

struct Generator {
    const char* name;
    std::function<void(TBitmap&)> run;  // on the picture, in place or as destination
    bool rowLocal;                      // a row's pixels come from that row alone
};

// Built once, on the first call. Each entry wraps a routine and its settings so that it reads its
// input from the one bitmap and leaves its result there, which lets the tests treat them all
// alike. An entry added here is picked up by both table tests; its rowLocal must be false if
// stopping early can alter rows already finished.
const std::vector<Generator>& Generators()
{
    static const std::vector<Generator> table = {
        {"stamp",
         [](TBitmap& b) {
             // StampFilter works on a shared bitmap, so it gets a copy and the result is assigned
             // back.
             auto p = std::make_shared<TBitmap>(b);
             filters::StampFilter(p, 2.0f, 0.5f, 0.3f, 0xFF102030u, 0xFFF0E0D0u);
             b = *p;
         },
         true},
        {"texture", [](TBitmap& b) { filters::TextureFilter(b, 7.0f, 0.6f, 0.4f, 1.0f, 3.0f, 0.5f, 0.5f); }, true},
        {"cellular random grid",
         [](TBitmap& b) {
             // A separate copy is the source, because b is being overwritten as the destination.
             TBitmap source = b;
             filters::CellularFilter(
                 source, b,
                 {.mode = 0, .scale = 6.0f, .stretch = 0.8f, .angle = 0.5f, .amount = 0.9f, .turbulence = 4.5f,
                  .distancePower = 1.5f, .useColour = true, .randomness = 0.5f},
                 {.colours = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu}, .transparent = true});
         },
         true},
        {"crystallize square grid",
         [](TBitmap& b) {
             TBitmap source = b;
             filters::CellularFilter(source, b,
                                     {.mode = 1, .scale = 5.0f, .angle = 0.3f, .randomness = 0.7f, .gridType = 1,
                                      .edgeThickness = 0.2f, .fadeEdges = true, .edgeColour = 0xFF00FF00u});
         },
         true},
        {"pointillize triangular grid",
         [](TBitmap& b) {
             TBitmap source = b;
             filters::CellularFilter(source, b,
                                     {.mode = 2, .scale = 5.0f, .distancePower = 1, .randomness = 0.4f, .gridType = 4,
                                      .edgeThickness = 0.3f, .edgeColour = 0xFF00FF00u, .fuzziness = 0.2f});
         },
         true},
        {"fbm cellular basis",
         [](TBitmap& b) {
             filters::FBMFilter(b, {.basis = 5, .scale = 9.0f, .stretch = 0.7f, .angle = 0.2f, .H = 0.8f,
                                    .octaves = 3.0f, .lacunarity = 2.1f, .coefficients = {1, 0.5f}, .transparent = true,
                                    .gradientText = kGradient});
         },
         true},
        {"fbm distorted noise",
         [](TBitmap& b) {
             filters::FBMFilter(b, {.basis = 3, .scale = 9.0f, .stretch = 0.7f, .angle = 0.2f, .H = 0.8f,
                                    .octaves = 3.0f, .lacunarity = 2.1f, .monochrome = true,
                                    .gradientText = kGradient});
         },
         true},
        {"brushed metal",
         [](TBitmap& b) {
             const TBitmap source = b;
             filters::BrushedMetalFilter(source, b, 6, 0.8f, 0xFF888888u, 0.5f, false);
         },
         true},
        {"wood at 90 degrees",
         [](TBitmap& b) {
             filters::WoodFilter(b, {.scale = 21.0f, .stretch = 0.1f,
                                     .angle = static_cast<float>(90 * 0.017453292519943295), .rings = 0.5f,
                                     .turbulence = 0.5f, .fibres = 0.2f, .gain = 0.8f, .transparent = true,
                                     .gradientText = kGradient});
         },
         true},
        {"caustics with dispersion",
         [](TBitmap& b) {
             // Marked as not row-local, so the stop test checks only its yield count and not its
             // pixels.
             filters::CausticsFilter(b, {.scale = 8.0f, .turbulence = 1.5f, .dispersion = 0.2f, .time = 3.0f,
                                         .samples = 3, .background = 0xFF799FFFu, .transparent = true});
         },
         false},
    };
    return table;
}

class TextureGenerators : public texture_testing::TextureTest {
protected:
    static constexpr int kW = 37, kH = 40;  // rows of more than two bands

    // Runs one generator on the standard picture from the standard step state.
    static TBitmap Run(const Generator& g, uint32_t& rndAfter)
    {
        // Seeds Rnd and redraws the key and noise tables before each run. Without this a second
        // run would start from the state the first one left, and pictures could differ for reasons
        // unrelated to threads or stops.
        texture_testing::PrepareStep(77);
        TBitmap b = testing_support::NoiseBitmap(kW, kH, 21);
        g.run(b);
        // Read straight after the run, before anything else can draw from Rnd.
        rndAfter = texture_testing::RndState();
        return b;
    }
};

TEST_F(TextureGenerators, OneThreadEqualsMany)
{
    for (const Generator& g : Generators()) {
        // The worker count is global and outlives the loop; TearDown of the base fixture sets it
        // back to the hardware's number.
        platform::SetWorkerCount(1);
        uint32_t rndOne = 0, rndMany = 0;
        const TBitmap one = Run(g, rndOne);
        platform::SetWorkerCount(4);
        const TBitmap many = Run(g, rndMany);
        EXPECT_TRUE(testing_support::SamePixels(one, many)) << g.name;
        // Equal pictures are not enough: a different number of draws would change whatever draws
        // from Rnd next.
        EXPECT_EQ(rndOne, rndMany) << g.name;
        // Guards against a generator that does nothing, which would pass both checks above.
        EXPECT_FALSE(testing_support::SamePixels(one, testing_support::NoiseBitmap(kW, kH, 21))) << g.name;
    }
}

TEST_F(TextureGenerators, StopKeepsExactlyTheRowsDone)
{
    platform::SetWorkerCount(4);
    for (const Generator& g : Generators()) {
        uint32_t rnd = 0;
        const TBitmap full = Run(g, rnd);
        TBitmap untouched, stopped;
        {
            // The inner blocks limit each trigger's life to one run, so the full run of the next
            // generator is not stopped. The result of this run, rather than the input picture, is
            // the reference for unfinished rows, so it includes anything a generator writes before
            // its first row.
            testing_support::StopTrigger stop(1);  // stopped before the first row
            untouched = Run(g, rnd);
        }
        {
            testing_support::StopTrigger stop(21);  // rows 0..19 done, in the second band
            stopped = Run(g, rnd);
            // With one yield before each row, the 21st comes before row 20. An exact count also
            // shows that no worker yields again after the stop.
            EXPECT_EQ(stop.Yields(), 21) << g.name;
        }
        if (!g.rowLocal) continue;
        // Row 19 must match the full picture and row 20 the untouched one, with nothing half done
        // between them.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(stopped.Pixel(x, y), (y < 20 ? full : untouched).Pixel(x, y))
                    << g.name << " " << x << "," << y;
    }
}

}  // namespace

namespace {

// Width 100 with rows of 104 slots: linear pixel i lives in slot
// Trunc(i x 1.04). A generator walking by linear index puts into that slot
// what it puts into pixel i of an unpadded picture, reading its source the
// same way.
TEST_F(TextureGenerators, LinearPassesOnPaddedRowsWorkSlotBySlot)
{
    constexpr int W = 100, H = 3;
    const TBitmap plain = testing_support::NoiseBitmap(W, H, 5);
    // 1.04 is 104 / 100, the slots of a row over its pixels. Pixel 24 goes to Trunc(24.96) = 24
    // and pixel 25 to 26, so slot 25 is skipped. Pixel 100, the first of row 1, goes to slot 104,
    // where that row begins. The last pixel, 299, goes to slot 310 of 312.
    auto slotOf = [](int64_t i) { return static_cast<int64_t>(std::trunc(static_cast<double>(i) * 1.04)); };
    auto spread = [&](const TBitmap& b) {
        // 416 bytes are 104 slots of 4 bytes, while the 100 pixels need only 400.
        TBitmap padded = TBitmap::WithPitch(W, H, 416);
        auto* slots = reinterpret_cast<platform::TAlphaColor*>(padded.Bits());
        for (int64_t i = 0; i < int64_t{W} * H; ++i)
            slots[slotOf(i)] = b.Pixel(static_cast<int>(i % W), static_cast<int>(i / W));
        return padded;
    };
    // Routines take a source and a destination; texture and fbm leave the source unnamed because
    // they only write to the destination.
    const std::vector<std::pair<const char*, std::function<void(TBitmap&, TBitmap&)>>> routines = {
        {"texture", [](TBitmap&, TBitmap& d) { filters::TextureFilter(d, 7.0f, 0.6f, 0.4f, 1.0f, 3.0f, 0.5f, 0.5f); }},
        {"fbm",
         [](TBitmap&, TBitmap& d) {
             filters::FBMFilter(d, {.basis = 5, .scale = 9.0f, .stretch = 0.7f, .angle = 0.2f, .H = 0.8f,
                                    .octaves = 3.0f, .lacunarity = 2.1f, .coefficients = {1, 0.5f}, .monochrome = true,
                                    .transparent = true});
         }},
        {"crystallize",
         [](TBitmap& s, TBitmap& d) {
             filters::CellularFilter(s, d,
                                     {.mode = 1, .scale = 5.0f, .angle = 0.3f, .randomness = 0.7f, .gridType = 1,
                                      .edgeThickness = 0.2f, .fadeEdges = true, .edgeColour = 0xFF00FF00u});
         }},
    };
    for (const auto& [name, run] : routines) {
        texture_testing::PrepareStep(5);
        TBitmap source = plain, expected = plain;
        run(source, expected);
        // Same seed as for the unpadded run, so that both runs use the same key and noise tables
        // and only the row layout differs.
        texture_testing::PrepareStep(5);
        TBitmap paddedSource = spread(plain), padded = spread(plain);
        run(paddedSource, padded);
        // Read by slot, not by column: linear pixel 50 was put in slot 52. The skipped slots are
        // not compared.
        const auto* slots = reinterpret_cast<const platform::TAlphaColor*>(padded.Bits());
        for (int64_t i = 0; i < int64_t{W} * H; ++i)
            ASSERT_EQ(slots[slotOf(i)], expected.Pixel(static_cast<int>(i % W), static_cast<int>(i / W)))
                << name << " " << i;
    }
}

}  // namespace
