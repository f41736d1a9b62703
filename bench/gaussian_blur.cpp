// The "GaussianBlur" filter on a 3500 x 2333 picture (about 8 megapixels) at
// radii 2, 20 and 200 pixels (BlurAmount = radius x 0.133333). Its cost per
// pixel must not grow with the radius. GaussianBlur with the alpha put back
// (the form most step adapters use through GaussianBlur) is timed too, and
// the run is made with one worker thread and with all of them.
//
// BM_AgainstPeers sets the filter against libvips and ImageMagick (when
// installed) at the same radii, one core and all cores on each side.
#include <benchmark/benchmark.h>

#include "bench/bench_peers.h"
#include "bench/bench_picture.h"

#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "pixel/alpha.h"
#include "pixel/services.h"
#include "pixel/sharpen_blur.h"
#include "platform/gpu/gpu_filters.h"
#include "platform/hooks.h"
#include "platform/numeric.h"
#include "platform/thread_pool.h"

namespace {

using bench_support::kHeight;
using bench_support::kWidth;

// The benchmark picture as a shared bitmap, as the filter takes it.
const platform::TBitmapPtr& Picture()
{
    static const platform::TBitmapPtr picture = std::make_shared<platform::TBitmap>(bench_support::BenchPicture());
    return picture;
}

float BlurAmount(int radius) { return platform::Single(radius * 0.133333); }

void Workers(benchmark::State& state)
{
    platform::SetWorkerCount(state.range(1) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : 1);
}

void BM_GaussianBlurFilter(benchmark::State& state)
{
    platform::Pause = [](int) {};
    Workers(state);
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto filter = platform::TFilterManager::FilterByName("GaussianBlur");
        filter->SetValueAsFloat("BlurAmount", BlurAmount(radius));
        filter->SetValueAsBitmap("Input", Picture());
        auto out = filter->ValueAsBitmap("output");
        benchmark::DoNotOptimize(out->Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

void BM_GaussianBlurKeepingAlpha(benchmark::State& state)
{
    pixel::ResetServices();
    platform::Pause = [](int) {};
    Workers(state);
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state) {
        platform::TBitmapPtr bitmap = Picture();
        pixel::GaussianBlur(bitmap, static_cast<float>(radius), false);
        benchmark::DoNotOptimize(bitmap->Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

// The unsharp mask (it blurs through the filter) at the step's default
// amount 3 and threshold 0, and at amount 4.1 with threshold 7, each at two
// radii (the sampled kernel and the boxes).
void BM_UnsharpMask(benchmark::State& state)
{
    pixel::ResetServices();
    platform::Pause = [](int) {};
    Workers(state);
    const double radius = static_cast<double>(state.range(0));
    const bool threshold = state.range(2) != 0;
    platform::TBitmap work;
    for (auto _ : state) {
        state.PauseTiming();
        work = *Picture();
        state.ResumeTiming();
        pixel::UnsharpMaskExe(&work, threshold ? 4.1 : 3.0, radius, threshold ? 7 : 0);
        benchmark::DoNotOptimize(work.Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

// The filter against libvips' gaussblur and ImageMagick's separable -blur
// with the same standard deviation (radius / 3), through the shared peer
// comparison (bench_peers.h). The peers' cost grows with the radius (a
// sampled kernel), so at radius 200 every side runs once, not five times.
void BM_AgainstPeers(benchmark::State& state)
{
    platform::Pause = [](int) {};
    const auto dir = std::filesystem::temp_directory_path() / ("solvendra_bench_blur_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.ppm").string(), out = (dir / "out.ppm").string();
    bench_support::WritePpm(in, *Picture());
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state)
        for (const int radius : {2, 20, 200}) {
            const std::string sigma = std::to_string(BlurAmount(radius) / platform::kBlurAmountPerPixel / 3.0);
            bench_support::ComparePeers(
                "GaussianBlur r" + std::to_string(radius),
                [&] {
                    auto filter = platform::TFilterManager::FilterByName("GaussianBlur");
                    filter->SetValueAsFloat("BlurAmount", BlurAmount(radius));
                    filter->SetValueAsBitmap("Input", Picture());
                    benchmark::DoNotOptimize(filter->ValueAsBitmap("output")->Bits());
                },
                [](int n) { platform::SetWorkerCount(n); }, all,
                {bench_support::VipsPeer("gaussblur {in} {out} " + sigma),
                 bench_support::ImageMagickPeer("{in} -blur 0x" + sigma + " {out}")},
                in, out, radius >= 200 ? 1 : 5);
        }
    std::filesystem::remove_all(dir);
}

}  // namespace

// Arguments: radius in pixels; 0 = all worker threads, 1 = one thread.
BENCHMARK(BM_GaussianBlurFilter)
    ->ArgNames({"radius", "one_thread"})
    ->ArgsProduct({{2, 20, 200}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GaussianBlurKeepingAlpha)
    ->ArgNames({"radius", "one_thread"})
    ->ArgsProduct({{2, 20, 200}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UnsharpMask)
    ->ArgNames({"radius", "one_thread", "threshold"})
    ->ArgsProduct({{4, 20}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AgainstPeers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
