// Runtime effects: the stand-in for Skia's runtime shaders, on the program's
// OpenGL ES 3 context, which lives in the GL worker process
// (platform/gpu/egl_context.h).
//
// MakeForShader compiles SkSL text (platform/sksl/compiler.h gives the
// accepted language) and hands the GLSL to the driver; a refusal reads
// "line:column: message" about the SkSL text. The effect reports its uniforms with
// the types declared in the text (the GLSL compiler drops unused ones, the
// declaration does not) and its children. A builder holds the values: a
// uniform set with a type other than its declared one is refused and stays
// zero. DrawShader fills a bitmap with the shader, pixel centres at +0.5 and
// the origin at the top-left corner, in bands of rows (tiles when the picture
// is larger than the context's largest render target), and stores straight
// alpha: the premultiplied result is clamped and divided by its alpha, and a
// pixel of alpha 0 becomes 0.
//
// Every driver call runs in the worker, asked for from the GL thread while
// the caller waits and pumps (GLWaitPump): the driver's compile in
// MakeForShader, each band of DrawShader (the caller asks for one band at a
// time and runs BetweenBands itself), the float draw. Child pictures go to
// the worker, and drawn pixels come back, through memory shared with it; a
// drawing fills `dest` once, when its last band is in. Objects dropped on any
// thread are deleted in the worker with its next request. A driver that
// crashes ends only the worker: the compile fails with
// kShaderCompileCrashText, a drawing with kShaderDrawCrashText (the picture
// as it was), and the next use starts a new worker, in which an effect made
// before is compiled again; so does a worker that ended between requests,
// without a message.
//
// Limits: every wait on the worker is bounded and can be stopped. The
// driver's compile (MakeForShader), its code generation at the first draw
// (timed apart, on one pixel) and the drawing share one time limit, each
// message naming the stage that reached it; a stop ends the compile or the
// code generation at once, by ending the worker. Before the bands
// DrawShader times tiles spread over the picture (its corners, the middles
// of its edges and its centre) and refuses a shader whose projected time for
// the whole picture is beyond what is left of the limit, with the
// projection in the message, instead of freezing the window for hours. The
// bands then check the time taken: at the limit the rest is not drawn, the
// picture is left as it was and the message says how far the drawing got. A
// band is sized to take about kShaderBandSeconds, so a stop between bands
// comes soon; a band still running a moment after a stop was asked for (or
// past the limit) is cut short by ending the worker.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/sksl/compiler.h"

namespace platform {

class TGLSharedMemory;

class TRuntimeEffect;
using TRuntimeEffectPtr = std::shared_ptr<const TRuntimeEffect>;

// A picture for a child: its premultiplied pixels, edge-clamped or repeated,
// nearest or linear sampling.
class TImageShader {
public:
    TImageShader(const TBitmap& image, bool clamp, bool nearest);
    ~TImageShader();
    TImageShader(const TImageShader&) = delete;
    TImageShader& operator=(const TImageShader&) = delete;
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    friend class TShaderWork;
    int width_ = 0;
    int height_ = 0;
    bool clamp_ = true;
    bool nearest_ = true;
    std::unique_ptr<TGLSharedMemory> rgba_;  // premultiplied RGBA8, row 0 first
    // The worker's texture and the worker it belongs to (GL thread only).
    mutable unsigned texture_ = 0;
    mutable uint64_t generation_ = 0;
};
using TImageShaderPtr = std::shared_ptr<const TImageShader>;

// Makes an image shader of a copy of `image`. Null for an empty picture.
TImageShaderPtr MakeImageShader(const TBitmap& image, bool clamp = true, bool nearest = true);

struct TMakeEffectResult {
    TRuntimeEffectPtr Effect;  // null on failure
    std::string ErrorText;     // the translator's or the compiler's text
    bool Stopped = false;      // a stop ended the compile (no text then)
};

// The longest drawing of one picture DrawShader starts, in seconds; the
// driver's compile and code generation count against it too.
inline constexpr double kShaderMaxSeconds = 60.0;

struct TShaderCompileOptions {
    // Asked while the driver compiles (a cheap test, no yield): true ends
    // the worker at once, and the result is Stopped.
    std::function<bool()> StopRequested;
    // The compile taking longer ends the worker and fails saying so (no
    // limit by default; the Shader step gives its own).
    double MaxSeconds = std::numeric_limits<double>::infinity();
};

class TRuntimeEffect {
public:
    // Compiles SkSL text for a shader. Fails with the reason when there is
    // no GL context or the driver's compile took longer than allowed.
    static TMakeEffectResult MakeForShader(const std::string& text, const TShaderCompileOptions& options = {});
    ~TRuntimeEffect();
    TRuntimeEffect(const TRuntimeEffect&) = delete;
    TRuntimeEffect& operator=(const TRuntimeEffect&) = delete;

