/*
 * Pins edge results of the numeric helpers: halves round to the even neighbour, and NaN, infinity
 * or a double too large for the result raises EInvalidOp.
 */
#include "platform/numeric.h"

#include <gtest/gtest.h>

#include <limits>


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
    // The product is 2^32, whose low 32 bits are all zero.
    EXPECT_EQ(MulWrap(0x10000, 0x10000), 0);
}

TEST(Numeric, InvalidConversionsRaise)
{
    EXPECT_THROW(Round(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
    EXPECT_THROW(Trunc(1e300), EInvalidOp);
    EXPECT_THROW(Floor(-std::numeric_limits<double>::infinity()), EInvalidOp);
}
