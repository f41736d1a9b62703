// Results of the row blends and the 3 x 3 convolutions recorded from the
// plain per-pixel code, on pictures whose widths leave partial vectors at the
// end of every row, with one worker and with several.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <functional>
#include <string>

#include "pixel/blend_modes.h"
#include "pixel/convolution.h"
#include "pixel/grey_keying.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using namespace pixel;
using testing_support::NoiseBitmap;
using testing_support::PixelHash;

class RecordedPasses : public testing_support::FreshServices {};

// Runs `check` once with each instruction set the vector passes were built
// for that this machine has, so every one of them is held to the record.
void ForEachInstructionSet(const std::function<void()>& check)
{
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::SetSupportedTargetsForTest(target);
        check();
    }
    hwy::SetSupportedTargetsForTest(0);
}

// Runs `pass` on a copy of `picture` with one worker and with five; both
// must give the recorded fingerprint.
void ExpectRecorded(const std::string& name, const TBitmap& picture, const std::function<void(TBitmap&)>& pass,
                    uint64_t recorded)
{
    const int saved = platform::WorkerCount();
    for (int workers : {1, 5}) {
        platform::SetWorkerCount(workers);
        TBitmap work = picture;
        pass(work);
        EXPECT_EQ(PixelHash(work), recorded) << name << ", " << workers << " workers";
    }
    platform::SetWorkerCount(saved);
}

TEST_F(RecordedPasses, ImageBlendEveryModeOpacityAndAlphaSwitch)
{
    // Translucent and opaque pixels both, 53 wide (no vector width divides it).
    ForEachInstructionSet([] {
        const TBitmap source = NoiseBitmap(53, 41, 11);
        TBitmap background = NoiseBitmap(53, 41, 12);
        for (int y = 20; y < 41; ++y)
            for (int x = 0; x < 53; ++x) background.SetPixel(x, y, background.Pixel(x, y) | 0xFF000000u);
        uint64_t all = 0;
        const int saved = platform::WorkerCount();
        for (int workers : {1, 5}) {
            platform::SetWorkerCount(workers);
            uint64_t h = 14695981039346656037ull;
            for (int mode = 0; mode <= kBlendModeCount; ++mode)
                for (int opacity : {255, 200, 1})
                    for (bool alphaOnly : {false, true}) {
                        TBitmap d = background;
                        ImageBlend(d, source, alphaOnly, mode, opacity);
                        h = PixelHash(d, h);
                    }
            if (workers == 1) all = h;
            EXPECT_EQ(h, all) << workers << " workers";
        }
        platform::SetWorkerCount(saved);
        EXPECT_EQ(all, 0x35d9033928fa3855ull);
        ExpectRecorded(
            "NormalBlend", background, [&](TBitmap& d) { NormalBlend(d, source, false); }, 0x1a60364b23c739c3ull);
    });
}

TEST_F(RecordedPasses, ThreeByThreeConvolutions)
{
    ForEachInstructionSet([] {
        const TBitmap picture = NoiseBitmap(45, 38, 5);
        ExpectRecorded(
            "Sharpen", picture, [](TBitmap& b) { Sharpen(b); }, 0x9494486d9d41b215ull);
        ExpectRecorded(
            "SoftenVeryLess", picture, [](TBitmap& b) { SoftenVeryLess(b); }, 0x5faba75df836bb52ull);
        ExpectRecorded(
            "ColorEmboss", picture, [](TBitmap& b) { ColorEmboss(b); }, 0x9dd81959090ac20aull);
        ExpectRecorded(
            "EdgeEmbossMore", picture, [](TBitmap& b) { EdgeEmbossMore(b); }, 0x758fd0df23077e25ull);
        ExpectRecorded(
            "HiPass", picture, [](TBitmap& b) { HiPass(b); }, 0xd640ba1d94f78c68ull);
        ExpectRecorded(
            "EdgeEmbossLess2", picture, [](TBitmap& b) { EdgeEmbossLess2(b, 150, 135); }, 0x946b42d81a46aa45ull);
        const struct {
            const char* name;
            TKernel3x3 kernel;
            uint16_t divisor;
            uint64_t recorded;
        } adjusts[] = {
            {"Adjust, divisor 0", {3, -2, 1, 0, 5, -7, 2, 1, -1}, 0, 0x74474e9d857ed4e5ull},
            {"Adjust, divisor 7", {3, -2, 1, 0, 5, -7, 2, 1, -1}, 7, 0x36ae6a2efe10d6c1ull},
            // Sums beyond what a float holds exactly: pixel by pixel only.
            {"Adjust, large weights", {40000, -30000, 1, 0, 20000, -7, 2, 1, -1}, 999, 0x4ca554ab6252bc71ull},
        };
        for (const auto& a : adjusts)
            ExpectRecorded(
                a.name, picture, [&](TBitmap& b) { Adjust(a.kernel, a.divisor, b); }, a.recorded);
        ExpectRecorded(
            "Sharpen, one pixel wide", NoiseBitmap(1, 9, 6), [](TBitmap& b) { Sharpen(b); }, 0xe3dffc5e05e5232ull);
    });
}

}  // namespace
