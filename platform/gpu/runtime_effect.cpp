#include "platform/gpu/runtime_effect.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/gpu/egl_context.h"

namespace platform {

namespace {

// Covers the viewport with one triangle; no vertex buffer needed.
const char* kVertexShader =
    "#version 300 es\n"
    "void main() {\n"
    "    gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);\n"
    "}\n";

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return Trimmed(log);
}

std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return Trimmed(log);
}

// Compiles one stage; 0 with the compiler's text on failure.
GLuint Compile(GLenum stage, const std::string& source, std::string& error)
{
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = ShaderLog(shader);
        if (error.empty()) error = "error: the shader does not compile";
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint VertexShader(std::string& error)
{
    static GLuint vertex = 0;
    if (!vertex) vertex = Compile(GL_VERTEX_SHADER, kVertexShader, error);
    return vertex;
}

// A 1 x 1 transparent picture for children nobody bound.
GLuint EmptyTexture()
{
    static GLuint texture = 0;
    if (!texture) {
        const uint8_t zero[4] = {0, 0, 0, 0};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return texture;
}

// Sets the program's uniforms and binds its children. False with a reason
// when a child's picture cannot be made a texture.
bool Bind(const TRuntimeShader& shader, std::string& error)
{
    const TRuntimeEffect& effect = *shader.Effect;
    const GLuint program = effect.Program();
    glUseProgram(program);
    for (const TSkSLUniform& u : effect.Uniforms()) {
        const GLint location = glGetUniformLocation(program, u.GlslName.c_str());
        if (location < 0) continue;  // dropped by the compiler
        if (auto it = shader.FloatValues.find(u.Name); it != shader.FloatValues.end()) {
            const float* v = it->second.data();
            switch (u.Type) {
                case TSkSLType::Float:
                    glUniform1fv(location, u.Count, v);
                    break;
                case TSkSLType::Float2:
                    glUniform2fv(location, u.Count, v);
                    break;
                case TSkSLType::Float3:
                    glUniform3fv(location, u.Count, v);
                    break;
                case TSkSLType::Float4:
                    glUniform4fv(location, u.Count, v);
                    break;
                case TSkSLType::Float2x2:
                    glUniformMatrix2fv(location, u.Count, GL_FALSE, v);
                    break;
                case TSkSLType::Float3x3:
                    glUniformMatrix3fv(location, u.Count, GL_FALSE, v);
                    break;
                case TSkSLType::Float4x4:
                    glUniformMatrix4fv(location, u.Count, GL_FALSE, v);
                    break;
                default:
                    break;
            }
        } else if (auto jt = shader.IntValues.find(u.Name); jt != shader.IntValues.end()) {
            const int* v = jt->second.data();
            switch (u.Type) {
                case TSkSLType::Int:
                case TSkSLType::Bool:
                    glUniform1iv(location, u.Count, v);
                    break;
                case TSkSLType::Int2:
                    glUniform2iv(location, u.Count, v);
                    break;
                case TSkSLType::Int3:
                    glUniform3iv(location, u.Count, v);
                    break;
                case TSkSLType::Int4:
                    glUniform4iv(location, u.Count, v);
                    break;
                default:
                    break;
            }
        }
    }
    int unit = 0;
    for (size_t i = 0; i < effect.Children().size(); ++i) {
        const std::string& name = effect.Children()[i];
        const std::string& glslName = effect.ChildGlslNames()[i];
        const GLint location = glGetUniformLocation(program, glslName.c_str());
        const GLint sizeLocation = glGetUniformLocation(program, SkSLChildSizeUniform(glslName).c_str());
        GLuint texture = EmptyTexture();
        float width = 1.0f, height = 1.0f;
        if (auto it = shader.Children.find(name); it != shader.Children.end() && it->second) {
            texture = it->second->Texture(&error);
            if (!texture) return false;
            width = static_cast<float>(it->second->Width());
            height = static_cast<float>(it->second->Height());
        }
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        if (location >= 0) glUniform1i(location, unit);
        if (sizeLocation >= 0) glUniform2f(sizeLocation, width, height);
        ++unit;
    }
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// A framebuffer with one colour render buffer of the given size and format,
// deleted with the object.
class TTarget {
public:
    TTarget(int width, int height, GLenum format)
    {
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(1, &renderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~TTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &renderbuffer_);
    }
    TTarget(const TTarget&) = delete;
    TTarget& operator=(const TTarget&) = delete;
    bool Complete() const { return complete_; }
    void Use() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }

private:
    GLuint framebuffer_ = 0;
    GLuint renderbuffer_ = 0;
    bool complete_ = false;
};

// Draws the tile whose top-left pixel is (x0, y0), w x h pixels, into the
// bound target's corner: target row r is picture row y0 + r.
void DrawTile(const TRuntimeShader& shader, int x0, int y0, int w, int h, bool raw)
{
    const GLuint program = shader.Effect->Program();
    glUniform2f(glGetUniformLocation(program, kSkSLOriginUniform), static_cast<float>(x0), static_cast<float>(y0));
    glUniform1i(glGetUniformLocation(program, kSkSLRawUniform), raw ? 1 : 0);
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

bool Prepare(const TRuntimeShader& shader, std::string& error)
{
    if (!shader.Effect) {
        error = "No runtime effect to draw";
        return false;
    }
    if (!MakeGLContextCurrent(&error)) return false;
    return Bind(shader, error);
}

// A destructor's GL work: on the GL thread, nothing when it has ended (the
// context went with it), never an exception.
void ReleaseOnGL(const std::function<void()>& work) noexcept
{
    try {
        RunOnGLThread(work);
    } catch (...) {
    }
}

// Runs GL work on the GL thread; false with a reason when it has ended.
bool OnGL(const std::function<void()>& work, std::string& error)
{
    if (RunOnGLThread(work)) return true;
    error = "The OpenGL ES 3 thread has ended (the program is closing).";
    return false;
}

bool GLFailed(std::string& error)
{
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR) return false;
    error = "OpenGL ES error " + std::to_string(e) + " while drawing the shader";
    return true;
}

}  // namespace

TImageShader::TImageShader(const TBitmap& image, bool clamp, bool nearest)
    : width_(image.Width()), height_(image.Height()), clamp_(clamp), nearest_(nearest)
{
    rgba_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    uint8_t* out = rgba_.data();
    for (int y = 0; y < height_; ++y) {
        const TAlphaColor* row = image.ScanLine(y);
        for (int x = 0; x < width_; ++x, out += 4) {
            const uint32_t c = row[x];
            const uint32_t a = c >> 24;
            // Premultiplied with rounding: (v * a + 127) / 255.
            out[0] = static_cast<uint8_t>((((c >> 16) & 0xFF) * a + 127) / 255);
            out[1] = static_cast<uint8_t>((((c >> 8) & 0xFF) * a + 127) / 255);
            out[2] = static_cast<uint8_t>(((c & 0xFF) * a + 127) / 255);
            out[3] = static_cast<uint8_t>(a);
        }
    }
}

TImageShader::~TImageShader()
{
    if (!texture_) return;
    const GLuint texture = texture_;
    ReleaseOnGL([texture] {
        if (MakeGLContextCurrent()) glDeleteTextures(1, &texture);
    });
}

unsigned TImageShader::Texture(std::string* error) const
{
    unsigned made = 0;
    std::string reason;
    if (!OnGL([&] { made = TextureHere(reason); }, reason) || !made) {
        if (error) *error = reason;
        return 0;
    }
    return made;
}

unsigned TImageShader::TextureHere(std::string& error) const
{
    if (texture_) return texture_;
    if (!MakeGLContextCurrent(&error)) return 0;
    if (width_ > GLMaxTileSide() || height_ > GLMaxTileSide()) {
        error = "The child picture (" + std::to_string(width_) + " x " + std::to_string(height_) +
                     ") is larger than the largest texture (" + std::to_string(GLMaxTileSide()) + " pixels a side)";
        return 0;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
    const GLint filter = nearest_ ? GL_NEAREST : GL_LINEAR;
    const GLint wrap = clamp_ ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        error = "The child picture cannot be made a texture";
        return 0;
    }
    texture_ = texture;
    return texture_;
}

TImageShaderPtr MakeImageShader(const TBitmap& image, bool clamp, bool nearest)
{
    if (image.IsEmpty()) return nullptr;
    return std::make_shared<const TImageShader>(image, clamp, nearest);
}

TMakeEffectResult TRuntimeEffect::MakeForShader(const std::string& text)
{
    TMakeEffectResult result;
    sksl::TCompiled translation = sksl::Compile(text);
    if (!translation.Error.empty()) {
        result.ErrorText = translation.Error;
        return result;
    }
    GLuint program = 0;
    // The driver's compile and link, which may take seconds, on the GL thread.
    const auto compile = [&] {
        if (!MakeGLContextCurrent(&result.ErrorText)) return;
        const GLuint vertex = VertexShader(result.ErrorText);
        if (!vertex) return;
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, translation.Glsl, result.ErrorText);
        if (!fragment) return;
        const GLuint made = glCreateProgram();
        glAttachShader(made, vertex);
        glAttachShader(made, fragment);
        glLinkProgram(made);
        glDetachShader(made, vertex);
        glDetachShader(made, fragment);
        glDeleteShader(fragment);
        GLint linked = 0;
        glGetProgramiv(made, GL_LINK_STATUS, &linked);
        if (!linked) {
            result.ErrorText = ProgramLog(made);
            if (result.ErrorText.empty()) result.ErrorText = "error: the shader does not link";
            glDeleteProgram(made);
            return;
        }
        program = made;
    };
    if (!OnGL(compile, result.ErrorText) || !program) return result;
    std::shared_ptr<TRuntimeEffect> effect(new TRuntimeEffect);
    effect->program_ = program;
    effect->uniforms_ = std::move(translation.Uniforms);
    effect->children_ = std::move(translation.Children);
    effect->childGlslNames_ = std::move(translation.ChildGlslNames);
    effect->cost_ = translation.CostPerPixel;
    result.Effect = std::move(effect);
    return result;
}

