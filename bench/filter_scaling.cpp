// How the heaviest banded filters scale with the picture: each routine on
// the bench picture at 8 MP (3500 x 2333) and 24 MP (6000 x 4000), with all
// worker threads and with one. Prints the first call of the process, the
// median of the later calls, and the growth from 8 to 24 MP (3 times the
// pixels: a growth near 3 means the time follows the pixel count).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_picture.h"
#include "filters/median_kuwahara.h"
#include "filters/oil_painting2.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/thread_pool.h"

namespace {

using platform::TBitmap;

struct Routine {
    const char* name;
    std::function<void(TBitmap&, TBitmap&)> run;
};

double Once(const Routine& r, const TBitmap& picture)
{
    TBitmap source = picture, work = picture;
    const auto t0 = std::chrono::steady_clock::now();
    r.run(source, work);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Scaling(benchmark::State& state)
{
    pixel::ResetServices();
    platform::Pause = [](int) {};
    const std::vector<Routine> routines = {
        {"Kuwahara r4", [](TBitmap& s, TBitmap& d) { filters::KuwaharaFilter(s, d, 4); }},
        {"Kuwahara r10", [](TBitmap& s, TBitmap& d) { filters::KuwaharaFilter(s, d, 10); }},
        {"OilPainting2", [](TBitmap& s, TBitmap& d) { filters::OilPainting2Filter(s, d, 5, 26); }},
    };
    const TBitmap small = bench_support::MakeBenchPicture(3500, 2333);
    const TBitmap large = bench_support::MakeBenchPicture(6000, 4000);
    const int all = static_cast<int>(std::thread::hardware_concurrency());
    for (auto _ : state) {
        std::printf("\n%-14s %7s %12s %12s %12s %8s\n", "routine", "threads", "first 8MP [s]", "8 MP [s]", "24 MP [s]",
                    "growth");
        for (const Routine& r : routines)
            for (const int threads : {all, 1}) {
                platform::SetWorkerCount(threads);
                const double first = Once(r, small);
                auto median = [&](const TBitmap& p, int runs) {
                    std::vector<double> t;
                    for (int i = 0; i < runs; ++i) t.push_back(Once(r, p));
                    std::sort(t.begin(), t.end());
                    return t[t.size() / 2];
                };
                const int runs = threads == 1 ? 1 : 3;
                const double s8 = median(small, runs), s24 = median(large, runs);
                std::printf("%-14s %7d %12.3f %12.3f %12.3f %8.2f\n", r.name, threads, first, s8, s24, s24 / s8);
                state.counters[std::string(r.name) + "/" + std::to_string(threads) + "/growth"] = s24 / s8;
                state.counters[std::string(r.name) + "/" + std::to_string(threads) + "/first_ratio"] = first / s8;
            }
    }
}
BENCHMARK(BM_Scaling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
