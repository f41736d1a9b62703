// The one OpenGL ES 3 context of the process, made through EGL without a
// window (a surfaceless display; Mesa's llvmpipe renders where there is no
// GPU). A context belongs to the thread it is current on, so it lives on a
// GL thread of its own: every GL call of the process runs there, through
// RunOnGLThread. The thread starts at the first use and creates the context
// then; when there is no EGL display or no GLES 3 context, every use fails
// with a clear reason and the next use tries again. At process exit the
// thread finishes the work it holds, destroys the context and ends; GL work
// asked for after that is not run.
//
// The calling thread waits for its work and, while waiting, calls GLWaitPump
// every kGLPumpMs milliseconds, so a long driver compile or draw leaves the
// user interface responsive. A pump may itself ask for GL work: it queues
// behind the work in progress and runs after it (the GL thread never waits
// for another thread, so there is no deadlock).
#pragma once

#include <functional>
#include <string>

namespace platform {

inline constexpr int kGLPumpMs = 10;

// Called by a thread waiting for the GL thread, about every kGLPumpMs ms.
// Default: nothing. The engine sets it to let the user interface run.
extern std::function<void()> GLWaitPump;

// Runs `work` on the GL thread and returns when it has run, pumping
// meanwhile; an exception `work` raises is raised again here. On the GL
// thread itself `work` runs at once. False, with `work` not run, once the
// GL thread has ended (process exit) or in a child process forked from this
// one.
bool RunOnGLThread(const std::function<void()>& work);

// True on the GL thread.
bool OnGLThread();

// Makes sure the context exists (created on the GL thread at the first call)
// and is current there. False, with the reason in `error`, when EGL or GLES 3
// is missing or the GL thread has ended. Callable from any thread.
bool MakeGLContextCurrent(std::string* error = nullptr);

// Largest render-target and texture side the context accepts (0 before the
// context exists).
int GLMaxTileSide();

// True when the context renders into 32-bit float colour buffers.
bool GLHasFloatTargets();

}  // namespace platform
