#include "platform/gpu/runtime_effect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/gpu/egl_context.h"
#include "platform/gpu/gl_worker_protocol.h"

namespace platform {

namespace {

using glwire::TUniformKind;

// A tile of the picture: top-left pixel and size.
struct TTile {
    int X = 0, Y = 0, W = 0, H = 0;
    bool operator==(const TTile&) const = default;
};

// Why a worker request failed.
enum class TFailure { None, Error, CompileCrash, DrawCrash };

bool UniformKind(TSkSLType type, TUniformKind& kind)
{
    switch (type) {
        case TSkSLType::Float: kind = TUniformKind::Float1; return true;
        case TSkSLType::Float2: kind = TUniformKind::Float2; return true;
        case TSkSLType::Float3: kind = TUniformKind::Float3; return true;
        case TSkSLType::Float4: kind = TUniformKind::Float4; return true;
        case TSkSLType::Float2x2: kind = TUniformKind::Mat2; return true;
        case TSkSLType::Float3x3: kind = TUniformKind::Mat3; return true;
        case TSkSLType::Float4x4: kind = TUniformKind::Mat4; return true;
        case TSkSLType::Int:
        case TSkSLType::Bool: kind = TUniformKind::Int1; return true;
        case TSkSLType::Int2: kind = TUniformKind::Int2; return true;
        case TSkSLType::Int3: kind = TUniformKind::Int3; return true;
        case TSkSLType::Int4: kind = TUniformKind::Int4; return true;
        case TSkSLType::Other: return false;
    }
    return false;
}

// One uniform of a drawing request: name, kind, array length, values.
template <typename T>
void WriteUniform(glwire::TWriter& out, const std::string& name, TUniformKind kind, int count, const std::vector<T>& values)
{
    static_assert(sizeof(T) == 4);
    out.Str(name);
    out.U8(static_cast<uint8_t>(kind));
    out.U32(static_cast<uint32_t>(count));
    out.U32(static_cast<uint32_t>(values.size()));
    out.Raw(values.data(), values.size() * 4);
}

// Where a drawing request puts its pixels: shared memory holding a picture
// `RowPixels` wide, each tile at its own place in it; none when Memory is null.
struct TReadBack {
    const TGLSharedMemory* Memory = nullptr;
    int RowPixels = 0;
};

}  // namespace

// The worker's side of effects and pictures, on the GL thread: programs and
// textures made in the running worker (again after a new one started), and
// drawing requests.
class TShaderWork {
public:
    static bool EnsureProgram(const TRuntimeEffect& effect, std::string& error, TFailure& failure)
    {
        if (effect.program_ && effect.generation_ == GLWorkerGeneration()) return true;
        glwire::TWriter out(glwire::TKind::Compile);
        out.Str(effect.glsl_);
        const unsigned program = Make(out, -1, TFailure::CompileCrash, kShaderCompileCrashText, error, failure);
        if (!program) {
            if (error.empty()) error = "error: the shader does not compile";
            return false;
        }
        effect.program_ = program;
        effect.generation_ = GLWorkerGeneration();
        return true;
    }

    static bool EnsureTexture(const TImageShader& image, std::string& error, TFailure& failure)
    {
        if (image.texture_ && image.generation_ == GLWorkerGeneration()) return true;
        if (!image.rgba_->Data()) {
            error = image.rgba_->Error();
            failure = TFailure::Error;
            return false;
        }
        glwire::TWriter out(glwire::TKind::Texture);
        out.U32(static_cast<uint32_t>(image.width_));
        out.U32(static_cast<uint32_t>(image.height_));
        out.U8(image.clamp_ ? 1 : 0);
        out.U8(image.nearest_ ? 1 : 0);
        const unsigned texture =
            Make(out, image.rgba_->Fd(), TFailure::DrawCrash, kShaderDrawCrashText, error, failure);
        if (!texture) return false;
        image.texture_ = texture;
        image.generation_ = GLWorkerGeneration();
        return true;
    }

