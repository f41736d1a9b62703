/*
 * Keeps OpenGL ES out of the calling process: a separate worker process makes the context, and one
 * thread here talks to it over a socket pair. Callers hand a function to RunOnGLThread, which
 * queues it and waits; on that thread the work sends requests through CallGLWorker, which starts
 * or replaces the worker as needed. A generation number, raised whenever a worker is spawned or
 * reaped, ties handles and shared memory to the worker that knows them. Another thread may end the
 * worker at any moment, which makes a request in progress fail instead of waiting on. At exit the
 * queue is run down before the worker is ended.
 */
#include "platform/gpu/egl_context.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gpu/gl_worker_protocol.h"

extern char** environ;

namespace platform {

// Called on the waiting thread, not the GL thread, about every kGLPumpMs while Run waits for a
// job. The queue's lock is released around the call, and an empty function is skipped.
std::function<void()> GLWaitPump = [] {};
// Read afresh at each start of a worker, so a change applies from the next start on.
std::atomic<double> GLWorkerStartSeconds{kGLWorkerStartSeconds};

namespace {

constexpr const char* kWorkerName = "solvendra_gl_worker";

// Prefers a worker lying in the same directory as the running executable; the path built into the
// program serves when there is none or /proc/self/exe cannot be read.
std::string WorkerPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = self.parent_path() / kWorkerName;
        if (std::filesystem::is_regular_file(beside, ec)) return beside.string();
    }
    return SOLVENDRA_GL_WORKER;
}

// Turns a waitpid status into text: a process killed by SIGKILL gives "signal 9 (SIGKILL)", one
// that returned 1 gives "exit status 1". A negative status is the initial -1 of TWorkerProcess,
// left when the watcher could not collect the exit itself.
std::string HowItEnded(int status)
{
    if (status < 0) return "its exit collected elsewhere";
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // Gives the name without its SIG prefix, or null for a signal it does not know; then the
        // number stands alone.
        const char* name = sigabbrev_np(signal);
        return "signal " + std::to_string(signal) + (name ? std::string(" (SIG") + name + ")" : std::string());
    }
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

