/*
 * Pins two random streams bit for bit. A pixel draw first advances the 32-bit state as state x
 * 134775813 + 1, then scales it to the range. Both streams keep their state in a global, so the
 * tests set the seeds they depend on; the library's jump and its draws from a caller's own state
 * are held against plain stepping.
 */
#include "pixel/random.h"

#include <gtest/gtest.h>

#include "platform/rtl_random.h"

using namespace platform;

TEST(Random, RndSequencesFromASeed)
{
    pixel::Rnd::RandSeed = 0;
    EXPECT_EQ(pixel::Rnd::Random(100), 0);
    EXPECT_EQ(pixel::Rnd::RandSeed, 1);
    // 134775814 x 100 / 2^32 = 3.1, cut to 3.
    EXPECT_EQ(pixel::Rnd::Random(100), 3);
    EXPECT_EQ(pixel::Rnd::RandSeed, 134775813 + 1);

    pixel::Rnd::RandSeed = 12345;
    EXPECT_EQ(pixel::Rnd::Random(100), 38);
    EXPECT_EQ(pixel::Rnd::RandSeed, 0x62A6551E);
    // A range of 0 gives 0 but still advances the state.
    EXPECT_EQ(pixel::Rnd::Random(0), 0);
    EXPECT_NE(pixel::Rnd::RandSeed, 0x62A6551E);

    // A negative stored state continues like its unsigned value.
    pixel::Rnd::RandSeed = static_cast<int32_t>(0x90000000u);
    const int32_t a = pixel::Rnd::Random(1000);
    pixel::Rnd::RandSeed = 0x90000000LL;
    EXPECT_EQ(pixel::Rnd::Random(1000), a);
}

TEST(Random, RunTimeLibraryStreamIsSeparate)
{
    pixel::Rnd::RandSeed = 77;
    const double first = pixel::Rnd::Random();
    pixel::Rnd::RandSeed = 77;
    rtl::Random(10);
    rtl::RandG(0, 1);
    EXPECT_EQ(pixel::Rnd::Random(), first);
}

TEST(Random, RunTimeLibraryJumpLandsWhereStepsOneByOneDo)
{
    // Counts around powers of two and an odd large one, from several states;
    // the draws from a caller's own state follow RandSeed's exactly.
    for (const uint32_t seed : {0u, 1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        rtl::RandSeed = seed;
        uint64_t done = 0;
        for (const uint64_t n : {0ull, 1ull, 2ull, 3ull, 63ull, 64ull, 65ull, 1000ull, 65537ull, 1234567ull}) {
            // done carries over, so a count adds just the steps since the one before it.
            for (; done < n; ++done) rtl::Random(7);
            EXPECT_EQ(rtl::Jump(seed, n), rtl::RandSeed) << seed << " + " << n;
        }
        uint32_t own = rtl::RandSeed;
        for (const int32_t range : {5, 0, -3, 1 << 30, 100})
            EXPECT_EQ(rtl::RandomFrom(own, range), rtl::Random(range)) << range;
        EXPECT_EQ(own, rtl::RandSeed);
    }
}
