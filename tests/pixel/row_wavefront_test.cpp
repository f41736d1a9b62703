// The wavefront row runner against the plain raster-order loop: an in-place
// pass whose every value mixes a window of already rewritten and not yet
// rewritten values must come out the same on any number of workers, for
// any shape of picture; stops keep the rows done and the yields made; a row
// that throws stops nobody waiting for it.
#include "pixel/row_wavefront.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/thread_pool.h"
#include "support/stop_trigger.h"

namespace {

// A window of the picture around (x, y): rows y - 2 .. y + 2, columns
// x - reach .. x + reach, clipped; every value mixed in by its place, so a
// value read too early or too late changes the result.
uint32_t Mix(const std::vector<uint32_t>& v, int w, int h, int x, int y, int reach)
{
    uint32_t m = 2166136261u;
    for (int yy = std::max(0, y - 2); yy <= std::min(h - 1, y + 2); ++yy)
        for (int xx = std::max(0, x - reach); xx <= std::min(w - 1, x + reach); ++xx)
            m = (m ^ v[static_cast<size_t>(yy) * w + xx]) * 16777619u;
    return m;
}

// Each pixel also takes the value a row carried out of the row above (its
// last value) when its own window mixes to an even number: the dependency
// on the whole row above that Kuwahara's carried colour has.
std::vector<uint32_t> Serial(std::vector<uint32_t> v, int w, int h, int reach, int stopRow)
{
    uint32_t carried = 7;
    for (int y = 0; y < std::min(h, stopRow); ++y) {
        uint32_t last = carried;
        for (int x = 0; x < w; ++x) {
            const uint32_t m = Mix(v, w, h, x, y, reach);
            last = (m & 1u) ? m : m ^ carried;
            v[static_cast<size_t>(y) * w + x] = last;
        }
        carried = last;
    }
    return v;
}

std::vector<uint32_t> Wavefront(std::vector<uint32_t> v, int w, int h, int reach, bool& completed)
{
    std::vector<uint32_t> carried(static_cast<size_t>(std::max(h, 1)));
    completed = pixel::PassRowsWavefront(h, w, pixel::YieldAndTestStop, [&](int y, pixel::TWaveRow& wave) {
        uint32_t last = 0;
        for (int x = 0; x < w; ++x) {
            wave.WaitAbove(x + reach + 1);
            const uint32_t m = Mix(v, w, h, x, y, reach);
            if (m & 1u) {
                last = m;
            } else {
                uint32_t in = 7;
                if (y > 0) {
                    wave.WaitAbove(w);
                    in = carried[static_cast<size_t>(y) - 1];
                }
                last = m ^ in;
            }
            v[static_cast<size_t>(y) * w + x] = last;
            wave.Finished(x + 1);
        }
        carried[static_cast<size_t>(y)] = last;
    });
    return v;
}

std::vector<uint32_t> Values(int w, int h)
{
    std::vector<uint32_t> v(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint32_t>(i * 2654435761u);
    return v;
}

class RowWavefront : public testing::Test {
protected:
    void TearDown() override { platform::SetWorkerCount(saved_); }
    int saved_ = platform::WorkerCount();
};

TEST_F(RowWavefront, GivesTheRasterOrderValuesOnAnyWorkers)
{
    struct Shape {
        int w, h, reach;
    };
    // Wide and narrow, fewer rows than workers, one column, no rows, a
    // reach wider than the picture.
    for (const Shape s : {Shape{301, 97, 3}, Shape{64, 200, 0}, Shape{513, 5, 7}, Shape{1, 40, 2}, Shape{37, 1, 1},
                          Shape{20, 0, 1}, Shape{45, 70, 60}})
        for (const int workers : {1, 3, 8}) {
            platform::SetWorkerCount(workers);
            testing_support::StopTrigger yields;
            bool completed = false;
            const std::vector<uint32_t> got = Wavefront(Values(s.w, s.h), s.w, s.h, s.reach, completed);
            EXPECT_TRUE(completed);
            EXPECT_EQ(yields.Yields(), s.h);
            EXPECT_EQ(got, Serial(Values(s.w, s.h), s.w, s.h, s.reach, s.h))
                << s.w << " x " << s.h << ", reach " << s.reach << ", " << workers << " workers";
        }
}

TEST_F(RowWavefront, AStopKeepsExactlyTheRowsBefore)
{
    const int w = 211, h = 150;
    for (const int stopOn : {1, 2, 65, 150})
        for (const int workers : {1, 8}) {
            platform::SetWorkerCount(workers);
            testing_support::StopTrigger stop(stopOn);
            bool completed = true;
            const std::vector<uint32_t> got = Wavefront(Values(w, h), w, h, 4, completed);
            EXPECT_FALSE(completed);
            EXPECT_EQ(stop.Yields(), stopOn);
            EXPECT_EQ(got, Serial(Values(w, h), w, h, 4, stopOn - 1)) << "stop on " << stopOn << ", " << workers;
        }
}

// Each value also reads one already rewritten value of an earlier row (as a
// rotated or wrapped sample does: two rows up, or far up), anywhere along
// that row: a row waits for that row, not only for the one above it.
TEST_F(RowWavefront, AReadOfAnyEarlierRowWaitsForThatRow)
{
    const int w = 173, h = 211;
    const auto far = [w](int x, int y) {
        const int ty = y % 4 == 0 ? y / 3 : std::max(0, y - 2);
        return std::pair<int, int>{(x * 37 + y * 11) % w, ty};
    };
    std::vector<uint32_t> expected = Values(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto [fx, fy] = far(x, y);
            uint32_t& v = expected[static_cast<size_t>(y) * w + x];
            if (y > 0) v = (v ^ expected[static_cast<size_t>(fy) * w + fx]) * 16777619u;
        }
    for (const int workers : {1, 3, 8}) {
        platform::SetWorkerCount(workers);
        std::vector<uint32_t> v = Values(w, h);
        pixel::PassRowsWavefront(h, w, [] { return false; }, [&](int y, pixel::TWaveRow& wave) {
            for (int x = 0; x < w; ++x) {
                const auto [fx, fy] = far(x, y);
                uint32_t& own = v[static_cast<size_t>(y) * w + x];
                if (y > 0) {
                    wave.WaitRow(fy, fx + 1);
                    own = (own ^ v[static_cast<size_t>(fy) * w + fx]) * 16777619u;
                }
                wave.Finished(x + 1);
            }
        });
        EXPECT_EQ(v, expected) << workers << " workers";
    }
}

TEST_F(RowWavefront, ARowThatThrowsLeavesNoRowWaiting)
{
    platform::SetWorkerCount(4);
    const auto pass = [] {
        pixel::PassRowsWavefront(100, 50, [] { return false; }, [](int y, pixel::TWaveRow& wave) {
            for (int x = 0; x < 50; ++x) {
                wave.WaitAbove(50);  // every row waits for the whole row above
                if (y == 10 && x == 20) throw std::runtime_error("row 10");
                wave.Finished(x + 1);
            }
        });
    };
    EXPECT_THROW(pass(), std::runtime_error);
}

}  // namespace
