// Properties every routine of the second filter unit shares, as one table:
// the same pixels with one worker thread and with many, and a stop requested
// at a row's yield keeps exactly the rows before it processed and the others
// as the destination held them.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "filters/auto_levels.h"
#include "filters/contour.h"
#include "filters/equalize.h"
#include "filters/glint.h"
#include "filters/halftone.h"
#include "filters/mean_shift.h"
#include "filters/median_kuwahara.h"
#include "filters/oil_painting2.h"
#include "filters/quantize.h"
#include "filters/symmetric_nearest_neighbour.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/stop_trigger.h"

namespace {

using platform::TBitmap;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

// A picture with smooth areas and edges, so the smoothing filters choose
// among real alternatives: blocks of colour with a little noise.
TBitmap Blocks(int w, int h, uint32_t seed)
{
    TBitmap noise = NoiseBitmap(w, h, seed);
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t n = noise.Pixel(x, y);
            const uint32_t base = ((x / 7 + y / 5) % 3 == 0) ? 0x204060u : ((x / 7 + y / 5) % 3 == 1 ? 0xC0A080u : 0xF0F0F0u);
            const uint32_t jitter = n & 0x0F0F0Fu;
            b.SetPixel(x, y, (n & 0xFF000000u) | ((base + jitter) & 0xFFFFFFu));
        }
    return b;
}

struct Routine {
    std::string name;
    // Runs the routine from `source` into `destination` (a copy of the source
    // made by the caller, or the source itself for the in-place ones).
    std::function<void(TBitmap& source, TBitmap& destination)> run;
    int yieldsPerRow;
    bool stopsByRow;  // a stop keeps whole rows (not so for the glint's rays)
};

std::vector<Routine> Routines()
{
    static TBitmap mask = NoiseBitmap(5, 3, 99);
    return {
        {"Halftone", [](TBitmap& s, TBitmap& d) { filters::HalftoneFilter(s, d, mask, 0, 0.1f, false, false); }, 1, true},
        {"Median", [](TBitmap& s, TBitmap& d) { filters::MedianFilter(s, d); }, 1, true},
        {"Kuwahara", [](TBitmap& s, TBitmap& d) { filters::KuwaharaFilter(s, d, 3); }, 1, true},
        {"Contour", [](TBitmap& s, TBitmap& d) { filters::ContourFilter(s, d, 5, 1, 0, 0xFF000000u); }, 1, true},
        {"Glint",
         [](TBitmap& s, TBitmap& d) { filters::GlintFilter(s, d, {.threshold = 0.6f, .length = 9, .amount = 0.5f}); },
         1, false},
        {"Equalize", [](TBitmap& s, TBitmap& d) { filters::EqualizeBrightness(s, d, 0.4f, 0.8f); }, 1, true},
        {"Snn", [](TBitmap& s, TBitmap& d) { filters::SymmetricNearestNeighbour(s, d, 3); }, 1, true},
        {"Quantize", [](TBitmap& s, TBitmap& d) { filters::QuantizeFilter(s, d, 5); }, 1, true},
        {"MeanShift", [](TBitmap& s, TBitmap& d) { filters::MeanShift(s, d, 3, 60, 100); }, 6, true},
        {"MeanShiftImageJ", [](TBitmap& s, TBitmap& d) { filters::MeanShiftImageJ(s, d, 3, 25); }, 6, true},
        {"OilPainting2", [](TBitmap& s, TBitmap& d) { filters::OilPainting2Filter(s, d, 3, 26); }, 1, true},
    };
}

class Unit2Properties : public testing_support::FreshServices {
protected:
    void TearDown() override
    {
        platform::SetWorkerCount(4);
        FreshServices::TearDown();
    }
};

TEST_F(Unit2Properties, OneThreadGivesTheSamePixelsAsMany)
{
    // Tall enough for several bands and for rays crossing band edges.
    const TBitmap source = Blocks(41, 150, 7);
    for (const Routine& r : Routines()) {
        SCOPED_TRACE(r.name);
        TBitmap s1 = source, d1 = source, s4 = source, d4 = source;
        platform::SetWorkerCount(1);
        r.run(s1, d1);
        platform::SetWorkerCount(4);
        r.run(s4, d4);
        EXPECT_TRUE(SamePixels(d1, d4));
        EXPECT_FALSE(SamePixels(d1, source));  // the routine did something
    }
}

TEST_F(Unit2Properties, AStopKeepsTheRowsDoneAndLeavesTheRest)
{
    const TBitmap source = Blocks(23, 40, 11);
    for (const Routine& r : Routines()) {
        if (!r.stopsByRow) continue;
        SCOPED_TRACE(r.name);
        TBitmap full = source;
        {
            TBitmap s = source;
            r.run(s, full);
        }
        const int stopRow = 17;
        TBitmap s = source;
        TBitmap stopped(source.Width(), source.Height());
        stopped.Clear(0x12345678u);
        testing_support::StopTrigger stop(stopRow * r.yieldsPerRow + 1);
        r.run(s, stopped);
        EXPECT_EQ(stop.Yields(), (stopRow + 1) * r.yieldsPerRow);
        for (int y = 0; y < source.Height(); ++y)
            for (int x = 0; x < source.Width(); ++x)
                ASSERT_EQ(stopped.Pixel(x, y), y < stopRow ? full.Pixel(x, y) : 0x12345678u) << x << "," << y;
    }
}

