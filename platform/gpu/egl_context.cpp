#include "platform/gpu/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

struct TGLState {
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
    int MaxSide = 0;
    bool FloatTargets = false;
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

}  // namespace

bool MakeGLContextCurrent(std::string* error)
{
    TGLState& s = State();
    std::string reason;
    if (s.Context == EGL_NO_CONTEXT && !Create(s, reason)) {
        if (error) *error = reason;
        return false;
    }
    if (eglGetCurrentContext() != s.Context && !eglMakeCurrent(s.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.Context)) {
        if (error) *error = EglErrorText("The OpenGL ES 3 context cannot be made current");
        return false;
    }
    return true;
}

int GLMaxTileSide() { return State().MaxSide; }

bool GLHasFloatTargets() { return State().FloatTargets; }

}  // namespace platform
