// The framework's named filters computed on the processor, on the 3500 x 2333
// bench picture with all worker threads: every stand-in at values the steps
// use, then "GaussianBlur", "BoxBlur" and "RadialBlur" against their closest
// peers, run on the same picture in the same run:
//   "GaussianBlur" (standard deviation = radius / 3): libvips `gaussblur`,
//     G'MIC `blur`, ImageMagick's separable `-blur`;
//   "BoxBlur" (radius = 5 px per unit): libvips `convsep` with a flat mask,
//     G'MIC `boxfilter`;
//   "RadialBlur" (a zoom blur): G'MIC `blur_radial`.
// A peer's time is its whole process time minus its own no-op (load and
// save the same files), each the best of three runs; ours is the best of
// three in-process runs. The counters "<peer>_ratio" are our wall time over
// the peer's (below 1: we are faster); "<peer>_cpu_ratio" the same for the
// processor time of all threads (user and system), which a busy machine
// disturbs far less than the wall time. A peer that is not installed is left out
// (Debian packages libvips-tools, gmic, imagemagick; bench/run.sh installs
// them).
#include <benchmark/benchmark.h>

#include "bench/bench_peers.h"
#include "bench/bench_picture.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/gpu_filters.h"
#include "platform/hooks.h"
#include "platform/thread_pool.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

using bench_support::kHeight;
using bench_support::kWidth;
using platform::TFilter;

const platform::TBitmapPtr& Picture()
{
    static const platform::TBitmapPtr picture = std::make_shared<platform::TBitmap>(bench_support::BenchPicture());
    return picture;
}

using Setter = std::function<void(TFilter&)>;

platform::TBitmapPtr Run(const char* name, const Setter& values)
{
    auto filter = platform::TFilterManager::FilterByName(name);
    values(*filter);
    filter->SetValueAsBitmap("Input", Picture());
    return filter->ValueAsBitmap("output");
}

void AllThreads() { platform::SetWorkerCount(static_cast<int>(std::thread::hardware_concurrency())); }

// ---- Each stand-in ----

struct Case {
    const char* name;
    Setter values;
};

const std::vector<Case>& Cases()
{
    static const platform::TBitmapPtr target = [] {
        auto t = std::make_shared<platform::TBitmap>(*Picture());
        for (int y = 0; y < t->Height(); ++y)
            for (int x = 0; x < t->Width(); ++x) t->SetPixel(x, y, t->Pixel(x, y) ^ 0x00FFFFFFu);
        return t;
    }();
    const float cx = kWidth * 0.5f, cy = kHeight * 0.5f;
    static const std::vector<Case> cases = {
        {"BoxBlur", [](TFilter& f) { f.SetValueAsFloat("BlurAmount", 10.0f); }},
        {"RadialBlur",
         [=](TFilter& f) {
             f.SetValueAsFloat("BlurAmount", 10.0f);
             f.SetValueAsPoint("Center", {cx, cy});
         }},
        {"Emboss",
         [](TFilter& f) {
             f.SetValueAsFloat("Amount", 5.0f);
             f.SetValueAsFloat("Width", 5.0f);
         }},
        {"PaperSketch", [](TFilter& f) { f.SetValueAsFloat("brushSize", 5.0f); }},
        {"PencilStroke", [](TFilter& f) { f.SetValueAsFloat("brushSize", 5.0f); }},
        {"Toon", [](TFilter& f) { f.SetValueAsFloat("Levels", 6.0f); }},
        {"Wave", [](TFilter& f) { f.SetValueAsFloat("WaveSize", 150.0f); }},
        {"BandedSwirl",
         [=](TFilter& f) {
             f.SetValueAsFloat("Bands", 10.0f);
             f.SetValueAsFloat("Strength", 40.0f);
             f.SetValueAsFloat("AspectRatio", 1.0f);
             f.SetValueAsPoint("Center", {cx, cy});
         }},
        {"Bands",
         [](TFilter& f) {
             f.SetValueAsFloat("BandDensity", 75.0f);
             f.SetValueAsFloat("BandIntensity", 0.5f);
         }},
        {"Ripple",
         [=](TFilter& f) {
             f.SetValueAsFloat("Amplitude", 0.5f);
             f.SetValueAsFloat("Frequency", 50.0f);
             f.SetValueAsFloat("Phase", 0.0f);
             f.SetValueAsFloat("AspectRatio", 1.0f);
             f.SetValueAsPoint("Center", {cx, cy});
         }},
        {"CrumpleTransition",
         [](TFilter& f) {
             f.SetValueAsFloat("Progress", 50.0f);
             f.SetValueAsFloat("RandomSeed", 0.3f);
             f.SetValueAsBitmap("Target", target);
         }},
        {"WiggleTransition",
         [](TFilter& f) {
             f.SetValueAsFloat("Progress", 50.0f);
             f.SetValueAsFloat("RandomSeed", 0.3f);
             f.SetValueAsBitmap("Target", target);
         }},
    };
    return cases;
}

