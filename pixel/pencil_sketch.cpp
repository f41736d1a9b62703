#include "pixel/pencil_sketch.h"

#include <algorithm>

#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/levels.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace pixel {

namespace {

// A linear pass over `bitmap` through DstData: yield before each row's worth
// of pixels, stop at once on FlagEnd; CleanBitmap on every way out. Each
// pixel depends on itself alone, so bands of rows run on the workers.
template <class Op>
void LinearPass(TBitmap& bitmap, Op&& op)
{
    {
        ScopedMap map(bitmap, DstData);
        if (map) {
            const int width = bitmap.Width();
            TAlphaColor* slots = DstData.Slots();
            PassRowsParallel(bitmap.Height(), [&](int y) {
                for (int x = 0; x < width; ++x) {
                    TAlphaColor& p = slots[Fix(bitmap, static_cast<int64_t>(y) * width + x)];
                    op(p);
                }
            });
        }
    }
    CleanBitmap(bitmap);
}

}  // namespace

void Desaturate32(TBitmap& Bitmap)
{
    LinearPass(Bitmap, [](TAlphaColor& p) {
        const int32_t r = RedComponent(p), g = GreenComponent(p), b = BlueComponent(p);
        if (AlphaComponent(p) == 0 || (r == g && g == b)) return;
        const int32_t v = CLAMP0255(static_cast<int32_t>(platform::Round(0.299 * r + 0.587 * g + 0.114 * b)));
        p = Gray32(v, AlphaComponent(p));
    });
}

void InverseBitmap32(TBitmap& Bitmap)
{
    LinearPass(Bitmap, [](TAlphaColor& p) { p ^= 0x00FFFFFFu; });
}

TAlphaColor ColorDodgeBlend(TAlphaColor Top, TAlphaColor Base)
{
    auto dodge = [](int32_t top, int32_t base) {
        if (base == 255) return 255;
        return std::min(255, base * 255 / std::max(1, 255 - top));
    };
    return Color32(dodge(RedComponent(Top), RedComponent(Base)), dodge(GreenComponent(Top), GreenComponent(Base)),
                   dodge(BlueComponent(Top), BlueComponent(Base)), AlphaComponent(Base));
}

void PencilSketchExe(const TBitmap* Src, TBitmap* Dst, int32_t Radius, float Value)
{
    PencilSketchScaled(Src, Dst, static_cast<float>(CLAMP(Radius, 1, 20)), 0.0f, Value);
}

void PencilSketchScaled(const TBitmap* Src, TBitmap* Dst, float Radius, float Smoothing, float Value)
{
    if (Src == nullptr || Dst == nullptr) return;

    // A: the inverted, blurred grey picture; B: the grey picture. Both are
    // temporaries of this call (the blur hands back a bitmap of its own,
    // which A then holds).
    platform::TBitmapPtr A = platform::MakeBitmap();
    A->Assign(*Src);
    Desaturate32(*A);
    if (Smoothing > 0.0f) {
        GaussianBlur(A, Smoothing, true);
        if (!A) return;
    }
    // B, the grey picture, is had back by inverting the blur's input again
    // (an exact round trip over unpadded rows), so it is not held beside the
    // blur's input and output; padded rows keep a copy.
    const bool roundTrip = A->Pitch() == 4 * A->Width();
    TBitmap kept;
    if (!roundTrip) kept = *A;
    InverseBitmap32(*A);
    platform::TBitmapPtr inverted = A;
    GaussianBlur(A, Radius, true);
    if (!A) return;
    if (roundTrip) {
        if (A == inverted) kept = *inverted;  // the blur gave its input back: a copy is inverted
        // InverseBitmap32 over unpadded rows, without its yields: a stop
        // asked for before this point ends the pass below at its first row.
        TBitmap& grey = A == inverted ? kept : *inverted;
        platform::ParallelFor(0, grey.Height(), [&](int y) {
            TAlphaColor* row = grey.ScanLine(y);
            for (int x = 0; x < grey.Width(); ++x) row[x] ^= 0x00FFFFFFu;
        });
    }
    TBitmap& B = roundTrip && A != inverted ? *inverted : kept;
    if (A->Width() != B.Width() || A->Height() != B.Height()) return;

    {
        TBitmapData aData;
        ScopedMap aMap(*A, aData);
        if (!aMap) return;
        ScopedMap bMap(B, DstData);
        if (!bMap) return;
        const int width = B.Width();
        TAlphaColor* slots = DstData.Slots();
        // Each pixel reads A and itself only: bands of rows on the workers.
        const bool done = PassRowsParallel(B.Height(), [&](int y) {
            for (int x = 0; x < width; ++x) {
                const int64_t slot = Fix(B, static_cast<int64_t>(y) * width + x);
                // A's pixel at the same place (the blur lays its rows out
                // with a pitch of its own).
                const TAlphaColor top = PixelAtSlot(aData, DstData, slot, width);
                slots[slot] = ColorDodgeBlend(top, slots[slot]);
            }
        });
        if (!done) return;  // Dst keeps what it held
    }
    // B's pixels move into Dst; the blurred pictures are given back before
    // the levels pass, which works on a copy.
    *Dst = std::move(B);
    A.reset();
    inverted.reset();
    kept = TBitmap();
    CleanBitmap(*Dst);
    LevelsAdjustment(*Dst, Value, 0, 0, 0);
}

}  // namespace pixel