std::string SecondsText(double seconds)
{
    // %g drops trailing zeros: 10 gives "10" and 2.5 gives "2.5", where std::to_string would give
    // "10.000000".
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

// One worker process, watched by a thread of its own that collects its exit
// as soon as it ends. Its id is cleared before the exit is collected, so the
// process is never signalled once the system may give that id to another.
struct TWorkerProcess {
    std::mutex Mutex;
    std::condition_variable Ended;
    // 0 once the process has ended, even if its exit is not collected yet; Kill then does nothing.
    pid_t Pid = 0;
    bool Killed = false;  // by the program
    // Set together with Status under Mutex, so whoever sees it true can read the final status.
    bool Exited = false;
    int Status = -1;
};

// The worker. The socket is used on the GL thread only (but for its shutdown
// by End); the process is guarded, as any thread may end it.
class TGLWorker {
public:
    static TGLWorker& Get()
    {
        static TGLWorker* worker = new TGLWorker;  // never destroyed: see TGLThread
        return *worker;
    }

    // Runs on the GL thread. NotStarted means that nothing of the request was sent; Ended means
    // that the exchange broke off, so the worker may or may not have acted on it. With a null
    // reply the call returns once the request is written, without learning whether it was carried
    // out.
    TGLWorkerCall Call(const std::string& request, std::string* reply, std::string& error, int passFd)
    {
        if (!Ensure(error)) return TGLWorkerCall::NotStarted;
        // Pending releases travel ahead of the next request, as they have no message exchange of
        // their own. They are taken off the lists before sending; if that fails, nothing is lost,
        // since the handles die with the worker.
        const std::string releases = TakeReleases();
        if ((releases.empty() || glwire::Send(fd_, releases)) && glwire::Send(fd_, request) &&
            (passFd < 0 || glwire::SendFd(fd_, passFd)) && (!reply || glwire::Receive(fd_, *reply)))
            return TGLWorkerCall::Done;
        error = "The GL worker ended (" + Reap() + ")";
        return TGLWorkerCall::Ended;
    }

    // A worker that ended since the last request (its socket closed, or its
    // exit collected) is replaced.
    bool Ensure(std::string& error)
    {
        // The test of fd_ must come first: Exited and Reap use process_ without a null check, and
        // it is set whenever fd_ is open.
        if (fd_ >= 0 && (Hungup() || Exited())) Reap();
        return fd_ >= 0 || Start(error);
    }

    // Makes the memory known to the current worker, at most once for each worker, and gives the id
    // to name it by in requests. After a restart the generations differ, so the same memory is
    // sent again under a new id.
    TGLWorkerCall Map(const TGLSharedMemory& memory, uint32_t& id, std::string& error)
    {
        if (!memory.data_) {
            error = memory.error_;
            return TGLWorkerCall::NotStarted;
        }
        if (!Ensure(error)) return TGLWorkerCall::NotStarted;
        if (memory.generation_ != generation_) {
            glwire::TWriter out(glwire::TKind::Buffer);
            out.U32(nextMemoryId_ + 1);
            out.U64(memory.size_);
            // The descriptor follows its message at once, as the worker must pair the two; the
            // worker gets its own descriptor for the same pages, and ours stays with the memory
            // object.
            if (!glwire::Send(fd_, out.Bytes()) || !glwire::SendFd(fd_, memory.fd_)) {
                error = "The GL worker ended (" + Reap() + ")";
                return TGLWorkerCall::Ended;
            }
            memory.id_ = ++nextMemoryId_;
            memory.generation_ = generation_;
        }
        id = memory.id_;
        return TGLWorkerCall::Done;
    }

    // Kills the worker and shuts its socket, so a request waiting for it
    // ends at once, however long the process takes to go.
    void End()
    {
        // Reap closes fd_ under the same lock. Without it the descriptor could be closed, and its
        // number given to another file, between the test and the shutdown.
        std::lock_guard lock(mutex_);
        // Shuts the socket but does not close it: the GL thread may be blocked reading it, and
        // wakes with a failure. Closing is left to Reap on that thread.
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (process_) Kill(*process_);
    }

    // The GL thread's last act.
    void Close()
    {
        if (fd_ < 0) return;
        End();
        Reap();
    }

    // In a child forked from this process: the parent's worker and its
    // watcher are not ours.
    void Forget()
    {
        // Closes the child's copy of the descriptor only; a shutdown here would cut the parent's
        // connection too, as both share one socket.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        process_.reset();
    }

    // Queues handles for the next Call to send; a zero stands for none. Any thread may call it, so
    // destructors need not wait for the GL thread.
    void Release(uint64_t generation, unsigned program, unsigned texture, uint32_t memory)
    {
        std::lock_guard lock(mutex_);
        // A new worker may reuse the same numbers. If program 7 came from generation 1, which was
        // reaped (2) and replaced (3), sending its release now would delete the new worker's
        // program 7.
        if (generation != generation_) return;
        if (program) programs_.push_back(program);
        if (texture) textures_.push_back(texture);
        if (memory) memories_.push_back(memory);
    }

    uint64_t Generation() const { return generation_; }
    pid_t ProcessId()
    {
        // The shared pointer keeps the record alive after mutex_ is released, even if Reap drops
        // the worker meanwhile.
        const std::shared_ptr<TWorkerProcess> process = Process();
        if (!process) return 0;
        std::lock_guard lock(process->Mutex);
        return process->Pid;
    }
    // This and floatTargets come from the worker's first message. They are atomic because other
    // threads read them, and they keep their last values when a worker ends.
    std::atomic<int> maxSide{0};
    std::atomic<bool> floatTargets{false};
    std::atomic<bool> starting{false};
    std::atomic<bool> hangAtNextStart{false};
    std::mutex mutex_;

private:
    bool Start(std::string& error)
    {
        starting = true;
        const bool ok = Spawn(error);
        starting = false;
        return ok;
    }

    // Starts the process, publishes it to the other threads, then waits for its first message.
    // Each failure after publishing goes through Reap, so fd_ is open after success and -1 after
    // failure.
    bool Spawn(std::string& error)
    {
        const std::string path = WorkerPath();
        int fds[2];
        // Close-on-exec keeps both ends out of other programs this process may start; a stray copy
        // of the worker's end would hide its hangup.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            error = std::string("The GL worker cannot be started: ") + std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The worker finds its socket at descriptor 3. The copy made by dup2 lacks the
        // close-on-exec flag, so it survives the exec, and all descriptors from 4 up are closed.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Ignored signals and the signal mask pass through exec, so the worker would inherit this
        // program's settings. Both are reset; SIGKILL and SIGSTOP are left out because their
        // handling cannot be changed.
        sigset_t all, none;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::string arg0 = path;
        std::string stop = glwire::kStopBeforeContext;
        // The exchange takes the request to hang and clears it in one step, so it affects one
        // start only. Otherwise the null in second place ends the argument list early.
        char* argv[] = {arg0.data(), hangAtNextStart.exchange(false) ? stop.data() : nullptr, nullptr};
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[1]);
        // posix_spawn returns its error code, so rc is what strerror gets, not errno.
        if (rc != 0) {
            ::close(fds[0]);
            error = "The GL worker '" + path + "' cannot be started: " + std::strerror(rc);
            return false;
        }
        auto process = std::make_shared<TWorkerProcess>();
        process->Pid = pid;
        // The watcher owns a share of the record, so it can outlive this worker's replacement and
        // still store the exit status.
        std::thread([process, pid] { Watch(*process, pid); }).detach();
        {
            std::lock_guard lock(mutex_);
            process_ = std::move(process);
            fd_ = fds[0];
            // Raised here and again in Reap: the first worker runs as generation 1, its end makes
            // 2, the next runs as 3. Handles noted under one worker thus never match a later one.
            ++generation_;
            // Releases still queued for the previous worker must not reach this one, whose objects
            // may carry the same numbers.
            programs_.clear();
            textures_.clear();
            memories_.clear();
        }
        const double limit = GLWorkerStartSeconds.load();
        // A worker that dies early also makes the socket readable, so it does not cost the full
        // limit: Readable returns true and the Receive below fails instead.
        if (!Readable(limit)) {
            // End marks the process as killed, which spares Reap its wait for a voluntary exit.
            End();
            Reap();
            error = GLWorkerNoAnswerText(limit);
            return false;
        }
        std::string hello;
        if (!glwire::Receive(fd_, hello)) {
            error = "The graphics driver failed while making the OpenGL ES 3 context (the GL worker ended with " +
                    Reap() + ")";
            return false;
        }
        // The fields are read in the order they were sent: kind, success, largest side, float
        // targets, error text.
        glwire::TReader in(hello);
        const bool kindOk = in.Kind() == glwire::TKind::Ready;
        const bool ok = in.U8() != 0;
        maxSide = static_cast<int>(in.U32());
        floatTargets = in.U8() != 0;
        error = in.Str();
        if (!kindOk || !ok) {
            // The worker's own explanation wins; this text covers a first message that gave none.
            if (error.empty()) error = "The GL worker '" + path + "' did not start properly";
            Reap();
            return false;
        }
        return true;
    }

    // Waits until the socket has something to read (or the worker ended)
    // for at most `seconds`.
    bool Readable(double seconds) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Worked out again on each round, so signals that interrupt poll do not stretch the
            // total wait.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            // poll takes a negative timeout as endless, so a deadline already passed must become
            // 0, which only checks and returns.
            const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
            if (n > 0) return true;
            if (n == 0 || errno != EINTR) return false;
        }
    }

    // True when the worker's end of the socket is closed: it ended.
    bool Hungup() const
    {
        // The timeout of 0 makes this a check without waiting. POLLHUP and POLLERR are reported
        // without being asked for; POLLRDHUP has to be requested.
        pollfd p{fd_, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
    }

    // The watcher thread: waits for the worker to end and collects its exit
    // at once.
    static void Watch(TWorkerProcess& process, pid_t pid)
    {
        siginfo_t info{};
        int waited = 0;
        // WNOWAIT reports the end but leaves the process uncollected, so the system keeps its id
        // reserved until the waitpid below. Clearing Pid between the two closes the gap in which
        // Kill could hit a stranger.
        while ((waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard lock(process.Mutex);
            process.Pid = 0;
        }
        // Stays -1 if waitid failed, for instance because something else in the program collected
        // the child; HowItEnded has words for that.
        int status = -1;
        if (waited == 0)
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        std::lock_guard lock(process.Mutex);
        process.Status = status;
        process.Exited = true;
        process.Ended.notify_all();
    }

    static void Kill(TWorkerProcess& process)
    {
        std::lock_guard lock(process.Mutex);
        // kill with 0 or a negative number would signal whole groups of processes, so a cleared id
        // must stop here. Killed is then left unset, too.
        if (process.Pid <= 0) return;
        ::kill(process.Pid, SIGKILL);
        process.Killed = true;
    }

    std::shared_ptr<TWorkerProcess> Process()
    {
        std::lock_guard lock(mutex_);
        return process_;
    }

    bool Exited()
    {
        const std::shared_ptr<TWorkerProcess> process = Process();
        std::lock_guard lock(process->Mutex);
        return process->Exited;
    }

    // Closes the socket and ends the worker when it still runs (its watcher
    // collects it); tells how it ended: a worker that ended on its own is
    // given a moment to be collected, for its status.
    std::string Reap()
    {
        // Taking process_ out under the lock leaves End nothing to act on; the local pointer keeps
        // the record for the status.
        std::shared_ptr<TWorkerProcess> process;
        {
            std::lock_guard lock(mutex_);
            ::close(fd_);
            fd_ = -1;
            process = std::move(process_);
            ++generation_;  // its handles are gone
        }
        std::unique_lock lock(process->Mutex);
        // A closed socket can be noticed just before the watcher has the exit status, hence the
        // wait of up to 200 ms. A worker killed by Kill is not waited for, as its cause is known.
        if (!process->Killed)
            process->Ended.wait_for(lock, std::chrono::milliseconds(200), [&] { return process->Exited; });
        // Kill locks the same mutex, which is not recursive. If the worker has ended by now its
        // Pid is 0 and Kill changes nothing.
        lock.unlock();
        Kill(*process);
        lock.lock();
        if (process->Exited) return HowItEnded(process->Status);
        return process->Killed ? "ended by the program" : "no status yet";
    }

    // Packs the three lists in fixed order, each as its length and then its handles: programs {7},
    // no textures and memories {2} become 1, 7, 0, 1, 2. With nothing pending the result is empty
    // and Call sends no message.
    std::string TakeReleases()
    {
        std::lock_guard lock(mutex_);
        if (programs_.empty() && textures_.empty() && memories_.empty()) return {};
        glwire::TWriter out(glwire::TKind::Release);
        for (const auto* list : {&programs_, &textures_, &memories_}) {
            out.U32(static_cast<uint32_t>(list->size()));
            for (unsigned handle : *list) out.U32(handle);
        }
        programs_.clear();
        textures_.clear();
        memories_.clear();
        return out.Bytes();
    }

    // Changed under mutex_, so End can use it from another thread; the GL thread, which does the
    // changing, reads it without the lock.
    int fd_ = -1;
    std::shared_ptr<TWorkerProcess> process_;
    // Runs on across workers and is raised before use, so the first id is 1 and 0 can mean that a
    // memory was never sent.
    uint32_t nextMemoryId_ = 0;
    std::atomic<uint64_t> generation_{0};
    std::vector<unsigned> programs_;
    std::vector<unsigned> textures_;
    std::vector<unsigned> memories_;
};

namespace {

// The GL thread and its queue of work. Never destroyed: destructors of GL
// objects may run after exit began, and then find it ended.
class TGLThread {
public:
    static TGLThread& Get()
    {
        static TGLThread* thread = new TGLThread;
        return *thread;
    }

    bool OnThread() const { return id_.load() == std::this_thread::get_id(); }

    // Returns true when the work ran to its end, even if abandoned; whether it succeeded is for
    // the work itself to record. False means that it was refused and never ran.
    bool Run(const std::function<void()>& work, const std::function<bool()>& abandon)
    {
        // Work already on the GL thread runs in place: queued, it would wait for the very thread
        // that is waiting.
        if (OnThread()) {
            work();
            return true;
        }
        std::unique_lock lock(mutex_);
        if (ended_) return false;
        if (!thread_) Start();
        // The job lives in this frame and the queue holds only its address, so no path may leave
        // before Done is set.
        TJob job{&work, nullptr, false};
        queue_.push_back(&job);
        wake_.notify_one();
        std::exception_ptr pumpError;
        bool abandoned = false;
        while (!done_.wait_for(lock, std::chrono::milliseconds(kGLPumpMs), [&] { return job.Done; })) {
            lock.unlock();
            // The job refers to this frame: wait for it whatever the pump does.
            try {
                // Run without the lock, so that the GL thread can finish jobs and other threads
                // can queue theirs meanwhile.
                if (GLWaitPump) GLWaitPump();
                // Ended again at every pump once abandoned: a stop that came
                // while the worker was being spawned found nothing to end,
                // and the job would go on with the new worker.
                if (abandon && (abandoned || abandon())) {
                    abandoned = true;
                    TGLWorker::Get().End();
                }
            } catch (...) {
                // The first exception is kept until the job is done; one thrown by the work takes
                // precedence over it.
                if (!pumpError) pumpError = std::current_exception();
            }
            lock.lock();
        }
        lock.unlock();
        if (job.Error) std::rethrow_exception(job.Error);
        if (pumpError) std::rethrow_exception(pumpError);
        return true;
    }

private:
    struct TJob {
        const std::function<void()>* Work;
        std::exception_ptr Error;
        bool Done = false;
    };

    // Under the lock.
    void Start()
    {
        // The new thread's first act is to take the mutex, held here by Run, so id_ is set before
        // any job can ask OnThread.
        thread_ = new std::thread([this] { Loop(); });
        id_ = thread_->get_id();
        static const bool registered = [] {
            std::atexit([] { Get().End(); });
            pthread_atfork(
                [] {
                    // fork copies mutexes as they are. Holding both across it ensures that no
                    // other thread has them at that moment, when the child could never get them
                    // released. The order, queue before worker, is undone in reverse.
                    Get().mutex_.lock();
                    TGLWorker::Get().mutex_.lock();
                },
                [] {
                    TGLWorker::Get().mutex_.unlock();
                    Get().mutex_.unlock();
                },
                [] {
                    // The child has no GL thread: its handle is dropped unjoined.
                    TGLThread& t = Get();
                    t.thread_ = nullptr;
                    t.id_ = std::thread::id();
                    // Refuses further work in the child, so Run neither starts a thread there nor
                    // waits for one that does not exist.
                    t.ended_ = true;
                    TGLWorker::Get().mutex_.unlock();
                    t.mutex_.unlock();
                    TGLWorker::Get().Forget();
                });
            return true;
        }();
        (void)registered;
    }

    void Loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Reached with an empty queue only when stopping, so jobs queued before the end still
            // run.
            if (queue_.empty()) break;
            TJob* job = queue_.front();
            queue_.pop_front();
            lock.unlock();
            try {
                (*job->Work)();
            } catch (...) {
                job->Error = std::current_exception();
            }
            lock.lock();
            // Set under the lock and after Error, so the waiting caller sees both. Once the lock
            // is released its frame may be gone, and the job must not be touched again.
            job->Done = true;
            // All callers share this condition and each checks its own job, so waking just one
            // could wake the wrong one.
            done_.notify_all();
        }
        lock.unlock();
        TGLWorker::Get().Close();
    }

    // At exit: the queued work runs, then the thread ends the worker and
    // ends; later work is refused.
    void End()
    {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            if (!thread_) return;
            stopping_ = true;
            wake_.notify_all();
        }
        // When exit is called from a job, this runs on the GL thread itself, which cannot join
        // itself.
        if (OnThread())
            thread_->detach();
        else
            thread_->join();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<TJob*> queue_;
    std::thread* thread_ = nullptr;
    std::atomic<std::thread::id> id_{};
    bool stopping_ = false;
    bool ended_ = false;
};

}  // namespace

