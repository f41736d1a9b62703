// Three steps of the engine on the 3500 x 2333 bench picture, each through
// its adapter as the executor calls it in an apply run (the pause hook at 0,
// no window): "Painterly" with its page's defaults (the live canvas shown to
// a host that keeps nothing), "Fractal Noise" with 20 octaves, and "Colors
// Profile" with "Sepia".
#include <benchmark/benchmark.h>

#include "bench/bench_picture.h"
#include "chain/executor.h"
#include "chain/steps/colors_profile_steps.h"
#include "chain/steps/steps.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "platform/hooks.h"

namespace {

using bench_support::kHeight;
using bench_support::kWidth;

struct TEngine {
    chain::TStepRegistry registry;
    chain::TEngineHost host;
    std::unique_ptr<chain::TExecutor> engine;
    TEngine()
    {
        pixel::ResetServices();
        platform::Pause = [](int) {};
        chain::steps::RegisterAllSteps(registry);
        engine = std::make_unique<chain::TExecutor>(registry, host);
        chain::steps::InitCommonColor(engine->Controls);
        *engine->Internals().FSourceEdit = bench_support::BenchPicture();
        *engine->Internals().FSource = *engine->Internals().FSourceEdit;
        *engine->Internals().FSource2 = *engine->Internals().FSourceEdit;
        pixel::FlagOutEdit = 1;
    }
    void Step(const std::string& name)
    {
        pixel::Rnd::RandSeed = 1;
        auto run = engine->StepRun(chain::TRunMode::Apply, name);
        (*registry.Find(name))(run);
        benchmark::DoNotOptimize(engine->Internals().FDest()->Bits());
    }
};

void BM_Painterly(benchmark::State& state)
{
    TEngine e;
    for (auto _ : state) e.Step("Painterly");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

void BM_FractalNoise20Octaves(benchmark::State& state)
{
    TEngine e;
    e.engine->Controls.SetValue("TrackBar44", 20, chain::TWriter::Program);
    for (auto _ : state) e.Step("Fractal Noise");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

void BM_ColorsProfileSepia(benchmark::State& state)
{
    TEngine e;
    e.engine->Controls.SelectItem("cbcc", "Sepia", chain::TWriter::Program);
    for (auto _ : state) e.Step("Colors Profile");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

}  // namespace

BENCHMARK(BM_Painterly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FractalNoise20Octaves)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ColorsProfileSepia)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
