#include "platform/gpu/egl_context.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gpu/gl_worker_protocol.h"

extern char** environ;

namespace platform {

std::function<void()> GLWaitPump = [] {};

namespace {

constexpr const char* kWorkerName = "solvendra_gl_worker";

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

std::string HowItEnded(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = sigabbrev_np(signal);
        return "signal " + std::to_string(signal) + (name ? std::string(" (SIG") + name + ")" : std::string());
    }
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

// The worker process. The socket is used on the GL thread only; the process
// id is guarded, as any thread may end the worker.
class TWorker {
public:
    static TWorker& Get()
    {
        static TWorker* worker = new TWorker;  // never destroyed: see TGLThread
        return *worker;
    }

    TGLWorkerCall Call(const std::string& request, std::string* reply, std::string& error)
    {
        if (fd_ < 0 && !Start(error)) return TGLWorkerCall::NotStarted;
        const std::string releases = TakeReleases();
        if ((releases.empty() || glwire::Send(fd_, releases)) && glwire::Send(fd_, request) &&
            (!reply || glwire::Receive(fd_, *reply)))
            return TGLWorkerCall::Done;
        error = "The GL worker ended (" + Reap() + ")";
        return TGLWorkerCall::Ended;
    }

    bool EnsureStarted(std::string& error) { return fd_ >= 0 || Start(error); }

    TGLWorkerCall Pixels(size_t bytes, const char*& pixels, std::string& error)
    {
        pixels = nullptr;
        if (!EnsureStarted(error)) return TGLWorkerCall::NotStarted;
        if (bytes > mapSize_) {
            if (map_) ::munmap(map_, mapSize_);
            if (memory_ >= 0) ::close(memory_);
            map_ = nullptr;
            mapSize_ = 0;
            memory_ = -1;
            const size_t size = (bytes + (size_t{1} << 20) - 1) & ~((size_t{1} << 20) - 1);
            const int memory = ::memfd_create("solvendra-gl-pixels", MFD_CLOEXEC);
            void* map = memory < 0 || ::ftruncate(memory, static_cast<off_t>(size)) != 0
                            ? MAP_FAILED
                            : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
            if (map == MAP_FAILED) {
                if (memory >= 0) ::close(memory);
                error = std::string("No shared memory for the drawn pixels: ") + std::strerror(errno);
                return TGLWorkerCall::NotStarted;
            }
            memory_ = memory;
            map_ = static_cast<char*>(map);
            mapSize_ = size;
            mapGeneration_ = 0;
        }
        if (mapGeneration_ != generation_) {
            glwire::TWriter out(glwire::TKind::Buffer);
            out.U64(mapSize_);
            if (!glwire::Send(fd_, out.Bytes()) || !glwire::SendFd(fd_, memory_)) {
                error = "The GL worker ended (" + Reap() + ")";
                return TGLWorkerCall::Ended;
            }
            mapGeneration_ = generation_;
        }
        pixels = map_;
        return TGLWorkerCall::Done;
    }

    void End()
    {
        std::lock_guard lock(mutex_);
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }

    // The GL thread's last act.
    void Close()
    {
        if (fd_ < 0) return;
        End();
        Reap();
    }

    // In a child forked from this process: the parent's worker is not ours.
    void Forget()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        pid_ = 0;
    }

    void Release(uint64_t generation, unsigned program, unsigned texture)
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return;
        if (program) programs_.push_back(program);
        if (texture) textures_.push_back(texture);
    }