    // Makes the effect's program and its children's textures in the worker,
    // a new worker first when the last one ended.
    static bool Prepare(const TRuntimeShader& shader, std::string& error, TFailure& failure)
    {
        failure = TFailure::Error;
        if (!EnsureGLWorker(error)) return false;
        if (!EnsureProgram(*shader.Effect, error, failure)) return false;
        for (const auto& [name, image] : shader.Children)
            if (image && !EnsureTexture(*image, error, failure)) return false;
        // A worker started anew while the textures were made lost the program.
        return EnsureProgram(*shader.Effect, error, failure);
    }

    // Sends a request that makes a program or a texture (with the descriptor
    // `passFd` unless it is -1): its handle, or 0 with the reason (`crash`
    // and `crashText` when the worker ended).
    static unsigned Make(const glwire::TWriter& out, int passFd, TFailure crash, const char* crashText,
                         std::string& error, TFailure& failure)
    {
        std::string reply;
        const TGLWorkerCall call = CallGLWorker(out.Bytes(), &reply, error, passFd);
        failure = call == TGLWorkerCall::Ended ? crash : TFailure::Error;
        if (call == TGLWorkerCall::Ended) error = crashText;
        if (call != TGLWorkerCall::Done) return 0;
        glwire::TReader in(reply);
        in.Kind();
        const unsigned handle = in.U32();
        error = in.Str();
        if (handle) failure = TFailure::None;
        return handle;
    }

    // Draws the tiles (with the colour as returned into a float target when
    // `floats`), their pixels put in `into` when it names shared memory.
    static bool Draw(const TRuntimeShader& shader, const std::vector<TTile>& tiles, bool floats, const TReadBack& into,
                     std::string& error, TFailure& failure)
    {
        if (!Prepare(shader, error, failure)) return false;
        failure = TFailure::Error;
        uint32_t memory = 0;
        if (into.Memory) {
            const TGLWorkerCall call = GLWorkerMemory(*into.Memory, memory, error);
            if (call != TGLWorkerCall::Done) return Ended(call, error, failure);
        }
        std::string reply;
        const TGLWorkerCall call = CallGLWorker(DrawRequest(shader, tiles, floats, memory, into.RowPixels), &reply, error);
        if (call != TGLWorkerCall::Done) return Ended(call, error, failure);
        glwire::TReader in(reply);
        in.Kind();
        const bool ok = in.U8() != 0;
        error = in.Str();
        workerSeconds_ += in.F64();
        if (!ok) return false;
        if (!in.Ok() || !in.AtEnd()) {
            error = "The GL worker's reply is malformed";
            return false;
        }
        failure = TFailure::None;
        return true;
    }

    static inline std::atomic<double> workerSeconds_{0.0};

private:
    static bool Ended(TGLWorkerCall call, std::string& error, TFailure& failure)
    {
        if (call == TGLWorkerCall::Ended) {
            failure = TFailure::DrawCrash;
            error = kShaderDrawCrashText;
        }
        return false;
    }

