// The plasma generator and the levels adjustment on a 3500 x 2333 picture
// (about 8 megapixels). The plasma is worked at 1024 x 683 and stretched back;
// the levels adjustment renders the picture four times through its tables.
#include <benchmark/benchmark.h>

#include "bench/bench_picture.h"

#include "pixel/levels.h"
#include "pixel/plasma.h"
#include "pixel/random.h"
#include "pixel/services.h"

namespace {

using bench_support::kHeight;
using bench_support::kWidth;

const platform::TBitmap& Picture() { return bench_support::BenchPicture(); }

void BM_RunPlasma(benchmark::State& state)
{
    pixel::ResetServices();
    platform::TBitmap bitmap = Picture();
    int64_t seed = 1;
    for (auto _ : state) {
        pixel::Rnd::RandSeed = seed++;
        pixel::RunPlasma(bitmap);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

void BM_LevelsAdjustment(benchmark::State& state)
{
    pixel::ResetServices();
    platform::TBitmap bitmap(kWidth, kHeight);
    for (auto _ : state) {
        state.PauseTiming();
        bitmap = Picture();
        state.ResumeTiming();
        // The "Levels Adjustment" step's defaults.
        pixel::LevelsAdjustment(bitmap, -30, 10, -10, 10);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

}  // namespace

BENCHMARK(BM_RunPlasma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LevelsAdjustment)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
