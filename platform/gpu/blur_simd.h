// The inner loops of the Gaussian and box blurs (GaussianBlurBitmap,
// BoxBlurBitmap), on rows of floats, vectorised with Highway and dispatched
// to the best instruction set of the machine at run time.
//
// A row of pixels while it is blurred is four planes of floats, `plane`
// floats apart: blue, green and red times alpha, then alpha. Every routine
// does the same single-precision operations, in the same order, on every
// float, whatever the instruction set (no fused multiply-add), so every
// machine gives the same bits.
//
// `count` is a number of floats and, like `plane`, a multiple of kBlurBlock;
// the buffers hold that many (the lanes past the useful ones are computed
// and left alone).
#pragma once

#include <cstddef>

#include "platform/bitmap.h"

namespace platform::blur_simd {

// Floats the vector routines handle at a time at most.
inline constexpr size_t kBlurBlock = 16;

// `floats` rounded up to whole blocks.
constexpr size_t Padded(size_t floats) { return (floats + kBlurBlock - 1) / kBlurBlock * kBlurBlock; }

// The planes at dst := the pixels of src (any count up to `plane`) as floats.
void Unpack(const TAlphaColor* src, size_t pixels, float* dst, size_t plane);

// Whether every one of the pixels is opaque (alpha 255).
bool Opaque(const TAlphaColor* src, size_t pixels);

// Whether the two runs of pixels have the same alphas, pixel by pixel.
bool SameAlphas(const TAlphaColor* a, const TAlphaColor* b, size_t pixels);

// Unpack for opaque pixels: the three colour planes only (times 255, as
// Unpack does); the alpha plane is left as it was.
void UnpackColours(const TAlphaColor* src, size_t pixels, float* dst, size_t plane);

// dst[0 .. pixels) := the blurred pixels of the planes at src back as
// straight pixels: colours times the reciprocal of alpha, rounded to nearest
// with ties to even, clamped to 0..255; below alpha 1/1000 a pixel has no
// colour.
void Pack(const float* src, size_t plane, TAlphaColor* dst, size_t pixels);

// Pack where every pixel's alpha is `alpha`: only the three colour planes
// are read.
void PackAlpha(const float* src, size_t plane, float alpha, TAlphaColor* dst, size_t pixels);

// sum := before x first + after x last.
void BoxStart(float* sum, const float* first, const float* last, float before, float after, size_t count);

// sum += add.
void Accumulate(float* sum, const float* add, size_t count);

// One step of an extended box's running sum:
// out := (sum + edge x (left + right)) x scale, then sum += right - leaving.
void BoxStep(float* sum, const float* left, const float* right, const float* leaving, float edge, float scale,
             float* out, size_t count);

// BoxStep on the four planes of a row, `plane` floats apart, its output
// packed (as Pack does) into dst[0 .. pixels), and its alpha plane kept in
// alphas (whole blocks).
void BoxStepPack(float* sum, const float* left, const float* right, const float* leaving, float edge, float scale,
                 size_t plane, TAlphaColor* dst, size_t pixels, float* alphas);

// BoxStepPack on the three colour planes, the alphas (a row of `pixels`
// floats, rounded up to whole blocks) given.
void BoxStepPackAlphas(float* sum, const float* left, const float* right, const float* leaving, float edge,
                       float scale, size_t plane, const float* alphas, TAlphaColor* dst, size_t pixels);

// out := k[0] x near[0] + k[1] x (near[1] + far[1]) + ... + k[r] x (near[r] + far[r]),
// added from left to right.
void Kernel(const float* const* near, const float* const* far, const float* k, int r, float* out, size_t count);

// Kernel on the four planes of a row, `plane` floats apart, its output
// packed (as Pack does) into dst[0 .. pixels), and its alpha plane kept in
// alphas (whole blocks).
void KernelPack(const float* const* near, const float* const* far, const float* k, int r, size_t plane,
                TAlphaColor* dst, size_t pixels, float* alphas);

// KernelPack on the three colour planes, the alphas given.
void KernelPackAlphas(const float* const* near, const float* const* far, const float* k, int r, size_t plane,
                      const float* alphas, TAlphaColor* dst, size_t pixels);

// KernelPack where every alpha the kernel would compute is `alpha` (the
// kernel applied to rows that all hold it): the three colour planes are
// computed and packed with that alpha. For kernels of positive weights
// adding up to 1 (Gaussian ones), whose colours need no clamping.
void KernelPackAlpha(const float* const* near, const float* const* far, const float* k, int r, size_t plane,
                     float alpha, TAlphaColor* dst, size_t pixels);

// One extended box (whole radius r, weight `edge` on the samples at r + 1,
// times `scale`) along n samples of lines lying side by side: sample i of
// all of them is the `stride` floats at in + i x stride (stride a multiple of
// kBlurBlock), written to the same place in out. Samples beyond either end
// repeat the end sample.
void BoxLine(const float* in, float* out, int n, size_t stride, int r, float edge, float scale);

}  // namespace platform::blur_simd