TRuntimeEffect::~TRuntimeEffect()
{
    if (!program_) return;
    const GLuint program = program_;
    ReleaseOnGL([program] {
        if (!MakeGLContextCurrent()) return;
        // A program in use would only be marked for deletion.
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        if (static_cast<GLuint>(current) == program) glUseProgram(0);
        glDeleteProgram(program);
    });
}

const TSkSLUniform* TRuntimeEffect::FindUniform(const std::string& name) const
{
    for (const TSkSLUniform& u : uniforms_)
        if (u.Name == name) return &u;
    return nullptr;
}

bool TRuntimeEffect::FindChild(const std::string& name) const
{
    return std::find(children_.begin(), children_.end(), name) != children_.end();
}

TRuntimeShaderBuilder::TRuntimeShaderBuilder(TRuntimeEffectPtr effect) { shader_.Effect = std::move(effect); }

bool TRuntimeShaderBuilder::SetUniform(const std::string& name, TSkSLType type, std::span<const float> values)
{
    if (!shader_.Effect) return false;
    const TSkSLUniform* u = shader_.Effect->FindUniform(name);
    const bool floatType = type == TSkSLType::Float || type == TSkSLType::Float2 || type == TSkSLType::Float3 ||
                           type == TSkSLType::Float4 || type == TSkSLType::Float2x2 || type == TSkSLType::Float3x3 ||
                           type == TSkSLType::Float4x4;
    if (!u || u->Type != type || !floatType) return false;
    if (values.size() != static_cast<size_t>(SkSLTypeComponents(type)) * static_cast<size_t>(u->Count)) return false;
    shader_.FloatValues[name].assign(values.begin(), values.end());
    return true;
}

