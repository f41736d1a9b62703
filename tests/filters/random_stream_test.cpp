/*
 * Checks that a stream copied from Rnd draws the same numbers without disturbing it, and that a
 * jump equals the same number of single steps. State passes from Rnd to the stream and back
 * through FromRnd and StoreInRnd.
 */
#include "filters/random_stream.h"

#include <gtest/gtest.h>

#include "pixel/random.h"
#include "texture_fixture.h"

namespace {

using filters::TRandomStream;
using texture_testing::Advance;

TEST(RandomStream, DrawsWhatRndDraws)
{
    pixel::Rnd::RandSeed = -987654321;
    // The copy must be taken before either side draws. From here each line draws once from both,
    // so a stream that advanced Rnd would soon disagree.
    TRandomStream stream = TRandomStream::FromRnd();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(stream.Random(8191), pixel::Rnd::Random(8191));
        EXPECT_EQ(stream.Random(), pixel::Rnd::Random());
        EXPECT_EQ(stream.Random(2147483647), pixel::Rnd::Random(2147483647));
    }
    // Saved first, because StoreInRnd overwrites it.
    const int64_t rndState = pixel::Rnd::RandSeed;
    stream.StoreInRnd();
    EXPECT_EQ(pixel::Rnd::RandSeed, rndState);  // sign-extended the same way
}

TEST(RandomStream, JumpEqualsThatManySteps)
{
    for (uint32_t start : {0u, 1u, 0x80000000u, 0xDEADBEEFu})
        for (uint64_t n : {0ull, 1ull, 2ull, 3ull, 7ull, 64ull, 1000ull, 123457ull})
            EXPECT_EQ(TRandomStream::Jump(start, n), Advance(start, n)) << start << " " << n;
    // Jumps compose: a long jump in two parts equals one.
    const uint64_t big = 3500ull * 2333ull * 20ull;
    EXPECT_EQ(TRandomStream::Jump(TRandomStream::Jump(5u, big), big), TRandomStream::Jump(5u, 2 * big));
    EXPECT_EQ(TRandomStream::Jump(5u, big + 11), Advance(TRandomStream::Jump(5u, big), 11));
    // The period is 2^32.
    EXPECT_EQ(TRandomStream::Jump(42u, 1ull << 32), 42u);
}

}  // namespace
