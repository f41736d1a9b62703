// The pixels of the Gaussian and box blurs, held as hashes: the blurs are
// tuned for speed from time to time, and every such change must give the same
// bits as before, on every instruction set the program may pick at run time
// and with any number of threads.
#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gpu/gpu_filters.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"

namespace {

using platform::TBitmap;
using testing_support::NoiseBitmap;
using testing_support::PixelHash;

// Smooth ramps under a little noise, with a fully transparent corner and a
// band of partial alpha: what a photo cut out on a layer looks like.
TBitmap Ramps(int w, int h)
{
    TBitmap b(w, h);
    // A fixed seed makes the noise the same on every run, which the stored hashes depend on.
    uint32_t s = 99;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            // The top three bits give noise from 0 to 7.
            const uint32_t n = s >> 29;
            // For 157 by 93 pixels, x below 39 and y below 31 is transparent. The rest down to y
            // 45 has alpha rising from left to right, up to 40 + 198 = 238 at x 156, and all rows
            // from 46 on are opaque.
            const uint32_t a = x < w / 4 && y < h / 3 ? 0 : (y < h / 2 ? 40 + (200 * x) / w : 255);
            // Red needs the mask because the sum can pass 255: at x 156 of 157 it is 253 + 7 =
            // 260, which wraps to 4. Green needs none, since the xor changes only the low three
            // bits of a value below 256.
            b.SetPixel(x, y, (a << 24) | (((255 * x) / w + n) & 0xFF) << 16 | (((255 * y) / h) ^ n) << 8 |
                                 ((x * y) & 0xFF));
        }
    return b;
}

// Ramps made opaque, with `holes` pixels of partial alpha scattered over it
// (none: the whole picture opaque).
TBitmap OpaqueRamps(int w, int h, int holes)
{
    TBitmap b = Ramps(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, b.Pixel(x, y) | 0xFF000000u);
    // The places and alphas are computed, not random, so the picture stays the same. For 301 by
    // 203, the three holes lie at (13, 101), (110, 162) and (207, 20) with alpha 0, 53 and 106.
    // The remainder by 255 stops at 254, so a hole is never opaque.
    for (int i = 0; i < holes; ++i) {
        const int x = (i * 97 + 13) % w, y = (i * 61 + h / 2) % h;
        b.SetPixel(x, y, (b.Pixel(x, y) & 0x00FFFFFFu) | (static_cast<uint32_t>(i * 53 % 255) << 24));
    }
    return b;
}

// The blur is kept as a function and not as a finished picture, because it has to be computed anew
// for each instruction set and thread count.
struct Case {
    const char* name;
    std::function<TBitmap()> run;
    uint64_t hash;
};