bool RunOnGLThread(const std::function<void()>& work, const std::function<bool()>& abandon)
{
    return TGLThread::Get().Run(work, abandon);
}

bool OnGLThread() { return TGLThread::Get().OnThread(); }

// Despite its name it makes sure that a worker is running, starting one if needed. The error is
// written only on failure, and may be null.
bool MakeGLContextCurrent(std::string* error)
{
    bool ok = false;
    std::string reason;
    if (!RunOnGLThread([&] { ok = TGLWorker::Get().Ensure(reason); }))
        reason = "The OpenGL ES 3 thread has ended (the program is closing).";
    if (!ok && error) *error = reason;
    return ok;
}

// 0 until a worker has sent its first message.
int GLMaxTileSide() { return TGLWorker::Get().maxSide; }

bool GLHasFloatTargets() { return TGLWorker::Get().floatTargets; }

// To be called from work given to RunOnGLThread, as the socket has no lock against two requests at
// once.
TGLWorkerCall CallGLWorker(const std::string& request, std::string* reply, std::string& error, int passFd)
{
    return TGLWorker::Get().Call(request, reply, error, passFd);
}

std::string GLWorkerNoAnswerText(double seconds)
{
    return "The GL worker '" + WorkerPath() + "' gave no answer within " + SecondsText(seconds) +
           " s while starting the graphics driver";
}

