// A pass by rows for filters that work in place in raster order, where a
// pixel reads pixels the pass already rewrote (in the rows above and to its
// left) as well as pixels not rewritten yet. Such a pass can still use
// several workers and give the serial pass's very pixels: the rows run on
// different workers at once, staggered, each row publishing how many of its
// columns are final and each waiting, before it reads the row above, until
// that row has finished the columns it is about to read. A row that only
// ever asks for the columns up to its own plus a lead L keeps every row
// below at least L columns behind it, so a window that reaches no more than
// L - 1 columns to the left in the rows below still finds them untouched.
//
// Yields and stops keep their meaning: the rows go in bands; before a band
// this thread makes the yields its rows owe (with the FlagEnd test after
// each row's), then the band's rows run as a wavefront and all finish before
// the next band's yields. A stop before row y leaves exactly rows 0..y-1
// done, with the same number of yields as the serial pass.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>

#include "pixel/pixel_core.h"
#include "platform/thread_pool.h"

namespace pixel {

// Published progress of the rows of one wavefront pass.
class TRowWavefront {
public:
    TRowWavefront(int height, int width)
        : width_(width), progress_(std::make_unique<Progress[]>(static_cast<size_t>(std::max(height, 1))))
    {
    }
    int Width() const { return width_; }
    // Columns of row y known final (0..width).
    int Done(int y) const { return progress_[y].columns.load(std::memory_order_acquire); }
    // Blocks while row y's progress is still `seen` (returns at once when it
    // has moved on: no wake-up is lost).
    void WaitPast(int y, int seen) const { progress_[y].columns.wait(seen, std::memory_order_acquire); }
    void Publish(int y, int columns)
    {
        progress_[y].columns.store(columns, std::memory_order_release);
        progress_[y].columns.notify_all();
    }

private:
    // One cache line per row: a row's stores do not slow the readers of
    // its neighbours.
    struct alignas(64) Progress {
        std::atomic<int> columns{0};
    };
    int width_;
    std::unique_ptr<Progress[]> progress_;
};

// What a row body of a wavefront pass uses: wait for the row above, tell the
// rows below how far this row is.
class TWaveRow {
public:
    // Progress is published in steps of this many columns (and at the end
    // of the row): the rows below poll it, so each store costs them a miss.
    static constexpr int kPublishColumns = 16;
    // Polls of the row above before a waiting row sleeps.
    static constexpr int kPolls = 64;

    TWaveRow(TRowWavefront& front, int y) : front_(front), y_(y), seen_(y == 0 ? front.Width() : 0) {}
    int Row() const { return y_; }

    // Returns once the row above has finished its first `columns` columns
    // (all of them when `columns` reaches the width); at once on row 0.
    // Polls briefly, then sleeps until the row above publishes again (so a
    // waiting worker leaves its core to the others, among them the one it
    // waits for on a busy machine).
    void WaitAbove(int columns)
    {
        const int need = std::min(columns, front_.Width());
        if (seen_ >= need) return;
        for (int polls = 0;; ++polls) {
            seen_ = front_.Done(y_ - 1);
            if (seen_ >= need) return;
            if (polls >= kPolls) front_.WaitPast(y_ - 1, seen_);
        }
    }
    // Returns once the earlier row `row` has finished its first `columns`
    // columns. Rows are claimed in order, so any earlier row is running or
    // done: waiting on it cannot deadlock. The same polls and sleep as
    // WaitAbove (no wake-up lost).
    void WaitRow(int row, int columns)
    {
        if (row == y_ - 1) {
            WaitAbove(columns);
            return;
        }
        const int need = std::min(columns, front_.Width());
        for (int polls = 0;; ++polls) {
            const int seen = front_.Done(row);
            if (seen >= need) return;
            if (polls >= kPolls) front_.WaitPast(row, seen);
        }
    }
    // The first `columns` columns of this row are final. Everything the row
    // leaves for the rows below besides its pixels (a colour carried on)
    // is seen by a row that waited for the whole row above: the whole width
    // is published only when the row body has returned.
    void Finished(int columns)
    {
        if (columns >= published_ + kPublishColumns && columns < front_.Width()) {
            front_.Publish(y_, columns);
            published_ = columns;
        }
    }
    // The end of the row (also when its body threw, so no row below waits
    // for ever).
    void Complete() { front_.Publish(y_, front_.Width()); }

private:
    TRowWavefront& front_;
    int y_;
    int seen_;           // progress of the row above last read
    int published_ = 0;  // progress of this row last published
};

// The rows of each band of a wavefront pass: rows handed out in order to at
// most WorkerCount() workers, each running row(y, TWaveRow&) to the end.
// Rows are claimed in order and a claimed row is being worked on, so a row
// waits only for rows that are running or done: no deadlock with any number
// of workers or rows.
template <class RowBody>
void RunWavefrontRows(TRowWavefront& front, int start, int end, RowBody& row)
{
    auto one = [&](int y) {
        TWaveRow wave(front, y);
        try {
            row(y, wave);
        } catch (...) {
            wave.Complete();
            throw;
        }
        wave.Complete();
    };
    const int tasks = std::min(platform::WorkerCount(), end - start);
    if (tasks <= 1) {
        for (int y = start; y < end; ++y) one(y);
        return;
    }
    std::atomic<int> next{start};
    platform::ParallelFor(0, tasks, [&](int) {
        for (int y = next.fetch_add(1); y < end; y = next.fetch_add(1)) one(y);
    });
}

// Rows per band of a wavefront pass, per worker: a band's wavefront fills and
// drains once, so a band holds several rows for each worker.
inline constexpr int kWaveRowsPerWorker = 8;

// The pass: `yieldAndTest` is the yield owed before a row (it tells whether
// to stop); row(y, wave) computes row y, calling wave.WaitAbove before it
// reads columns of the rows above and wave.Finished as its columns become
// final. Returns false when stopped.
template <class YieldAndTest, class RowBody>
bool PassRowsWavefront(int height, int width, YieldAndTest&& yieldAndTest, RowBody&& row)
{
    TRowWavefront front(height, width);
    const int band = std::max(kRowsPerBand, kWaveRowsPerWorker * platform::WorkerCount());
    for (int start = 0; start < height;) {
        const int end = std::min(height, start + band);
        int stopAt = end;
        for (int y = start; y < end; ++y)
            if (yieldAndTest()) {
                stopAt = y;
                break;
            }
        RunWavefrontRows(front, start, stopAt, row);
        if (stopAt < end) return false;
        start = end;
    }
    return true;
}

}  // namespace pixel
