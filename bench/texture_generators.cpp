// The texture generators of the filter library on a 3500 x 2333 picture
// (about 8 megapixels), each with its step's usual settings: stamp, noise
// texture, cellular, crystallize, pointillize, fractal Brownian motion (plain
// and cellular basis), brushed metal, wood and caustics.
//
// Peers: for each generator the closest operation of ImageMagick (convert),
// libvips (vips) and G'MIC (gmic), whichever are installed, runs on the same
// picture in the same run. A peer's time is its whole-process time minus that
// of the same program loading and saving the picture without work (each the
// best of three runs); the fastest peer is reported as "peer_s" and the ratio
// of its time to ours as "peer_ratio" (above 1: we are faster). A peer whose
// work is lost in its own load and save gives no ratio. The ratio is only
// meaningful on an otherwise idle machine.
#include <benchmark/benchmark.h>

#include "bench/bench_peers.h"
#include "bench/bench_picture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "filters/brushed_metal.h"
#include "filters/caustics.h"
#include "filters/cellular.h"
#include "filters/fbm_texture.h"
#include "filters/noise.h"
#include "filters/stamp_texture.h"
#include "filters/wood.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/thread_pool.h"

namespace {

using bench_support::kHeight;
using bench_support::kWidth;
using platform::TBitmap;

const std::string kGradient = "$FF3A1F0E$FFB07040$FFE8C090,$0000$1388$2710";

void PrepareStep()
{
    pixel::ResetServices();
    platform::Pause = [](int) {};
    platform::SetWorkerCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    pixel::Rnd::RandSeed = 20261217;
    filters::noise::KRandom = pixel::Rnd::Random(50);
    filters::noise::InitNoise();
}

// ---- Peers ----

std::filesystem::path Dir() { return std::filesystem::temp_directory_path(); }
std::string In() { return (Dir() / "solvendra_bench_texture_in.ppm").string(); }
std::string Out(const char* ext) { return (Dir() / (std::string("solvendra_bench_texture_out.") + ext)).string(); }

void WriteInput()
{
    static bool written = false;
    if (written) return;
    written = true;
    bench_support::WritePpm(In(), bench_support::BenchPicture());
}

// The best of three runs of a command (-1 when it fails).
double Seconds(const std::string& command) { return bench_support::CommandSeconds(command, 3); }

struct Tool {
    const char* program;  // absolute path of the binary
    std::string noop;     // load and save without work
};

const std::map<std::string, Tool>& Tools()
{
    static const std::map<std::string, Tool> tools = [] {
        std::map<std::string, Tool> t;
        if (std::filesystem::exists("/usr/bin/convert-im6.q16"))
            t["convert"] = {"/usr/bin/convert-im6.q16", "/usr/bin/convert-im6.q16 " + In() + " " + Out("ppm")};
        if (std::filesystem::exists("/usr/bin/vips"))
            t["vips"] = {"/usr/bin/vips", "/usr/bin/vips copy " + In() + " " + Out("v")};
        if (std::filesystem::exists("/usr/bin/gmic"))
            t["gmic"] = {"/usr/bin/gmic", "/usr/bin/gmic " + In() + " -o " + Out("ppm")};
        return t;
    }();
    return tools;
}

// The closest operation of each peer, by generator (tool name, arguments).
using PeerList = std::vector<std::pair<std::string, std::string>>;
PeerList PeersOf(const std::string& name)
{
    const std::string W = std::to_string(kWidth), H = std::to_string(kHeight);
    const std::string in = In();
    if (name == "stamp")
        return {{"convert", in + " -blur 0x2 -threshold 50% " + Out("ppm")},
                {"vips", "gaussblur " + in + " " + Out("v") + " 2"},
                {"gmic", in + " -blur 2 -threshold 50% -o " + Out("ppm")}};
    if (name == "texture" || name == "wood" || name == "fbm")
        return {{"vips", "perlin " + Out("v") + " " + W + " " + H + " --cell-size 30"},
                {"convert", "-size " + W + "x" + H + " plasma:fractal " + Out("ppm")},
                {"gmic", "-input " + W + "," + H + ",1,1 -noise 30,4 -blur 8 -o " + Out("ppm")}};
    if (name == "cellular" || name == "crystallize" || name == "pointillize")
        return {{"vips", "worley " + Out("v") + " " + W + " " + H + " --cell-size 30"},
                {"gmic", in + " -cubism 30 -o " + Out("ppm")}};
    if (name == "metal")
        return {{"convert", in + " +noise Random -motion-blur 0x30 " + Out("ppm")},
                {"vips", "gaussnoise " + Out("v") + " " + W + " " + H},
                {"gmic", in + " -noise 30 -blur_x 30 -o " + Out("ppm")}};
    if (name == "caustics")
        return {{"vips", "fractsurf " + Out("v") + " " + W + " " + H + " 2.5"},
                {"gmic", "-input " + W + "," + H + ",1,3 -noise 30 -blur 4 -o " + Out("ppm")}};
    return {};
}

// The fastest peer's time, measured once per generator; -1 when none ran.
double PeerSeconds(const std::string& name)
{
    static std::map<std::string, double> memo;
    if (auto it = memo.find(name); it != memo.end()) return it->second;
    WriteInput();
    double best = -1.0;
    for (const auto& [tool, args] : PeersOf(name)) {
        auto it = Tools().find(tool);
        if (it == Tools().end()) continue;
        const double noop = Seconds(it->second.noop);
        const double work = Seconds(std::string(it->second.program) + " " + args);
        if (noop < 0 || work < 0) continue;
        if (work <= noop) {
            // The operation is lost in the program's own load and save: no ratio from it.
            std::printf("  peer %-8s %-12s lost in its load and save (whole %.3f s, no-op %.3f s)\n", tool.c_str(),
                        name.c_str(), work, noop);
            continue;
        }
        const double net = work - noop;
        std::printf("  peer %-8s %-12s %.3f s (whole %.3f s, no-op %.3f s)\n", tool.c_str(), name.c_str(), net, work,
                    noop);
        if (best < 0 || net < best) best = net;
    }
    memo[name] = best;
    return best;
}

// Times `body` on a fresh copy of the picture per iteration and reports the peer ratio.
template <class Body>
void Measure(benchmark::State& state, const std::string& peer, Body&& body)
{
    PrepareStep();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap bitmap = bench_support::BenchPicture();
        PrepareStep();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        body(bitmap);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
    const double ours = total / static_cast<double>(state.iterations());
    const double peerTime = PeerSeconds(peer);
    if (peerTime > 0) {
        state.counters["peer_s"] = peerTime;
        state.counters["peer_ratio"] = peerTime / ours;
    }
}

void BM_Stamp(benchmark::State& state)
{
    Measure(state, "stamp", [](TBitmap& b) {
        auto p = std::make_shared<TBitmap>(std::move(b));
        filters::StampFilter(p, 4.0f, 0.5f, 0.2f, 0xFF202020u, 0xFFF0F0F0u);
        b = std::move(*p);
    });
}

void BM_Texture(benchmark::State& state)
{
    Measure(state, "texture",
            [](TBitmap& b) { filters::TextureFilter(b, 30.0f, -0.49f, 0.5f, 1.0f, 4.0f, 0.5f, 0.5f); });
}

void BM_Cellular(benchmark::State& state)
{
    Measure(state, "cellular", [](TBitmap& b) {
        TBitmap source = b;
        filters::CellularFilter(source, b,
                                {.mode = 0, .scale = 30.0f, .stretch = 0.01f, .amount = 0.6f, .turbulence = 6.0f,
                                 .useColour = true, .randomness = 0.5f},
                                {.colours = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu}});
    });
}

