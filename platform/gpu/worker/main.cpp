// solvendra_gl_worker: the process that owns the program's OpenGL ES 3
// context (EGL without a window; Mesa's llvmpipe where there is no GPU). The
// program starts it with one end of a socket pair as descriptor 3 and sends
// it the driver's work (platform/gpu/gl_worker_protocol.h): compiles, child
// pictures, draws. Child pictures come and drawn pixels go through memory
// shared with the program. A driver that crashes on a shader takes only this process
// with it; the program sees the socket close and says so.
//
// The worker ends when the program closes the socket or ends itself. A crash
// leaves no core file.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gpu/gl_worker_protocol.h"

namespace {

using namespace platform::glwire;

// Requests, replies and the descriptors of shared memory all pass through this one socket.
constexpr int kChannel = 3;

// eglGetError reports on the last EGL call of the thread and resets the code, so this must run
// directly after the call that failed, with no other EGL call between. A bad display, for example,
// prints as 0x3008.
std::string EglErrorText(const char* what)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " (EGL error " + code +
           "). The \"Shader\" step needs OpenGL ES 3 through EGL: install Mesa's drivers (libegl-mesa0, "
           "libgl1-mesa-dri).";
}

// Makes the context and makes it current on this (the only) thread.
bool CreateContext(std::string& error)
{
    // An extension function has to be looked up at run time. A non-null address does not prove
    // support, which is why the extension string is tested as well.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Asking without a display gives the client extensions; the answer is null where EGL does not
    // know such a query, hence the null test below.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay && clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless"))
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Falls back to the default display when the surfaceless platform is not offered or gives no
    // display.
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
    // eglCreateContext makes a context for the API bound at that moment, so this has to come
    // first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = EglErrorText("EGL offers no OpenGL ES");
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    // No framebuffer config is chosen because no EGL surface is made: drawing goes to the
    // framebuffer objects that UseTarget builds.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        error = EglErrorText("No OpenGL ES 3 context can be created");
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = EglErrorText("The OpenGL ES 3 context cannot be made current without a surface");
        return false;
    }
    return true;
}

// Covers the viewport with one triangle; no vertex buffer needed.
const char* kVertexShader =
    "#version 300 es\n"
    "void main() {\n"
    "    gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);\n"
    "}\n";

// The log lengths GL reports include the closing zero byte, so the logs arrive here with at least
// that to strip.
std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Call before the shader is deleted. The length is 0 when there is no log; the buffer then still
// holds one byte, which Trimmed removes, and the caller gets an empty string.
std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return Trimmed(log);
}

// Works as ShaderLog does, for the messages of the link step.
std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return Trimmed(log);
}

// Shared memory mapped from a descriptor the program passed (which is closed
// once mapped); Data is null when it cannot be mapped.
struct TMapping {
    // Null together with Size 0 marks a failed mapping, so users test Data or compare against Size
    // before they touch the memory.
    char* Data = nullptr;
    size_t Size = 0;
    explicit TMapping(int fd)
    {
        struct stat info {};
        // The size comes from the descriptor itself, not from a message. An empty object is left
        // out because mmap refuses a length of 0.
        if (fd >= 0 && fstat(fd, &info) == 0 && info.st_size > 0) {
            // MAP_SHARED makes pixels written here visible to the program, which maps the same
            // memory.
            void* map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (map != MAP_FAILED) {
                Data = static_cast<char*>(map);
                Size = static_cast<size_t>(info.st_size);
            }
        }
        // A mapping outlives its descriptor, so closing here keeps the worker from collecting open
        // descriptors, also when mapping failed.
        if (fd >= 0) close(fd);
    }
    ~TMapping()
    {
        if (Data) munmap(Data, Size);
    }
    // A copy would unmap the same memory twice. This also rules out moving, so TWorker keeps its
    // mappings behind unique_ptr.
    TMapping(const TMapping&) = delete;
    TMapping& operator=(const TMapping&) = delete;
};