bool TRuntimeShaderBuilder::SetUniform(const std::string& name, float x)
{
    const float v[] = {x};
    return SetUniform(name, TSkSLType::Float, v);
}

bool TRuntimeShaderBuilder::SetUniform(const std::string& name, float x, float y)
{
    const float v[] = {x, y};
    return SetUniform(name, TSkSLType::Float2, v);
}

bool TRuntimeShaderBuilder::SetUniform(const std::string& name, float x, float y, float z)
{
    const float v[] = {x, y, z};
    return SetUniform(name, TSkSLType::Float3, v);
}

bool TRuntimeShaderBuilder::SetUniform(const std::string& name, float x, float y, float z, float w)
{
    const float v[] = {x, y, z, w};
    return SetUniform(name, TSkSLType::Float4, v);
}

bool TRuntimeShaderBuilder::SetUniform(const std::string& name, TSkSLType type, std::span<const int> values)
{
    if (!shader_.Effect) return false;
    const TSkSLUniform* u = shader_.Effect->FindUniform(name);
    const bool intType = type == TSkSLType::Int || type == TSkSLType::Int2 || type == TSkSLType::Int3 ||
                         type == TSkSLType::Int4 || type == TSkSLType::Bool;
    if (!u || u->Type != type || !intType) return false;
    if (values.size() != static_cast<size_t>(SkSLTypeComponents(type)) * static_cast<size_t>(u->Count)) return false;
    shader_.IntValues[name].assign(values.begin(), values.end());
    return true;
}