    uint64_t Generation() const { return generation_; }
    std::atomic<int> maxSide{0};
    std::atomic<bool> floatTargets{false};

private:
    bool Start(std::string& error)
    {
        const std::string path = WorkerPath();
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            error = std::string("The GL worker cannot be started: ") + std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::string arg0 = path;
        char* argv[] = {arg0.data(), nullptr};
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            error = "The GL worker '" + path + "' cannot be started: " + std::strerror(rc);
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            pid_ = pid;
            ++generation_;
            programs_.clear();
            textures_.clear();
        }
        fd_ = fds[0];
        std::string hello;
        if (!glwire::Receive(fd_, hello)) {
            error = "The graphics driver failed while making the OpenGL ES 3 context (the GL worker ended with " +
                    Reap() + ")";
            return false;
        }
        glwire::TReader in(hello);
        const bool kindOk = in.Kind() == glwire::TKind::Ready;
        const bool ok = in.U8() != 0;
        maxSide = static_cast<int>(in.U32());
        floatTargets = in.U8() != 0;
        error = in.Str();
        if (!kindOk || !ok) {
            if (error.empty()) error = "The GL worker '" + path + "' did not start properly";
            Reap();
            return false;
        }
        return true;
    }

    // Closes the socket and collects the ended (or now ended) worker.
    std::string Reap()
    {
        ::close(fd_);
        fd_ = -1;
        std::lock_guard lock(mutex_);
        int status = 0;
        ::kill(pid_, SIGKILL);  // nothing when it has ended already
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
        ++generation_;  // its handles are gone
        return HowItEnded(status);
    }

    std::string TakeReleases()
    {
        std::lock_guard lock(mutex_);
        if (programs_.empty() && textures_.empty()) return {};
        glwire::TWriter out(glwire::TKind::Release);
        for (const auto* list : {&programs_, &textures_}) {
            out.U32(static_cast<uint32_t>(list->size()));
            for (unsigned handle : *list) out.U32(handle);
        }
        programs_.clear();
        textures_.clear();
        return out.Bytes();
    }

    int fd_ = -1;
    // The shared memory of the drawn pixels, and the worker that has it.
    int memory_ = -1;
    char* map_ = nullptr;
    size_t mapSize_ = 0;
    uint64_t mapGeneration_ = 0;
    std::mutex mutex_;
    pid_t pid_ = 0;
    std::atomic<uint64_t> generation_{0};
    std::vector<unsigned> programs_;
    std::vector<unsigned> textures_;
};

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

    bool Run(const std::function<void()>& work, const std::function<bool()>& abandon)
    {
        if (OnThread()) {
            work();
            return true;
        }
        std::unique_lock lock(mutex_);
        if (ended_) return false;
        if (!thread_) Start();
        TJob job{&work, nullptr, false};
        queue_.push_back(&job);
        wake_.notify_one();
        std::exception_ptr pumpError;
        bool abandoned = false;
        while (!done_.wait_for(lock, std::chrono::milliseconds(kGLPumpMs), [&] { return job.Done; })) {
            lock.unlock();
            // The job refers to this frame: wait for it whatever the pump does.
            try {
                if (GLWaitPump) GLWaitPump();
                if (abandon && !abandoned && abandon()) {
                    abandoned = true;
                    TWorker::Get().End();
                }
            } catch (...) {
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
        thread_ = new std::thread([this] { Loop(); });
        id_ = thread_->get_id();
        static const bool registered = [] {
            std::atexit([] { Get().End(); });
            pthread_atfork([] { Get().mutex_.lock(); }, [] { Get().mutex_.unlock(); },
                           [] {
                               // The child has no GL thread: its handle is dropped unjoined.
                               TGLThread& t = Get();
                               t.thread_ = nullptr;
                               t.id_ = std::thread::id();
                               t.ended_ = true;
                               t.mutex_.unlock();
                               TWorker::Get().Forget();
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
            job->Done = true;
            done_.notify_all();
        }
        lock.unlock();
        TWorker::Get().Close();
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

bool MakeGLContextCurrent(std::string* error)
{
    bool ok = false;
    std::string reason;
    if (!RunOnGLThread([&] { ok = TWorker::Get().EnsureStarted(reason); }))
        reason = "The OpenGL ES 3 thread has ended (the program is closing).";
    if (!ok && error) *error = reason;
    return ok;
}

int GLMaxTileSide() { return TWorker::Get().maxSide; }

bool GLHasFloatTargets() { return TWorker::Get().floatTargets; }

TGLWorkerCall CallGLWorker(const std::string& request, std::string* reply, std::string& error)
{
    return TWorker::Get().Call(request, reply, error);
}

uint64_t GLWorkerGeneration() { return TWorker::Get().Generation(); }

TGLWorkerCall GLWorkerPixels(size_t bytes, const char*& pixels, std::string& error)
{
    return TWorker::Get().Pixels(bytes, pixels, error);
}

void ReleaseGLWorkerObjects(uint64_t generation, unsigned program, unsigned texture)
{
    TWorker::Get().Release(generation, program, texture);
}

void EndGLWorker() { TWorker::Get().End(); }

void CrashGLWorkerAtNext(TGLWorkerCrash stage)
{
    glwire::TWriter out(glwire::TKind::CrashNext);
    out.U8(static_cast<uint8_t>(stage));
    std::string error;
    RunOnGLThread([&] { CallGLWorker(out.Bytes(), nullptr, error); });
}

std::pair<int, int> GLWorkerObjects()
{
    std::pair<int, int> objects{-1, -1};
    RunOnGLThread([&] {
        std::string reply, error;
        if (CallGLWorker(glwire::TWriter(glwire::TKind::Objects).Bytes(), &reply, error) != TGLWorkerCall::Done)
            return;
        glwire::TReader in(reply);
        in.Kind();
        objects.first = static_cast<int>(in.U32());
        objects.second = static_cast<int>(in.U32());
    });
    return objects;
}

}  // namespace platform