void BM_StandIn(benchmark::State& state)
{
    platform::Pause = [](int) {};
    AllThreads();
    const Case& c = Cases()[static_cast<size_t>(state.range(0))];
    state.SetLabel(c.name);
    for (auto _ : state) benchmark::DoNotOptimize(Run(c.name, c.values)->Bits());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

// ---- Against the peers ----

namespace fs = std::filesystem;

// Wall time and processor time (user and system, of this process's threads
// or of the finished child processes) of one call.
struct Times {
    double wall = 1e30, cpu = 1e30;
};

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The best of `runs` calls, wall and processor time each.
Times Best(int runs, int who, const std::function<void()>& f)
{
    Times best;
    for (int i = 0; i < runs; ++i) {
        const double c0 = CpuSeconds(who);
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        best.cpu = std::min(best.cpu, CpuSeconds(who) - c0);
    }
    return best;
}

bool Installed(const char* program) { return fs::exists(program); }

// The bench picture in each peer's fastest format, written once.
struct PeerFiles {
    // One folder per process: benchmark runs of other checkouts may run at
    // the same time.
    fs::path dir = fs::temp_directory_path() / ("solvendra_bench_peers_" + std::to_string(getpid()));
    fs::path png = dir / "in.png", raw = dir / "in.bgra", vips = dir / "in.v", cimg = dir / "in.cimg";
    PeerFiles()
    {
        fs::create_directories(dir);
        Picture()->AsQImage().save(QString::fromStdString(png.string()));
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(Picture()->Bits()),
                   static_cast<std::streamsize>(kWidth) * kHeight * 4);
        if (Installed("/usr/bin/vips")) Shell("/usr/bin/vips copy " + png.string() + " " + vips.string());
        if (Installed("/usr/bin/gmic")) Shell("/usr/bin/gmic -v - " + png.string() + " -o " + cimg.string() + ",uchar");
    }
    ~PeerFiles() { fs::remove_all(dir); }
    static bool Shell(const std::string& command) { return bench_support::QuietShell(command); }
};

const PeerFiles& Files()
{
    static const PeerFiles files;
    return files;
}

// A peer's operation: the program and the command with and without the work.
struct Peer {
    const char* counter;
    const char* program;
    std::string noop, work;
};

std::string ImageMagick(const std::string& operation)
{
    const auto& f = Files();
    const std::string size = " -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -depth 8 ";
    return "/usr/bin/convert-im6.q16" + size + "bgra:" + f.raw.string() + operation +
           " bgra:" + (f.dir / "out.bgra").string();
}

std::string Vips(const std::string& operation)
{
    const auto& f = Files();
    return "/usr/bin/vips " + operation + " " + f.vips.string() + " " + (f.dir / "out.v").string();
}

std::string Gmic(const std::string& operation)
{
    const auto& f = Files();
    return "/usr/bin/gmic -v - " + f.cimg.string() + operation + " -o " + (f.dir / "out.cimg").string() + ",uchar";
}