TEST_F(Unit2Properties, AStopRequestedBeforeTheCallChangesNothing)
{
    const TBitmap source = Blocks(12, 9, 3);
    for (const Routine& r : Routines()) {
        SCOPED_TRACE(r.name);
        TBitmap s = source, d = source;
        testing_support::StopTrigger stop(1);
        r.run(s, d);
        EXPECT_TRUE(SamePixels(d, source));
    }
}

}  // namespace

namespace {

// Passes by linear pixel index on padded rows: pixel i lives at slot
// Fix(i), so the padded result, read at those slots, is the plain result of
// the picture gathered from those slots.
TEST_F(Unit2Properties, LinearIndexPassesOnPaddedRowsWorkAtTheFixSlots)
{
    const int w = 13, h = 11, pitch = 4 * w + 12;  // three padding slots per row
    TBitmap padded = TBitmap::WithPitch(w, h, pitch);
    {
        const TBitmap noise = Blocks(pitch / 4, h, 5);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < pitch / 4; ++x) padded.ScanLine(y)[x] = noise.Pixel(x, y);
    }
    const double q = static_cast<double>(pitch) / (4.0 * w);
    auto slot = [q](int64_t i) { return static_cast<int64_t>(std::trunc(static_cast<double>(i) * q)); };
    auto slots = [](TBitmap& b) { return reinterpret_cast<uint32_t*>(b.Bits()); };
    TBitmap gathered(w, h);
    for (int64_t i = 0; i < int64_t(w) * h; ++i) gathered.ScanLine(0)[i] = slots(padded)[slot(i)];

    static TBitmap mask = NoiseBitmap(4, 3, 8);
    const std::vector<std::pair<std::string, std::function<void(TBitmap&, TBitmap&)>>> passes = {
        {"Halftone", [](TBitmap& s, TBitmap& d) { filters::HalftoneFilter(s, d, mask, 0, 0.2f, true, false); }},
        {"Contour", [](TBitmap& s, TBitmap& d) { filters::ContourFilter(s, d, 7, 1, 0, 0xFF000000u); }},
        {"Glint",
         [](TBitmap& s, TBitmap& d) { filters::GlintFilter(s, d, {.threshold = 0.5f, .length = 4, .amount = 0.5f}); }},
        {"Equalize", [](TBitmap& s, TBitmap& d) { filters::EqualizeBrightness(s, d, 0.6f, 0.5f); }},
        {"AutoLevels", [](TBitmap&, TBitmap& d) { filters::LinearAutoLevelFilter(d, 10, 10); }},
    };
    for (const auto& [name, run] : passes) {
        SCOPED_TRACE(name);
        TBitmap s = padded, d = padded, plainS = gathered, plainD = gathered;
        run(s, d);
        run(plainS, plainD);
        for (int64_t i = 0; i < int64_t(w) * h; ++i) ASSERT_EQ(slots(d)[slot(i)], plainD.ScanLine(0)[i]) << i;
    }
}

}  // namespace

namespace {

TEST_F(Unit2Properties, WhichRoutinesRefreshTheControlsFirst)
{
    const std::vector<std::pair<std::string, bool>> refreshes = {
        {"Halftone", true}, {"Median", false},   {"Kuwahara", true},  {"Contour", true},
        {"Glint", true},    {"Equalize", true},  {"Snn", true},       {"Quantize", true},
        {"MeanShift", false}, {"MeanShiftImageJ", false}, {"OilPainting2", false}};
    const TBitmap source = Blocks(6, 5, 1);
    for (const Routine& r : Routines()) {
        SCOPED_TRACE(r.name);
        int calls = 0, yieldsBefore = -1, yields = 0;
        pixel::ApplicationProcessMessages = [&] { ++yields; };
        pixel::RefreshFilter = [&] {
            ++calls;
            yieldsBefore = yields;
        };
        TBitmap s = source, d = source;
        r.run(s, d);
        const auto it = std::find_if(refreshes.begin(), refreshes.end(), [&](const auto& e) { return e.first == r.name; });
        ASSERT_NE(it, refreshes.end());
        EXPECT_EQ(calls, it->second ? 1 : 0);
        if (it->second) {
            EXPECT_EQ(yieldsBefore, 0) << "refresh before any pixel work";
        }
    }
    int calls = 0;
    pixel::RefreshFilter = [&] { ++calls; };
    TBitmap b = source;
    filters::LinearAutoLevelFilter(b, 5, 5);
    EXPECT_EQ(calls, 0);
}

}  // namespace
