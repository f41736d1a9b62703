// Apply runs of single steps at their catalogue defaults over the 3500 x
// 2333 bench picture, pause hook at 0, through the executor as the
// application runs them (ExeFilter, RunFilter, the per-step copies, the
// flatten and the alpha limit). The steps are the five slowest of the
// cellular, painting, generator and single-call families, measured on a
// photo: "Caustics", "Mean Shift", "Water Paint", "Crystallize" and
// "Pointillize" (next: "Cellular 2", "Texture", "Cellular", each about 1.2 s
// on an 8-core machine). SOLVENDRA_BENCH_ALL_STEPS=1 times every step of
// those families instead (once each), to find the slowest again. Reported:
// run_ms, the fastest iteration.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_picture.h"
#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "pixel/services.h"
#include "platform/hooks.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string> kSlowest = {"Caustics", "Mean Shift", "Water Paint", "Crystallize", "Pointillize"};

const std::vector<std::string> kAll = {
    "Crystallize", "Pointillize", "Cellular", "Cellular 2", "Painting 2", "Water Paint", "Trace Contour", "Glint",
    "Painting 3", "Colors Change", "Brownian Motion", "Caustics", "Brushed Metal", "Wood", "Perlin Noise",
    "Draw Edges", "Tones Change", "Painting 4", "Quantize Colors", "Equalize Brightness", "Refraction", "Texture",
    "Mean Shift", "Plasma", "Pencil Sketch", "Unsharp Mask 2", "Motion Blur", "Median", "Oil Painting 2",
    "Linear Auto Level", "Levels Adjustment"};

void ApplyStepAtDefaults(benchmark::State& state, const std::string& step)
{
    const std::string params =
        (std::filesystem::temp_directory_path() / ("bench_filter_steps_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(params);
    pixel::ResetServices();
    pixel::ParamsPath = params + "/";
    platform::Pause = [](int) {};

    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    chain::TEngineHost host;  // Post runs the run at once
    {
        chain::TExecutor engine(registry, host);
        engine.Internals().PauseBeforeStep = 0;
        engine.Internals().PauseAfterStep = 0;
        *engine.Internals().FSourceEdit = bench_support::BenchPicture();
        // The step line the editor writes for the step at its defaults.
        engine.Codec.SelectFilter(step);
        engine.Codec.VariantX = 7;
        engine.Chain.SourceList = {engine.Codec.FilterToMacro(), "QX=null"};
        engine.Codec.FilterName.clear();
        engine.Chain.InitEditTree();

        double best = 1e30;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            const chain::TRunRequest request = engine.Run(chain::TRunMode::Apply);
            const auto t1 = Clock::now();
            if (!request.Completed) state.SkipWithError("the run did not complete");
            const double run = std::chrono::duration<double>(t1 - t0).count();
            best = std::min(best, run);
            state.SetIterationTime(run);
        }
        state.counters["run_ms"] = 1000.0 * best;
    }
    std::error_code ignored;
    std::filesystem::remove_all(params, ignored);
    pixel::ResetServices();
}
const bool kRegistered = [] {
    const bool all = std::getenv("SOLVENDRA_BENCH_ALL_STEPS") != nullptr;
    for (const std::string& step : all ? kAll : kSlowest) {
        auto* b = benchmark::RegisterBenchmark(("BM_ApplyStepAtDefaults/" + step).c_str(),
                                               [step](benchmark::State& s) { ApplyStepAtDefaults(s, step); });
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(all ? 1 : 3);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
