// Motion blur of a 3500 x 2333 picture (about 8 megapixels) at the longest
// line the step offers (50) and a short one, along the three kinds of
// direction: horizontal, a slanted line and vertical.
#include <benchmark/benchmark.h>

#include "bench/bench_picture.h"

#include "pixel/pixel_core.h"
#include "pixel/services.h"
#include "pixel/sharpen_blur.h"

namespace {

using bench_support::kHeight;
using bench_support::kWidth;

const platform::TBitmap& Picture() { return bench_support::BenchPicture(); }

void BM_MBlur(benchmark::State& state)
{
    pixel::ResetServices();
    const platform::TBitmap& src = Picture();
    platform::TBitmap dst(kWidth, kHeight);
    const int length = static_cast<int>(state.range(0));
    const int angle = static_cast<int>(state.range(1));
    for (auto _ : state) {
        pixel::MBlur(src, dst, length, angle);
        benchmark::DoNotOptimize(dst.Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

}  // namespace

BENCHMARK(BM_MBlur)
    ->ArgNames({"length", "angle"})
    ->Args({10, 0})
    ->Args({50, 0})
    ->Args({50, 30})
    ->Args({50, 90})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
