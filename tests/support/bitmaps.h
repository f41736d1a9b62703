// Small bitmap fixtures shared by the bitmap tests.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace testing_support {

using platform::TAlphaColor;
using platform::TBitmap;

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

// FNV-1a over the pixels in row order, continuing from `hash`: a short
// fingerprint of a whole picture, for comparing against a recorded result.
inline uint64_t PixelHash(const TBitmap& b, uint64_t hash = 14695981039346656037ull)
{
    auto add = [&hash](uint32_t v) {
        for (int k = 0; k < 4; ++k, v >>= 8) hash = (hash ^ (v & 0xFFu)) * 1099511628211ull;
    };
    add(static_cast<uint32_t>(b.Width()));
    add(static_cast<uint32_t>(b.Height()));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) add(b.Pixel(x, y));
    return hash;
}

// A pixel's colour channels as ints, for oracles written channel by channel.
namespace channels {
inline int R(TAlphaColor c) { return static_cast<int>((c >> 16) & 0xFFu); }
inline int G(TAlphaColor c) { return static_cast<int>((c >> 8) & 0xFFu); }
inline int B(TAlphaColor c) { return static_cast<int>(c & 0xFFu); }
}  // namespace channels

}  // namespace testing_support