    // The declared uniform of that name, or null.
    const TSkSLUniform* FindUniform(const std::string& name) const;
    // True when the effect declares a child of that name.
    bool FindChild(const std::string& name) const;
    const std::vector<TSkSLUniform>& Uniforms() const { return uniforms_; }
    const std::vector<std::string>& Children() const { return children_; }
    const std::vector<std::string>& ChildGlslNames() const { return childGlslNames_; }
    // Operations the shader runs per pixel, as the front end estimates them
    // (reported, no longer a limit: the program size is).
    double CostPerPixel() const { return cost_; }
    // The program's size as SkSL counts it (operations after calls and
    // loops are expanded): what the driver's code generation grows with.
    double Size() const { return size_; }

private:
    friend class TShaderWork;
    TRuntimeEffect() = default;
    std::string glsl_;
    // The worker's program and the worker it belongs to (GL thread only).
    mutable unsigned program_ = 0;
    mutable uint64_t generation_ = 0;
    std::vector<TSkSLUniform> uniforms_;
    std::vector<std::string> children_;
    std::vector<std::string> childGlslNames_;
    double cost_ = 0.0;
    double size_ = 0.0;
};

// An effect with its uniform values and children: what a paint draws.
struct TRuntimeShader {
    TRuntimeEffectPtr Effect;
    std::map<std::string, std::vector<float>> FloatValues;  // float-typed uniforms
    std::map<std::string, std::vector<int>> IntValues;      // int and bool uniforms
    std::map<std::string, TImageShaderPtr> Children;
};
using TRuntimeShaderPtr = std::shared_ptr<const TRuntimeShader>;

class TRuntimeShaderBuilder {
public:
    explicit TRuntimeShaderBuilder(TRuntimeEffectPtr effect);
    // Sets a uniform when it is declared with exactly this type and as many
    // values as given (type components x array length). False otherwise:
    // the uniform keeps its value (zero when never set).
    bool SetUniform(const std::string& name, TSkSLType type, std::span<const float> values);
    bool SetUniform(const std::string& name, float x);
    bool SetUniform(const std::string& name, float x, float y);
    bool SetUniform(const std::string& name, float x, float y, float z);
    bool SetUniform(const std::string& name, float x, float y, float z, float w);
    // Int, intN and bool uniforms.
    bool SetUniform(const std::string& name, TSkSLType type, std::span<const int> values);
    // Binds a child by name; false when the effect declares no such child.
    bool SetChild(const std::string& name, TImageShaderPtr child);
    TRuntimeShaderPtr MakeShader() const;

private:
    TRuntimeShader shader_;
};

// The most rows of one band: each band is one request to the worker and one
// look at the time and at a stop.
inline constexpr int kShaderBandRows = 512;
// The time one band is sized to take (fewer rows for a heavier shader, one
// row at least).
inline constexpr double kShaderBandSeconds = 0.25;
// How long a band may go on after a stop was asked for before the worker is
// ended to cut it short, in seconds (the compile and the code generation
// are ended at once).
inline constexpr double kShaderStopGraceSeconds = 0.3;
// The tiles timed before the bands (width, height), smallest first, each
// drawn at up to nine places spread over the picture: the driver's cost per
// draw weighs less in a larger one. The next size is drawn only when the
// last measure predicts it takes at most kShaderProbeSeconds.
inline constexpr int kShaderProbeTiles[][2] = {{2, 2}, {8, 8}, {32, 32}, {256, 32}};
inline constexpr double kShaderProbeSeconds = 1.0;

// The messages of a driver that crashed (the GL worker ended) on a shader.
inline constexpr const char* kShaderCompileCrashText = "The shader could not be compiled by the graphics driver";
inline constexpr const char* kShaderDrawCrashText = "The shader could not be drawn: the graphics driver failed while drawing it";

struct TShaderDrawOptions {
    // The most rows of a band (fewer when a band would take longer than
    // kShaderBandSeconds).
    int BandRows = kShaderBandRows;
    // Runs after every band but the last; returning false stops the draw
    // there: `dest` is left as it was and DrawShader returns true.
    std::function<bool()> BetweenBands;
    // Largest tile side; 0 takes the context's largest render target.
    int MaxTileSide = 0;
    // Seconds on a clock that times the tiles and the bands; null takes the
    // steady clock. Called on the calling thread.
    std::function<double()> Clock;
    double MaxSeconds = kShaderMaxSeconds;
    // Seconds the shader took already (its compile), counted against
    // MaxSeconds.
    double SecondsSpent = 0.0;
    // Asked while the worker works (a cheap test, no yield): true for a stop.
    // The band in progress may end on its own within
    // kShaderStopGraceSeconds; else it is cut short, and so is the code
    // generation at once. `dest` is left as it was and DrawShader returns
    // true.
    std::function<bool()> StopRequested;
    // Called after every tile drawn (timed tiles included) with its place:
    // x, y, width, height. Tests drive an injected clock with it.
    std::function<void(int, int, int, int)> TileDrawn;
};

// Fills `dest` (its size stays) with the shader, band by band. False with a
// reason on a GL failure, a driver crash, when the code generation reaches
// options.MaxSeconds, when the timed tiles project more than is left of it
// for the picture, or when the drawing reaches it; `dest` is then as it
// was. An empty bitmap draws nothing and succeeds.
bool DrawShader(const TRuntimeShader& shader, TBitmap& dest, std::string* error = nullptr,
                const TShaderDrawOptions& options = {});

// Draws into a 32-bit float target with the colour exactly as the shader
// returned it (premultiplied, not clamped): RGBA floats, row 0 (top) first.
bool DrawShaderFloat(const TRuntimeShader& shader, int width, int height, std::vector<float>& rgba,
                     std::string* error = nullptr);

// The time the GL worker has spent on drawing requests so far, in seconds,
// as it measured it (benchmarks set it beside the time the caller waited).
double ShaderWorkerSeconds();

}  // namespace platform