std::vector<Case> Cases()
{
    // Static, because the functions returned below refer to these pictures and run after Cases has
    // returned.
    static const TBitmap noise = NoiseBitmap(83, 61, 11);
    static const TBitmap ramps = Ramps(157, 93);
    static const TBitmap column = NoiseBitmap(1, 40, 5);
    static const TBitmap row = NoiseBitmap(40, 1, 6);
    static const TBitmap narrow = Ramps(5, 300);
    static const TBitmap wide = Ramps(1203, 67);
    static const TBitmap opaque = OpaqueRamps(301, 203, 0);
    static const TBitmap holes = OpaqueRamps(301, 203, 3);
    static const TBitmap opaqueWide = OpaqueRamps(1203, 67, 0);
    // The picture is captured by reference and sigma by value, so only a picture that outlives the
    // returned function may be passed in.
    auto gauss = [](const TBitmap& b, double sigma) { return [&b, sigma] { return platform::GaussianBlurBitmap(b, sigma); }; };
    auto box = [](const TBitmap& b, double radius) { return [&b, radius] { return platform::BoxBlurBitmap(b, radius); }; };
    // The pictures include the extremes: one pixel wide, one pixel high, and a sigma of 300 on a
    // picture of only 157 by 93, where the blur reaches far past every edge. A change to a picture
    // above changes the hashes of all cases that use it.
    return {
        {"noise sigma 0.3", gauss(noise, 0.3), 0x3E43A14527B957EAull},
        {"noise sigma 0.667", gauss(noise, 0.6666662), 0x0352DC2E6859755Full},
        {"noise sigma 1.7", gauss(noise, 1.7), 0xC4606AD645DDA1DDull},
        {"noise sigma 2.49", gauss(noise, 2.49), 0x7A23250137DF6A28ull},
        {"noise sigma 2.5", gauss(noise, 2.5), 0x54BA3FD853BAFD5Aull},
        {"noise sigma 6.67", gauss(noise, 6.666662), 0x0640F0F392B044B0ull},
        {"noise sigma 66.7", gauss(noise, 66.66662), 0x18FF52B532F41ADBull},
        {"ramps sigma 0.667", gauss(ramps, 0.6666662), 0xBA98CD1591E81CFDull},
        {"ramps sigma 2", gauss(ramps, 2.0), 0x3CA20262AE5C5735ull},
        {"ramps sigma 6.67", gauss(ramps, 6.666662), 0x1D0A7693F57764DAull},
        {"ramps sigma 20", gauss(ramps, 20.0), 0x0379C2BFAE9540DEull},
        {"ramps sigma 300", gauss(ramps, 300.0), 0x6915CBF4449963ECull},
        {"column sigma 1.2", gauss(column, 1.2), 0x3CAE3B8EBA18461Aull},
        {"column sigma 9", gauss(column, 9.0), 0x23DDEB700E497AF0ull},
        {"row sigma 1.2", gauss(row, 1.2), 0x09FABDEC5367BFE2ull},
        {"row sigma 9", gauss(row, 9.0), 0x97E46187168FB90Dull},
        {"narrow sigma 2.2", gauss(narrow, 2.2), 0x1F0A597A216B5765ull},
        {"narrow sigma 14", gauss(narrow, 14.0), 0x62080B45ED60EF73ull},
        {"wide sigma 1.2", gauss(wide, 1.2), 0xE51EA29E7C03053Eull},
        {"wide sigma 30", gauss(wide, 30.0), 0x776C62FD155FF27Cull},
        {"opaque sigma 0.667", gauss(opaque, 0.6666662), 0xB2CBE3C07C389C7Bull},
        {"opaque sigma 1.7", gauss(opaque, 1.7), 0xFB086689DEDBC85Cull},
        {"opaque sigma 2.49", gauss(opaque, 2.49), 0x8E4DA747B54EB104ull},
        {"opaque sigma 6.67", gauss(opaque, 6.666662), 0xEAACE8A2C47955AAull},
        {"opaque sigma 66.7", gauss(opaque, 66.66662), 0x9DB946792A623DBAull},
        {"opaque wide sigma 0.667", gauss(opaqueWide, 0.6666662), 0x496DE411773310EAull},
        {"opaque wide sigma 6.67", gauss(opaqueWide, 6.666662), 0x2BD9FA029660979Dull},
        {"holes sigma 0.667", gauss(holes, 0.6666662), 0x385057E54E718C00ull},
        {"holes sigma 1.7", gauss(holes, 1.7), 0xEB8CA74C0C9DA178ull},
        {"holes sigma 6.67", gauss(holes, 6.666662), 0x20663E82B863A8E3ull},
        {"holes sigma 66.7", gauss(holes, 66.66662), 0x9204EFD83CE7281Eull},
        {"opaque box 3.25", box(opaque, 3.25), 0xAAAE73B90A00A69Cull},
        {"holes box 3.25", box(holes, 3.25), 0x2ADAA783233E9B4Bull},
        {"ramps box 0.5", box(ramps, 0.5), 0x46DF9DAF5C93EE54ull},
        {"ramps box 3.25", box(ramps, 3.25), 0xF29C816AF47B5083ull},
        {"noise box 40", box(noise, 40.0), 0xC86114317F2D316Aull},
    };
}

TEST(BlurPixels, SameBitsOnEveryInstructionSetAndThreadCount)
{
    // With this variable set, the test prints the hashes as they come out now and compares
    // nothing, so such a run passes whatever the pixels are.
    const bool record = std::getenv("SOLVENDRA_PRINT_BLUR_HASHES") != nullptr;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (record) {
            std::printf("        {\"%s\", ..., 0x%016" PRIX64 "ull},\n", c.name, PixelHash(c.run()));
            continue;
        }
        for (const int threads : {1, 3, 8}) {
            platform::SetWorkerCount(threads);
            // Only targets that are both compiled in and supported by this processor are listed,
            // so which ones get checked depends on the machine.
            for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
                SCOPED_TRACE(std::string(hwy::TargetName(target)) + ", threads " + std::to_string(threads));
                // Limits Highway's run-time choice to this one target, so the next run of the blur
                // uses it.
                hwy::SetSupportedTargetsForTest(target);
                EXPECT_EQ(PixelHash(c.run()), c.hash);
            }
            // Zero brings back normal detection. Without it, the list for the next thread count
            // would hold only the last target forced here.
            hwy::SetSupportedTargetsForTest(0);
        }
    }
    // The worker count applies beyond this test, so the last value tried, 8, is not left in place
    // for tests that follow.
    platform::SetWorkerCount(4);
}

}  // namespace
