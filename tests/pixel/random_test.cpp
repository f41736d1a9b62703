#include "pixel/random.h"

#include <gtest/gtest.h>

#include "platform/rtl_random.h"

using namespace platform;

TEST(Random, RndSequencesFromASeed)
{
    pixel::Rnd::RandSeed = 0;
    EXPECT_EQ(pixel::Rnd::Random(100), 0);
    EXPECT_EQ(pixel::Rnd::RandSeed, 1);
    EXPECT_EQ(pixel::Rnd::Random(100), 3);
    EXPECT_EQ(pixel::Rnd::RandSeed, 134775813 + 1);

    pixel::Rnd::RandSeed = 12345;
    EXPECT_EQ(pixel::Rnd::Random(100), 38);
    EXPECT_EQ(pixel::Rnd::RandSeed, 0x62A6551E);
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
