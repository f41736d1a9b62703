// TBitmap's ownership rules.
#include <gtest/gtest.h>

#include <utility>

#include "platform/bitmap.h"

namespace {

using platform::TBitmap;
using platform::TBitmapData;

// A bitmap moved from is empty, so code that still looks at it sees no
// pixels instead of a size over a freed buffer.
TEST(Bitmap, MovedFromBitmapIsEmptyAndReusable)
{
    TBitmap a = TBitmap::WithPitch(5, 3, 32);
    a.Clear(0xFF112233u);
    TBitmap b(std::move(a));
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Pitch(), 32);
    EXPECT_EQ(b.Pixel(4, 2), 0xFF112233u);
    EXPECT_TRUE(a.IsEmpty());  // NOLINT(bugprone-use-after-move): the state after a move is the point
    EXPECT_EQ(a.Pitch(), 0);
    TBitmapData data;
    EXPECT_FALSE(a.Map(data));

    TBitmap c(2, 2);
    c = std::move(b);
    EXPECT_EQ(c.Height(), 3);
    EXPECT_TRUE(b.IsEmpty());  // NOLINT(bugprone-use-after-move)
    b.SetSize(4, 4);           // a moved-from bitmap takes a new size as any other
    EXPECT_EQ(b.Pixel(3, 3), 0u);
}

}  // namespace
