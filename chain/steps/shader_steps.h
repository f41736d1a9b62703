// The "Shader" step: the picture replaced by a fragment shader written in
// SkSL, drawn through the runtime-effect stand-in (platform/gpu/runtime_effect.h)
// on the process's OpenGL ES 3 context.
//
// The shaders are the files "*.sksl" of the shader folder (GetShaderPath);
// InitShader lists them in "cbsh", sorted without regard to case. The step
// compiles the chosen file, sets "iResolution" (float3: width, height, 0;
// float2: width, height; any other declared type is left at zero) and
// "iTime" (a float: "Shader Time" / 10), binds the folder's picture to the
// child "iImage1" where the shader declares it, and draws the whole output
// in bands of rows. The driver's compile and every band run in the GL worker
// (platform/gpu/egl_context.h) while this thread waits and lets the window
// run (the engine's GLWaitPump); between bands it yields, steps the progress
// bar and stops when a stop was requested. A stop asked for during the
// compile, or during the drawing, leaves the source copy: the compile and
// the driver's code generation end at once, a band still running a moment
// after the stop is cut short. The compile, the code generation and the
// drawing share one time limit (ShaderLimitSeconds). Over the whole picture
// (apply and submission runs) the main window's picture shows the busy cursor
// while the step loads, compiles and draws, and the status panel tells of the
// compile. "Draw the background opaque." composites a completed drawing over
// black (colour x alpha, alpha 255) rather than keeping the straight colour
// of half-transparent pixels. The shader writes every pixel, so the drawing
// needs no cleared picture first.
//
// Errors end the run through the executor's common tail with a message
// naming the file: a shader file that is missing, unreadable or larger than
// kMaxShaderFileBytes, a child picture that is missing or does not decode,
// the compiler's own text (line numbers of the user's file), no EGL display
// or GLES 3 context, a graphics driver that crashed on the shader, a shader
// that would take or takes longer than the time limit, a driver that takes
// longer to compile or prepare it, a GL worker that does not start
// (runtime_effect.h).
// FlagShader then stays clear. With no shader chosen (an empty list, or a
// step line naming a shader the list does not hold) the result is the
// source copy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chain/controls.h"
#include "chain/step_run.h"

namespace chain::steps {

inline constexpr const char* ShaderExt = ".sksl";
inline constexpr const char* ShaderPictureName = "8de3a3924cb95bd0e95a443fff0326c869f9d4979cd1d5b6e94e2a01f5be53e9.jpg";
inline constexpr int64_t kMaxShaderFileBytes = int64_t{1} << 20;
inline constexpr int kShaderWaitMs = 300;

// The shader folder, ending with a separator. The application installs its
// GetShaderPath; the default is ToolsPath + "Data/Shaders/".
extern std::function<std::string()> GetShaderPath;

// The time limit of one step's compile, code generation and drawing
// together, in seconds (platform::kShaderMaxSeconds; tests shorten it).
extern double ShaderLimitSeconds;

// The shader names of a folder: the files (not sub-folders) ending in
// ShaderExt, without folder and extension, sorted by their lower-cased paths.
// Empty when the folder is missing.
std::vector<std::string> ShaderList(const std::string& folder);

// Fills "cbsh" with the shaders of GetShaderPath() and chooses item 0.
void InitShader(TControls& controls);

// The step "Shader".
void ExeShader(TStepRun& run);
// Runs ExeShader2 at once; the calling (user-interface) thread drives it.
void CreateShader(TStepRun& run);
// Reads the page, loads, compiles and draws the shader into FDest.
void ExeShader2(TStepRun& run);

// Every pixel made opaque over black: colour x alpha / 255 (rounded), alpha 255.
void CompositeOverBlack(platform::TBitmap& bitmap);

}  // namespace chain::steps
