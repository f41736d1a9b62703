// The executor's whole-bitmap copy: banded over the workers for large
// bitmaps of one size, a plain assignment otherwise; the same bytes with one
// worker and many, padded rows included.
#include <gtest/gtest.h>

#include "chain/bitmap_copy.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"

namespace {

using platform::TBitmap;

TEST(BitmapCopy, SameBytesWithOneWorkerAndManyAndAcrossSizes)
{
    const int workers = platform::WorkerCount();
    const TBitmap source = testing_support::NoiseBitmap(1100, 700, 3);  // about 3 MB: banded
    for (int count : {1, 4}) {
        platform::SetWorkerCount(count);
        TBitmap target(1100, 700);
        chain::CopyBitmap(target, source);
        EXPECT_TRUE(testing_support::SamePixels(target, source)) << count;
    }
    platform::SetWorkerCount(workers);

    TBitmap small(3, 3);
    chain::CopyBitmap(small, source);  // another size: assigned
    EXPECT_TRUE(testing_support::SamePixels(small, source));

    TBitmap padded = TBitmap::WithPitch(1100, 700, 4 * 1104);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1100; ++x) padded.SetPixel(x, y, source.Pixel(x, y));
    TBitmap same = TBitmap::WithPitch(1100, 700, 4 * 1104);
    chain::CopyBitmap(same, padded);
    EXPECT_TRUE(testing_support::SamePixels(same, source));
    TBitmap plain(1100, 700);  // another pitch: assigned, pitch taken over
    chain::CopyBitmap(plain, padded);
    EXPECT_EQ(plain.Pitch(), 4 * 1104);
    EXPECT_TRUE(testing_support::SamePixels(plain, source));
}

}  // namespace