uint64_t GLWorkerGeneration() { return TGLWorker::Get().Generation(); }

bool EnsureGLWorker(std::string& error) { return TGLWorker::Get().Ensure(error); }

bool GLWorkerStarting() { return TGLWorker::Get().starting; }

TGLWorkerCall GLWorkerMemory(const TGLSharedMemory& memory, uint32_t& id, std::string& error)
{
    return TGLWorker::Get().Map(memory, id, error);
}

TGLSharedMemory::TGLSharedMemory(size_t bytes)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, and to one page at least, since mmap rejects a length of 0. With
    // pages of 4096 bytes, 5000 becomes 8192 and 0 becomes 4096.
    const size_t size = std::max(page, (bytes + page - 1) / page * page);
    fd_ = ::memfd_create("solvendra-gl-shared", MFD_CLOEXEC);
    // One chain for three steps: a failure in any of them ends as MAP_FAILED, with errno from the
    // step that failed. It is read before close can change it.
    void* map = fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0
                    ? MAP_FAILED
                    : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) {
        error_ = std::string("No memory to share with the GL worker: ") + std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return;
    }
    data_ = static_cast<char*>(map);
    size_ = size;
}

TGLSharedMemory::~TGLSharedMemory()
{
    if (data_) ::munmap(data_, size_);
    if (fd_ >= 0) ::close(fd_);
    // Only memory that was sent has an id. The release waits for the next request and is dropped
    // if that worker is gone.
    if (id_) TGLWorker::Get().Release(generation_, 0, 0, id_);
}

