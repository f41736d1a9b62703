// The second filter unit's routines at their steps' default parameters on the
// 3500 x 2333 bench picture, with all worker threads and (for the row-parallel
// ones) with one, and the peers' closest operations on the same picture in
// the same run: ImageMagick (convert), libvips (vips) and G'MIC (gmic), each
// timed as a whole process minus its own no-op load-and-save of the picture.
// BM_Peers prints "ours / peer" per routine (below 1: we are faster) and sets
// one counter per pair.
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

#include "bench/bench_peers.h"
#include "bench/bench_picture.h"
#include "filters/contour.h"
#include "filters/equalize_snn_quantize.h"
#include "filters/glint.h"
#include "filters/halftone.h"
#include "filters/mean_shift.h"
#include "filters/median_kuwahara.h"
#include "filters/oil_painting2_auto_levels.h"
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
    std::vector<std::string> peers;  // shell command templates: {in} and {out}
};

const std::vector<Routine>& Routines()
{
    static TBitmap mask = DotMask();
    static const int glintLength = static_cast<int>(platform::Round(std::min(bench_support::kWidth, bench_support::kHeight) * 5 / 100.0));
    static const std::vector<Routine> routines = {
        {"Halftone", [](TBitmap& s, TBitmap& d) { filters::HalftoneFilter(s, d, mask, 0, 0.1f, false, false); },
         {"IM {convert} {in} -ordered-dither h6x6a {out}"}},
        {"Median", [](TBitmap& s, TBitmap& d) { filters::MedianFilter(s, d); },
         {"IM {convert} {in} -median 3 {out}", "vips vips rank {in} {out} 3 3 4", "gmic gmic -v -1 {in} -median 3 -o {out}"}},
        {"Kuwahara", [](TBitmap& s, TBitmap& d) { filters::KuwaharaFilter(s, d, 4); },
         {"IM {convert} {in} -kuwahara 4 {out}", "gmic gmic -v -1 {in} -kuwahara 4 -o {out}"}},
        {"Contour", [](TBitmap& s, TBitmap& d) { filters::ContourFilter(s, d, 5, 1, 0, 0xFF000000u); },
         {"gmic gmic -v -1 {in} -isophotes 5 -o {out}"}},
        {"Glint",
         [](TBitmap& s, TBitmap& d) {
             filters::GlintFilter(s, d, 0.95f, glintLength, 0, 0.10f, 0xFFFFFF00u, 0xFFFF8040u, 0xFF00FFFFu, 0xFF0000FFu);
         },
         {}},
        {"EqualizeBrightness", [](TBitmap& s, TBitmap& d) { filters::EqualizeBrightness(s, d, 0.4f, 0.8f); },
         {"IM {convert} {in} -equalize {out}", "vips vips hist_equal {in} {out}"}},
        {"SymmetricNearestNeighbour", [](TBitmap& s, TBitmap& d) { filters::SymmetricNearestNeighbour(s, d, 6); }, {}},
        {"Quantize", [](TBitmap& s, TBitmap& d) { filters::QuantizeFilter(s, d, 5); },
         {"IM {convert} {in} -posterize 8 {out}", "gmic gmic -v -1 {in} -quantize 8 -o {out}"}},
        // The step passes one bitmap as both, so the windows read the rows
        // already written: the raster-order form, on one thread.
        {"MeanShiftInPlace", [](TBitmap&, TBitmap& d) { filters::MeanShift(d, d, 8, 75, 100); },
         {"gmic gmic -v -1 {in} -bilateral 8,25 -o {out}"}},
        {"MeanShiftTwoBitmaps", [](TBitmap& s, TBitmap& d) { filters::MeanShift(s, d, 8, 75, 100); },
         {"gmic gmic -v -1 {in} -bilateral 8,25 -o {out}"}},
        {"MeanShiftImageJ", [](TBitmap&, TBitmap& d) { filters::MeanShiftImageJ(d, d, 8, 25); },
         {"gmic gmic -v -1 {in} -bilateral 8,25 -o {out}"}},
        {"OilPainting2", [](TBitmap& s, TBitmap& d) { filters::OilPainting2Filter(s, d, 5, 26); },
         {"IM {convert} {in} -paint 5 {out}"}},
        {"LinearAutoLevel", [](TBitmap&, TBitmap& d) { filters::LinearAutoLevelFilter(d, 5, 5); },
         {"IM {convert} {in} -channel RGB -contrast-stretch 5%x5% {out}", "gmic gmic -v -1 {in} -normalize 0,255 -o {out}"}},
    };
    return routines;
}