// A framebuffer with one colour render buffer, grown to the largest size asked for.
struct TTarget {
    // 0 means not made yet; UseTarget then creates both objects.
    GLuint Framebuffer = 0;
    GLuint Renderbuffer = 0;
    int Width = 0;
    int Height = 0;
};

// Carries out the requests and owns the GL objects behind them. The program knows programs and
// textures by their GL names, and the sets below record which of those names are live, so that a
// stale or unknown one is noticed before it reaches GL. The request methods need the context from
// CreateContext to be current. There is no destructor: the objects go when the process ends.
class TWorker {
public:
    // Set by a CrashNext request and tested at the start of Compile and Draw, where it raises a
    // signal in place of a real driver crash or hang.
    TCrashStage crashAt{};

    // Stays 0 until ReadLimits has run, which is also what the first message reports when there is
    // no context.
    int maxSide = 0;
    bool floatTargets = false;

    void ReadLimits()
    {
        GLint renderbuffer = 0, texture = 0, viewport[2] = {0, 0};
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        // One side length has to work as texture, render buffer and viewport alike, so the
        // smallest limit counts: 16384, 8192 and a viewport of 16384 x 16384 give 8192.
        maxSide = std::min({renderbuffer, texture, viewport[0], viewport[1]});
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // OpenGL ES 3.0 by itself cannot render to 32-bit float formats; this extension adds them.
        // Draw refuses float output without it.
        floatTargets = extensions && std::strstr(extensions, "GL_EXT_color_buffer_float");
    }

