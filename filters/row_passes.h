// The banded row passes several pixel filters share (halftone,
// median, Kuwahara, contour, glint, equalising, nearest neighbour, quantize,
// mean shift, oil painting 2): yields and the stop test before the rows, the
// rows on the thread pool, scratch space per worker, and the source pixel a
// pass by linear index reads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pixel/pixel_core.h"
#include "platform/thread_pool.h"

namespace filters::unit2 {

using pixel::TAlphaColor;
using pixel::TBitmap;
using pixel::TBitmapData;

// A pass by rows with `yields` calls of ApplicationProcessMessages before each
// row and the FlagEnd test after them. With `parallel` the rows of each band
// are computed on the thread pool after the band's yields (only for passes
// whose rows are independent); a stop before row y leaves exactly rows
// 0..y-1 done either way. Returns false when stopped.
template <class RowBody>
bool PassRowsYielding(int height, int yields, bool parallel, RowBody&& row)
{
    auto yieldAndTest = [yields] {
        for (int k = 0; k < yields; ++k) pixel::ApplicationProcessMessages();
        return pixel::FlagEnd != 0;
    };
    if (!parallel) {
        for (int y = 0; y < height; ++y) {
            if (yieldAndTest()) return false;
            row(y);
        }
        return true;
    }
    return pixel::PassRowsParallelWith(height, yieldAndTest, row);
}

// The same pass for bodies that work on runs of rows, sharing work between
// neighbouring rows: each band of `bandRows` rows gets its yields first, then
// its rows are cut into runs of `chunkRows` computed on the thread pool as
// chunk(y0, y1) for rows y0..y1-1, and finally band(y0, y1) runs on this
// thread for the rows done (a serial fix-up in raster order). A stop before
// row y leaves exactly rows 0..y-1 done. Returns false when stopped.
template <class ChunkBody, class BandBody>
bool PassRowChunks(int height, int yields, int bandRows, int chunkRows, ChunkBody&& chunk, BandBody&& band)
{
    for (int start = 0; start < height; start += bandRows) {
        const int end = start + bandRows < height ? start + bandRows : height;
        int stopAt = end;
        for (int y = start; y < end && stopAt == end; ++y) {
            for (int k = 0; k < yields; ++k) pixel::ApplicationProcessMessages();
            if (pixel::FlagEnd != 0) stopAt = y;
        }
        const int chunks = (stopAt - start + chunkRows - 1) / chunkRows;
        platform::ParallelFor(0, chunks, [&](int c) {
            const int y0 = start + c * chunkRows;
            chunk(y0, y0 + chunkRows < stopAt ? y0 + chunkRows : stopAt);
        });
        if (stopAt > start) band(start, stopAt);
        if (stopAt < end) return false;
    }
    return true;
}

// Scratch space of one pass for its parallel chunks: each chunk takes a
// scratch object for its duration, so no more objects exist than chunks run
// at once (one per worker). Objects are made on first need and handed on to
// later chunks of the same call with their buffers grown, not zeroed; they go
// with the pass. A chunk must write every element it reads.
template <class T>
class WorkerScratch {
public:
    class Lease {
    public:
        Lease(WorkerScratch& owner, std::unique_ptr<T> item) : owner_(owner), item_(std::move(item)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { owner_.Return(std::move(item_)); }
        T& operator*() const { return *item_; }
        T* operator->() const { return item_.get(); }

    private:
        WorkerScratch& owner_;
        std::unique_ptr<T> item_;
    };

    Lease Take()
    {
        std::unique_ptr<T> item;
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                item = std::move(free_.back());
                free_.pop_back();
            }
        }
        if (!item) item = std::make_unique<T>();
        return Lease(*this, std::move(item));
    }

private:
    void Return(std::unique_ptr<T> item)
    {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(item));
    }
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> free_;
};

// The source pixel that a pass by linear index reads for destination slot
// `slot`: the same slot when both bitmaps share their pitch, else the pixel
// at that column and row of the source (never outside the source's rows).
inline TAlphaColor SourceAtSlot(const TBitmapData& source, int64_t slot, int width)
{
    return pixel::PixelAtSlot(source, pixel::DstData, slot, width);
}

}  // namespace filters::unit2
