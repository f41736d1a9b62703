// The "GaussianBlur" filter on a 3500 x 2333 picture (about 8 megapixels) at
// radii 2, 20 and 200 pixels (BlurAmount = radius x 0.133333). Its cost per
// pixel must not grow with the radius. GaussianBlur with the alpha put back
// (the form most step adapters use through GaussianBlur) is timed too, and
// the run is made with one worker thread and with all of them.
//
// When ImageMagick's convert is installed (Debian package imagemagick), the
// same picture is blurred by it with the same standard deviation, in the same
// run, and the ratio of its time to ours is reported as "peer_ratio"
// (above 1: we are faster). Its time includes reading and writing the raw
// picture file, which is small beside a blur of this size.
#include <benchmark/benchmark.h>

#include "bench/bench_peers.h"
#include "bench/bench_picture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pixel/alpha.h"
#include "pixel/services.h"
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

void BM_PeerImageMagick(benchmark::State& state)
{
    // ImageMagick on the same picture, when it is installed.
    const std::string program = bench_support::ImageMagickProgram();
    if (program.empty()) {
        state.SkipWithError("ImageMagick is not installed (Debian package imagemagick)");
        return;
    }
    const int radius = static_cast<int>(state.range(0));
    const auto dir = std::filesystem::temp_directory_path();
    const auto in = dir / "solvendra_bench_blur_in.bgra";
    const auto out = dir / "solvendra_bench_blur_out.bgra";
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(Picture()->Bits()), static_cast<std::streamsize>(kWidth) * kHeight * 4);
    }
    const double sigma = BlurAmount(radius) / platform::kBlurAmountPerPixel / 3.0;
    const std::string command = program + " -size " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " -depth 8 bgra:" + in.string() +
                                " -channel RGBA -gaussian-blur 0x" + std::to_string(sigma) + " bgra:" + out.string();
    // Our own time on the same radius, for the ratio.
    platform::SetWorkerCount(static_cast<int>(std::thread::hardware_concurrency()));
    const auto ours0 = std::chrono::steady_clock::now();
    {
        auto filter = platform::TFilterManager::FilterByName("GaussianBlur");
        filter->SetValueAsFloat("BlurAmount", BlurAmount(radius));
        filter->SetValueAsBitmap("Input", Picture());
        benchmark::DoNotOptimize(filter->ValueAsBitmap("output"));
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - ours0).count();
    double peer = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            break;
        }
        peer = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["peer_ratio"] = peer / ours;
    std::filesystem::remove(in);
    std::filesystem::remove(out);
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
BENCHMARK(BM_PeerImageMagick)
    ->ArgName("radius")
    ->Arg(2)
    ->Arg(20)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
