// The heaviest routines of the colour, point, neighbourhood, transform and
// layered-noise topics on the 3500 x 2333 bench picture, with all worker
// threads (and one thread for the neighbourhood filters).
//
// For EdgeFilter and the median-like neighbourhood filters (Despeckle,
// Maximum, Minimum) the closest operations of ImageMagick (convert), libvips
// (vips) and G'MIC (gmic) run on the same picture in the same run; each
// peer's time is its whole-process time minus its own no-op load-and-save
// time on the same file (best of five each), and "ratio_<peer>" is our
// in-process time over that (below 1: we are faster). The picture goes to
// the peers as binary PPM (red, green, blue), so they carry three channels
// where we carry four.
#include <benchmark/benchmark.h>

#include "bench/bench_peers.h"
#include "bench/bench_picture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "filters/colour_filters.h"
#include "filters/geometric_transforms.h"
#include "filters/neighbourhood.h"
#include "filters/noise.h"
#include "filters/perlin_noise.h"
#include "filters/point_filters.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "platform/thread_pool.h"

namespace {

using bench_support::kHeight;
using bench_support::kWidth;
using platform::TBitmap;

// Times filters in two ways. The plain benchmarks hand a lambda to SourceDestination or InPlace,
// which reset the run services, set the worker count from the benchmark's argument and loop over
// the shared picture. The peer benchmarks hand theirs to ComparePeers, which times it in this
// process, then runs external programs through the shell on a file holding the same picture. That
// file is written on first use, shared by the later comparisons and removed by main after the last
// benchmark.
const TBitmap& Picture() { return bench_support::BenchPicture(); }

// The wrappers call this before they time anything, so a one-thread run does not carry its setting
// into the next benchmark.
void Workers(bool oneThread)
{
    platform::SetWorkerCount(oneThread ? 1 : static_cast<int>(std::thread::hardware_concurrency()));
}

void Items(benchmark::State& state)
{
    // Counts pixels, 3500 x 2333 = 8,165,500 a round, so the reported rate is pixels per second.
    // That holds as long as the timed routine covers the whole bench picture.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

// A source-and-destination routine timed with a fresh destination each time
// (the copy is outside the timing).
template <class F>
void SourceDestination(benchmark::State& state, F&& f)
{
    pixel::ResetServices();
    // The argument is the "one_thread" value given at registration: 0 takes all hardware threads,
    // 1 a single one. A benchmark registered without an argument cannot use this wrapper.
    Workers(state.range(0) != 0);
    // Made once before the loop and reused, so from the second round on the routine writes over
    // its own earlier output.
    TBitmap destination = Picture();
    for (auto _ : state) {
        f(Picture(), destination);
        benchmark::DoNotOptimize(destination.Bits());
    }
    Items(state);
}

// An in-place routine on a copy made outside the timing.
template <class F>
void InPlace(benchmark::State& state, F&& f)
{
    pixel::ResetServices();
    Workers(state.range(0) != 0);
    for (auto _ : state) {
        // An in-place routine would otherwise work on its own result from the round before, so
        // each round needs an untouched picture. The bitmap goes out of scope with the clock
        // running again, so its release counts towards the time.
        state.PauseTiming();
        TBitmap bitmap = Picture();
        state.ResumeTiming();
        f(bitmap);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    Items(state);
}

void BM_EdgeFilter(benchmark::State& s)
{
    SourceDestination(s, [](auto& a, auto& b) { filters::EdgeFilter(a, b, 1.0f); });
}
void BM_DespeckleFilter(benchmark::State& s)
{
    SourceDestination(s, [](auto& a, auto& b) { filters::DespeckleFilter(a, b); });
}
void BM_MaximumFilter(benchmark::State& s)
{
    SourceDestination(s, [](auto& a, auto& b) { filters::MaximumFilter(a, b); });
}
void BM_MinimumFilter(benchmark::State& s)
{
    SourceDestination(s, [](auto& a, auto& b) { filters::MinimumFilter(a, b); });
}
void BM_OilFilter_r5_levels64(benchmark::State& s)
{
    SourceDestination(s, [](auto& a, auto& b) { filters::OilFilter(a, b, 5, 64); });
}
void BM_OilFilter_r10_levels255(benchmark::State& s)
{
    SourceDestination(s, [](auto& a, auto& b) { filters::OilFilter(a, b, 10, 255); });
}
void BM_RotateFilter(benchmark::State& s)
{
    SourceDestination(s, [](auto& a, auto& b) { filters::RotateFilter(a, b, {.edgeAction = 1, .angle = 0.3f}); });
}
void BM_KaleidoscopeFilter(benchmark::State& s)
{
    SourceDestination(s,
                      [](auto& a, auto& b) {
                          filters::KaleidoscopeFilter(a, b,
                                                      {.edgeAction = 1, .angle = 0.3f, .angle2 = 0.1f, .centreX = 0.5f,
                                                       .centreY = 0.5f, .sides = 6, .radius = 100});
                      });
}
void BM_MarbleFilter(benchmark::State& s)
{
    // The seed is fixed before init, so that whatever init draws from this generator is the same
    // from run to run. Both happen before the timed loop.
    pixel::Rnd::RandSeed = 1;
    filters::noise::init();
    SourceDestination(s, [](auto& a, auto& b) {
        filters::MarbleFilter(a, b, {.edgeAction = 2, .xScale = 40, .yScale = 40, .amount = 0, .turbulence = 6});
    });
}
void BM_RippleFilter(benchmark::State& s)
{
    SourceDestination(s, [](auto& a, auto& b) {
        filters::RippleFilter(a, b,
                              {.edgeAction = 2, .xAmplitude = 20, .yAmplitude = 20, .xWavelength = 40, .yWavelength = 40});
    });
}
void BM_DisplaceFilter(benchmark::State& s)
{
    SourceDestination(s, [](auto& a, auto& b) {
        // The picture serves both as the source and as the third argument, so no second image has
        // to be prepared.
        filters::DisplaceFilter(a, b, Picture(), {.edgeAction = 2, .amount = 0.5f});
    });
}
void BM_RemixColors(benchmark::State& s)
{
    SourceDestination(s, [](auto& a, auto& b) {
        // This routine takes its destination first, hence the swapped arguments compared with the
        // other source-and-destination filters.
        filters::RemixColors(b, a,
                             {.hueShift = 0.2f, .saturationShift = 0.1f, .valueShift = -0.1f, .redShift = 10,
                              .blueShift = -10});
    });
}
void BM_ReplaceColors(benchmark::State& s)
{
    InPlace(s, [](auto& b) {
        filters::ReplaceColors(
            b, {.oldColour = 0xFFFF0000u, .newColour = 0xFF0000FFu, .falloff = 100, .saturationGain = 0.2f,
                .range = 64});
    });
}
void BM_MixImageHSL(benchmark::State& s)
{
    // The bitmap and both further inputs start with the same pixels; the time covers the mixing,
    // not a meaningful result.
    InPlace(s, [](auto& b) { filters::MixImageHSL(b, Picture(), Picture(), 0.6f, 0.4f); });
}
void BM_NoiseFilterUniform(benchmark::State& s)
{
    InPlace(s, [](auto& b) { filters::NoiseFilter(b, 100, filters::UNIFORM, false, 10); });
}
void BM_NoiseFilterGaussian(benchmark::State& s)
{
    // Differs from the uniform benchmark in the distribution argument alone, so the two times can
    // be compared directly.
    InPlace(s, [](auto& b) { filters::NoiseFilter(b, 100, filters::GAUSSIAN, false, 10); });
}
void BM_ToneFilter(benchmark::State& s)
{
    InPlace(s, [](auto& b) { filters::ToneFilter(b, 7); });
}
void BM_ChannelMixFilter(benchmark::State& s)
{
    InPlace(s, [](auto& b) { filters::ChannelMixFilter(b, 100, 50, 200, 128, 128, 128); });
}
void BM_PerlinNoise(benchmark::State& s)
{
    // Set once per call of the benchmark and not per round, so rounds need not begin from the same
    // random state.
    pixel::Rnd::RandSeed = 1;
    InPlace(s, [](auto& b) { filters::PerlinNoise(b, 128, 0, 0, 0); });
}

// ---- Peers ----

struct Peer {
    std::string name;     // counter suffix
    std::string program;  // absolute path
    std::string noOp;     // arguments of a plain load and save, {in} and {out} replaced
    std::string op;       // arguments of the operation
};

using bench_support::BestSeconds;

std::filesystem::path PeerInputPath()
{
    // The process id keeps two benchmark programs running at once from sharing a file. The path is
    // built without touching the disk, so main can ask for it even when no comparison ran.
    return std::filesystem::temp_directory_path() /
           ("solvendra_bench_filter_library_" + std::to_string(::getpid()) + "_in.ppm");
}

// The bench picture as binary PPM, written once per program.
const std::filesystem::path& PeerInput()
{
    // The initialiser of the static runs on the first call, so the picture is written only if a
    // peer benchmark is selected, and later calls just return the path.
    static const std::filesystem::path path = [] {
        const auto p = PeerInputPath();
        bench_support::WritePpm(p, Picture());
        return p;
    }();
    return path;
}

void ComparePeers(benchmark::State& state, const std::string& label, const std::function<void(TBitmap&)>& ours,
                  const std::vector<Peer>& peers)
{
    pixel::ResetServices();
    // The peer benchmarks are registered without arguments, so all workers are asked for here and
    // the state's range is not read.
    Workers(false);
    TBitmap destination = Picture();
    // Our time is taken here, outside the benchmark loop. The time the library reports for this
    // benchmark therefore covers the peers' processes; the counters and the printed line carry the
    // comparison.
    const double oursSeconds = BestSeconds(5, [&] { ours(destination); });
    const std::string in = PeerInput().string();
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("solvendra_bench_filter_library_" + std::to_string(::getpid()) + "_out.ppm"))
                                .string();
    std::string line = label + ": ours " + std::to_string(oursSeconds * 1e3) + " ms";
    for (auto _ : state) {
        for (const Peer& peer : peers) {
            // A missing program is noted in the line and gets no counters, so the comparison still
            // works with some of the peers installed.
            if (!std::filesystem::exists(peer.program)) {
                line += "; " + peer.name + " not installed";
                continue;
            }
            auto run = [&](const std::string& args) {
                const std::string command = peer.program + " " + bench_support::FillPlaceholders(args, {{"{in}", in}, {"{out}", out}}) + " >/dev/null 2>&1";
                return BestSeconds(5, [&] {
                    // A nonzero exit status is reported on stderr with the full command, as the
                    // peer's own messages are discarded by the redirection.
                    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
                });
            };
            const double noOp = run(peer.noOp);
            const double op = run(peer.op);
            // With a load and save of 200 ms and an operation run of 260 ms, net is 60 ms; if ours
            // took 30 ms, the ratio is 0.5. A run of 208 ms leaves 8 ms, under the limit of 200 /
            // 20 = 10, and is set aside below. The same test catches a negative net, when the
            // operation happened to run faster than the plain copy.
            const double net = op - noOp;
            // An operation that costs less than a twentieth of the peer's own
            // load and save cannot be told from the noise of those.
            if (net < noOp / 20) {
                line += "; " + peer.name + " within the noise of its load and save (" + std::to_string(op * 1e3) +
                        " ms against " + std::to_string(noOp * 1e3) + " ms)";
                continue;
            }
            // The peer's name is part of the counter key, so names within one list must differ or
            // the later peer overwrites the earlier.
            state.counters["ms_" + peer.name] = net * 1e3;
            state.counters["ratio_" + peer.name] = oursSeconds / net;
            line += "; " + peer.name + " " + std::to_string(net * 1e3) + " ms (ours/theirs " +
                    std::to_string(oursSeconds / net) + ")";
        }
    }
    state.counters["ms_ours"] = oursSeconds * 1e3;
    std::printf("%s\n", line.c_str());
    // If no peer ran there is no output file, and remove then just returns false. The input stays
    // for the next comparison.
    std::filesystem::remove(out);
}

// Full paths are needed because the existence check does not search PATH.
const std::string kIm = "/usr/bin/convert-im6.q16", kVips = "/usr/bin/vips", kGmic = "/usr/bin/gmic";
// Each of these must read and write the same files as the operation it is subtracted from, so that
// the difference leaves the operation alone.
const std::string kImNoOp = "{in} {out}", kVipsNoOp = "copy {in} {out}", kGmicNoOp = "-i {in} -o {out}";

void BM_Peers_EdgeFilter(benchmark::State& state)
{
    ComparePeers(state, "EdgeFilter (Sobel magnitude)", [](TBitmap& d) { filters::EdgeFilter(Picture(), d, 1.0f); },
                 {{"imagemagick", kIm, kImNoOp, "{in} -define convolve:scale=! -morphology Convolve Sobel {out}"},
                  {"vips", kVips, kVipsNoOp, "sobel {in} {out}"},
                  {"gmic", kGmic, kGmicNoOp, "-i {in} -gradient_norm -o {out}"}});
}

void BM_Peers_DespeckleFilter(benchmark::State& state)
{
    // The last number of vips rank is a zero-based position among the sorted window values: 3 x 3
    // gives nine, and position 4 is the middle one, the median.
    ComparePeers(state, "DespeckleFilter (despeckle / 3x3 median)",
                 [](TBitmap& d) { filters::DespeckleFilter(Picture(), d); },
                 {{"imagemagick", kIm, kImNoOp, "{in} -despeckle {out}"},
                  {"vips", kVips, kVipsNoOp, "rank {in} {out} 3 3 4"},
                  {"gmic", kGmic, kGmicNoOp, "-i {in} -median 3 -o {out}"}});
}

void BM_Peers_MaximumFilter(benchmark::State& state)
{
    // A 2 x 2 window has four sorted values, so rank position 3 picks the largest.
    ComparePeers(state, "MaximumFilter (2x2 dilation)", [](TBitmap& d) { filters::MaximumFilter(Picture(), d); },
                 {{"imagemagick", kIm, kImNoOp, "{in} -morphology Dilate Rectangle:2x2 {out}"},
                  {"vips", kVips, kVipsNoOp, "rank {in} {out} 2 2 3"},
                  {"gmic", kGmic, kGmicNoOp, "-i {in} -dilate 2 -o {out}"}});
}

void BM_Peers_MinimumFilter(benchmark::State& state)
{
    // Rank position 0 picks the smallest of the four values, the counterpart of the dilation
    // above.
    ComparePeers(state, "MinimumFilter (2x2 erosion)", [](TBitmap& d) { filters::MinimumFilter(Picture(), d); },
                 {{"imagemagick", kIm, kImNoOp, "{in} -morphology Erode Rectangle:2x2 {out}"},
                  {"vips", kVips, kVipsNoOp, "rank {in} {out} 2 2 0"},
                  {"gmic", kGmic, kGmicNoOp, "-i {in} -erode 2 -o {out}"}});
}

}  // namespace

// Wall-clock time is used because the work is spread over pool threads, which the main thread's
// CPU time would miss.
#define SOLVENDRA_BENCH(name) \
    BENCHMARK(name)->ArgName("one_thread")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
// Adds a second run with argument 1, so the same routine is listed with all workers and with one.
#define SOLVENDRA_BENCH_THREADS(name) \
    BENCHMARK(name)->ArgName("one_thread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()

SOLVENDRA_BENCH_THREADS(BM_EdgeFilter);
SOLVENDRA_BENCH_THREADS(BM_DespeckleFilter);
SOLVENDRA_BENCH_THREADS(BM_MaximumFilter);
SOLVENDRA_BENCH(BM_MinimumFilter);
SOLVENDRA_BENCH_THREADS(BM_OilFilter_r5_levels64);
SOLVENDRA_BENCH(BM_OilFilter_r10_levels255);
SOLVENDRA_BENCH(BM_RotateFilter);
SOLVENDRA_BENCH(BM_KaleidoscopeFilter);
SOLVENDRA_BENCH(BM_MarbleFilter);
SOLVENDRA_BENCH(BM_RippleFilter);
SOLVENDRA_BENCH(BM_DisplaceFilter);
SOLVENDRA_BENCH(BM_RemixColors);
SOLVENDRA_BENCH(BM_ReplaceColors);
SOLVENDRA_BENCH(BM_MixImageHSL);
SOLVENDRA_BENCH(BM_NoiseFilterUniform);
SOLVENDRA_BENCH(BM_NoiseFilterGaussian);
SOLVENDRA_BENCH(BM_ToneFilter);
SOLVENDRA_BENCH(BM_ChannelMixFilter);
SOLVENDRA_BENCH_THREADS(BM_PerlinNoise);
// One iteration is enough, as ComparePeers repeats its measurements itself. More would start all
// the peer processes again and append their results to the same line twice.
BENCHMARK(BM_Peers_EdgeFilter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peers_DespeckleFilter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peers_MaximumFilter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peers_MinimumFilter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Written out in place of BENCHMARK_MAIN so that the shared input file can be removed after the
// last benchmark.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed removal leaves the exit status
    // at 0.
    std::filesystem::remove(PeerInputPath(), ignored);
    return 0;
}