    static std::string DrawRequest(const TRuntimeShader& shader, const std::vector<TTile>& tiles, bool floats,
                                   uint32_t memory, int rowPixels)
    {
        const TRuntimeEffect& effect = *shader.Effect;
        glwire::TWriter out(glwire::TKind::Draw);
        out.U32(effect.program_);
        out.U8(floats ? 1 : 0);
        out.Str(kSkSLOriginUniform);
        glwire::TWriter uniforms(glwire::TKind::Draw);  // the kind byte is skipped below
        uint32_t count = 0;
        for (const TSkSLUniform& u : effect.Uniforms()) {
            TUniformKind kind;
            if (!UniformKind(u.Type, kind)) continue;
            if (auto it = shader.FloatValues.find(u.Name); it != shader.FloatValues.end()) {
                WriteUniform(uniforms, u.GlslName, kind, u.Count, it->second);
                ++count;
            } else if (auto jt = shader.IntValues.find(u.Name); jt != shader.IntValues.end()) {
                WriteUniform(uniforms, u.GlslName, kind, u.Count, jt->second);
                ++count;
            }
        }
        WriteUniform(uniforms, kSkSLRawUniform, TUniformKind::Int1, 1, std::vector<int>{floats ? 1 : 0});
        ++count;
        std::vector<std::pair<std::string, unsigned>> children;
        for (size_t i = 0; i < effect.Children().size(); ++i) {
            const std::string& glslName = effect.ChildGlslNames()[i];
            unsigned texture = 0;
            float width = 1.0f, height = 1.0f;
            if (auto it = shader.Children.find(effect.Children()[i]); it != shader.Children.end() && it->second) {
                texture = it->second->texture_;
                width = static_cast<float>(it->second->Width());
                height = static_cast<float>(it->second->Height());
            }
            children.emplace_back(glslName, texture);
            WriteUniform(uniforms, SkSLChildSizeUniform(glslName), TUniformKind::Float2, 1,
                         std::vector<float>{width, height});
            ++count;
        }
        out.U32(count);
        out.Raw(uniforms.Bytes().data() + 1, uniforms.Bytes().size() - 1);
        out.U32(static_cast<uint32_t>(children.size()));
        for (const auto& [name, texture] : children) {
            out.Str(name);
            out.U32(texture);
        }
        out.U32(memory);
        out.U32(static_cast<uint32_t>(rowPixels));
        out.U32(static_cast<uint32_t>(tiles.size()));
        const uint64_t pixelBytes = floats ? 16 : 4;
        for (const TTile& t : tiles) {
            out.I32(t.X);
            out.I32(t.Y);
            out.I32(t.W);
            out.I32(t.H);
            if (memory)
                out.U64((static_cast<uint64_t>(t.Y) * static_cast<uint64_t>(rowPixels) + static_cast<uint64_t>(t.X)) *
                        pixelBytes);
        }
        return out.Bytes();
    }
};

namespace {

constexpr const char* kGLThreadEnded = "The OpenGL ES 3 thread has ended (the program is closing).";

// Runs GL work on the GL thread; false with a reason when it has ended.
bool OnGL(const std::function<void()>& work, std::string& error, const std::function<bool()>& abandon = {})
{
    if (RunOnGLThread(work, abandon)) return true;
    error = kGLThreadEnded;
    return false;
}

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Whole(double v) { return std::to_string(static_cast<long long>(std::min(v, 1e15) + 0.5)); }

// A whole number with its thousands set apart: 97,000.
std::string Grouped(double v)
{
    std::string digits = Whole(std::max(v, 0.0));
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

// "about 97,000 operations": a program's size.
std::string Operations(double size) { return "about " + Grouped(size) + " operations"; }

// Why a wait on the worker was cut short.
enum class TCut { None, Stop, Limit };

// Watches a wait on the worker, asked after every pump of the waiting
// thread: past the time limit (on the steady clock, counted from
// `secondsSpent` ago) or once a stop was asked for it answers true, and the
// worker is ended. A band may end on its own during a grace after a stop;
// other work is ended at once.
class TWorkerWatch {
public:
    TWorkerWatch(double maxSeconds, std::function<bool()> stopRequested, double secondsSpent)
        : maxSeconds_(maxSeconds), stopRequested_(std::move(stopRequested)), start_(SteadySeconds() - secondsSpent)
    {
    }

    bool CutShort(bool grace)
    {
        const double now = SteadySeconds();
        if (now - start_ > maxSeconds_) {
            cut_ = TCut::Limit;
            starting_ = GLWorkerStarting();
            return true;
        }
        if (stopRequested_ && stopRequested_()) {
            if (stopAskedAt_ < 0) stopAskedAt_ = now;
            if (!grace || now - stopAskedAt_ >= kShaderStopGraceSeconds) {
                cut_ = TCut::Stop;
                return true;
            }
        }
        return false;
    }

    TCut Cut() const { return cut_; }

    // The limit reached while the driver did `what`, or while the worker
    // started.
    std::string LimitText(const std::string& what) const
    {
        if (starting_) return GLWorkerNoAnswerText(maxSeconds_);
        return "The shader reached the limit of " + Whole(maxSeconds_) + " s while the graphics driver " + what;
    }

private:
    const double maxSeconds_;
    const std::function<bool()> stopRequested_;
    const double start_;
    double stopAskedAt_ = -1.0;
    TCut cut_ = TCut::None;
    bool starting_ = false;
};

}  // namespace

TImageShader::TImageShader(const TBitmap& image, bool clamp, bool nearest)
    : width_(image.Width()), height_(image.Height()), clamp_(clamp), nearest_(nearest)
{
    rgba_ = std::make_unique<TGLSharedMemory>(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    auto* out = reinterpret_cast<uint8_t*>(rgba_->Data());
    if (!out) return;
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
    if (texture_) ReleaseGLWorkerObjects(generation_, 0, texture_);
}

TImageShaderPtr MakeImageShader(const TBitmap& image, bool clamp, bool nearest)
{
    if (image.IsEmpty()) return nullptr;
    return std::make_shared<const TImageShader>(image, clamp, nearest);
}

TMakeEffectResult TRuntimeEffect::MakeForShader(const std::string& text, const TShaderCompileOptions& options)
{
    TMakeEffectResult result;
    sksl::TCompiled translation = sksl::Compile(text);
    if (!translation.Error.empty()) {
        result.ErrorText = translation.Error;
        return result;
    }
    std::shared_ptr<TRuntimeEffect> effect(new TRuntimeEffect);
    effect->glsl_ = std::move(translation.Glsl);
    // The driver's compile and link, which may take seconds, in the worker;
    // ended by a stop or at the limit.
    TWorkerWatch watch(options.MaxSeconds, options.StopRequested, 0.0);
    bool ok = false;
    TFailure failure = TFailure::None;
    const bool ran = OnGL([&] { ok = TShaderWork::EnsureProgram(*effect, result.ErrorText, failure); },
                          result.ErrorText, [&] { return watch.CutShort(false); });
    if (watch.Cut() == TCut::Stop) {
        result.ErrorText.clear();
        result.Stopped = true;
        return result;
    }
    if (watch.Cut() == TCut::Limit) {
        result.ErrorText = watch.LimitText("compiled it (" + Operations(translation.Size) + ")");
        return result;
    }
    if (!ran || !ok) return result;
    effect->uniforms_ = std::move(translation.Uniforms);
    effect->children_ = std::move(translation.Children);
    effect->childGlslNames_ = std::move(translation.ChildGlslNames);
    effect->cost_ = translation.CostPerPixel;
    effect->size_ = translation.Size;
    result.Effect = std::move(effect);
    return result;
}

TRuntimeEffect::~TRuntimeEffect()
{
    if (program_) ReleaseGLWorkerObjects(generation_, program_, 0);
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

std::string PictureText(const TBitmap& b) { return std::to_string(b.Width()) + " x " + std::to_string(b.Height()); }

// The places of a w x h tile spread over a width x height picture: its
// corners, the middles of its edges and its centre (fewer when they meet).
std::vector<TTile> SpreadTiles(int width, int height, int w, int h)
{
    const int xs[] = {0, (width - w) / 2, width - w};
    const int ys[] = {0, (height - h) / 2, height - h};
    std::vector<TTile> tiles;
    for (int y : ys)
        for (int x : xs)
            if (std::find(tiles.begin(), tiles.end(), TTile{x, y, w, h}) == tiles.end()) tiles.push_back({x, y, w, h});
    return tiles;
}

// Shared memory for drawn pixels, kept from one drawing to the next so that
// its pages are mapped and touched once; a drawing that finds it taken (or
// too small) gets memory of its own, and the larger is kept afterwards.
class TResultMemory {
public:
    static std::unique_ptr<TGLSharedMemory> Take(size_t bytes)
    {
        std::unique_ptr<TGLSharedMemory> memory;
        {
            std::lock_guard lock(mutex_);
            memory = std::move(kept_);
        }
        if (memory && memory->Size() >= bytes) return memory;
        memory.reset();
        return std::make_unique<TGLSharedMemory>(bytes);
    }

    static void GiveBack(std::unique_ptr<TGLSharedMemory> memory)
    {
        if (!memory || !memory->Data()) return;
        std::lock_guard lock(mutex_);
        if (!kept_ || kept_->Size() < memory->Size()) kept_ = std::move(memory);
    }

private:
    static inline std::mutex mutex_;
    static inline std::unique_ptr<TGLSharedMemory> kept_;
};

// Result memory taken for one drawing and given back at its end.
struct TResultLease {
    std::unique_ptr<TGLSharedMemory> Memory;
    explicit TResultLease(size_t bytes) : Memory(TResultMemory::Take(bytes)) {}
    ~TResultLease() { TResultMemory::GiveBack(std::move(Memory)); }
    TResultLease(const TResultLease&) = delete;
    TResultLease& operator=(const TResultLease&) = delete;
};

// One drawing of DrawShader: the code generation, the timed tiles, then the
// bands, each asked of the worker while this thread waits (and pumps), with
// the time and the stop watched all along. The bands' pixels gather in
// memory shared with the worker; `dest` takes them once all are in.
class TShaderDrawing {
public:
    TShaderDrawing(const TRuntimeShader& shader, TBitmap& dest, const TShaderDrawOptions& options)
        : shader_(shader),
          dest_(dest),
          options_(options),
          clock_(options.Clock ? options.Clock : SteadySeconds),
          watch_(options.MaxSeconds, options.StopRequested, options.SecondsSpent)
    {
    }

    bool Run(std::string& error)
    {
        start_ = clock_() - options_.SecondsSpent;
        bool ok = false;
        TFailure failure = TFailure::None;
        if (!Ask([&] { ok = TShaderWork::Prepare(shader_, error, failure); }, error)) return Ended(error);
        if (!ok) return false;
        maxSide_ = std::max(1, GLMaxTileSide());
        if (options_.MaxTileSide > 0) maxSide_ = std::min(maxSide_, options_.MaxTileSide);
        tileWidth_ = std::min(dest_.Width(), maxSide_);
        maxRows_ = std::clamp(options_.BandRows, 1, maxSide_);
        // The driver generates the shader's code at its first draw: one
        // pixel, timed apart from the drawing.
        if (!Draw({{0, 0, 1, 1}}, {}, error)) return Ended(error);
        prepared_ = clock_() - start_;
        if (prepared_ > options_.MaxSeconds) {
            error = PrepareLimitText();
            return false;
        }
        stage_ = TStage::Drawing;
        double perPixel = 0.0;
        if (!TimeTiles(perPixel, error)) return Ended(error);
        const TResultLease result(static_cast<size_t>(dest_.Width()) * static_cast<size_t>(dest_.Height()) * 4);
        if (!result.Memory->Data()) {
            error = result.Memory->Error();
            return false;
        }
        if (!DrawBands(perPixel, *result.Memory, error)) return Ended(error);
        Store(result.Memory->Data());
        return true;
    }

private:
    enum class TStage { Preparing, Drawing };

    // Runs GL work while the time and the stop are watched; false when the
    // GL thread has ended or the work was cut short.
    bool Ask(const std::function<void()>& work, std::string& error)
    {
        const bool grace = stage_ == TStage::Drawing;
        return OnGL(work, error, [this, grace] { return watch_.CutShort(grace); }) && watch_.Cut() == TCut::None;
    }

    // Draws tiles in the worker, their pixels into `into` when it names
    // memory; false with the reason when it failed or was cut short.
    bool Draw(const std::vector<TTile>& tiles, const TReadBack& into, std::string& error)
    {
        bool ok = false;
        TFailure failure = TFailure::None;
        if (!Ask([&] { ok = TShaderWork::Draw(shader_, tiles, false, into, error, failure); }, error)) return false;
        if (ok && options_.TileDrawn)
            for (const TTile& t : tiles) options_.TileDrawn(t.X, t.Y, t.W, t.H);
        return ok;
    }

    // The end of a drawing that did not finish: true for a stop; else false
    // with the reason (the stage that reached the limit, when it did).
    bool Ended(std::string& error)
    {
        if (watch_.Cut() == TCut::Stop) stopped_ = true;
        if (watch_.Cut() == TCut::Limit) error = stage_ == TStage::Preparing ? PrepareLimitText() : LimitText();
        return stopped_;
    }

    // Times tiles spread over the picture, sizes growing while they stay
    // cheap; false with the projection when the picture would take longer
    // than what is left of the limit.
    bool TimeTiles(double& perPixel, std::string& error)
    {
        const int width = dest_.Width(), height = dest_.Height();
        const auto tilesOf = [&](size_t i) {
            return SpreadTiles(width, height, std::min({kShaderProbeTiles[i][0], width, tileWidth_}),
                               std::min({kShaderProbeTiles[i][1], height, maxSide_}));
        };
        for (size_t i = 0; i < std::size(kShaderProbeTiles); ++i) {
            const std::vector<TTile> tiles = tilesOf(i);
            const double pixels = static_cast<double>(tiles.size()) * tiles[0].W * tiles[0].H;
            const double start = clock_();
            if (!Draw(tiles, {}, error)) return false;
            perPixel = std::max(0.0, clock_() - start) / pixels;
            bool last = i + 1 == std::size(kShaderProbeTiles) || (tiles[0].W == width && tiles[0].H == height);
            if (!last) {
                const std::vector<TTile> next = tilesOf(i + 1);
                last = perPixel * static_cast<double>(next.size()) * next[0].W * next[0].H > kShaderProbeSeconds;
            }
            if (!last) continue;
            const double projected = perPixel * width * height;
            const double left = options_.MaxSeconds - prepared_;
            if (projected > left) {
                const std::string count = std::to_string(tiles.size()) + (tiles.size() == 1 ? " tile" : " tiles");
                error = "The shader would take about " + Whole(projected) + " s to draw this " + PictureText(dest_) +
                        " picture (timed on " + count + " of " + std::to_string(tiles[0].W) + " x " +
                        std::to_string(tiles[0].H) + " pixels spread over it), more than ";
                if (prepared_ < 0.5)
                    error += "the limit of " + Whole(options_.MaxSeconds) + " s";
                else
                    error += "the " + Whole(left) + " s left of the limit of " + Whole(options_.MaxSeconds) +
                             " s (the graphics driver took " + Whole(prepared_) + " s to compile and prepare it)";
                return false;
            }
            break;
        }
        return true;
    }

    // Rows of a band that takes about kShaderBandSeconds at this time per
    // pixel.
    int RowsFor(double perPixel) const
    {
        const double perRow = perPixel * dest_.Width();
        if (perRow <= 0.0) return maxRows_;
        return static_cast<int>(std::clamp(std::floor(kShaderBandSeconds / perRow), 1.0, static_cast<double>(maxRows_)));
    }

    bool DrawBands(double perPixel, const TGLSharedMemory& result, std::string& error)
    {
        const int width = dest_.Width(), height = dest_.Height();
        const TReadBack into{&result, width};
        int rows = RowsFor(perPixel);
        for (int y0 = 0; y0 < height;) {
            const int h = std::min(rows, height - y0);
            const double bandStart = clock_();
            std::vector<TTile> tiles;
            for (int x0 = 0; x0 < width; x0 += tileWidth_) tiles.push_back({x0, y0, std::min(tileWidth_, width - x0), h});
            if (!Draw(tiles, into, error)) return false;
            y0 += h;
            const double now = clock_();
            if (y0 < height && now - start_ > options_.MaxSeconds) {
                rowsDrawn_ = y0;
                error = LimitText();
                return false;
            }
            // The heavier of the timed tiles and this band: rows that turn heavy
            // are met by a band no larger than the timed tiles allow.
            rows = RowsFor(std::max(perPixel, (now - bandStart) / (static_cast<double>(width) * h)));
            if (y0 < height && options_.BetweenBands && !options_.BetweenBands()) {
                stopped_ = true;
                return false;
            }
            rowsDrawn_ = y0;
        }
        return true;
    }

    // The drawn RGBA bytes, straight alpha, as the picture's colours.
    void Store(const char* pixels)
    {
        const size_t width = static_cast<size_t>(dest_.Width());
        for (int y = 0; y < dest_.Height(); ++y) {
            const char* in = pixels + static_cast<size_t>(y) * width * 4;
            TAlphaColor* out = dest_.ScanLine(y);
            for (size_t x = 0; x < width; ++x) {
                uint32_t v;
                std::memcpy(&v, in + x * 4, 4);  // R, G, B, A in memory
                out[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
            }
        }
    }

    std::string LimitText() const
    {
        return "The shader reached the limit of " + Whole(options_.MaxSeconds) + " s after drawing " +
               std::to_string(rowsDrawn_) + " of " + std::to_string(dest_.Height()) + " rows of this " +
               PictureText(dest_) + " picture; the picture is left as it was";
    }

    std::string PrepareLimitText() const
    {
        return watch_.LimitText("prepared it (generating its code, " + Operations(shader_.Effect->Size()) +
                                "); the picture is left as it was");
    }

    const TRuntimeShader& shader_;
    TBitmap& dest_;
    const TShaderDrawOptions& options_;
    const std::function<double()> clock_;
    TWorkerWatch watch_;
    TStage stage_ = TStage::Preparing;
    double start_ = 0.0;
    double prepared_ = 0.0;
    int maxSide_ = 1;
    int tileWidth_ = 1;
    int maxRows_ = 1;
    int rowsDrawn_ = 0;
    bool stopped_ = false;
};

}  // namespace

bool DrawShader(const TRuntimeShader& shader, TBitmap& dest, std::string* error, const TShaderDrawOptions& options)
{
    if (dest.IsEmpty()) return true;
    std::string reason;
    if (!shader.Effect) reason = "No runtime effect to draw";
    if (shader.Effect && TShaderDrawing(shader, dest, options).Run(reason)) return true;
    if (error) *error = reason;
    return false;
}

bool DrawShaderFloat(const TRuntimeShader& shader, int width, int height, std::vector<float>& rgba, std::string* error)
{
    std::string reason;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (width <= 0 || height <= 0) return fail("Empty float target");
    if (!shader.Effect) return fail("No runtime effect to draw");
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 16;
    const TResultLease result(bytes);
    if (!result.Memory->Data()) return fail(result.Memory->Error());
    bool ok = false;
    const auto draw = [&] {
        TFailure failure = TFailure::None;
        if (!TShaderWork::Prepare(shader, reason, failure)) return;
        if (!GLHasFloatTargets()) {
            reason = "The OpenGL ES context has no float render targets";
            return;
        }
        if (width > GLMaxTileSide() || height > GLMaxTileSide()) {
            reason = "The float target is too large";
            return;
        }
        ok = TShaderWork::Draw(shader, {{0, 0, width, height}}, true, {result.Memory.get(), width}, reason, failure);
    };
    if (!OnGL(draw, reason) || !ok) return fail(reason);
    rgba.resize(bytes / sizeof(float));
    std::memcpy(rgba.data(), result.Memory->Data(), bytes);
    return true;
}

double ShaderWorkerSeconds() { return TShaderWork::workerSeconds_; }

}  // namespace platform
