// Properties every filter of the colour, point, neighbourhood, transform and
// layered-noise topics shares, as one table over the routines: one worker
// thread gives what many give; a stop leaves exactly the rows done; a stop
// requested before the first row changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "filters/colour_filters.h"
#include "filters/geometric_transforms.h"
#include "filters/neighbourhood.h"
#include "filters/noise.h"
#include "filters/perlin_noise.h"
#include "filters/point_filters.h"
#include "pixel/pixel_core.h"
#include "pixel/random.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using namespace filters;
using platform::TAlphaColor;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class FilterProperties : public testing_support::FreshServices {};

// The height has to stay above 19, since the stop test keeps up to 19 finished rows and still
// needs untouched rows below them to compare with the source.
constexpr int kW = 37, kH = 45;  // more than two bands of rows

struct Routine {
    // Also the key by which the tests below leave out single entries, so renaming an entry in the
    // table changes which tests it takes part in.
    std::string name;
    // Runs the routine with `source` as input; the result is in `out` (the
    // caller fills it with a copy of the source first).
    std::function<void(const TBitmap& source, TBitmap& out)> run;
    bool linear = false;  // a point filter by linear index: slot-for-slot on padded rows
};

// Wraps each filter in one common signature. Entries that name `s` read the source and write `o`;
// the others ignore it and work in place on the copy already in `o`. A new entry is picked up by
// the thread and stop tests at once, and by the padded-row test if it is marked linear.
std::vector<Routine> Routines()
{
    // Static because the lambdas use the maps without capturing them and run long after this
    // function has returned. Their size is that of the pictures in the first two tests.
    static const TBitmap map1 = NoiseBitmap(kW, kH, 91), map2 = NoiseBitmap(kW, kH, 92);
    return {
        {"RemixColors",
         [](auto& s, auto& o) {
             RemixColors(o, s,
                         {.hueShift = 0.2f, .saturationShift = -0.1f, .valueShift = 0.3f, .redShift = 20,
                          .greenShift = -30, .blueShift = 40});
         }},
        {"ReplaceColors",
         [](auto&, auto& o) {
             ReplaceColors(o, {.oldColour = 0xFFFF0000u, .newColour = 0xFF00FF00u, .falloff = 40,
                               .saturationGain = 0.2f, .lightnessGain = -0.2f, .range = 64});
         }},
        {"MixImageHSL", [](auto&, auto& o) { MixImageHSL(o, map1, map2, 0.7f, 0.3f); }, true},
        {"NoiseFilter uniform",
         [](auto&, auto& o) {
             // Seeding inside the lambda makes each run start from the same random state. Seeded
             // once outside, two runs of the same entry would draw different noise and could not
             // be compared.
             pixel::Rnd::RandSeed = 3;
             NoiseFilter(o, 80, UNIFORM, false, 10);
         }},
        {"NoiseFilter sparse",
         [](auto&, auto& o) {
             pixel::Rnd::RandSeed = 3;
             NoiseFilter(o, 80, UNIFORM, true, 0.5f);
         }},
        {"ChannelMixFilter", [](auto&, auto& o) { ChannelMixFilter(o, 10, 200, 128, 255, 100, 30); }, true},
        {"GainFilter", [](auto&, auto& o) { GainFilter(o, 0.3f, 0.7f); }, true},
        {"PosterizeFilter", [](auto&, auto& o) { PosterizeFilter(o, 5); }, true},
        {"ToneFilter", [](auto&, auto& o) { ToneFilter(o, 7); }, true},
        {"ThresholdFilter", [](auto&, auto& o) { ThresholdFilter(o, 100, 150, 0xFF000000u, 0xFFFFFFFFu); }, true},
        {"DespeckleFilter", [](auto& s, auto& o) { DespeckleFilter(s, o); }},
        {"OilFilter", [](auto& s, auto& o) { OilFilter(s, o, 3, 20); }},
        {"MaximumFilter", [](auto& s, auto& o) { MaximumFilter(s, o); }},
        {"MinimumFilter", [](auto& s, auto& o) { MinimumFilter(s, o); }},
        {"EdgeFilter", [](auto& s, auto& o) { EdgeFilter(s, o, 1.5f); }},
        {"KaleidoscopeFilter",
         [](auto& s, auto& o) {
             KaleidoscopeFilter(s, o, {.edgeAction = 1, .angle = 0.2f, .angle2 = 0.1f, .sides = 6, .radius = 10});
         }},
        {"MarbleFilter",
         [](auto& s, auto& o) { MarbleFilter(s, o, {.edgeAction = 2, .xScale = 6, .yScale = 6, .turbulence = 4}); }},
        {"PolarFilter", [](auto& s, auto& o) { PolarFilter(s, o, {.edgeAction = 1, .mode = 0}); }},
        {"RippleFilter",
         [](auto& s, auto& o) {
             RippleFilter(s, o,
                          {.edgeAction = 2, .xAmplitude = 4, .yAmplitude = 3, .xWavelength = 6, .yWavelength = 7,
                           .waveType = 3});
         }},
        {"RotateFilter", [](auto& s, auto& o) { RotateFilter(s, o, {.edgeAction = 1, .angle = 0.3f}); }},
        {"ShearFilter",
         [](auto& s, auto& o) {
             ShearFilter(s, o, {.edgeAction = 1, .xAngle = 0.2f, .yAngle = 0.1f, .xOffset = 3, .yOffset = 4});
         }},
        {"DisplaceFilter", [](auto& s, auto& o) { DisplaceFilter(s, o, map1, {.edgeAction = 2, .amount = 0.2f}); }},
        {"RefractionFilter",
         [](auto& s, auto& o) { RefractionFilter(s, o, map2, {.edgeAction = 2, .amount = 0.02f}); }},
        {"PerlinNoise",
         [](auto&, auto& o) {
             pixel::Rnd::RandSeed = 3;
             PerlinNoise(o, 100, 0, 0, 0);
         }},
    };
}

