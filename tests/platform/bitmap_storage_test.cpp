// The storage of TBitmap: a bitmap made for overwriting is not cleared, so
// every other way to a size must still clear or copy all of it, also when
// the room of an earlier, larger content is reused.
#include <gtest/gtest.h>

#include <utility>

#include "platform/bitmap.h"
#include "support/bitmaps.h"

namespace {

using platform::TBitmap;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

TEST(BitmapStorage, SizesClearAndCopiesCopyWhateverTheRoomHeld)
{
    TBitmap b = TBitmap::ForOverwrite(30, 20);
    EXPECT_EQ(b.Width(), 30);
    EXPECT_EQ(b.Height(), 20);
    EXPECT_EQ(b.Pitch(), 120);
    b.Clear(0xFFFFFFFFu);
    b.SetSize(20, 25);  // smaller than the room: reused
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(b.Pixel(x, y), 0u) << x << "," << y;

    for (const auto& [w, h] : {std::pair{7, 3}, std::pair{40, 31}, std::pair{1, 1}}) {
        const TBitmap source = NoiseBitmap(w, h, static_cast<uint32_t>(w));
        b.Clear(0xFFFFFFFFu);
        b.Assign(source);
        EXPECT_TRUE(SamePixels(b, source));
        EXPECT_EQ(b.Pitch(), source.Pitch());
    }
    const TBitmap padded = TBitmap::WithPitch(5, 4, 32);
    b = TBitmap::ForOverwrite(50, 50);
    b.Clear(0xFFFFFFFFu);
    b = padded;
    EXPECT_EQ(b.Pitch(), 32);
    for (int y = 0; y < 4; ++y)
        for (int s = 0; s < 8; ++s) EXPECT_EQ(b.ScanLine(y)[s], 0u);
    EXPECT_TRUE(TBitmap::ForOverwrite(0, 9).IsEmpty());
}

}  // namespace
