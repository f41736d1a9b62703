// The program's OpenGL ES 3 context, made through EGL without a window (a
// surfaceless display; Mesa's llvmpipe renders where there is no GPU). It
// lives in a worker process of its own, `solvendra_gl_worker`
// (platform/gpu/worker/, messages in gl_worker_protocol.h), so that a driver
// that crashes on a shader ends that process and never the program: the
// program sees the worker end and reports it, and the next use starts a new
// worker. The worker is found next to the program's executable, else where
// the build put it.
//
// The program talks to the worker from a GL thread of its own: every request
// runs there, through RunOnGLThread, one at a time. The thread starts at the
// first use; the worker starts at the first request and makes the context
// then, answering within GLWorkerStartSeconds or being ended; when there is
// no EGL display or no GLES 3 context, every use fails with a clear reason
// and the next use tries again. A thread of its own collects the worker's
// exit as soon as it ends, so an ended worker is never left a zombie, and
// the next request (EnsureGLWorker) starts a new one. At process exit the
// thread finishes the work it holds, ends the worker and ends; GL work asked
// for after that is not run.
//
// The calling thread waits for its work and, while waiting, calls GLWaitPump
// every kGLPumpMs milliseconds, so a long driver compile or draw leaves the
// user interface responsive. A pump may itself ask for GL work: it queues
// behind the work in progress and runs after it (the GL thread never waits
// for another thread, so there is no deadlock).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace platform {

inline constexpr int kGLPumpMs = 10;

// How long a new worker may take to make its context and answer, in seconds;
// past it the worker is ended and the request fails saying so. Tests shorten it.
inline constexpr double kGLWorkerStartSeconds = 10.0;
extern std::atomic<double> GLWorkerStartSeconds;

// Called by a thread waiting for the GL thread, about every kGLPumpMs ms.
// Default: nothing. The engine sets it to let the user interface run.
extern std::function<void()> GLWaitPump;

// Runs `work` on the GL thread and returns when it has run, pumping
// meanwhile; an exception `work` raises is raised again here. On the GL
// thread itself `work` runs at once. False, with `work` not run, once the
// GL thread has ended (process exit) or in a child process forked from this
// one. `abandon`, when given, is asked after every pump: once it answers
// true the worker is ended (EndGLWorker), so a request in progress fails at
// once; the caller knows why.
bool RunOnGLThread(const std::function<void()>& work, const std::function<bool()>& abandon = {});

// True on the GL thread.
bool OnGLThread();

// Makes sure the worker runs with its context (started on the GL thread at
// the first call). False, with the reason in `error`, when EGL or GLES 3 is
// missing, the worker cannot be started or the GL thread has ended.
// Callable from any thread.
bool MakeGLContextCurrent(std::string* error = nullptr);

// On the GL thread: a worker that ended since the last request is replaced
// by a new one (GLWorkerGeneration changes), and one is started when none
// runs. False, with the reason, when none can be started.
bool EnsureGLWorker(std::string& error);

// Any thread: true while a worker is being started (waiting for its context).
bool GLWorkerStarting();

// Largest render-target and texture side the context accepts (0 before the
// context exists).
int GLMaxTileSide();

// True when the context renders into 32-bit float colour buffers.
bool GLHasFloatTargets();

enum class TGLWorkerCall {
    Done,        // the reply is there
    NotStarted,  // nothing was asked: no worker could be started, or no memory shared; the error says why
    Ended,       // the worker ended during the request (a crash, or EndGLWorker)
};

// On the GL thread: sends one request (gl_worker_protocol.h) to the worker,
// starting it when none runs (or replacing one that ended), then the
// descriptor `passFd` when it is not -1, and reads its reply when `reply` is
// given.
TGLWorkerCall CallGLWorker(const std::string& request, std::string* reply, std::string& error, int passFd = -1);

// The message of a worker that gave no answer for `seconds` while it started.
std::string GLWorkerNoAnswerText(double seconds);

// Memory shared with the worker (an anonymous memory file mapped by both):
// child pictures go to the worker and drawn pixels come back through it
// without a copy on the way. Made and dropped on any thread.
class TGLSharedMemory {
public:
    // `bytes` rounded up to whole pages; Data() is null when no memory could
    // be had (Error() says why).
    explicit TGLSharedMemory(size_t bytes);
    ~TGLSharedMemory();
    TGLSharedMemory(const TGLSharedMemory&) = delete;
    TGLSharedMemory& operator=(const TGLSharedMemory&) = delete;
    char* Data() const { return data_; }
    size_t Size() const { return size_; }
    int Fd() const { return fd_; }
    const std::string& Error() const { return error_; }

private:
    friend class TGLWorker;
    int fd_ = -1;
    char* data_ = nullptr;
    size_t size_ = 0;
    std::string error_;
    // The worker that has it mapped, and its number there (GL thread only).
    mutable uint64_t generation_ = 0;
    mutable uint32_t id_ = 0;
};

// On the GL thread: makes sure the running worker has `memory` mapped and
// gives its number there, which a drawing request names; the worker drops
// the mapping with the next request after `memory` is destroyed.
TGLWorkerCall GLWorkerMemory(const TGLSharedMemory& memory, uint32_t& id, std::string& error);

// The number of the running worker (0 before the first): each start takes a
// new one. Handles of programs and textures belong to the worker that made
// them.
uint64_t GLWorkerGeneration();

// Any thread, without waiting: a program or texture handle (0: none) of the
// given worker goes with the next request; nothing when that worker has ended.
void ReleaseGLWorkerObjects(uint64_t generation, unsigned program, unsigned texture);

// Tests: the worker raises a signal at its next compile (SIGFPE) or draw
// (SIGSEGV), as a driver that crashes would, or stops itself there (SIGSTOP),
// as a driver that hangs would.
enum class TGLWorkerCrash { Compile = 1, Draw = 2, HangCompile = 3, HangDraw = 4 };
void CrashGLWorkerAtNext(TGLWorkerCrash stage);

// Tests: the next worker started stops itself before it makes its context,
// as a driver that hangs in its initialisation would.
void HangGLWorkerAtNextStart();

// Tests: the running worker's process id (0 when none runs).
pid_t GLWorkerProcessId();

// Tests: the programs and textures alive in the worker (both -1 when it
// cannot be reached).
std::pair<int, int> GLWorkerObjects();

// Any thread: ends the worker at once (the request in progress fails with
// TGLWorkerCall::Ended). The next request starts a new one.
void EndGLWorker();

}  // namespace platform
