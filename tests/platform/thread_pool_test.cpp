#include "platform/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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

INSTANTIATE_TEST_SUITE_P(Workers, ThreadPool, testing::Values(1, 4));
