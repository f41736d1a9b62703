// Copies into the engine's shared working bitmaps: a bitmap held by no one
// else keeps its pixels' memory, a shared one is given new pixels and the
// other holders keep theirs.
#include <gtest/gtest.h>

#include "chain/bitmap_copy.h"
#include "support/bitmaps.h"

namespace {

using platform::TBitmap;

TEST(BitmapCopy, SoleBitmapReusedSharedOneReplaced)
{
    const TBitmap source = testing_support::NoiseBitmap(40, 30, 3);
    platform::TBitmapPtr sole = platform::MakeBitmap(40, 30);
    const TBitmap* before = sole.get();
    const uint8_t* pixels = sole->Bits();
    chain::CopyInto(sole, source);
    EXPECT_EQ(sole.get(), before);
    EXPECT_EQ(sole->Bits(), pixels);
    EXPECT_TRUE(testing_support::SamePixels(*sole, source));

    platform::TBitmapPtr shared = platform::MakeBitmap(40, 30);
    const platform::TBitmapPtr other = shared;
    chain::CopyInto(shared, source);
    EXPECT_NE(shared.get(), other.get());
    EXPECT_TRUE(testing_support::SamePixels(*shared, source));
    EXPECT_TRUE(testing_support::SamePixels(*other, testing_support::Filled(40, 30, 0)));

    platform::TBitmapPtr none;
    chain::CopyInto(none, source);
    ASSERT_TRUE(none);
    EXPECT_TRUE(testing_support::SamePixels(*none, source));
    chain::CopyInto(none, *none);  // onto itself: unchanged
    EXPECT_TRUE(testing_support::SamePixels(*none, source));
}

}  // namespace