void Compare(benchmark::State& state, const char* name, const Setter& values, const std::vector<Peer>& peers)
{
    platform::Pause = [](int) {};
    AllThreads();
    Files();
    Times ours;
    for (auto _ : state) ours = Best(3, RUSAGE_SELF, [&] { benchmark::DoNotOptimize(Run(name, values)->Bits()); });
    state.counters["ours_ms"] = ours.wall * 1000.0;
    state.counters["ours_cpu_ms"] = ours.cpu * 1000.0;
    for (const auto& peer : peers) {
        if (!Installed(peer.program)) continue;
        const Times noop = Best(3, RUSAGE_CHILDREN, [&] { PeerFiles::Shell(peer.noop); });
        bool ok = true;
        const Times work = Best(3, RUSAGE_CHILDREN, [&] { ok = PeerFiles::Shell(peer.work) && ok; });
        if (!ok) {
            state.counters[std::string(peer.counter) + "_failed"] = 1;
            continue;
        }
        const double wall = std::max(work.wall - noop.wall, 1e-3);
        const double cpu = std::max(work.cpu - noop.cpu, 1e-3);
        const std::string p = peer.counter;
        state.counters[p + "_ms"] = wall * 1000.0;
        state.counters[p + "_ratio"] = ours.wall / wall;
        state.counters[p + "_cpu_ms"] = cpu * 1000.0;
        state.counters[p + "_cpu_ratio"] = ours.cpu / cpu;
    }
}

void BM_GaussianBlurAgainstPeers(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    const double sigma = radius / 3.0;
    const std::string s = std::to_string(sigma);
    Compare(state, "GaussianBlur",
            [&](TFilter& f) { f.SetValueAsFloat("BlurAmount", static_cast<float>(radius * 0.133333)); },
            {{"vips", "/usr/bin/vips", Vips("copy"), Vips("gaussblur") + " " + s},
             {"gmic", "/usr/bin/gmic", Gmic(""), Gmic(" blur " + s)},
             {"magick", "/usr/bin/convert-im6.q16", ImageMagick(""), ImageMagick(" -channel RGBA -blur 0x" + s)}});
}

void BM_BoxBlurAgainstPeers(benchmark::State& state)
{
    const int amount = static_cast<int>(state.range(0));
    const int radius = amount * 5;  // the stand-in's five pixels per unit
    const int size = 2 * radius + 1;
    // A flat mask for vips convsep (applied along x, then along y).
    const auto mask = Files().dir / ("box" + std::to_string(size) + ".mat");
    {
        std::ofstream m(mask);
        m << size << " 1 " << size << " 0\n";
        for (int i = 0; i < size; ++i) m << "1 ";
        m << "\n";
    }
    const auto& f = Files();
    Compare(state, "BoxBlur",
            [&](TFilter& filter) { filter.SetValueAsFloat("BlurAmount", static_cast<float>(amount)); },
            {{"vips", "/usr/bin/vips", Vips("copy"),
              "/usr/bin/vips convsep " + f.vips.string() + " " + (f.dir / "out.v").string() + " " + mask.string()},
             {"gmic", "/usr/bin/gmic", Gmic(""), Gmic(" boxfilter " + std::to_string(size))}});
}

void BM_RadialBlurAgainstPeers(benchmark::State& state)
{
    const int amount = static_cast<int>(state.range(0));
    // Ours streaks over 2 % of the distance to the centre per unit; G'MIC's
    // amplitude is taken as the same percentage.
    Compare(state, "RadialBlur",
            [&](TFilter& f) {
                f.SetValueAsFloat("BlurAmount", static_cast<float>(amount));
                f.SetValueAsPoint("Center", {kWidth * 0.5f, kHeight * 0.5f});
            },
            {{"gmic", "/usr/bin/gmic", Gmic(""), Gmic(" blur_radial " + std::to_string(2 * amount) + ",50%,50%")}});
}

}  // namespace

BENCHMARK(BM_StandIn)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlurAgainstPeers)
    ->ArgName("radius")
    ->Arg(2)
    ->Arg(20)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BoxBlurAgainstPeers)
    ->ArgName("amount")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RadialBlurAgainstPeers)
    ->ArgName("amount")
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
