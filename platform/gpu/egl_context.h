// The one OpenGL ES 3 context of the process, made through EGL without a
// window (a surfaceless display; Mesa's llvmpipe renders where there is no
// GPU). It is created at the first use, on the thread that uses it (the
// user-interface thread), and lives until the process ends. When there is no
// EGL display or no GLES 3 context, every use fails with a clear reason and
// the next use tries again.
#pragma once

#include <string>

namespace platform {

// Makes the context current on the calling thread, creating it at the first
// call. False, with the reason in `error`, when EGL or GLES 3 is missing.
bool MakeGLContextCurrent(std::string* error = nullptr);

// Largest render-target and texture side the context accepts (0 before the
// context exists).
int GLMaxTileSide();

// True when the context renders into 32-bit float colour buffers.
bool GLHasFloatTargets();

}  // namespace platform
