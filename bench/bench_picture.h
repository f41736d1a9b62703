// The picture the benchmarks work on: 3500 x 2333 (about 8 megapixels, the
// largest working size of the application). bench/run.sh points
// SOLVENDRA_BENCH_PHOTO at a real photo, scaled to that size; without it a
// synthetic picture stands in: smooth ramps crossed by a pseudo-random texture.
// The top quarter is partly transparent in both, so alpha handling does real work.
#pragma once

#include <QImage>
#include <cstdint>
#include <cstdlib>

#include "platform/bitmap.h"

namespace bench_support {

inline constexpr int kWidth = 3500;
inline constexpr int kHeight = 2333;

// The bench picture at any size (the photo scaled, or the synthetic one).
inline platform::TBitmap MakeBenchPicture(int kWidth, int kHeight)
{
    platform::TBitmap b;
    if (const char* path = std::getenv("SOLVENDRA_BENCH_PHOTO")) {
        const QImage photo(path);
        if (!photo.isNull())
            b = platform::TBitmap::FromQImage(
                photo.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    if (b.IsEmpty()) {
        b.SetSize(kWidth, kHeight);
        uint32_t s = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                s = s * 1664525u + 1013904223u;
                const uint32_t noise = s >> 27;
                b.SetPixel(x, y,
                           0xFF000000u | (((x * 255u / kWidth + noise) & 0xFF) << 16) |
                               (((y * 255u / kHeight) ^ noise) << 8) | ((x + y) & 0xFFu));
            }
    }
    for (int y = 0; y < kHeight / 4; ++y)
        for (int x = 0; x < kWidth; ++x) b.SetPixel(x, y, (b.Pixel(x, y) & 0x00FFFFFFu) | ((x * 255u / kWidth) << 24));
    return b;
}

inline platform::TBitmap MakeBenchPicture() { return MakeBenchPicture(kWidth, kHeight); }

// Made once per benchmark program.
inline const platform::TBitmap& BenchPicture()
{
    static const platform::TBitmap picture = MakeBenchPicture();
    return picture;
}

}  // namespace bench_support
