// Integer convolutions of the pixel toolbox and the kernel presets built on
// them. Both convolutions work in place, read every neighbour from an
// unchanged copy, filter red, green and blue (alpha is kept) and bring each
// channel back with a clamp of (weighted sum) div divisor; a divisor of 0
// counts as 1. Kernels are row-major, top row first, applied unmirrored.
#pragma once

#include <array>
#include <cstdint>

#include "pixel/pixel_core.h"

namespace pixel {

using TKernel5x5 = std::array<int32_t, 25>;
using TKernel3x3 = std::array<int32_t, 9>;

// 5 x 5 convolution; the two outermost rows and columns keep their pixels,
// and a bitmap less than 5 pixels wide or high is left unchanged.
void ConvolveI5x5(const TKernel5x5& kernel, uint16_t divisor, TBitmap& bitmap);

// 3 x 3 convolution over the whole picture. Beyond an edge the picture wraps
// around to the opposite edge; the corner neighbours repeat the corner pixel.
void Adjust(const TKernel3x3& kernel, uint16_t divisor, TBitmap& bitmap);

// Preset kernels.
inline constexpr TKernel5x5 kLaplaceKernel = {-1, -3, -4, -3, -1, -3, 0,  6,  0,  -3, -4, 6, 20,
                                              6,  -4, -3, 0,  6,  0,  -3, -1, -3, -4, -3, -1};
inline constexpr TKernel5x5 kHighPass5x5Kernel = {-1, -1, -1, -1, -1, -1, 1,  2,  1,  -1, -1, 2, 5,
                                                  2,  -1, -1, 1,  2,  1,  -1, -1, -1, -1, -1, -1};
inline constexpr TKernel3x3 kSharpenKernel = {-1, -1, -1, -1, 16, -1, -1, -1, -1};
inline constexpr TKernel3x3 kSoftenKernel = {0, 1, 0, 1, 6, 1, 0, 1, 0};
inline constexpr TKernel3x3 kColorEmbossKernel = {-1, -1, 0, -1, 1, 1, 0, 1, 1};
inline constexpr TKernel3x3 kEdgeEmbossMoreKernel = {2, 0, 2, 0, 1, 0, 2, 0, -6};
inline constexpr TKernel3x3 kHiPassKernel = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
inline constexpr TKernel3x3 kReliefKernel = {0, 100, 0, 100, 0, -200, 0, 100, 0};

void FindEdgesLaplace(TBitmap& bitmap);  // 5 x 5 Laplacian, divisor 1
void HighPass2(TBitmap& bitmap);         // 5 x 5 high pass, divisor 1
void Sharpen(TBitmap& bitmap);           // divisor 8
void SoftenVeryLess(TBitmap& bitmap);    // divisor 10
void ColorEmboss(TBitmap& bitmap);       // divisor 1
void EdgeEmbossMore(TBitmap& bitmap);    // divisor 1
void HiPass(TBitmap& bitmap);            // divisor 1

// The relief kernel with its outer ring moved one place counter-clockwise
// angle div 45 times (so 360 behaves as 0).
TKernel3x3 RotatedReliefKernel(uint16_t angle);
// Adjust with the rotated relief kernel and the caller's divisor.
void EdgeEmbossLess2(TBitmap& bitmap, uint16_t divisor, uint16_t angle);

}  // namespace pixel
