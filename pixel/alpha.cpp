#include "pixel/alpha.h"

#include <algorithm>
#include <atomic>

#include "pixel/grey_keying.h"
#include "platform/hooks.h"
#include "platform/thread_pool.h"

namespace pixel {

platform::TFilterPtr Filter;

namespace {

// The two bitmaps lay their pixels out alike, so one linear slot addresses
// the same pixel in both.
bool SameLayout(const TBitmapData& a, const TBitmapData& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.Pitch == b.Pitch;
}

// The pixels of the area `record` and DstData have in common, pair by pair
// by (x, y), so that nothing outside either bitmap is touched.
// Each pair is independent of the others, so rows go to the workers.
template <class Op>
void WalkByPosition(const TBitmapData& record, Op&& op)
{
    const int width = std::min(record.Width, DstData.Width);
    const int height = std::min(record.Height, DstData.Height);
    const TBitmapData destination = DstData;
    platform::ParallelFor(0, std::max(0, height), [&](int y) {
        const TAlphaColor* m = record.GetScanline(y);
        TAlphaColor* d = destination.GetScanline(y);
        for (int x = 0; x < width; ++x) d[x] = op(m[x], d[x]);
    });
}

// The pixel pair walk shared by the alpha routines: `mapped` (already mapped
// in its record) and the destination in DstData. With equal layouts the walk
// is by linear pixel index over the mapped bitmap, slot Fix(bitmap, i) in
// both; otherwise by (x, y) over the area the two have in common.
template <class Op>
void WalkPairs(const TBitmap& mapped, const TBitmapData& record, const TBitmap& destination, Op&& op)
{
    if (!SameLayout(record, DstData)) return WalkByPosition(record, op);
    const int64_t count = static_cast<int64_t>(mapped.Width()) * mapped.Height();
    TAlphaColor* d = DstData.Slots();
    const TAlphaColor* m = record.Slots();
    // Distinct indices give distinct slots, so pieces of the index range go
    // to the workers.
    constexpr int64_t kPiece = int64_t{1} << 18;
    const bool unpadded = DstData.Pitch == 4 * destination.Width();
    platform::ParallelFor(0, static_cast<int>((count + kPiece - 1) / kPiece), [&](int piece) {
        const int64_t end = std::min(count, (piece + 1) * kPiece);
        if (unpadded) {  // slot i is pixel i
            for (int64_t i = piece * kPiece; i < end; ++i) d[i] = op(m[i], d[i]);
            return;
        }
        for (int64_t i = piece * kPiece; i < end; ++i) {
            const int64_t slot = Fix(destination, i);
            d[slot] = op(m[slot], d[slot]);
        }
    });
}

// Maps `other` (read only) into a record of its own and `destination` into
// DstData, runs walk(record), and unmaps both. Nothing runs when either
// cannot be mapped.
template <class Walk>
void WithMappedPair(const TBitmap& other, TBitmap& destination, Walk&& walk)
{
    TBitmapData record;
    ScopedMap otherMap(const_cast<TBitmap&>(other), record);  // read only
    if (!otherMap) return;
    ScopedMap destinationMap(destination, DstData);
    if (destinationMap) walk(record);
}

// The destination pixel with the grey pixel's intensity
// ((61 R + 174 G + 21 B) shr 8) as its alpha.
TAlphaColor IntensityAsAlpha(TAlphaColor grey, TAlphaColor d)
{
    return SetAlpha(d, (61 * RedComponent(grey) + 174 * GreenComponent(grey) + 21 * BlueComponent(grey)) >> 8);
}

}  // namespace

void GaussianBlur(TBitmapPtr& bitmap, float radius, bool blurAlpha)
{
    if (!bitmap) return;
    // The filter only reads its input and the output is a new bitmap, so the
    // input is the caller's bitmap itself (held here until the end of the
    // call) rather than a copy of it.
    const TBitmapPtr input = bitmap;

    auto filter = platform::TFilterManager::FilterByName("GaussianBlur");
    Filter = filter;
    platform::Pause(200);
    filter->SetValueAsFloat("BlurAmount", platform::Single(static_cast<double>(radius) * 0.133333));
    filter->SetValueAsBitmap("Input", input);
    bitmap = filter->ValueAsBitmap("output");
    filter->SetValueAsBitmap("Input", nullptr);  // the filter keeps no reference to the input

    // The output is unpadded, so this is exactly IntensityToAlpha with the
    // input's grey alpha mask, in one parallel pass.
    if (!blurAlpha) TransferAlpha(*bitmap, *input);
}

void TransferAlpha(TBitmap& destination, const TBitmap& source)
{
    const int width = std::min(destination.Width(), source.Width());
    const int height = std::min(destination.Height(), source.Height());
    platform::ParallelFor(0, std::max(0, height), [&](int y) {
        const TAlphaColor* from = source.ScanLine(y);
        TAlphaColor* to = destination.ScanLine(y);
        for (int x = 0; x < width; ++x) to[x] = (to[x] & 0x00FFFFFFu) | (from[x] & 0xFF000000u);
    });
    CleanBitmap(destination);
}

void IntensityToAlpha(TBitmap& destination, const TBitmap& grey)
{
    WithMappedPair(grey, destination,
                   [&](const TBitmapData& greyData) { WalkPairs(grey, greyData, destination, IntensityAsAlpha); });
    CleanBitmap(destination);
}

void IntensityToAlpha2(TBitmap& destination, const TBitmap& grey)
{
    WithMappedPair(grey, destination, [](const TBitmapData& greyData) { WalkByPosition(greyData, IntensityAsAlpha); });
    CleanBitmap(destination);
}

bool Opaque(const TBitmap& bitmap)
{
    // Bands of rows on the workers; a band that finds a pixel not opaque
    // ends the others' search.
    std::atomic<bool> opaque{true};
    platform::ParallelForBlocks(0, bitmap.Height(), 64, [&](int top, int bottom) {
        for (int y = top; y < bottom && opaque.load(std::memory_order_relaxed); ++y) {
            const TAlphaColor* row = bitmap.ScanLine(y);
            TAlphaColor all = 0xFF000000u;
            for (int x = 0; x < bitmap.Width(); ++x) all &= row[x];
            if ((all & 0xFF000000u) != 0xFF000000u) opaque = false;
        }
    });
    return opaque;
}

void MergeAlpha(const TBitmap& mask, TBitmap& target)
{
    WithMappedPair(mask, target, [&](const TBitmapData& maskData) {
        WalkPairs(mask, maskData, target, [](TAlphaColor m, TAlphaColor t) {
            const int32_t limit = BlueComponent(m);
            return limit < AlphaComponent(t) ? SetAlpha(t, limit) : t;
        });
    });
    if (FDest) CleanBitmap(*FDest);
    if (FDest.get() != &target) CleanBitmap(target);
}

}  // namespace pixel
