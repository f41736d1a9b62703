#include "platform/gpu/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {

std::function<void()> GLWaitPump = [] {};

namespace {

// Touched only on the GL thread, but the two sizes, which any thread reads.
struct TGLState {
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
    std::atomic<int> MaxSide{0};
    std::atomic<bool> FloatTargets{false};
};

TGLState& State()
{
    static TGLState state;
    return state;
}

std::string EglErrorText(const char* what)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " (EGL error " + code +
           "). The \"Shader\" step needs OpenGL ES 3 through EGL: install Mesa's drivers (libegl-mesa0, "
           "libgl1-mesa-dri).";
}

bool Create(TGLState& s, std::string& error)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay && clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless"))
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        error = EglErrorText("No EGL display is available");
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        error = EglErrorText("The EGL display cannot be initialised");
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = EglErrorText("EGL offers no OpenGL ES");
        eglTerminate(display);
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        error = EglErrorText("No OpenGL ES 3 context can be created");
        eglTerminate(display);
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = EglErrorText("The OpenGL ES 3 context cannot be made current without a surface");
        eglDestroyContext(display, context);
        eglTerminate(display);
        return false;
    }
    GLint renderbuffer = 0, texture = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    s.MaxSide = std::min({renderbuffer, texture, viewport[0], viewport[1]});
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    s.FloatTargets = extensions && std::strstr(extensions, "GL_EXT_color_buffer_float");
    s.Display = display;
    s.Context = context;
    return true;
}

// Makes the context current on the GL thread, creating it at the first call.
bool MakeCurrentHere(std::string& error)
{
    TGLState& s = State();
    if (s.Context == EGL_NO_CONTEXT && !Create(s, error)) return false;
    if (eglGetCurrentContext() != s.Context && !eglMakeCurrent(s.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.Context)) {
        error = EglErrorText("The OpenGL ES 3 context cannot be made current");
        return false;
    }
    return true;
}

// The GL thread's last act: the context and everything made in it go.
void ReleaseHere()
{
    TGLState& s = State();
    if (s.Context == EGL_NO_CONTEXT) return;
    eglMakeCurrent(s.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(s.Display, s.Context);
    s.Context = EGL_NO_CONTEXT;
    eglReleaseThread();
}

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

    bool Run(const std::function<void()>& work)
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
        while (!done_.wait_for(lock, std::chrono::milliseconds(kGLPumpMs), [&] { return job.Done; })) {
            lock.unlock();
            // The job refers to this frame: wait for it whatever the pump does.
            try {
                if (GLWaitPump) GLWaitPump();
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
        ReleaseHere();
    }

    // At exit: the queued work runs, then the thread releases the context
    // and ends; later work is refused.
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

bool RunOnGLThread(const std::function<void()>& work) { return TGLThread::Get().Run(work); }

bool OnGLThread() { return TGLThread::Get().OnThread(); }

bool MakeGLContextCurrent(std::string* error)
{
    bool ok = false;
    std::string reason;
    if (!RunOnGLThread([&] { ok = MakeCurrentHere(reason); }))
        reason = "The OpenGL ES 3 thread has ended (the program is closing).";
    if (!ok && error) *error = reason;
    return ok;
}

int GLMaxTileSide() { return State().MaxSide; }

bool GLHasFloatTargets() { return State().FloatTargets; }

}  // namespace platform
