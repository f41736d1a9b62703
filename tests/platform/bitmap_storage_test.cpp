// The storage of TBitmap: a bitmap made for overwriting is not cleared, so
// every other way to a size must still clear or copy all of it, also when
// the room of an earlier, larger content is reused. Large bitmaps are copied
// and cleared in pieces over the workers: the same bytes with one and many,
// padding and the last, partial piece included.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "platform/bitmap.h"
#include "platform/thread_pool.h"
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

TEST(BitmapStorage, LargeCopiesAndClearsGiveTheSameBytesOnAnyNumberOfWorkers)
{
    const int workers = platform::WorkerCount();
    // About 11 MB in rows of 4 x 1503 bytes: neither the start nor the end
    // falls on a piece's boundary.
    const TBitmap noise = NoiseBitmap(1500, 1900, 3);
    TBitmap source = TBitmap::WithPitch(1500, 1900, 4 * 1503);
    for (int y = 0; y < source.Height(); ++y)
        for (int s = 0; s < 1503; ++s) source.ScanLine(y)[s] = noise.Pixel(s % 1500, y) ^ static_cast<uint32_t>(s);
    const auto sameSlots = [](const TBitmap& a, const TBitmap& b) {
        return a.Pitch() == b.Pitch() && a.Height() == b.Height() &&
               std::equal(a.Bits(), a.Bits() + static_cast<size_t>(a.Pitch()) * a.Height(), b.Bits());
    };
    const auto allSlots = [](const TBitmap& b, uint32_t v) {
        const auto* s = reinterpret_cast<const uint32_t*>(b.Bits());
        return std::all_of(s, s + static_cast<size_t>(b.Pitch()) / 4 * b.Height(), [v](uint32_t x) { return x == v; });
    };
    for (const int count : {1, 3, 8}) {
        SCOPED_TRACE(count);
        platform::SetWorkerCount(count);
        const TBitmap fresh(source);  // new memory
        EXPECT_TRUE(sameSlots(fresh, source));
        TBitmap reused = TBitmap::ForOverwrite(2000, 2000);  // room enough
        reused = source;
        EXPECT_TRUE(sameSlots(reused, source));
        reused.Clear(0xFF0080FFu);
        EXPECT_TRUE(allSlots(reused, 0xFF0080FFu));
        reused.SetSize(1400, 1950);
        EXPECT_TRUE(allSlots(reused, 0u));
        EXPECT_TRUE(allSlots(TBitmap::WithPitch(1500, 1900, 4 * 1600), 0u));
    }
    platform::SetWorkerCount(workers);
}

}  // namespace
