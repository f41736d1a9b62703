// Three shipped shaders drawn over the 3500 x 2333 picture as the "Shader"
// step draws them (bands of rows, straight alpha): "Base warp FBM" (fractal
// noise warped twice), "BloodCells" (moving cells) and "Picture Ripple" (the
// child picture fetched four times a pixel). "first" compiles the shader and
// draws it, with the driver's shader cache off, as a first run after start
// does; "warm" draws an effect compiled before. Wall-clock time, end to end
// (the drawing runs in the GL worker process, on the renderer's own
// threads); "worker_ms" is the part of it the worker spent drawing, as it
// measured it, per iteration.
#include <benchmark/benchmark.h>

#include "bench/bench_picture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/image_codec.h"
#include "platform/gpu/runtime_effect.h"

namespace {

namespace fs = std::filesystem;

const char* kShaders[] = {"Base warp FBM", "BloodCells", "Picture Ripple"};
const char* kPictureName = "8de3a3924cb95bd0e95a443fff0326c869f9d4979cd1d5b6e94e2a01f5be53e9.jpg";

std::string ShaderText(const std::string& name)
{
    const fs::path folder =
        fs::path(__FILE__).parent_path().parent_path() / "resources/archive/Corvanta QX/Data/Shaders";
    std::ifstream in(folder / (name + ".sksl"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child picture the build drew (build/data/...); none when missing.
platform::TImageShaderPtr Child()
{
    static const platform::TImageShaderPtr child = [] {
        const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
        platform::TBitmap picture;
        platform::DecodeImageFile((build / "data/Corvanta QX/Data/Shaders" / kPictureName).string(), picture);
        return platform::MakeImageShader(picture);
    }();
    return child;
}

platform::TRuntimeShaderPtr Shader(const platform::TRuntimeEffectPtr& effect, int width, int height)
{
    platform::TRuntimeShaderBuilder builder(effect);
    if (!builder.SetUniform("iResolution", float(width), float(height)))
        builder.SetUniform("iResolution", float(width), float(height), 0.0f);
    builder.SetUniform("iTime", 100.0f);
    if (effect->FindChild("iImage1")) builder.SetChild("iImage1", Child());
    return builder.MakeShader();
}

void Draw(benchmark::State& state, const platform::TRuntimeShader& shader, platform::TBitmap& dest)
{
    std::string error;
    if (!platform::DrawShader(shader, dest, &error)) state.SkipWithError(error.c_str());
}

// The worker's own drawing time per iteration since `start`.
void CountWorkerTime(benchmark::State& state, double start)
{
    state.counters["worker_ms"] = benchmark::Counter(
        (platform::ShaderWorkerSeconds() - start) * 1e3 / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}

void BM_ShaderFirst(benchmark::State& state, const char* name)
{
    const std::string text = ShaderText(name);
    platform::TBitmap dest = bench_support::BenchPicture();
    const double worker = platform::ShaderWorkerSeconds();
    for (auto _ : state) {
        const auto made = platform::TRuntimeEffect::MakeForShader(text);
        if (!made.Effect) {
            state.SkipWithError(made.ErrorText.c_str());
            break;
        }
        Draw(state, *Shader(made.Effect, dest.Width(), dest.Height()), dest);
    }
    CountWorkerTime(state, worker);
    state.counters["megapixels_per_s"] = benchmark::Counter(
        static_cast<double>(dest.Width()) * dest.Height() * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

void BM_ShaderWarm(benchmark::State& state, const char* name)
{
    platform::TBitmap dest = bench_support::BenchPicture();
    const auto made = platform::TRuntimeEffect::MakeForShader(ShaderText(name));
    if (!made.Effect) {
        state.SkipWithError(made.ErrorText.c_str());
        return;
    }
    const auto shader = Shader(made.Effect, dest.Width(), dest.Height());
    Draw(state, *shader, dest);  // the driver's first use of the program
    const double worker = platform::ShaderWorkerSeconds();
    for (auto _ : state) Draw(state, *shader, dest);
    CountWorkerTime(state, worker);
    state.counters["megapixels_per_s"] = benchmark::Counter(
        static_cast<double>(dest.Width()) * dest.Height() * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv)
{
    // Every "first" run compiles for real.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    for (const char* name : kShaders) {
        benchmark::RegisterBenchmark((std::string("BM_ShaderFirst/") + name).c_str(), BM_ShaderFirst, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(2);
        benchmark::RegisterBenchmark((std::string("BM_ShaderWarm/") + name).c_str(), BM_ShaderWarm, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