void BM_Crystallize(benchmark::State& state)
{
    Measure(state, "crystallize", [](TBitmap& b) {
        TBitmap source = b;
        filters::CellularFilter(source, b,
                                {.mode = 1, .scale = 20.0f, .angle = 0.3f, .randomness = 0.7f, .gridType = 1,
                                 .edgeThickness = 0.1f, .edgeColour = 0xFF000000u});
    });
}

void BM_Pointillize(benchmark::State& state)
{
    Measure(state, "pointillize", [](TBitmap& b) {
        TBitmap source = b;
        filters::CellularFilter(source, b,
                                {.mode = 2, .scale = 12.0f, .randomness = 0.6f, .edgeThickness = 0.3f,
                                 .edgeColour = 0xFFFFFFFFu, .fuzziness = 0.1f});
    });
}

void BM_FbmNoise(benchmark::State& state)
{
    Measure(state, "fbm", [](TBitmap& b) {
        filters::FBMFilter(
            b, {.basis = 1, .scale = 60.0f, .stretch = 0.01f, .angle = 0.3f, .H = 0.5f, .gradientText = kGradient});
    });
}

void BM_FbmCellular(benchmark::State& state)
{
    Measure(state, "fbm", [](TBitmap& b) {
        filters::FBMFilter(
            b, {.basis = 5, .scale = 60.0f, .stretch = 0.01f, .angle = 0.3f, .H = 0.5f, .gradientText = kGradient});
    });
}

void BM_BrushedMetal(benchmark::State& state)
{
    Measure(state, "metal", [](TBitmap& b) {
        const TBitmap source = b;
        filters::BrushedMetalFilter(source, b, 30, 0.8f, 0xFF888888u, 0.5f, false);
    });
}

void BM_Wood(benchmark::State& state)
{
    Measure(state, "wood", [](TBitmap& b) {
        filters::WoodFilter(b, {.scale = 210.0f, .stretch = 0.1f,
                                .angle = static_cast<float>(90 * 0.017453292519943295), .rings = 0.5f,
                                .turbulence = 0.5f, .fibres = 0.2f, .gain = 0.8f, .gradientText = kGradient});
    });
}

void BM_Caustics(benchmark::State& state)
{
    Measure(state, "caustics",
            [](TBitmap& b) { filters::CausticsFilter(b, {.scale = 30.0f, .samples = 10, .background = 0xFF799FFFu}); });
}

}  // namespace

BENCHMARK(BM_Stamp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Texture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Cellular)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Crystallize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Pointillize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FbmNoise)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FbmCellular)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BrushedMetal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Wood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Caustics)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
