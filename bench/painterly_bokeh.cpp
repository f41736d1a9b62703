// Painterly (default parameters) and Bokeh2Filter (the "Bokeh Effect 2"
// defaults), plus SmearFilter (circles) and BokehFilter, on the 3500 x 2333
// bench picture. Each is timed in process; the closest operations of the peers
// (ImageMagick's convert, libvips' vips, G'MIC's gmic) run on the same picture
// in the same run, their time less their own no-op load-and-save, and the
// ratio peer / ours is reported as "peer_ratio" (above 1: we are faster).
//
// Closest peer operations (none of them does the same work):
//  - Painting: ImageMagick "-paint 3" (the commonest colour of a 7 x 7
//    window, the footprint of brush size 5's widest strokes; see the
//    "Painterly brush 5" row of peer_table.cpp) and
//    G'MIC "-cartoon 3", the nearest painterly effects the peers ship with
//    plain arguments.
//  - Bokeh2Filter / BokehFilter: ImageMagick "-morphology Dilate Disk:20"
//    (a disc over every pixel) and vips "rank" (a 41 x 41 maximum window).
//  - SmearFilter: ImageMagick "-spread 9" (scatters pixels by up to 9).
#include <benchmark/benchmark.h>

#include "bench/bench_peers.h"
#include "bench/bench_picture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "filters/bokeh.h"
#include "filters/painterly.h"
#include "filters/smear.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/thread_pool.h"

namespace {

using bench_support::kHeight;
using bench_support::kWidth;

const platform::TBitmap& Picture() { return bench_support::BenchPicture(); }

void Quiet()
{
    pixel::ResetServices();
    platform::Pause = [](int) {};
}

// The Painterly step's defaults: blur 0.5, grid 1, curvature 1, threshold
// 100, stroke length 16 / 4, brush 5, opacity 255, no jitter, no edges,
// white paper.
void RunPainting(platform::TBitmap& out)
{
    pixel::Rnd::RandSeed = 1;
    filters::painterly::Painting(Picture(), out, filters::painterly::TPainterlyParams{});
}

// "Bokeh Effect 2" defaults: density 0.75, 40 sides, rotation -90, radii 20 %
// of the smaller side / 2, mix 50, outline 20, hue 0, blend level 100,
// brush opacity 100.
void RunBokeh2(platform::TBitmap& out)
{
    pixel::Rnd::RandSeed = 1;
    const int32_t radius = 233;
    filters::Bokeh2Filter(Picture(), out,
                          {.density = 0.75f, .sides = 40, .rotation = -90, .minRadius = radius, .maxRadius = radius,
                           .minMix = 50, .maxMix = 50, .brushColor = 0xFFFFFFFFu, .fillColor = 0xFFD4D4D4u,
                           .backgroundColor = 0xFF213074u, .outlineThickness = 20, .brushOpacity = 100});
}

void RunBokeh(platform::TBitmap& out)
{
    pixel::Rnd::RandSeed = 1;
    filters::BokehFilter(Picture(), out, {.density = 0.5f, .sides = 6, .rotation = -90, .minRadius = 233,
                                          .maxRadius = 233, .minMix = 50, .maxMix = 50});
}

void RunSmear(platform::TBitmap& out)
{
    pixel::Rnd::RandSeed = 1;
    filters::SmearFilter(Picture(), out, {.density = 0.5f, .distance = 9, .shape = filters::CIRCLES, .mix = 0.5f});
}

template <void (*Run)(platform::TBitmap&)>
void BM_Ours(benchmark::State& state)
{
    Quiet();
    // SOLVENDRA_BENCH_WORKERS=n: ours with n workers (default: all).
    if (const char* n = std::getenv("SOLVENDRA_BENCH_WORKERS")) platform::SetWorkerCount(std::max(1, std::atoi(n)));
    platform::TBitmap out(kWidth, kHeight);
    for (auto _ : state) {
        Run(out);
        benchmark::DoNotOptimize(out.Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

// ---- Peers ----

std::filesystem::path PngIn()
{
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "solvendra_bench_painterly_in.png";
        platform::TBitmap copy(Picture());
        copy.AsQImage().save(QString::fromStdString(p.string()));
        return p;
    }();
    return path;
}

double TimeCommand(const std::string& command) { return bench_support::CommandSeconds(command, 1); }

double TimeOurs(void (*run)(platform::TBitmap&))
{
    Quiet();
    platform::TBitmap out(kWidth, kHeight);
    const auto t0 = std::chrono::steady_clock::now();
    run(out);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Peer {
    const char* program;
    std::string noop;  // load and save only
    std::string work;  // the closest operation
};

void RunPeer(benchmark::State& state, const Peer& peer, void (*run)(platform::TBitmap&))
{
    if (!std::filesystem::exists(peer.program)) {
        state.SkipWithError((std::string(peer.program) + " is not installed").c_str());
        return;
    }
    const std::string in = PngIn().string();
    const std::string out = (std::filesystem::temp_directory_path() / "solvendra_bench_painterly_out.png").string();
    const auto fill = [&](std::string s) {
        return std::string(peer.program) + " " + bench_support::FillPlaceholders(s, {{"IN", in}, {"OUT", out}});
    };
    const double ours = TimeOurs(run);
    double ratio = 0;
    for (auto _ : state) {
        const double noop = TimeCommand(fill(peer.noop));
        const double work = TimeCommand(fill(peer.work));
        if (noop < 0 || work < 0) {
            state.SkipWithError("the peer failed");
            break;
        }
        ratio = std::max(work - noop, 1e-3) / ours;
    }
    state.counters["ours_s"] = ours;
    state.counters["peer_ratio"] = ratio;
    std::filesystem::remove(out);
}

const char* kConvert = "/usr/bin/convert-im6.q16";
const char* kVips = "/usr/bin/vips";
const char* kGmic = "/usr/bin/gmic";

void BM_PeerPainterlyConvertPaint(benchmark::State& state)
{
    RunPeer(state, {kConvert, "IN OUT", "IN -paint 3 OUT"}, RunPainting);
}
void BM_PeerPainterlyGmicCartoon(benchmark::State& state)
{
    RunPeer(state, {kGmic, "IN -o OUT", "IN -cartoon 3 -o OUT"}, RunPainting);
}
void BM_PeerBokeh2ConvertDilate(benchmark::State& state)
{
    RunPeer(state, {kConvert, "IN OUT", "IN -morphology Dilate Disk:20 OUT"}, RunBokeh2);
}
void BM_PeerBokeh2VipsRank(benchmark::State& state)
{
    RunPeer(state, {kVips, "copy IN OUT", "rank IN OUT 41 41 1680"}, RunBokeh2);
}
void BM_PeerBokehConvertDilate(benchmark::State& state)
{
    RunPeer(state, {kConvert, "IN OUT", "IN -morphology Dilate Disk:20 OUT"}, RunBokeh);
}
void BM_PeerSmearConvertSpread(benchmark::State& state)
{
    RunPeer(state, {kConvert, "IN OUT", "IN -spread 9 OUT"}, RunSmear);
}

}  // namespace

BENCHMARK(BM_Ours<RunPainting>)->Name("BM_Painting")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours<RunBokeh2>)->Name("BM_Bokeh2Filter")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours<RunBokeh>)->Name("BM_BokehFilter")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours<RunSmear>)->Name("BM_SmearFilterCircles")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerPainterlyConvertPaint)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerPainterlyGmicCartoon)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerBokeh2ConvertDilate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerBokeh2VipsRank)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerBokehConvertDilate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerSmearConvertSpread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
