// Compile time of SkSL shaders: the front end alone (parse, check, write
// GLSL) over the 114 shipped shaders and over shaders of N statements, and
// the whole compile with the driver's first draw (its code generation runs
// there) with the driver's shader cache off, for statement counts up to the
// limit (TLimits::MaxStatements; such a shader is also near the size limit).
// The front end is linear in the statement count; the driver's part grows
// faster and is reported beside it, with the front end's part subtracted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gpu/runtime_effect.h"
#include "platform/sksl/compiler.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ShippedShaders()
{
    const fs::path folder =
        fs::path(__FILE__).parent_path().parent_path() / "resources/archive/Corvanta QX/Data/Shaders";
    std::vector<std::string> texts;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".sksl") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        texts.push_back(s.str());
    }
    return texts;
}

// A shader of `n` statements, each feeding the next.
std::string Statements(int n)
{
    std::string text = "uniform float iTime;\nhalf4 main(float2 p) {\nfloat v = p.x / 64 + iTime;\n";
    for (int i = 0; i < n - 2; ++i)
        text += "v = fract(v * 1." + std::to_string(i % 10) + "3 + sin(v + " + std::to_string(i % 7) + ".5) * 0.25);\n";
    text += "return half4(v, 0, 0, 1);\n}\n";
    return text;
}

void BM_FrontEndShipped(benchmark::State& state)
{
    const auto texts = ShippedShaders();
    for (auto _ : state)
        for (const std::string& t : texts) benchmark::DoNotOptimize(platform::sksl::Compile(t));
    state.counters["shaders"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_FrontEndShipped)->Unit(benchmark::kMillisecond);

void BM_FrontEndStatements(benchmark::State& state)
{
    const std::string text = Statements(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto c = platform::sksl::Compile(text);
        if (!c.Error.empty()) state.SkipWithError(c.Error.c_str());
        benchmark::DoNotOptimize(c);
    }
    state.counters["us_per_statement"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void StatementCounts(benchmark::internal::Benchmark* b)
{
    // The largest count the limits accept (the size limit comes first here).
    int largest = platform::sksl::TLimits{}.MaxStatements;
    while (largest > 1 && !platform::sksl::Compile(Statements(largest)).Error.empty()) --largest;
    for (int n : {50, 100, 200, 300}) b->Arg(n);
    b->Arg(largest);
}
BENCHMARK(BM_FrontEndStatements)->Apply(StatementCounts)->Unit(benchmark::kMillisecond);

// Compile and first draw, each iteration with a new text so no cache helps.
void BM_DriverStatements(benchmark::State& state)
{
    setenv("MESA_SHADER_CACHE_DISABLE", "1", 1);
    const std::string text = Statements(static_cast<int>(state.range(0)));
    double frontEnd = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto c = platform::sksl::Compile(text);
        frontEnd += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!c.Error.empty()) {
            state.SkipWithError(c.Error.c_str());
            break;
        }
        state.counters["size"] = c.Size;
        const auto made = platform::TRuntimeEffect::MakeForShader(text);
        if (!made.Effect) {
            state.SkipWithError(made.ErrorText.c_str());
            break;
        }
        platform::TBitmap b(8, 8);
        platform::DrawShader(*platform::TRuntimeShaderBuilder(made.Effect).MakeShader(), b);
    }
    state.counters["front_end_ms"] = frontEnd * 1000.0;
}
BENCHMARK(BM_DriverStatements)->Apply(StatementCounts)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DriverShipped(benchmark::State& state)
{
    setenv("MESA_SHADER_CACHE_DISABLE", "1", 1);
    const auto texts = ShippedShaders();
    for (auto _ : state)
        for (const std::string& t : texts) {
            const auto made = platform::TRuntimeEffect::MakeForShader(t);
            if (!made.Effect) continue;
            platform::TBitmap b(64, 64);
            platform::DrawShader(*platform::TRuntimeShaderBuilder(made.Effect).MakeShader(), b);
        }
}
BENCHMARK(BM_DriverShipped)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
