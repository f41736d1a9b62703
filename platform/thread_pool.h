// A small pool of worker threads for passes that split rows into bands where
// that changes no result. The number of threads is a setting so tests can
// compare one thread with many.
#pragma once

#include <functional>

namespace platform {

// Threads used by ParallelFor (at least 1; default: the hardware's count).
int WorkerCount();
void SetWorkerCount(int count);

// Calls body(i) for every i in [begin, end), spread over the workers, and
// returns when all calls are done. The first exception thrown by a call is
// rethrown here after the others finished. Called from inside a body, it runs
// its calls serially on that thread.
void ParallelFor(int begin, int end, const std::function<void(int)>& body);

// body(begin, end) for the consecutive blocks of at most `block` indices
// that cover [first, last), the blocks spread over the workers as
// ParallelFor spreads its indices.
void ParallelForBlocks(int first, int last, int block, const std::function<void(int begin, int end)>& body);

// The same, except that it never waits for another thread's ParallelFor: while
// one runs, the calls run serially on this thread. For work any thread may
// start (copies of bitmaps), so a thread that a ParallelFor body waits for
// never waits for that ParallelFor in turn.
void ParallelForIfFree(int begin, int end, const std::function<void(int)>& body);

}  // namespace platform
