// Runtime effects: the stand-in for Skia's runtime shaders, on the process's
// OpenGL ES 3 context (platform/gpu/egl_context.h).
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
// Every GL call runs on the GL thread of platform/gpu/egl_context.h while the
// caller waits and pumps (GLWaitPump): the driver's compile in MakeForShader,
// each band of DrawShader (the caller asks for one band at a time and runs
// BetweenBands itself, then fills `dest`), the float draw, and the deletes of
// the destructors, from whatever thread drops the last reference.
//
// Limit: a band is one draw call; a shader that never ends (an unbounded loop
// compiles) cannot be interrupted inside it. Stops are honoured between bands.
// So before the first band DrawShader times a small first tile (after one
// untimed pixel, which pays for the driver's code generation) and refuses a
// shader whose projected time for the whole picture is beyond
// kShaderMaxSeconds, with the projection in the message, instead of freezing
// the window for hours.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/sksl/compiler.h"

namespace platform {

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
    // The GL texture, made on the GL thread at the first call. 0 with a
    // reason on failure.
    unsigned Texture(std::string* error) const;

private:
    unsigned TextureHere(std::string& error) const;
    int width_ = 0;
    int height_ = 0;
    bool clamp_ = true;
    bool nearest_ = true;
    std::vector<uint8_t> rgba_;  // premultiplied RGBA8, row 0 first
    mutable unsigned texture_ = 0;
};
using TImageShaderPtr = std::shared_ptr<const TImageShader>;

// Makes an image shader of a copy of `image`. Null for an empty picture.
TImageShaderPtr MakeImageShader(const TBitmap& image, bool clamp = true, bool nearest = true);

struct TMakeEffectResult {
    TRuntimeEffectPtr Effect;  // null on failure
    std::string ErrorText;     // the translator's or the compiler's text
};

class TRuntimeEffect {
public:
    // Compiles SkSL text for a shader. Fails with the reason when there is
    // no GL context.
    static TMakeEffectResult MakeForShader(const std::string& text);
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
    // Operations the shader runs per pixel (TLimits::MaxCost).
    double CostPerPixel() const { return cost_; }
    unsigned Program() const { return program_; }

private:
    TRuntimeEffect() = default;
    unsigned program_ = 0;
    std::vector<TSkSLUniform> uniforms_;
    std::vector<std::string> children_;
    std::vector<std::string> childGlslNames_;
    double cost_ = 0.0;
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

inline constexpr int kShaderBandRows = 32;
// The longest drawing of one picture DrawShader starts, in seconds.
inline constexpr double kShaderMaxSeconds = 60.0;
// The first tiles timed (width, height), smallest first: the driver's cost
// per draw weighs less in a larger one. The next one is drawn only when the
// last measure predicts it takes at most kShaderProbeSeconds.
inline constexpr int kShaderProbeTiles[][2] = {{8, 8}, {32, 32}, {256, 32}};
inline constexpr double kShaderProbeSeconds = 1.0;

struct TShaderDrawOptions {
    int BandRows = kShaderBandRows;
    // Runs after every band but the last; returning false stops the draw
    // there (rows not drawn keep their content).
    std::function<bool()> BetweenBands;
    // Largest tile side; 0 takes the context's largest render target.
    int MaxTileSide = 0;
    // Seconds on a clock that times the first tile; null takes the steady
    // clock. Called on the GL thread.
    std::function<double()> Clock;
    double MaxSeconds = kShaderMaxSeconds;
};

// Fills `dest` (its size stays) with the shader, band by band. False with a
// reason on a GL failure, or when the first tile projects more than
// options.MaxSeconds for the picture (dest is then untouched); an empty
// bitmap draws nothing and succeeds.
bool DrawShader(const TRuntimeShader& shader, TBitmap& dest, std::string* error = nullptr,
                const TShaderDrawOptions& options = {});

// Draws into a 32-bit float target with the colour exactly as the shader
// returned it (premultiplied, not clamped): RGBA floats, row 0 (top) first.
bool DrawShaderFloat(const TRuntimeShader& shader, int width, int height, std::vector<float>& rgba,
                     std::string* error = nullptr);

}  // namespace platform