    // Compiles one stage; 0 with the compiler's text on failure.
    GLuint CompileStage(GLenum stage, const std::string& source, std::string& error)
    {
        GLuint shader = glCreateShader(stage);
        const char* text = source.c_str();
        // With no length array GL reads the text up to its closing zero byte.
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            error = ShaderLog(shader);
            // Some drivers may leave the log empty; the fixed text keeps the failure from going
            // out without a message.
            if (error.empty()) error = "error: the shader does not compile";
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    // Links the fragment shader with the shared vertex shader and returns the program's GL name,
    // or 0 with error filled.
    GLuint Compile(const std::string& glsl, std::string& error)
    {
        if (crashAt == TCrashStage::Compile) std::raise(SIGFPE);
        if (crashAt == TCrashStage::HangCompile) std::raise(SIGSTOP);
        // Compiled at the first request and kept for later ones. If it fails, vertex_ stays 0 and
        // the next request tries again.
        if (!vertex_) vertex_ = CompileStage(GL_VERTEX_SHADER, kVertexShader, error);
        if (!vertex_) return 0;
        const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, glsl, error);
        if (!fragment) return 0;
        const GLuint program = glCreateProgram();
        glAttachShader(program, vertex_);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        // A shader that is still attached is only marked when deleted, so detaching lets the
        // fragment shader go at once. The vertex shader is detached but not deleted, as the next
        // program needs it.
        glDetachShader(program, vertex_);
        glDetachShader(program, fragment);
        glDeleteShader(fragment);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            error = ProgramLog(program);
            if (error.empty()) error = "error: the shader does not link";
            glDeleteProgram(program);
            return 0;
        }
        // Reached after a successful link, so a name in the set stands for a program that Draw can
        // use.
        programs_.insert(program);
        return program;
    }

    // The pixels are in shared memory whose descriptor follows the request.
    GLuint Texture(TReader& in, std::string& error)
    {
        // A value above 2147483647 turns negative in the cast and is refused by the size test
        // below.
        const int width = static_cast<int>(in.U32());
        const int height = static_cast<int>(in.U32());
        const bool clamp = in.U8() != 0;
        const bool nearest = in.U8() != 0;
        // Taken before the first return, because a descriptor left unread would put the socket out
        // of step with the requests. The mapping ends with this scope, whichever return is used.
        const TMapping pixels(ReceiveFd(kChannel));
        if (!in.Ok() || !in.AtEnd()) {
            error = "The child picture's request is malformed";
            return 0;
        }
        if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) {
            error = "The child picture (" + std::to_string(width) + " x " + std::to_string(height) +
                    ") is larger than the largest texture (" + std::to_string(maxSide) + " pixels a side)";
            return 0;
        }
        // Four bytes a pixel without gaps between rows: 1920 x 1080 needs 8294400 bytes. The
        // factors are widened first so that the product is not computed in int.
        if (!pixels.Data || pixels.Size < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
            error = "The child picture arrived incomplete";
            return 0;
        }
        const char* rgba = pixels.Data;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // GL copies the pixels during this call, so the mapping need not outlive the method.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
        const GLint wrap = clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        // The default minifying filter expects mipmaps. There are none here, and the texture would
        // count as incomplete and read as black if this were left unset.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        if (glGetError() != GL_NO_ERROR) {
            glDeleteTextures(1, &texture);
            error = "The child picture cannot be made a texture";
            return 0;
        }
        // Registered only after the error test, so a texture that was refused is not offered to
        // Draw.
        textures_.insert(texture);
        return texture;
    }

    // Maps memory the program shares under its number.
    void AddMemory(uint32_t id, int fd) { memories_[id] = std::make_unique<TMapping>(fd); }

    // Draws the rectangles; their pixels go to shared memory when read back.
    bool Draw(TReader& in, std::string& error)
    {
        if (crashAt == TCrashStage::Draw) std::raise(SIGSEGV);
        if (crashAt == TCrashStage::HangDraw) std::raise(SIGSTOP);
        // The fields must be read in the order the program wrote them: program, float flag, origin
        // name, uniforms, children, memory, row length, rectangles. An early return may drop the
        // rest, since the message was received whole.
        const GLuint program = in.U32();
        const bool floats = in.U8() != 0;
        const std::string origin = in.Str();
        if (!programs_.count(program)) {
            error = "The shader's program is gone";
            return false;
        }
        // The glUniform calls act on the program in use, so this comes before uniforms, samplers
        // and origin are set.
        glUseProgram(program);
        const uint32_t uniforms = in.U32();
        // Testing Ok as well ends the loop when the message runs out, whatever count it claimed.
        for (uint32_t i = 0; i < uniforms && in.Ok(); ++i) SetUniform(program, in);
        const uint32_t children = in.U32();
        for (uint32_t unit = 0; unit < children && in.Ok(); ++unit) {
            const std::string name = in.Str();
            GLuint texture = in.U32();
            if (!textures_.count(texture)) texture = EmptyTexture();
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, texture);
            const GLint location = glGetUniformLocation(program, name.c_str());
            if (location >= 0) glUniform1i(location, static_cast<GLint>(unit));
        }
        // Back to unit 0, so that the bind for a picture uploaded later happens there and not on
        // the last child's unit.
        glActiveTexture(GL_TEXTURE0);
        const uint32_t memoryId = in.U32();
        const uint32_t rowPixels = in.U32();
        // Memory number 0 asks for drawing without reading back; the rectangles then carry no
        // offset in the message.
        const bool readBack = memoryId != 0;
        const uint32_t count = in.U32();
        struct TRect {
            int X, Y, W, H;
            uint64_t Offset;
        };
        std::vector<TRect> rects;
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            // A braced list is evaluated from left to right, so X, Y, W and H are read in message
            // order. Constructor arguments in round brackets would not promise that.
            TRect r{in.I32(), in.I32(), in.I32(), in.I32(), 0};
            if (readBack) r.Offset = in.U64();
            rects.push_back(r);
        }
        if (!in.Ok() || !in.AtEnd()) {
            error = "The drawing request is malformed";
            return false;
        }
        // Four floats or four bytes for one RGBA pixel.
        const size_t pixelBytes = floats ? 16 : 4;
        const auto memory = memories_.find(memoryId);
        // Past this test the iterator is used only under readBack, as it may point to the end
        // otherwise.
        if (readBack && memory == memories_.end()) {
            error = "The shared memory for the drawn pixels is missing";
            return false;
        }
        // Finds one target size that holds the largest rectangle in each direction: 512 x 100 and
        // 200 x 300 give 512 x 300. The whole list is checked before the first draw, so a bad
        // rectangle leaves the shared memory untouched.
        int width = 1, height = 1;
        for (const TRect& r : rects) {
            if (r.W <= 0 || r.H <= 0 || r.W > maxSide || r.H > maxSide) {
                error = "The drawing request is malformed";
                return false;
            }
            if (readBack && !Fits(r.Offset, r.W, r.H, rowPixels, pixelBytes, memory->second->Size)) {
                error = "The drawn pixels would not fit in the shared memory";
                return false;
            }
            width = std::max(width, r.W);
            height = std::max(height, r.H);
        }
        if (floats && !floatTargets) {
            error = "The OpenGL ES context has no float render targets";
            return false;
        }
        // Byte and float output have their own targets, so switching between them does not rebuild
        // either.
        if (!UseTarget(floats ? floatTarget_ : byteTarget_, floats ? GL_RGBA32F : GL_RGBA8, width, height)) {
            error = "The shader's render target cannot be made";
            return false;
        }
        const GLint originLocation = glGetUniformLocation(program, origin.c_str());
        // The shader's alpha is data to be stored; blending would mix it with what the target held
        // before.
        glDisable(GL_BLEND);
        glPixelStorei(GL_PACK_ALIGNMENT, floats ? 4 : 1);
        // Makes glReadPixels step by the picture's full row: with 2048 pixels a row and 4 bytes
        // each, the rows of a 512 wide tile start 8192 bytes apart.
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(rowPixels));
        for (const TRect& r : rects) {
            // The wrapper adds this to gl_FragCoord, so in a tile at X = 512 the first pixel
            // centre is 0.5 + 512 = 512.5. A shader that does not use the origin gives location
            // -1, which GL ignores.
            glUniform2f(originLocation, static_cast<float>(r.X), static_cast<float>(r.Y));
            // Each tile is drawn into the same corner of the target, which may be larger than the
            // tile. Its pixels must therefore be read back before the next one is drawn.
            glViewport(0, 0, r.W, r.H);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            if (readBack)
                glReadPixels(0, 0, r.W, r.H, GL_RGBA, floats ? GL_FLOAT : GL_UNSIGNED_BYTE,
                             memory->second->Data + r.Offset);
        }
        // Pack state belongs to the context and would otherwise carry over to later reads.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // Reading back already waits for the drawing. Without it this wait is needed, or the time
        // that main measures would cover little more than handing over the commands.
        if (!readBack) glFinish();
        if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
            // The code is printed in decimal: 1282 is GL_INVALID_OPERATION, 1285 is
            // GL_OUT_OF_MEMORY.
            error = "OpenGL ES error " + std::to_string(e) + " while drawing the shader";
            return false;
        }
        return true;
    }

    // Reads three lists in turn, each led by its count: programs, textures, memory numbers. erase
    // reports whether the name was known, so GL deletes only what this worker registered, and an
    // unknown or repeated name does nothing. Dropping a memory entry unmaps it.
    void Release(TReader& in)
    {
        for (uint32_t n = in.U32(); n > 0 && in.Ok(); --n) {
            const GLuint program = in.U32();
            if (programs_.erase(program)) glDeleteProgram(program);
        }
        for (uint32_t n = in.U32(); n > 0 && in.Ok(); --n) {
            const GLuint texture = in.U32();
            if (textures_.erase(texture)) glDeleteTextures(1, &texture);
        }
        for (uint32_t n = in.U32(); n > 0 && in.Ok(); --n) memories_.erase(in.U32());
    }

    size_t Programs() const { return programs_.size(); }
    size_t Textures() const { return textures_.size(); }

