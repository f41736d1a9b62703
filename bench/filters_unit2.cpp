// The second filter unit's routines at their steps' default parameters on the
// 3500 x 2333 bench picture, with all worker threads and (for the row-parallel
// ones) with one. The peers are set against them in bench/peer_table.cpp.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_picture.h"
#include "filters/auto_levels.h"
#include "filters/contour.h"
#include "filters/equalize.h"
#include "filters/glint.h"
#include "filters/halftone.h"
#include "filters/mean_shift.h"
#include "filters/median_kuwahara.h"
#include "filters/oil_painting2.h"
#include "filters/quantize.h"
#include "filters/symmetric_nearest_neighbour.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/numeric.h"
#include "platform/thread_pool.h"

namespace {

using platform::TBitmap;

// A dot pattern like the halftone step's masks: a 16 x 16 radial dot, scaled
// by the step's default 200 %.
TBitmap DotMask()
{
    TBitmap m(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double d = std::hypot(x - 15.5, y - 15.5) / 22.0;
            const int v = std::min(255, static_cast<int>(d * 255));
            m.SetPixel(x, y, 0xFF000000u | (static_cast<uint32_t>(v) * 0x010101u));
        }
    return m;
}

struct Routine {
    std::string name;
    // Runs once on `work`, which holds a fresh copy of the picture.
    std::function<void(TBitmap& source, TBitmap& work)> run;
};

const std::vector<Routine>& Routines()
{
    static TBitmap mask = DotMask();
    static const int glintLength = static_cast<int>(platform::Round(std::min(bench_support::kWidth, bench_support::kHeight) * 5 / 100.0));
    static const std::vector<Routine> routines = {
        {"Halftone", [](TBitmap& s, TBitmap& d) { filters::HalftoneFilter(s, d, mask, 0, 0.1f, false, false); }},
        {"Median", [](TBitmap& s, TBitmap& d) { filters::MedianFilter(s, d); }},
        {"Kuwahara", [](TBitmap& s, TBitmap& d) { filters::KuwaharaFilter(s, d, 4); }},
        {"Contour", [](TBitmap& s, TBitmap& d) { filters::ContourFilter(s, d, 5, 1, 0, 0xFF000000u); }},
        {"Glint",
         [](TBitmap& s, TBitmap& d) {
             filters::GlintFilter(s, d, {.threshold = 0.95f, .length = glintLength, .amount = 0.10f});
         }},
        {"EqualizeBrightness", [](TBitmap& s, TBitmap& d) { filters::EqualizeBrightness(s, d, 0.4f, 0.8f); }},
        {"SymmetricNearestNeighbour", [](TBitmap& s, TBitmap& d) { filters::SymmetricNearestNeighbour(s, d, 6); }},
        {"Quantize", [](TBitmap& s, TBitmap& d) { filters::QuantizeFilter(s, d, 5); }},
        // The steps pass one bitmap as both, so the windows read the rows
        // already written: the raster-order form, as a wavefront of rows.
        {"KuwaharaInPlace", [](TBitmap&, TBitmap& d) { filters::KuwaharaFilter(d, d, 4); }},
        {"MeanShiftInPlace", [](TBitmap&, TBitmap& d) { filters::MeanShift(d, d, 8, 75, 100); }},
        {"MeanShiftTwoBitmaps", [](TBitmap& s, TBitmap& d) { filters::MeanShift(s, d, 8, 75, 100); }},
        {"MeanShiftImageJ", [](TBitmap&, TBitmap& d) { filters::MeanShiftImageJ(d, d, 8, 25); }},
        {"OilPainting2", [](TBitmap& s, TBitmap& d) { filters::OilPainting2Filter(s, d, 5, 26); }},
        {"LinearAutoLevel", [](TBitmap&, TBitmap& d) { filters::LinearAutoLevelFilter(d, 5, 5); }},
    };
    return routines;
}

void Quiet()
{
    pixel::ResetServices();
    platform::Pause = [](int) {};
}

void BM_Routine(benchmark::State& state, const Routine* r)
{
    Quiet();
    platform::SetWorkerCount(state.range(0) == 1 ? 1 : static_cast<int>(std::thread::hardware_concurrency()));
    TBitmap source = bench_support::BenchPicture();
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap work = source;
        state.ResumeTiming();
        r->run(source, work);
        benchmark::DoNotOptimize(work.Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bench_support::kWidth) * bench_support::kHeight);
}

int Register()
{
    for (const Routine& r : Routines()) {
        auto* b = benchmark::RegisterBenchmark(("BM_" + r.name).c_str(), BM_Routine, &r);
        b->ArgName("one_thread")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
        if (r.name != "LinearAutoLevel") b->Arg(1);
    }
    return 0;
}
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
