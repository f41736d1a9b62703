#include "platform/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Set on a thread while it runs ParallelFor bodies: a ParallelFor called from
// inside a body runs serially on that thread instead of waiting for the pool
// (which would never come free).
thread_local bool insideParallelFor = false;

class BodyScope {
public:
    BodyScope() : outer_(insideParallelFor) { insideParallelFor = true; }
    ~BodyScope() { insideParallelFor = outer_; }

private:
    bool outer_;
};

// The calls of a ParallelFor on this thread alone, with the same error rule
// as the pool: every call runs, then the first error is rethrown.
void RunSerially(int begin, int end, const std::function<void(int)>& body)
{
    BodyScope scope;
    std::exception_ptr error;
    for (int i = begin; i < end; ++i) {
        try {
            body(i);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    if (error) std::rethrow_exception(error);
}

class Pool {
public:
    explicit Pool(int threads)
    {
        for (int t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
    }
    ~Pool()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (auto& w : workers_) w.join();
    }
    int Size() const { return static_cast<int>(workers_.size()) + 1; }

    // Wakes only as many workers as there are items beyond the caller's
    // first, and returns once the items are done and every worker that joined
    // has left: a worker that wakes after the job was closed does nothing,
    // so a short job never waits for sleeping threads to be scheduled.
    void Run(int begin, int end, const std::function<void(int)>& body)
    {
        std::unique_lock lock(mutex_);
        body_ = &body;
        next_ = begin;
        end_ = end;
        error_ = nullptr;
        open_ = true;
        ++generation_;
        lock.unlock();
        const int helpers = std::min(static_cast<int>(workers_.size()), end - begin - 1);
        if (helpers == static_cast<int>(workers_.size()))
            wake_.notify_all();
        else
            for (int i = 0; i < helpers; ++i) wake_.notify_one();
        Drain();  // the calling thread works too
        lock.lock();
        open_ = false;
        done_.wait(lock, [this] { return joined_ == 0; });
        body_ = nullptr;
        if (error_) std::rethrow_exception(error_);
    }

private:
    void Drain()
    {
        BodyScope scope;
        for (;;) {
            const int i = next_.fetch_add(1);
            if (i >= end_) return;
            try {
                (*body_)(i);
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (!error_) error_ = std::current_exception();
            }
        }
    }
    void Work()
    {
        unsigned long seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || (open_ && generation_ != seen); });
            if (quit_) return;
            seen = generation_;
            ++joined_;
            lock.unlock();
            Drain();
            lock.lock();
            if (--joined_ == 0) done_.notify_all();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* body_ = nullptr;
    std::atomic<int> next_{0};
    int end_ = 0;
    bool open_ = false;  // the current job still takes workers
    int joined_ = 0;     // workers inside the current job
    unsigned long generation_ = 0;
    bool quit_ = false;
    std::exception_ptr error_;
};

int& WantedCount()
{
    static int count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

std::unique_ptr<Pool>& ThePool()
{
    static std::unique_ptr<Pool> pool;
    return pool;
}

std::mutex& RunMutex()
{
    static std::mutex m;
    return m;
}

}  // namespace

int WorkerCount() { return WantedCount(); }

void SetWorkerCount(int count)
{
    std::lock_guard lock(RunMutex());
    WantedCount() = std::max(1, count);
    ThePool().reset();
}

namespace {

// The pool's share of a ParallelFor, `lock` holding RunMutex.
void RunOnPool(std::unique_lock<std::mutex>& lock, int begin, int end, const std::function<void(int)>& body)
{
    if (!lock || WantedCount() == 1 || end - begin == 1) return RunSerially(begin, end, body);
    auto& pool = ThePool();
    if (!pool) pool = std::make_unique<Pool>(WantedCount() - 1);
    pool->Run(begin, end, body);
}

}  // namespace

void ParallelFor(int begin, int end, const std::function<void(int)>& body)
{
    if (begin >= end) return;
    if (insideParallelFor) return RunSerially(begin, end, body);
    std::unique_lock lock(RunMutex());
    RunOnPool(lock, begin, end, body);
}

void ParallelForBlocks(int first, int last, int block, const std::function<void(int, int)>& body)
{
    if (last <= first || block < 1) return;
    const int64_t count = static_cast<int64_t>(last) - first;
    ParallelFor(0, static_cast<int>((count + block - 1) / block), [&](int k) {
        const int begin = first + k * block;
        body(begin, static_cast<int>(std::min<int64_t>(last, static_cast<int64_t>(begin) + block)));
    });
}

void ParallelForIfFree(int begin, int end, const std::function<void(int)>& body)
{
    if (begin >= end) return;
    if (insideParallelFor) return RunSerially(begin, end, body);
    std::unique_lock lock(RunMutex(), std::try_to_lock);
    RunOnPool(lock, begin, end, body);
}

}  // namespace platform