void ReleaseGLWorkerObjects(uint64_t generation, unsigned program, unsigned texture)
{
    TGLWorker::Get().Release(generation, program, texture, 0);
}

pid_t GLWorkerProcessId() { return TGLWorker::Get().ProcessId(); }

void HangGLWorkerAtNextStart() { TGLWorker::Get().hangAtNextStart = true; }

void EndGLWorker() { TGLWorker::Get().End(); }

void CrashGLWorkerAtNext(TGLWorkerCrash stage)
{
    glwire::TWriter out(glwire::TKind::CrashNext);
    out.U8(static_cast<uint8_t>(stage));
    std::string error;
    // No reply is asked for, and a failure to deliver the message is not reported.
    RunOnGLThread([&] { CallGLWorker(out.Bytes(), nullptr, error); });
}

std::pair<int, int> GLWorkerObjects()
{
    // Stays -1, -1 when the GL thread has ended or the worker did not answer, which no real pair
    // of counts would give.
    std::pair<int, int> objects{-1, -1};
    RunOnGLThread([&] {
        std::string reply, error;
        if (CallGLWorker(glwire::TWriter(glwire::TKind::Objects).Bytes(), &reply, error) != TGLWorkerCall::Done)
            return;
        glwire::TReader in(reply);
        // The kind precedes the two numbers in the message, so it is read past and dropped.
        in.Kind();
        objects.first = static_cast<int>(in.U32());
        objects.second = static_cast<int>(in.U32());
    });
    return objects;
}

}  // namespace platform
