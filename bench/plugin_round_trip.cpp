// The host plug-in's round trip on an 8-megapixel layer (3500 x 2333, RGB
// with alpha): the plug-in writes the exchange PNG, starts the application
// (here the fake application of the plug-in's tests, which reads the PNG,
// inverts it and writes it back) and reads the result into the layer. The
// application side's reading and writing of the same picture are timed on
// their own too. Most of the round trip is PNG encoding and decoding, which
// is why both sides write with fast settings (no row filters, no deflate
// search).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_picture.h"
#include "plugin/testhost/png_image_io.h"
#include "plugin/testhost/test_host.h"

namespace {

namespace fs = std::filesystem;
using plugin::testhost::Layer;
using plugin::testhost::PngPicture;
using plugin::testhost::TestHost;

// The bench picture as interleaved R, G, B, A bytes.
const Layer& BenchLayer()
{
    static const Layer layer = [] {
        const platform::TBitmap& b = bench_support::BenchPicture();
        Layer l(b.Width(), b.Height(), 4);
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const uint32_t c = b.Pixel(x, y);
                uint8_t* p = l.Pixel(x, y);
                p[0] = static_cast<uint8_t>(c >> 16), p[1] = static_cast<uint8_t>(c >> 8);
                p[2] = static_cast<uint8_t>(c), p[3] = static_cast<uint8_t>(c >> 24);
            }
        return l;
    }();
    return layer;
}

// The system's temporary folder, taken before TMPDIR is pointed elsewhere.
const fs::path& SystemTemp()
{
    static const fs::path base = fs::temp_directory_path();
    return base;
}

// A temporary folder of the benchmark's own, removed at the end.
struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::string pattern = (SystemTemp() / "solvendra-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void BM_PluginRoundTrip(benchmark::State& state)
{
    TempFolder temp;
    ::setenv("TMPDIR", temp.path.c_str(), 1);  // the plug-in's exchange folder goes here
    ::setenv("SOLVENDRA_FILTER_APP", SOLVENDRA_FAKE_APP, 1);
    ::setenv("SOLVENDRA_FAKE_MODE", "invert", 1);
    ::unsetenv("SOLVENDRA_FAKE_RECORD");
    ::unsetenv("SOLVENDRA_FAKE_COPY");
    TestHost host(SOLVENDRA_FILTER_LIBRARY);
    if (!host.Loaded()) {
        state.SkipWithError(host.LoadError().c_str());
        return;
    }
    host.document.imageMode = plugin::sdk::plugInModeRGBColor;
    for (auto _ : state) {
        state.PauseTiming();
        host.document.layer = BenchLayer();
        host.ResetRecord();
        state.ResumeTiming();
        if (host.RunFilter() != 0) state.SkipWithError("the filter failed");
    }
    if (host.document.layer.data[4 * 12345] != static_cast<uint8_t>(255 - BenchLayer().data[4 * 12345]))
        state.SkipWithError("the layer did not come back inverted");
    state.counters["megapixels"] = BenchLayer().width * static_cast<double>(BenchLayer().height) / 1e6;
    ::setenv("TMPDIR", SystemTemp().c_str(), 1);
}
BENCHMARK(BM_PluginRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

PngPicture BenchPng()
{
    PngPicture p;
    p.width = BenchLayer().width;
    p.height = BenchLayer().height;
    p.channels = 4;
    p.data = BenchLayer().data;
    return p;
}

void BM_ExchangeWrite(benchmark::State& state)
{
    TempFolder temp;
    const PngPicture picture = BenchPng();
    const std::string path = (temp.path / "exchange.png").string();
    for (auto _ : state) plugin::testhost::WritePng(path, picture);
    std::error_code ec;
    state.counters["file_mb"] = static_cast<double>(fs::file_size(path, ec)) / 1e6;
}
BENCHMARK(BM_ExchangeWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExchangeRead(benchmark::State& state)
{
    TempFolder temp;
    const std::string path = (temp.path / "exchange.png").string();
    plugin::testhost::WritePng(path, BenchPng());
    for (auto _ : state) {
        PngPicture back;
        plugin::testhost::ReadPng(path, &back);
        benchmark::DoNotOptimize(back.data.data());
    }
}
BENCHMARK(BM_ExchangeRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