private:
    // True when a w x h rectangle of rows `rowPixels` apart, starting at
    // byte `offset`, lies within `size` bytes.
    static bool Fits(uint64_t offset, int w, int h, uint32_t rowPixels, size_t pixelBytes, size_t size)
    {
        // A row wider than the row length would run into the next one, and the offset must fall on
        // a whole pixel.
        if (static_cast<uint32_t>(w) > rowPixels || offset % pixelBytes != 0) return false;
        // The last row ends at its w pixels, not at the full row length: offset 0, w 100, h 50,
        // rowPixels 256 and 4 bytes give (49 * 256 + 100) * 4 = 50576. h must be at least 1, which
        // Draw has tested.
        const uint64_t last = offset + (static_cast<uint64_t>(h - 1) * rowPixels + static_cast<uint64_t>(w)) * pixelBytes;
        // A mapping that failed has size 0, so no offset passes here and its null Data is not
        // used.
        return offset < size && last <= size;
    }

    void SetUniform(GLuint program, TReader& in)
    {
        // Reads the uniform's fields in full before the first return, so a uniform that is skipped
        // still leaves the reader at the start of the next one.
        const std::string name = in.Str();
        const auto kind = static_cast<TUniformKind>(in.U8());
        const GLsizei count = static_cast<GLsizei>(in.U32());
        const uint32_t values = in.U32();
        const std::string_view data = in.Span(size_t{values} * 4);
        if (!in.Ok() || count <= 0) return;
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (location < 0) return;  // dropped by the compiler
        // Values per element, indexed by TUniformKind from Float1 to Int4; the order must follow
        // the enum. Mat2 takes 4, Mat3 takes 9 and Mat4 takes 16.
        static constexpr int kComponents[] = {1, 2, 3, 4, 4, 9, 16, 1, 2, 3, 4};
        const auto index = static_cast<size_t>(kind);
        // An array of 2 Float3 must bring 6 values. On a mismatch the uniform is skipped without
        // an error.
        if (index >= std::size(kComponents) || values != static_cast<uint32_t>(kComponents[index] * count)) return;
        std::vector<float> f(values);
        std::vector<GLint> n(values);
        // The same bytes are copied as floats and as ints, and the kind picks the one to use.
        // memcpy is used because the data in the message need not be aligned for either type.
        std::memcpy(f.data(), data.data(), data.size());
        std::memcpy(n.data(), data.data(), data.size());
        switch (kind) {
            case TUniformKind::Float1: glUniform1fv(location, count, f.data()); break;
            case TUniformKind::Float2: glUniform2fv(location, count, f.data()); break;
            case TUniformKind::Float3: glUniform3fv(location, count, f.data()); break;
            case TUniformKind::Float4: glUniform4fv(location, count, f.data()); break;
            // GL_FALSE means no transposing: the values are expected column by column.
            case TUniformKind::Mat2: glUniformMatrix2fv(location, count, GL_FALSE, f.data()); break;
            case TUniformKind::Mat3: glUniformMatrix3fv(location, count, GL_FALSE, f.data()); break;
            case TUniformKind::Mat4: glUniformMatrix4fv(location, count, GL_FALSE, f.data()); break;
            case TUniformKind::Int1: glUniform1iv(location, count, n.data()); break;
            case TUniformKind::Int2: glUniform2iv(location, count, n.data()); break;
            case TUniformKind::Int3: glUniform3iv(location, count, n.data()); break;
            case TUniformKind::Int4: glUniform4iv(location, count, n.data()); break;
        }
    }

    // A 1 x 1 transparent picture for children nobody bound.
    GLuint EmptyTexture()
    {
        // Made when first needed and kept. It is not entered in textures_, so Release cannot
        // delete it and Textures does not count it.
        if (!empty_) {
            const uint8_t zero[4] = {0, 0, 0, 0};
            glGenTextures(1, &empty_);
            glBindTexture(GL_TEXTURE_2D, empty_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        return empty_;
    }

    // Binds a framebuffer of at least the given size and tells whether it can be drawn to. A
    // target that is large enough both ways is kept; otherwise it is replaced by one of exactly
    // the requested size.
    static bool UseTarget(TTarget& t, GLenum format, int width, int height)
    {
        if (t.Framebuffer && (t.Width < width || t.Height < height)) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &t.Framebuffer);
            glDeleteRenderbuffers(1, &t.Renderbuffer);
            // Back to zeros, so the block below builds the new target.
            t = {};
        }
        if (!t.Framebuffer) {
            glGenFramebuffers(1, &t.Framebuffer);
            glGenRenderbuffers(1, &t.Renderbuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, t.Renderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
            glBindFramebuffer(GL_FRAMEBUFFER, t.Framebuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.Renderbuffer);
            t.Width = width;
            t.Height = height;
        }
        // Needed for a kept target as well, since the previous draw may have used the other one.
        glBindFramebuffer(GL_FRAMEBUFFER, t.Framebuffer);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    GLuint vertex_ = 0;
    GLuint empty_ = 0;
    // Keyed by the program's own numbers. Sharing new memory under a used number unmaps the old.
    std::map<uint32_t, std::unique_ptr<TMapping>> memories_;
    TTarget byteTarget_;
    TTarget floatTarget_;
    std::set<GLuint> programs_;
    std::set<GLuint> textures_;
};

// False when the message cannot be sent; main then ends the worker.
bool Reply(const TWriter& w) { return Send(kChannel, w.Bytes()); }

}  // namespace

