// An apply run of a five-step chain of GPU-filter steps over the 3500 x 2333
// bench picture, pause hook at 0, through the executor as the application
// runs it (ExeFilter, RunFilter, the per-step copies, routing, the flatten
// and the alpha limit at the end). In the same iteration the five filters
// are called directly, one after the other, on a copy of the picture; the
// difference is the executor's own cost, reported as "outside_pct": the
// share of the run spent outside the filters, from the fastest iteration of
// each. BM_ApplyRunFivePassThroughSteps times the executor alone (steps that
// only copy their input). Measured on 8 cores under load from other work:
// the executor's own part about 100 to 180 ms (three copies of the picture
// per step, the alpha grey copy, the alpha limit and the applied copy at the
// end); the five filters about 270 ms with every worker and 640 ms with
// one; the share outside the filters about 26 % and 17 %. Later changes
// must not raise it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/bench_picture.h"
#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "filters/gpu_wrappers.h"
#include "pixel/alpha.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/thread_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TStep {
    std::string line;                                 // the step line
    std::function<void(platform::TBitmapPtr&)> call;  // its filter, called directly
};

// Five GPU-filter steps; each line's values give the filter's arguments.
std::vector<TStep> Steps()
{
    return {
        {"Gaussian Blur=Slider6=30,CheckBox47=0,,Variant=1", [](auto& b) { pixel::GaussianBlur(b, 3.0f, false); }},
        {"Emboss=TrackBar40=20,TrackBar41=10,,Variant=2", [](auto& b) { filters::Emboss(b, 2.0f, 1.0f); }},
        {"Box Blur=Slider209=40,,Variant=3", [](auto& b) { filters::BoxBlur(b, 4.0f); }},
        {"Toon=TrackBar6=5,,Variant=4", [](auto& b) { filters::Toon(b, 5.0f); }},
        {"Wave=TrackBar20=30,,Variant=5", [](auto& b) { filters::Wave(b, 30.0f); }},
    };
}

void BM_ApplyRunFiveGpuSteps(benchmark::State& state)
{
    const bench_support::TBenchParams params("bench_chain_");
    // Argument 1: one worker thread (the filters' share is then least
    // disturbed by other work on the machine); 0: all of them.
    platform::SetWorkerCount(state.range(0) == 1 ? 1 : static_cast<int>(std::thread::hardware_concurrency()));

    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    chain::TEngineHost host;  // Post runs the run at once
    {
        chain::TExecutor engine(registry, host);
        bench_support::PrepareBenchEngine(engine);
        const std::vector<TStep> steps = Steps();
        for (const TStep& s : steps) engine.Chain.SourceList.push_back(s.line);
        engine.Chain.SourceList.push_back("QX=null");
        engine.Chain.InitEditTree();

        // The fastest iteration of each is kept: the least disturbed by
        // other work on the machine.
        double chainSeconds = 1e30, filterSeconds = 1e30;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            const chain::TRunRequest request = engine.Run(chain::TRunMode::Apply);
            const auto t1 = Clock::now();
            if (!request.Completed) state.SkipWithError("the run did not complete");

            auto direct = std::make_shared<platform::TBitmap>(bench_support::BenchPicture());
            const auto t2 = Clock::now();
            for (const TStep& s : steps) s.call(direct);
            const auto t3 = Clock::now();
            benchmark::DoNotOptimize(direct->Bits());

            const double run = std::chrono::duration<double>(t1 - t0).count();
            chainSeconds = std::min(chainSeconds, run);
            filterSeconds = std::min(filterSeconds, std::chrono::duration<double>(t3 - t2).count());
            state.SetIterationTime(run);
        }
        state.counters["run_ms"] = 1000.0 * chainSeconds;
        state.counters["filters_ms"] = 1000.0 * filterSeconds;
        state.counters["outside_pct"] = chainSeconds > 0 ? 100.0 * (chainSeconds - filterSeconds) / chainSeconds : 0;
    }
}
BENCHMARK(BM_ApplyRunFiveGpuSteps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8)->Arg(0)->Arg(1);

// The executor alone: the same run with five steps that only make the
// adapters' mandatory copy of their input (its absolute cost in ms).
void BM_ApplyRunFivePassThroughSteps(benchmark::State& state)
{
    const bench_support::TBenchParams params("bench_chain_pass_");
    platform::SetWorkerCount(static_cast<int>(std::thread::hardware_concurrency()));
    chain::TStepRegistry registry;
    registry.Add("Pass", [](chain::TStepRun& run) {
        run.RefreshFilter();
        run.CopySourceToDest();
        run.YieldStopped();
    });
    chain::TEngineHost host;
    {
        chain::TExecutor engine(registry, host);
        bench_support::PrepareBenchEngine(engine);
        for (int i = 1; i <= 5; ++i) engine.Chain.SourceList.push_back("Pass=Variant=" + std::to_string(i));
        engine.Chain.SourceList.push_back("QX=null");
        engine.Chain.InitEditTree();
        for (auto _ : state) {
            if (!engine.Run(chain::TRunMode::Apply).Completed) state.SkipWithError("the run did not complete");
        }
    }
}
BENCHMARK(BM_ApplyRunFivePassThroughSteps)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
