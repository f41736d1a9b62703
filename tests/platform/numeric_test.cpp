#include "platform/numeric.h"

#include <gtest/gtest.h>

#include <limits>

#include "pixel/random.h"
#include "platform/rtl_random.h"

using namespace platform;

TEST(Numeric, RoundingModes)
{
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(127.5), 128);
    EXPECT_EQ(Round(-2.5), -2);
    EXPECT_EQ(Trunc(-1.7), -1);
    EXPECT_EQ(Floor(-1.2), -2);
    EXPECT_EQ(-10 / 6, -1);
    EXPECT_EQ(-10 % 6, -4);
    EXPECT_EQ(Shr(-1, 28), 15u);
    EXPECT_EQ(MulWrap(0x10000, 0x10000), 0);
}

TEST(Numeric, InvalidConversionsRaise)
{
    EXPECT_THROW(Round(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
    EXPECT_THROW(Trunc(1e300), EInvalidOp);
    EXPECT_THROW(Floor(-std::numeric_limits<double>::infinity()), EInvalidOp);
}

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