// Sets the process up, reports once whether a context exists, then answers requests one at a time
// until the socket closes. GL work runs on this thread, where the context is current.
int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kStopBeforeContext) == 0) std::raise(SIGSTOP);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Has the kernel kill the worker when its parent ends, even while it hangs in the driver and
    // cannot notice the closed socket.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Writing to a closed socket would otherwise end the process by signal; now the send fails and
    // the loop is left in the normal way.
    std::signal(SIGPIPE, SIG_IGN);

    TWorker worker;
    std::string error;
    const bool ready = CreateContext(error);
    if (ready) worker.ReadLimits();
    // Sent without a context too, so that the program receives the error text before the worker
    // ends.
    TWriter hello(TKind::Ready);
    hello.U8(ready ? 1 : 0);
    hello.U32(static_cast<uint32_t>(worker.maxSide));
    hello.U8(worker.floatTargets ? 1 : 0);
    hello.Str(error);
    if (!Reply(hello) || !ready) return 0;

    std::string message;
    while (Receive(kChannel, message)) {
        TReader in(message);
        TWriter out(TKind::Reply);
        // The string is shared by all rounds; without this a failure's text would go out with the
        // next success.
        error.clear();
        switch (in.Kind()) {
            case TKind::Compile: {
                const GLuint program = worker.Compile(in.Str(), error);
                out.U32(program);
                out.Str(error);
                break;
            }
            case TKind::Texture: {
                const GLuint texture = worker.Texture(in, error);
                out.U32(texture);
                out.Str(error);
                break;
            }
            case TKind::Draw: {
                // The time covers the whole request: decoding, uniforms, drawing and reading back.
                const auto start = std::chrono::steady_clock::now();
                const bool ok = worker.Draw(in, error);
                out.U8(ok ? 1 : 0);
                out.Str(error);
                out.F64(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                break;
            }
            case TKind::Buffer: {
                const uint32_t id = in.U32();
                in.U64();  // the size: the mapping takes the memory's own
                worker.AddMemory(id, ReceiveFd(kChannel));
                // Leaves the switch without a reply, as Release and CrashNext do. The program must
                // not wait for an answer to these, while a break leads to the Reply below.
                continue;
            }
            case TKind::Objects:
                out.U32(static_cast<uint32_t>(worker.Programs()));
                out.U32(static_cast<uint32_t>(worker.Textures()));
                break;
            case TKind::Release:
                worker.Release(in);
                continue;
            case TKind::CrashNext:
                worker.crashAt = static_cast<TCrashStage>(in.U8());
                continue;
            default:
                // After an unknown kind the two sides no longer agree on the protocol, so the
                // worker ends with a failure code instead of going on.
                return 1;
        }
        if (!Reply(out)) return 0;
    }
    return 0;
}
