#include "platform/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using platform::ParallelFor;

class ThreadPool : public testing::TestWithParam<int> {
protected:
    void SetUp() override { platform::SetWorkerCount(GetParam()); }
    void TearDown() override { platform::SetWorkerCount(4); }
};

TEST_P(ThreadPool, EveryIndexRunsOnceAndNestedCallsDoNotWait)
{
    std::vector<std::atomic<int>> hits(100);
    ParallelFor(0, 10, [&](int outer) {
        // A pass calling another parallel routine from its rows (a blur
        // inside a band, say) must not wait for the pool it is running on.
        ParallelFor(0, 10, [&](int inner) { ++hits[outer * 10 + inner]; });
    });
    for (const auto& h : hits) EXPECT_EQ(h.load(), 1);
}

TEST_P(ThreadPool, FirstErrorReachesTheCaller)
{
    std::atomic<int> done{0};
    EXPECT_THROW(ParallelFor(0, 50,
                             [&](int i) {
                                 if (i == 7) throw std::runtime_error("row 7");
                                 ++done;
                             }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 49);
    ParallelFor(0, 3, [&](int) { ++done; });  // the pool still works afterwards
    EXPECT_EQ(done.load(), 52);
}

TEST_P(ThreadPool, WorkOfAnotherThreadThatABodyWaitsForDoesNotWaitForThePool)
{
    // A band waits for a helper thread (as a pass may wait for the GL
    // thread) whose own work copies a bitmap: that copy must not wait for
    // the pool the band holds.
    std::vector<std::atomic<int>> hits(64);
    std::atomic<int> bands{0};
    ParallelFor(0, 4, [&](int band) {
        ++bands;
        if (band != 0) return;
        std::thread helper([&] { platform::ParallelForIfFree(0, 64, [&](int i) { ++hits[i]; }); });
        helper.join();
    });
    EXPECT_EQ(bands.load(), 4);
    for (const auto& h : hits) EXPECT_EQ(h.load(), 1);
    // Free again, it spreads over the pool like ParallelFor.
    platform::ParallelForIfFree(0, 64, [&](int i) { ++hits[i]; });
    for (const auto& h : hits) EXPECT_EQ(h.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(Workers, ThreadPool, testing::Values(1, 4));
