#include "pixel/convolution.h"

#include <algorithm>
#include <cstring>

#include "pixel/pass_simd.h"
#include "platform/thread_pool.h"

namespace pixel {

namespace {

// Weighted sums of red, green and blue over `n` neighbours, each divided by
// the divisor (truncating toward zero) and clamped to a byte.
template <int N>
inline TAlphaColor Convolve(const std::array<int32_t, N * N>& k, int32_t d, const TAlphaColor* const* rows, int32_t x,
                            TAlphaColor own)
{
    int32_t r = 0, g = 0, b = 0;
    for (int i = 0; i < N; ++i) {
        const TAlphaColor* row = rows[i] + x;
        for (int j = 0; j < N; ++j) {
            const int32_t w = k[i * N + j];
            const TAlphaColor c = row[j];
            r += w * RedComponent(c);
            g += w * GreenComponent(c);
            b += w * BlueComponent(c);
        }
    }
    return Color32(clamp(r / d), clamp(g / d), clamp(b / d), AlphaComponent(own));
}

}  // namespace

void ConvolveI5x5(const TKernel5x5& kernel, uint16_t divisor, TBitmap& bitmap)
{
    const TKernel5x5 k = kernel;
    const int32_t d = divisor == 0 ? 1 : divisor;
    TBitmap copy = bitmap;
    ScopedMap dst(bitmap, DstData);
    if (!dst) return;
    ScopedMap src(copy, SrcData);
    if (!src) return;
    const int32_t W = bitmap.Width();
    const int32_t H = bitmap.Height();
    // Rows 2..H-3 each yield, even when the picture is too narrow for a column.
    if (H < 5) return;
    PassRowsParallel(H - 4, [&](int i) {
        const int32_t y = i + 2;
        const TAlphaColor* rows[5];
        for (int r = 0; r < 5; ++r) rows[r] = SrcData.GetScanline(y + r - 2);
        TAlphaColor* out = DstData.GetScanline(y);
        // Neighbour (x + c - 2) of pixel x is slot c of rows[r] + (x - 2).
        for (int32_t x = 2; x <= W - 3; ++x) out[x] = Convolve<5>(k, d, rows, x - 2, rows[2][x]);
    });
}

void Adjust(const TKernel3x3& kernel, uint16_t divisor, TBitmap& bitmap)
{
    const TKernel3x3 k = kernel;
    const int32_t d = divisor == 0 ? 1 : divisor;
    const int32_t W = bitmap.Width();
    const int32_t H = bitmap.Height();
    if (W <= 0 || H <= 0) return;

    // The picture with a one-pixel ring: beyond each edge the opposite edge,
    // at the corners the picture's nearest corner pixel. Exact copies.
    // Every pixel of the ring picture is written below, its rows in blocks on
    // the workers (a plain copy: no yield).
    TBitmap work = TBitmap::ForOverwrite(W + 2, H + 2);
    const size_t rowBytes = static_cast<size_t>(W) * 4;
    platform::ParallelForBlocks(0, H, 32, [&](int top, int bottom) {
        for (int32_t y = top; y < bottom; ++y) {
            TAlphaColor* w = work.ScanLine(y + 1);
            const TAlphaColor* p = bitmap.ScanLine(y);
            std::memcpy(w + 1, p, rowBytes);
            w[0] = p[W - 1];
            w[W + 1] = p[0];
        }
    });
    std::memcpy(work.ScanLine(0) + 1, bitmap.ScanLine(H - 1), rowBytes);
    std::memcpy(work.ScanLine(H + 1) + 1, bitmap.ScanLine(0), rowBytes);
    work.SetPixel(0, 0, bitmap.Pixel(0, 0));
    work.SetPixel(W + 1, 0, bitmap.Pixel(W - 1, 0));
    work.SetPixel(0, H + 1, bitmap.Pixel(0, H - 1));
    work.SetPixel(W + 1, H + 1, bitmap.Pixel(W - 1, H - 1));

    ScopedMap dst(bitmap, DstData);
    if (!dst) return;
    ScopedMap src(work, SrcData);
    if (!src) return;
    const bool vectors = pass_simd::HandlesKernel(k.data());
    PassRowsParallel(H, [&](int y) {
        const TAlphaColor* rows[3] = {SrcData.GetScanline(y), SrcData.GetScanline(y + 1), SrcData.GetScanline(y + 2)};
        TAlphaColor* out = DstData.GetScanline(y);
        // Whole vectors first when the sums fit a float, the rest pixel by pixel.
        const int32_t done =
            vectors ? static_cast<int32_t>(pass_simd::ConvolveRow(rows, k.data(), d, out, static_cast<size_t>(W))) : 0;
        for (int32_t x = done; x < W; ++x) out[x] = Convolve<3>(k, d, rows, x, rows[1][x + 1]);
    });
}

void FindEdgesLaplace(TBitmap& bitmap) { ConvolveI5x5(kLaplaceKernel, 1, bitmap); }
void HighPass2(TBitmap& bitmap) { ConvolveI5x5(kHighPass5x5Kernel, 1, bitmap); }
void Sharpen(TBitmap& bitmap) { Adjust(kSharpenKernel, 8, bitmap); }
void SoftenVeryLess(TBitmap& bitmap) { Adjust(kSoftenKernel, 10, bitmap); }
void ColorEmboss(TBitmap& bitmap) { Adjust(kColorEmbossKernel, 1, bitmap); }
void EdgeEmbossMore(TBitmap& bitmap) { Adjust(kEdgeEmbossMoreKernel, 1, bitmap); }
void HiPass(TBitmap& bitmap) { Adjust(kHiPassKernel, 1, bitmap); }

TKernel3x3 RotatedReliefKernel(uint16_t angle)
{
    // Positions: 0 TL, 1 T, 2 TR, 3 L, 4 C, 5 R, 6 BL, 7 B, 8 BR.
    TKernel3x3 k = kReliefKernel;
    for (int step = 0; step < angle / 45; ++step) {
        const TKernel3x3 o = k;
        k[0] = o[1];
        k[1] = o[2];
        k[2] = o[5];
        k[5] = o[8];
        k[8] = o[7];
        k[7] = o[6];
        k[6] = o[3];
        k[3] = o[0];
    }
    return k;
}

void EdgeEmbossLess2(TBitmap& bitmap, uint16_t divisor, uint16_t angle)
{
    Adjust(RotatedReliefKernel(angle), divisor, bitmap);
}

}  // namespace pixel