bool TRuntimeShaderBuilder::SetChild(const std::string& name, TImageShaderPtr child)
{
    if (!shader_.Effect || !shader_.Effect->FindChild(name)) return false;
    shader_.Children[name] = std::move(child);
    return true;
}

TRuntimeShaderPtr TRuntimeShaderBuilder::MakeShader() const
{
    if (!shader_.Effect) return nullptr;
    return std::make_shared<const TRuntimeShader>(shader_);
}

namespace {

// Times first tiles of the picture (the target is bound and at least as
// large as the tiles) and projects the time of the whole picture. False with
// the projection when it is beyond the bound.
bool ProjectedTimeFits(const TRuntimeShader& shader, int width, int height, int targetWidth, int targetHeight,
                       const TShaderDrawOptions& options, std::string& reason)
{
    const std::function<double()> clock = options.Clock ? options.Clock : [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    // One pixel first, untimed: the driver generates its code at the first draw.
    DrawTile(shader, 0, 0, 1, 1, false);
    glFinish();
    for (size_t i = 0; i < std::size(kShaderProbeTiles); ++i) {
        const int w = std::min({kShaderProbeTiles[i][0], width, targetWidth});
        const int h = std::min({kShaderProbeTiles[i][1], height, targetHeight});
        const double start = clock();
        DrawTile(shader, 0, 0, w, h, false);
        glFinish();
        const double perPixel = std::max(0.0, clock() - start) / (static_cast<double>(w) * static_cast<double>(h));
        const bool last = i + 1 == std::size(kShaderProbeTiles) || (w == width && h == height) ||
                          perPixel * kShaderProbeTiles[i + 1][0] * kShaderProbeTiles[i + 1][1] > kShaderProbeSeconds;
        if (!last) continue;
        const double projected = perPixel * pixels;
        if (projected > options.MaxSeconds) {
            const auto whole = [](double v) { return std::to_string(static_cast<long long>(std::min(v, 1e15) + 0.5)); };
            reason = "The shader would take about " + whole(projected) + " s to draw this " + std::to_string(width) +
                     " x " + std::to_string(height) + " picture (timed on a first tile of " + std::to_string(w) + " x " +
                     std::to_string(h) + " pixels), more than the limit of " + whole(options.MaxSeconds) + " s";
            return false;
        }
        break;
    }
    return true;
}

}  // namespace

bool DrawShader(const TRuntimeShader& shader, TBitmap& dest, std::string* error, const TShaderDrawOptions& options)
{
    std::string reason;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (dest.IsEmpty()) return true;
    // The target lives on the GL thread from the first band to the last;
    // the bands are asked for one by one, so the caller yields and stops
    // between them, and only the caller touches `dest`.
    std::unique_ptr<TTarget> target;
    struct TDropTarget {
        std::unique_ptr<TTarget>& target;
        ~TDropTarget()
        {
            if (target) ReleaseOnGL([this] { target.reset(); });
            target.release();  // the GL thread has ended: the context went with it
        }
    } drop{target};
    int tileWidth = 0, rows = 0;
    bool ok = false;
    const auto setUp = [&] {
        if (!Prepare(shader, reason)) return;
        int maxSide = std::max(1, GLMaxTileSide());
        if (options.MaxTileSide > 0) maxSide = std::min(maxSide, options.MaxTileSide);
        rows = std::clamp(options.BandRows, 1, maxSide);
        tileWidth = std::min(dest.Width(), maxSide);
        target = std::make_unique<TTarget>(tileWidth, std::min(dest.Height(), rows), GL_RGBA8);
        if (!target->Complete()) {
            reason = "The shader's render target cannot be made";
            return;
        }
        target->Use();
        ok = ProjectedTimeFits(shader, dest.Width(), dest.Height(), tileWidth, std::min(dest.Height(), rows), options,
                               reason);
    };
    if (!OnGL(setUp, reason) || !ok) return fail(reason);
    std::vector<uint8_t> pixels(static_cast<size_t>(tileWidth) * static_cast<size_t>(rows) * 4);
    for (int y0 = 0; y0 < dest.Height(); y0 += rows) {
        const int h = std::min(rows, dest.Height() - y0);
        for (int x0 = 0; x0 < dest.Width(); x0 += tileWidth) {
            const int w = std::min(tileWidth, dest.Width() - x0);
            // Other GL work may have run since the last tile: bind again.
            const auto tile = [&] {
                ok = false;
                if (!Bind(shader, reason)) return;
                target->Use();
                DrawTile(shader, x0, y0, w, h, false);
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                ok = !GLFailed(reason);
            };
            if (!OnGL(tile, reason) || !ok) return fail(reason);
            for (int r = 0; r < h; ++r) {
                const uint8_t* in = pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(w) * 4;
                TAlphaColor* out = dest.ScanLine(y0 + r) + x0;
                for (int x = 0; x < w; ++x, in += 4)
                    out[x] = (uint32_t{in[3]} << 24) | (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
            }
        }
        if (y0 + h < dest.Height() && options.BetweenBands && !options.BetweenBands()) break;
    }
    return true;
}

bool DrawShaderFloat(const TRuntimeShader& shader, int width, int height, std::vector<float>& rgba, std::string* error)
{
    std::string reason;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (width <= 0 || height <= 0) return fail("Empty float target");
    bool ok = false;
    const auto draw = [&] {
        if (!Prepare(shader, reason)) return;
        if (!GLHasFloatTargets()) {
            reason = "The OpenGL ES context has no float render targets";
            return;
        }
        if (width > GLMaxTileSide() || height > GLMaxTileSide()) {
            reason = "The float target is too large";
            return;
        }
        TTarget target(width, height, GL_RGBA32F);
        if (!target.Complete()) {
            reason = "The float render target cannot be made";
            return;
        }
        DrawTile(shader, 0, 0, width, height, true);
        rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0.0f);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, rgba.data());
        ok = !GLFailed(reason);
    };
    if (!OnGL(draw, reason) || !ok) return fail(reason);
    return true;
}

}  // namespace platform
