// Small bitmap fixtures shared by the bitmap tests.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace testing_support {

using platform::TAlphaColor;
using platform::TBitmap;

// FNV-1a over the pixels, row by row (pitch padding left out): a short name
// for a whole picture, so that a test can hold the pixels a routine gave.
inline uint64_t PixelHash(const TBitmap& b)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TAlphaColor c = b.Pixel(x, y);
            for (int k = 0; k < 4; ++k) h = (h ^ ((c >> (8 * k)) & 0xFF)) * 0x100000001B3ull;
        }
    return h;
}

// A bitmap of one colour.
inline TBitmap Filled(int width, int height, TAlphaColor color)
{
    TBitmap b(width, height);
    b.Clear(color);
    return b;
}

// A bitmap of pseudo-random pixels (all four channels), the same for a seed.
inline TBitmap NoiseBitmap(int width, int height, uint32_t seed)
{
    TBitmap b(width, height);
    uint32_t s = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            b.SetPixel(x, y, s);
        }
    return b;
}

// NoiseBitmap made opaque: pseudo-random colours, alpha 255.
inline TBitmap OpaqueNoiseBitmap(int width, int height, uint32_t seed)
{
    TBitmap b = NoiseBitmap(width, height, seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b.SetPixel(x, y, b.Pixel(x, y) | 0xFF000000u);
    return b;
}

// Opaque pixels that each hold y * 1000 + x, so a pixel tells where it came
// from (distinct while the width stays below 1000).
inline TBitmap Numbered(int width, int height)
{
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(y * 1000 + x));
    return b;
}

// Same size and the same pixels (padding slots are not compared).
inline bool SamePixels(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

}  // namespace testing_support
