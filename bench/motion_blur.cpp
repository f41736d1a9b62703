// Motion blur of a 3500 x 2333 picture (about 8 megapixels) at the longest
// line the step offers (50) and a short one, along the three kinds of
// direction: horizontal, a slanted line and vertical.
#include <benchmark/benchmark.h>

#include "pixel/pixel_core.h"
#include "pixel/services.h"
#include "pixel/sharpen_blur.h"

namespace {

constexpr int kWidth = 3500;
constexpr int kHeight = 2333;

// A picture with detail everywhere: smooth ramps crossed by a pseudo-random
// texture, so the sums are not all equal.
const platform::TBitmap& Picture()
{
    static const platform::TBitmap picture = [] {
        platform::TBitmap b(kWidth, kHeight);
        uint32_t s = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                s = s * 1664525u + 1013904223u;
                const int noise = static_cast<int>(s >> 27);
                b.SetPixel(x, y, pixel::Color32((x * 255 / kWidth + noise) & 0xFF, (y * 255 / kHeight) ^ noise,
                                                (x + y) & 0xFF, 255));
            }
        return b;
    }();
    return picture;
}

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