void Quiet()
{
    pixel::ResetServices();
    platform::Pause = [](int) {};
}

double TimeOurs(const Routine& r)
{
    TBitmap source = bench_support::BenchPicture();
    TBitmap work = source;
    const auto t0 = std::chrono::steady_clock::now();
    r.run(source, work);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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

// ---- Peers ----

bool HaveTool(const std::string& tool)
{
    if (tool == "IM") return !bench_support::ImageMagickProgram().empty();
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Fill(const std::string& t, const std::string& in, const std::string& out)
{
    return bench_support::FillPlaceholders(
        t, {{"{convert}", bench_support::ImageMagickProgram()}, {"{in}", in}, {"{out}", out}});
}


void BM_Peers(benchmark::State& state)
{
    Quiet();
    platform::SetWorkerCount(static_cast<int>(std::thread::hardware_concurrency()));
    const auto dir = std::filesystem::temp_directory_path() / "solvendra_bench_unit2";
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.ppm").string(), out = (dir / "out.ppm").string();
    bench_support::WritePpm(in, bench_support::BenchPicture());
    const std::vector<std::pair<std::string, std::string>> noOps = {
        {"IM", "{convert} {in} {out}"}, {"vips", "vips copy {in} {out}"}, {"gmic", "gmic -v -1 {in} -o {out}"}};
    for (auto _ : state) {
        std::printf("\n%-26s %10s  %-6s %10s %10s %8s\n", "routine", "ours [s]", "peer", "peer [s]", "load+save", "ratio");
        std::vector<std::pair<std::string, double>> load;
        for (const auto& [tool, command] : noOps)
            if (HaveTool(tool)) load.emplace_back(tool, bench_support::CommandSeconds(Fill(command, in, out), 3));
        for (const Routine& r : Routines()) {
            const double ours = TimeOurs(r);
            if (r.peers.empty()) std::printf("%-26s %10.3f  %-6s\n", r.name.c_str(), ours, "-");
            for (const std::string& p : r.peers) {
                const std::string tool = p.substr(0, p.find(' '));
                if (!HaveTool(tool)) {
                    std::printf("%-26s %10.3f  %-6s not installed\n", r.name.c_str(), ours, tool.c_str());
                    continue;
                }
                double base = 0;
                for (const auto& [t, seconds] : load)
                    if (t == tool) base = std::max(0.0, seconds);
                const double whole = bench_support::CommandSeconds(Fill(p.substr(p.find(' ') + 1), in, out), 1);
                if (whole < 0) {
                    std::printf("%-26s %10.3f  %-6s failed\n", r.name.c_str(), ours, tool.c_str());
                    continue;
                }
                const double peer = std::max(whole - base, 1e-3);
                std::printf("%-26s %10.3f  %-6s %10.3f %10.3f %8.3f\n", r.name.c_str(), ours, tool.c_str(), whole, base,
                            ours / peer);
                state.counters[r.name + "/" + tool] = ours / peer;
            }
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(dir);
}

int Register()
{
    for (const Routine& r : Routines()) {
        auto* b = benchmark::RegisterBenchmark(("BM_" + r.name).c_str(), BM_Routine, &r);
        b->ArgName("one_thread")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
        if (r.name != "MeanShiftInPlace" && r.name != "LinearAutoLevel") b->Arg(1);
    }
    benchmark::RegisterBenchmark("BM_Peers", BM_Peers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    return 0;
}
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
