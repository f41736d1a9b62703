#include "pixel/sharpen_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "pixel/alpha.h"
#include "pixel/pixel_core.h"
#include "pixel/unsharp_simd.h"
#include "platform/numeric.h"

namespace pixel {

using platform::Round;

// ---- Unsharp mask ----

void UnsharpMaskExe(TBitmap* Bitmap, double Amount, double Radius, uint8_t Threshold)
{
    if (Bitmap == nullptr || Bitmap->Width() == 0 || Bitmap->Height() == 0) return;
    Amount = std::clamp(Amount, 0.01, 5.0);
    Radius = std::clamp(Radius, 0.1, 250.0);

    // The blurred copy: a temporary of this call, whoever ends up owning the
    // bitmap the blur hands back. The blur reads the picture into a copy of
    // its own, so it is handed the picture itself (not owned here).
    platform::TBitmapPtr blurred(platform::TBitmapPtr(), Bitmap);
    GaussianBlur(blurred, platform::Single(Radius), true);
    if (!blurred || blurred->Width() != Bitmap->Width() || blurred->Height() != Bitmap->Height()) return;

    TBitmapData blurData;
    ScopedMap blurMap(*blurred, blurData);
    if (!blurMap) return;
    ScopedMap dstMap(*Bitmap, DstData);
    if (!dstMap) return;

    const int width = Bitmap->Width();
    // Both unpadded with one pitch: slot i of the linear index is pixel i of
    // both, and a row is sharpened where it lies.
    const bool plain = DstData.Pitch == 4 * width && blurData.Pitch == DstData.Pitch;
    // Rows of the linear index touch only their own slots: bands may run on
    // several threads.
    PassRowsParallel(Bitmap->Height(), [&](int y) {
        TAlphaColor* slots = DstData.Slots();
        const int64_t first = static_cast<int64_t>(y) * width;
        if (plain) {
            unsharp_simd::SharpenRow(slots + first, blurData.Slots() + first, static_cast<size_t>(width), Amount,
                                     Threshold);
            return;
        }
        // The row's slots and the blurred pixels at the same places (its rows
        // may be laid out with another pitch than the picture's), gathered,
        // sharpened and put back.
        thread_local std::vector<TAlphaColor> row, blurredRow;
        row.resize(width);
        blurredRow.resize(width);
        for (int x = 0; x < width; ++x) {
            const int64_t slot = Fix(*Bitmap, first + x);
            row[x] = slots[slot];
            blurredRow[x] = PixelAtSlot(blurData, DstData, slot, width);
        }
        unsharp_simd::SharpenRow(row.data(), blurredRow.data(), static_cast<size_t>(width), Amount, Threshold);
        for (int x = 0; x < width; ++x) slots[Fix(*Bitmap, first + x)] = row[x];
    });
}

// ---- Motion-blur tables ----

namespace {

using Table = std::array<double, 181>;

// A table entry: the value to 14 decimal places (cut, not rounded: 45 degrees
// holds 0.70710678118654 in both tables). Double-precision sine and cosine
// miss the exact values 0, 0.5 and 1 by an ulp or so (sin 30 degrees comes
// out as 0.49999999999999994); those are held exactly, because Round(0.5 x i)
// must tie to even for odd i.
double TableEntry(double v)
{
    for (const double exact : {-1.0, -0.5, 0.0, 0.5, 1.0})
        if (std::fabs(v - exact) < 1e-12) return exact;
    return std::trunc(v * 1e14) / 1e14;
}

double Radians(int degrees) { return degrees * (std::numbers::pi / 180.0); }

const Table& CosTable()
{
    static const Table table = [] {
        Table t{};
        for (int a = 0; a <= 180; ++a) t[a] = TableEntry(std::cos(Radians(a - 90)));
        // The cosine of -90 and 90 degrees as the table has always held it:
        // a negligible negative value that rounds to 0 for every sample.
        t[0] = t[180] = -2.71050543121376E-20;
        return t;
    }();
    return table;
}

const Table& SinTable()
{
    static const Table table = [] {
        Table t{};
        for (int a = 0; a <= 180; ++a) t[a] = TableEntry(std::fabs(std::sin(Radians(a - 90))));
        return t;
    }();
    return table;
}

// Sums of 2 x Length + 1 samples for one row. While at most 257 samples are
// summed, the four channels are packed into 16-bit lanes of one 64-bit word
// (257 x 255 < 65536); longer lines use one lane per channel.
inline uint64_t PackLanes(TAlphaColor c)
{
    return (c & 0x00FF00FFull) | (static_cast<uint64_t>(c & 0xFF00FF00u) << 24);
}

struct Offset {
    int dx;
    int dy;
};

// acc[x] += sample of `row` at column x + dx clamped to 0..width-1.
template <class Add>
void AddShiftedRow(const TAlphaColor* row, int width, int dx, Add&& add)
{
    const int64_t lo64 = std::min<int64_t>(width, std::max<int64_t>(0, -static_cast<int64_t>(dx)));
    const int64_t hi64 = std::max<int64_t>(lo64, std::min<int64_t>(width, static_cast<int64_t>(width) - dx));
    const int lo = static_cast<int>(lo64), hi = static_cast<int>(hi64);
    for (int x = 0; x < lo; ++x) add(x, row[0]);
    for (int x = lo; x < hi; ++x) add(x, row[x + dx]);
    for (int x = hi; x < width; ++x) add(x, row[width - 1]);
}

}  // namespace

const std::array<double, 181>& costable = CosTable();
const std::array<double, 181>& sintable = SinTable();

void MBlur(const TBitmap& Src, TBitmap& Dst, int32_t Length, int32_t Angle)
{
    if (Src.Width() != Dst.Width() || Src.Height() != Dst.Height()) return;
    if (Angle < -90 || Angle > 90) return;
    if (Length < 0) Length = 0;
    if (&Src == &Dst) {
        // In place: blur from a copy, so no sample reads a pixel already blurred.
        const TBitmap copy(Src);
        MBlur(copy, Dst, Length, Angle);
        return;
    }

    // Offsets of the sample p1 for i = 1..Length; p2 is its mirror image.
    const int a = Angle + 90;
    std::vector<int64_t> S(static_cast<size_t>(Length) + 1, 0), C(static_cast<size_t>(Length) + 1, 0);
    for (int i = 1; i <= Length; ++i) {
        S[i] = Round(sintable[a] * i);
        C[i] = Round(costable[a] * i);
    }
    const int64_t SL = S[Length], CL = C[Length];
    const int sign = Angle < 0 ? -1 : 1;  // p1 runs left (negative angles) or right
    std::vector<Offset> offsets(static_cast<size_t>(Length));
    for (int i = 1; i <= Length; ++i) {
        int along = i, across = i;  // x and y distance of p1 from the pixel
        if (CL > SL)
            across = static_cast<int>(S[i]);
        else if (CL < SL)
            along = static_cast<int>(C[i]);
        offsets[i - 1] = {sign * along, -across};
    }

    TBitmapData srcData;
    ScopedMap srcMap(const_cast<TBitmap&>(Src), srcData);
    if (!srcMap) return;
    ScopedMap dstMap(Dst, DstData);
    if (!dstMap) return;

    const int width = Src.Width(), height = Src.Height();
    const uint32_t count = 2u * static_cast<uint32_t>(Length) + 1u;
    auto rowAt = [&](int64_t y) {
        return srcData.GetScanline(static_cast<int>(std::clamp<int64_t>(y, 0, height - 1)));
    };

    auto row = [&](int y) {
        TAlphaColor* out = DstData.GetScanline(y);
        const TAlphaColor* centre = srcData.GetScanline(y);
        // The row's sums, add(x, sample) for every sample of every pixel, in
        // a buffer of the calling thread's, kept from row to row.
        thread_local std::vector<uint64_t> scratch;
        std::vector<uint64_t>& acc = scratch;
        auto sum = [&](auto&& add) {
            for (int x = 0; x < width; ++x) add(x, centre[x]);
            for (const Offset& o : offsets) {
                AddShiftedRow(rowAt(static_cast<int64_t>(y) + o.dy), width, o.dx, add);
                AddShiftedRow(rowAt(static_cast<int64_t>(y) - o.dy), width, -o.dx, add);
            }
        };
        if (count <= 257) {
            acc.assign(static_cast<size_t>(width), 0);
            sum([&](int x, TAlphaColor c) { acc[x] += PackLanes(c); });
            for (int x = 0; x < width; ++x) {
                const uint64_t s = acc[x];
                const uint32_t b = static_cast<uint32_t>(s & 0xFFFF) / count;
                const uint32_t r = static_cast<uint32_t>((s >> 16) & 0xFFFF) / count;
                const uint32_t g = static_cast<uint32_t>((s >> 32) & 0xFFFF) / count;
                const uint32_t al = static_cast<uint32_t>(s >> 48) / count;
                out[x] = (al << 24) | (r << 16) | (g << 8) | b;
            }
        } else {
            acc.assign(4 * static_cast<size_t>(width), 0);
            sum([&](int x, TAlphaColor c) {
                uint64_t* p = &acc[4 * static_cast<size_t>(x)];
                p[0] += AlphaComponent(c);
                p[1] += RedComponent(c);
                p[2] += GreenComponent(c);
                p[3] += BlueComponent(c);
            });
            for (int x = 0; x < width; ++x) {
                const uint64_t* p = &acc[4 * static_cast<size_t>(x)];
                auto mean = [&](uint64_t v) { return static_cast<int32_t>(std::min<uint64_t>(255, v / count)); };
                out[x] = Color32(mean(p[1]), mean(p[2]), mean(p[3]), mean(p[0]));
            }
        }
    };

    // Rows read only Src, so they are computed in bands on several threads.
    PassRowsParallel(height, row);
}

}  // namespace pixel
