// Cellular texture at 8 MP, the preset of the peer table (colour ramp, cells
// about 30 pixels, stretched along the rows), with one octave and with the
// three octaves of turbulence 6, on one worker and on all; then crystallize
// and pointillize, which share its search.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "bench/bench_picture.h"
#include "bench/cellular_preset.h"
#include "platform/thread_pool.h"

namespace {

void BM_CellularOctaves(benchmark::State& state)
{
    bench_support::SeedNoiseServices();
    const int workers = state.range(1) == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;
    platform::SetWorkerCount(workers);
    // A third argument asks for a small picture (for instruction counts).
    const platform::TBitmap picture =
        state.range(2) ? bench_support::MakeBenchPicture(700, 466) : bench_support::BenchPicture();
    platform::TBitmap source = picture, work = picture;
    for (auto _ : state) bench_support::CellularPreset(source, work, static_cast<float>(state.range(0)));
    state.SetLabel(workers == 1 ? "one worker" : "all workers");
}
// Arguments: turbulence (1 one octave, 6 three), workers (1 one, 0 all),
// picture (0 the 8 MP bench picture, 1 a small one).
BENCHMARK(BM_CellularOctaves)
    ->Args({1, 1, 0})
    ->Args({6, 1, 0})
    ->Args({1, 0, 0})
    ->Args({6, 0, 0})
    ->Args({6, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Crystallize (mode 1) and pointillize (mode 2) at 8 MP, the one-at-a-time
// search with its three nearest points kept: cells about 20 pixels, the
// random grid, Euclidean distance, a thin seam or rim.
void BM_CellularModes(benchmark::State& state)
{
    bench_support::SeedNoiseServices();
    const int workers = state.range(1) == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;
    platform::SetWorkerCount(workers);
    platform::TBitmap source = bench_support::BenchPicture(), work = source;
    const auto mode = static_cast<uint8_t>(state.range(0));
    for (auto _ : state)
        filters::CellularFilter(source, work,
                                {.mode = mode, .scale = 20.0f, .randomness = 0.5f, .edgeThickness = 0.1f,
                                 .edgeColour = 0xFF000000u, .fuzziness = 0.1f},
                                {.colours = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu}});
    state.SetLabel(workers == 1 ? "one worker" : "all workers");
}
// Arguments: mode (1 crystallize, 2 pointillize), workers (1 one, 0 all).
BENCHMARK(BM_CellularModes)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
