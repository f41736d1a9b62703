// Pass helpers shared by the filter topics: linear-index access to mapped
// bitmaps whose rows may be padded, and the choice between a banded parallel
// pass and a serial one.
//
// "Pixel i" of a mapped bitmap is the slot FixMap(bitmap, record, i): the
// linear pixel index of the pixel-pass convention. With unpadded rows that is
// simply row i div width, column i mod width, and the helpers hand out the
// mapped rows themselves; with padded rows they gather and scatter through
// the slots, so results are those of a walk by linear index in both cases.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pixel/pixel_core.h"

namespace filters::pass {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapData;

inline bool Unpadded(const TBitmap& bitmap, const TBitmapData& record) { return record.Pitch == 4 * bitmap.Width(); }

// The pixels 0..width x height - 1 of a mapped bitmap in linear order: the
// mapped data itself when rows are unpadded, else a gathered copy in `copy`.
inline const TAlphaColor* LinearPixels(const TBitmap& bitmap, const TBitmapData& record, std::vector<TAlphaColor>& copy)
{
    if (Unpadded(bitmap, record)) return record.Slots();
    const int64_t count = static_cast<int64_t>(bitmap.Width()) * bitmap.Height();
    copy.resize(static_cast<std::size_t>(count));
    const TAlphaColor* slots = record.Slots();
    for (int64_t i = 0; i < count; ++i) copy[static_cast<std::size_t>(i)] = slots[pixel::FixMap(bitmap, record, i)];
    return copy.data();
}

// Calls body(row) with the pixels y x width .. y x width + width - 1 of a
// mapped bitmap as one writable array; what body leaves there is the new
// content of those pixels.
template <class Body>
void WithLinearRow(const TBitmap& bitmap, const TBitmapData& record, int y, Body&& body)
{
    const int width = bitmap.Width();
    if (Unpadded(bitmap, record)) {
        body(record.GetScanline(y));
        return;
    }
    std::vector<TAlphaColor> row(static_cast<std::size_t>(width));
    TAlphaColor* slots = record.Slots();
    const int64_t base = static_cast<int64_t>(y) * width;
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = slots[pixel::FixMap(bitmap, record, base + x)];
    body(row.data());
    for (int x = 0; x < width; ++x) slots[pixel::FixMap(bitmap, record, base + x)] = row[static_cast<std::size_t>(x)];
}

// Maps a source and a destination of equal size for a pass, the destination
// into pixel::DstData (read by the live preview). One bitmap as both is read
// from a copy when `snapshotSame` is set, so a pass that reads only the
// picture as it was gives the same result in place. `ok` is false (and the
// pass does nothing) on a size mismatch or a failed map; the destination is
// not mapped when the source fails.
struct TwoMaps {
    TBitmap snapshot;
    TBitmapData s;
    std::unique_ptr<pixel::ScopedMap> srcMap, dstMap;
    bool ok = false;
    TwoMaps(TBitmap& source, TBitmap& destination, bool snapshotSame)
    {
        if (destination.Width() != source.Width() || destination.Height() != source.Height()) return;
        TBitmap* read = &source;
        if (snapshotSame && &source == &destination) {
            snapshot = source;
            read = &snapshot;
        }
        srcMap = std::make_unique<pixel::ScopedMap>(*read, s);
        if (!*srcMap) return;
        dstMap = std::make_unique<pixel::ScopedMap>(destination, pixel::DstData);
        ok = static_cast<bool>(*dstMap);
    }
};

// A pass by rows with the pixel-pass convention's yield and stop test before
// each row; rows run in bands on the thread pool when `parallel` (rows
// independent: no random draws, no reads of what the pass writes), else in
// order on this thread. Returns false when stopped.
template <class RowBody>
bool Rows(int height, bool parallel, RowBody&& row)
{
    return parallel ? pixel::PassRowsParallel(height, row) : pixel::PassRows(height, row);
}

}  // namespace filters::pass
