// Apply runs of the texture, buffer and composite steps over the 3500 x 2333
// bench picture, pause hook at 0, each a one-step chain through the executor
// as the application runs it (per-step copies, routing, flatten, alpha
// limit). The slowest of them is "Watercolor Frame" with its default five
// layers (each a seamless texture rolled, a refraction pass and a blend);
// the others are here to keep the comparison. The built-in textures are
// read from the build's data folder (bench/../data/Corvanta QX), or from
// SOLVENDRA_DATA_FOLDER.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_engine.h"
#include "bench/bench_picture.h"
#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/steps/steps.h"
#include "pixel/services.h"
#include "platform/hooks.h"

namespace {

void ApplyRun(benchmark::State& state, const std::string& line)
{
    const std::string params =
        (std::filesystem::temp_directory_path() / ("bench_steps2_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(params);
    pixel::ResetServices();
    pixel::ParamsPath = params + "/";
    chain::ToolsPath = bench_support::DataFolder() + "/";
    platform::Pause = [](int) {};

    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    bench_support::TBenchHost host;
    {
        chain::TExecutor engine(registry, host);
        engine.Internals().PauseBeforeStep = 0;
        engine.Internals().PauseAfterStep = 0;
        *engine.Internals().FSourceEdit = bench_support::BenchPicture();
        engine.Chain.SourceList = {line, "QX=null"};
        engine.Chain.InitEditTree();
        for (auto _ : state) {
            const chain::TRunRequest request = engine.Run(chain::TRunMode::Apply);
            if (!request.Completed) state.SkipWithError("the run did not complete");
            benchmark::DoNotOptimize(engine.Internals().FDest()->Bits());
        }
        if (!host.Messages.empty()) state.SkipWithError("a texture is missing: build the target builtin_textures");
        state.counters["megapixels"] = bench_support::kWidth * bench_support::kHeight / 1e6;
    }
    std::filesystem::remove_all(params);
}

void BM_WatercolorFrame(benchmark::State& state)
{
    ApplyRun(state,
             "Watercolor Frame=Slider189=5,Slider190=4,Slider191=150,CheckBox34=1,cb65=4294967295,CheckBox35=0,"
             "\"cbwf=Image Source\",CheckBox6=0,CheckBox42=0,,Variant=5");
}
void BM_WatercolorPainting(benchmark::State& state)
{
    ApplyRun(state,
             "Watercolor Painting=Slider128=0,Slider129=100,Slider130=80,Slider131=70,Slider134=55,"
             "Slider136=60,RadioButton1=0,RadioButton2=1,RadioButton3=0,,Variant=2");
}
void BM_ArtFragmentation(benchmark::State& state)
{
    ApplyRun(state, "Art Fragmentation=Slider160=5,Slider162=80,CheckBox31=1,CheckBox32=1,Slider161=3,,Variant=3");
}
void BM_Brick(benchmark::State& state)
{
    ApplyRun(state, "Brick=Slider76=8,Slider77=100,Slider78=135,Slider79=50,CheckBox5=0,,Variant=1");
}
void BM_Glass(benchmark::State& state)
{
    ApplyRun(state, "Glass=Slider63=20,Slider64=10,Slider65=150,\"cbg=Glass005\",CheckBox2=0,CheckBox12=1,,Variant=1");
}
void BM_Halftone(benchmark::State& state)
{
    ApplyRun(state, "Halftone=Slider86=20,Slider87=100,\"cbh=Halftone7\",CheckBox14=0,CheckBox15=0,,Variant=1");
}
void BM_MixFromBuffer(benchmark::State& state)
{
    ApplyRun(state, "Mix From Buffer#1=Slider140=9,Slider141=70,Slider142=45,Slider143=60,CheckBox27=0,,Variant=5");
}

BENCHMARK(BM_WatercolorFrame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WatercolorPainting)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArtFragmentation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Brick)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Glass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Halftone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MixFromBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
