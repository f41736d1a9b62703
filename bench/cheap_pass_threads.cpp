// Cheap passes (a few nanoseconds a pixel) on the 8 MP bench picture with one
// worker thread and with all of them: waking the pool must never make such a
// pass slower on all cores than on one. Each line gives the median of nine
// calls on each side and all / one (below 1: the threads help).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_peers.h"
#include "bench/bench_picture.h"
#include "filters/neighbourhood.h"
#include "filters/point_filters.h"
#include "pixel/convolution.h"
#include "pixel/grey_keying.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/thread_pool.h"

namespace {

using platform::TBitmap;

struct Pass {
    const char* name;
    std::function<void(const TBitmap& source, TBitmap& work)> run;
};

std::vector<Pass> Passes()
{
    return {
        {"Maximum 2x2", [](const TBitmap& s, TBitmap& d) { filters::MaximumFilter(s, d); }},
        {"Minimum 2x2", [](const TBitmap& s, TBitmap& d) { filters::MinimumFilter(s, d); }},
        {"GrayScale", [](const TBitmap&, TBitmap& d) { pixel::GrayScale(d); }},
        {"ResetAlpha", [](const TBitmap& s, TBitmap& d) { pixel::ResetAlpha(d, s); }},
        {"NormalBlend", [](const TBitmap& s, TBitmap& d) { pixel::NormalBlend(d, s, false); }},
        {"ImageBlend multiply", [](const TBitmap& s, TBitmap& d) { pixel::ImageBlend(d, s, false, 2, 70); }},
        {"Threshold", [](const TBitmap&, TBitmap& d) { filters::ThresholdFilter(d, 60, 180, 0xFF000000u, 0xFFFFFFFFu); }},
        {"Gain", [](const TBitmap&, TBitmap& d) { filters::GainFilter(d, 0.6f, 0.4f); }},
        {"Posterize", [](const TBitmap&, TBitmap& d) { filters::PosterizeFilter(d, 6); }},
        {"Sharpen 3x3", [](const TBitmap&, TBitmap& d) { pixel::Sharpen(d); }},
    };
}

void BM_CheapPassThreads(benchmark::State& state)
{
    pixel::ResetServices();
    platform::Pause = [](int) {};
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const TBitmap& picture = bench_support::BenchPicture();
    for (auto _ : state)
        for (const Pass& pass : Passes()) {
            TBitmap work = picture;
            auto once = [&] {
                work = picture;
                pass.run(picture, work);
            };
            // The copy of the picture each call starts from, timed alone.
            const double copy = bench_support::MedianSeconds(9, [&] { work = picture; });
            platform::SetWorkerCount(1);
            const double one = bench_support::MedianSeconds(9, once) - copy;
            platform::SetWorkerCount(all);
            const double many = bench_support::MedianSeconds(9, once) - copy;
            std::printf("%-22s one %8.2f ms  all %8.2f ms  all/one %5.2f%s\n", pass.name, 1e3 * one, 1e3 * many,
                        many / one, many > one ? "  SLOWER ON ALL CORES" : "");
        }
    std::fflush(stdout);
}
BENCHMARK(BM_CheapPassThreads)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