// The copy serves both kinds of entry: in-place filters find their input in it, and rows a stopped
// filter never reaches still hold source pixels, which the stop test relies on.
TBitmap Apply(const Routine& r, const TBitmap& source)
{
    TBitmap out = source;
    r.run(source, out);
    return out;
}

TEST_F(FilterProperties, OneThreadGivesWhatManyGive)
{
    // Set before noise::init, so that anything init draws from this generator is the same on every
    // run.
    pixel::Rnd::RandSeed = 5;
    noise::init();
    const TBitmap source = NoiseBitmap(kW, kH, 17);
    for (const Routine& r : Routines()) {
        platform::SetWorkerCount(1);
        const TBitmap one = Apply(r, source);
        platform::SetWorkerCount(6);
        const TBitmap many = Apply(r, source);
        EXPECT_TRUE(SamePixels(one, many)) << r.name;
        // Guards the check above, which a routine that did nothing would pass as well.
        EXPECT_FALSE(SamePixels(one, source)) << r.name << " changed nothing";
    }
}

TEST_F(FilterProperties, StopKeepsExactlyTheRowsDone)
{
    pixel::Rnd::RandSeed = 5;
    noise::init();
    const TBitmap source = NoiseBitmap(kW, kH, 18);
    platform::SetWorkerCount(4);
    for (const Routine& r : Routines()) {
        // Their first yields belong to the smoothing or to the map walk (tested with them).
        if (r.name == "PerlinNoise" || r.name == "DisplaceFilter" || r.name == "RefractionFilter") continue;
        const TBitmap full = Apply(r, source);
        // These keep 0, 5 and 19 rows: a stop before any work, one early on and one well into the
        // picture.
        for (int stopOn : {1, 6, 20}) {
            int yields = 0;
            // The hook holds references to `yields` and `stopOn`, so it must be replaced before
            // this loop body ends. The count is compared for equality, so the flag is raised once,
            // on the chosen yield.
            pixel::ApplicationProcessMessages = [&] {
                if (++yields == stopOn) pixel::FlagEnd = 1;
            };
            const TBitmap stopped = Apply(r, source);
            // Cleared before anything else runs; a flag left at 1 would also cut short the next
            // stopped run and the next routine's full run.
            pixel::FlagEnd = 0;
            pixel::ApplicationProcessMessages = [] {};
            // A yield comes before the row it belongs to: yield 1 precedes row 0, so stopping on
            // yield 6 leaves rows 0 to 4 filtered and row 5 onwards as in the source.
            const int rowsDone = stopOn - 1;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(stopped.Pixel(x, y), y < rowsDone ? full.Pixel(x, y) : source.Pixel(x, y))
                        << r.name << " stop on yield " << stopOn << " at " << x << "," << y;
        }
    }
}

TEST_F(FilterProperties, LinearPassesOnPaddedRowsWorkSlotBySlot)
{
    // Width 100 with rows of 104 slots: pixel i sits in slot Trunc(i x 1.04);
    // every visited slot takes the filter of what it held, the skipped
    // columns 25, 51 and 77 keep theirs.
    const TBitmap plain = NoiseBitmap(100, 3, 5);
    for (const Routine& r : Routines()) {
        // MixImageHSL reads maps of 37 x 45, which do not have the size of the 100 x 3 picture
        // used here.
        if (!r.linear || r.name == "MixImageHSL") continue;
        // The pitch is in bytes: 416 / 4 = 104 slots, four more than the width.
        TBitmap padded = TBitmap::WithPitch(100, 3, 416);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 100; ++x) padded.SetPixel(x, y, plain.Pixel(x, y));
        // The unpadded picture has no gaps, so here every pixel is filtered and gives the value a
        // visited slot should hold.
        const TBitmap expected = Apply(r, plain);
        // Called without Apply, on the padded bitmap itself. Passing it twice is harmless because
        // the linear entries ignore their first argument.
        r.run(padded, padded);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 100; ++x) {
                // Index 24 lands in slot 24 (24.96) but index 25 in slot 26 (26.0), so 25 is
                // jumped over. In the same way 49 and 50 give 50 and 52, and 74 and 75 give 76 and
                // 78.
                const bool skipped = x == 25 || x == 51 || x == 77;
                ASSERT_EQ(padded.Pixel(x, y), skipped ? plain.Pixel(x, y) : expected.Pixel(x, y))
                    << r.name << " at " << x << "," << y;
            }
    }
}

TEST_F(FilterProperties, PerlinNoiseWorksPastSixteenBitSides)
{
    // One row wider than 32767, the largest signed 16-bit value. The fill of 0 has alpha 0, which
    // the loop below uses to tell written pixels from unwritten ones.
    TBitmap wide = Filled(32800, 1, 0);
    pixel::Rnd::RandSeed = 1;
    PerlinNoise(wide, 128, 0, 0, 0);
    EXPECT_EQ(wide.Width(), 32800);
    for (int x = 0; x < 32800; ++x) {
        const TAlphaColor p = wide.Pixel(x, 0);
        // Alpha 0xFF shows that the column was written. The grey check after it could not show
        // that, since the initial 0 has equal green and blue too.
        ASSERT_EQ(p >> 24, 0xFFu);
        ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF);
    }
}

}  // namespace
