// Apply runs of single steps at their page's defaults over the 3500 x 2333
// bench picture, through the executor as the application runs them (pause
// hook at 0): the five slowest steps of the toolbox, colour and point, smear
// and bokeh, and geometric families. SOLVENDRA_BENCH_ALL_STEPS=1 times every
// step of those families instead (once each), to find the slowest again.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/bench_picture.h"
#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "pixel/services.h"
#include "platform/hooks.h"

namespace {

// The five slowest at their defaults on the bench picture (see the header).
const std::vector<std::string> kSlowest = {"Hatching", "Oil Paint", "Drawing", "Squared", "Circle"};

const std::vector<std::string> kAll = {
    "Outline", "Drawing", "Painting 1", "Mosaic", "Mosaic 2", "Spray", "Color Emboss 2", "Edge Emboss 2",
    "High Pass", "High Pass 2", "Fill Color", "Make Seamless", "Grain", "Gain", "Channels Mixer", "Posterize",
    "Threshold", "Stamp", "Maximum", "Minimum", "Despeckle", "Oil Paint", "Hatching", "Crosshatch", "Squared",
    "Circle", "Bokeh Effect", "Bokeh Effect 2", "Kaleido scope", "Marble", "Polar", "Ripple", "Rotate", "Shear",
    "Glowing Edges"};

void ApplyStep(benchmark::State& state, const std::string& step)
{
    const bench_support::TBenchParams params("bench_steps_");
    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    chain::TEngineHost host;  // Post runs the run at once
    {
        chain::TExecutor engine(registry, host);
        bench_support::PrepareBenchEngine(engine);
        // The step at its page's defaults: the line sets nothing but the variant.
        engine.Chain.SourceList = {step + "=Variant=7", "QX=null"};
        engine.Chain.InitEditTree();
        for (auto _ : state) {
            if (!engine.Run(chain::TRunMode::Apply).Completed) state.SkipWithError("the run did not complete");
            benchmark::DoNotOptimize(engine.Internals().FDest()->Bits());
        }
    }
}

const bool kRegistered = [] {
    const bool all = std::getenv("SOLVENDRA_BENCH_ALL_STEPS") != nullptr;
    for (const std::string& step : all ? kAll : kSlowest) {
        auto* b = benchmark::RegisterBenchmark(("BM_ApplyStep/" + step).c_str(),
                                               [step](benchmark::State& s) { ApplyStep(s, step); });
        b->Unit(benchmark::kMillisecond)->Iterations(all ? 1 : 3);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
