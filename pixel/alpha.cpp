#include "pixel/alpha.h"

#include <algorithm>

#include "pixel/grey_keying.h"
#include "platform/hooks.h"

namespace pixel {

platform::TFilterPtr Filter;

namespace {

// The two bitmaps lay their pixels out alike, so one linear slot addresses
// the same pixel in both.
bool SameLayout(const TBitmapData& a, const TBitmapData& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.Pitch == b.Pitch;
}

// The pixel pair walk shared by the alpha routines: `mapped` (already mapped
// in its record) and the destination in DstData. With equal layouts the walk
// is by linear pixel index over the mapped bitmap, slot Fix(bitmap, i) in
// both; otherwise by (x, y) over the area the two have in common, so that
// nothing outside either bitmap is touched.
template <class Op>
void WalkPairs(const TBitmap& mapped, const TBitmapData& record, const TBitmap& destination, Op&& op)
{
    if (SameLayout(record, DstData)) {
        const int64_t count = static_cast<int64_t>(mapped.Width()) * mapped.Height();
        TAlphaColor* d = DstData.Slots();
        const TAlphaColor* m = record.Slots();
        const bool unpadded = DstData.Pitch == 4 * destination.Width();
        for (int64_t i = 0; i < count; ++i) {
            const int64_t slot = unpadded ? i : Fix(destination, i);
            d[slot] = op(m[slot], d[slot]);
        }
        return;
    }
    const int width = std::min(record.Width, DstData.Width);
    const int height = std::min(record.Height, DstData.Height);
    for (int y = 0; y < height; ++y) {
        const TAlphaColor* m = record.GetScanline(y);
        TAlphaColor* d = DstData.GetScanline(y);
        for (int x = 0; x < width; ++x) d[x] = op(m[x], d[x]);
    }
}

int32_t GreyLevel(TAlphaColor g)
{
    return (61 * RedComponent(g) + 174 * GreenComponent(g) + 21 * BlueComponent(g)) >> 8;
}

}  // namespace

void GaussianBlur(TBitmapPtr& bitmap, float radius, bool blurAlpha)
{
    if (!bitmap) return;
    auto copy = platform::MakeBitmap();
    copy->Assign(*bitmap);
    TBitmap mask;
    AlphaToGrayscale(mask, *bitmap);

    auto filter = platform::TFilterManager::FilterByName("GaussianBlur");
    Filter = filter;
    platform::Pause(200);
    filter->SetValueAsFloat("BlurAmount", platform::Single(static_cast<double>(radius) * 0.133333));
    filter->SetValueAsBitmap("Input", copy);
    bitmap = filter->ValueAsBitmap("output");
    filter->SetValueAsBitmap("Input", nullptr);  // the copy is freed with this call

    if (!blurAlpha) IntensityToAlpha(*bitmap, mask);
}

void IntensityToAlpha(TBitmap& destination, const TBitmap& grey)
{
    {
        TBitmapData greyData;
        ScopedMap greyMap(const_cast<TBitmap&>(grey), greyData);  // read only
        if (greyMap) {
            ScopedMap destinationMap(destination, DstData);
            if (destinationMap)
                WalkPairs(grey, greyData, destination,
                          [](TAlphaColor g, TAlphaColor d) { return SetAlpha(d, GreyLevel(g)); });
        }
    }
    CleanBitmap(destination);
}

void IntensityToAlpha2(TBitmap& destination, const TBitmap& grey)
{
    {
        TBitmapData greyData;
        ScopedMap greyMap(const_cast<TBitmap&>(grey), greyData);  // read only
        if (greyMap) {
            ScopedMap destinationMap(destination, DstData);
            if (destinationMap) {
                const int width = std::min(grey.Width(), destination.Width());
                const int height = std::min(grey.Height(), destination.Height());
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        DstData.SetPixel(x, y, SetAlpha(DstData.GetPixel(x, y), GreyLevel(greyData.GetPixel(x, y))));
            }
        }
    }
    CleanBitmap(destination);
}

void MergeAlpha(const TBitmap& mask, TBitmap& target)
{
    {
        TBitmapData maskData;
        ScopedMap maskMap(const_cast<TBitmap&>(mask), maskData);  // read only
        if (maskMap) {
            ScopedMap targetMap(target, DstData);
            if (targetMap)
                WalkPairs(mask, maskData, target, [](TAlphaColor m, TAlphaColor t) {
                    const int32_t limit = BlueComponent(m);
                    return limit < AlphaComponent(t) ? SetAlpha(t, limit) : t;
                });
        }
    }
    if (FDest) CleanBitmap(*FDest);
    if (FDest.get() != &target) CleanBitmap(target);
}

}  // namespace pixel
