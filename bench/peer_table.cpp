// Every routine that has a peer doing the same work, against that peer, on
// the bench picture: ours with one worker and with all, each peer with one
// core and with all (median of up to five, the peer's own load and save of
// the same file subtracted), and each time over the fastest all-core time. bench/run.sh
// prints the rows as one table. Peers doing unlike work are left out: no
// histogram equalisation for brightness equalising, no k-means or dithering
// for quantize, no bilateral filter for mean shift.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_peers.h"
#include "bench/bench_picture.h"
#include "bench/cellular_preset.h"
#include "filters/auto_levels.h"
#include "filters/cellular.h"
#include "filters/median_kuwahara.h"
#include "filters/neighbourhood.h"
#include "filters/noise.h"
#include "filters/oil_painting2.h"
#include "filters/painterly.h"
#include "filters/perlin_noise.h"
#include "filters/quantize.h"
#include "pixel/alpha.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "pixel/sharpen_blur.h"
#include "platform/files/image_codec.h"
#include "platform/gpu/gpu_filters.h"
#include "platform/hooks.h"
#include "platform/numeric.h"
#include "platform/thread_pool.h"

namespace {

namespace fs = std::filesystem;
using bench_support::GmicPeer;
using bench_support::ImageMagickPeer;
using bench_support::Peer;
using bench_support::VipsPeer;
using platform::TBitmap;

struct Row {
    std::string name;
    std::function<void(const TBitmap& source, TBitmap& work)> ours;
    std::vector<Peer> peers;
    bool generator = false;  // makes a picture: the peers read nothing
    bool readsOnly = false;  // leaves `work` alone: no fresh copy of the picture is made for it
    bool overwrites = false; // writes every pixel of `work` without reading it: no fresh copy either
};

// The Cellular preset on a copy of the source.
void Cellular(const TBitmap& s, TBitmap& d, float turbulence)
{
    TBitmap c = s;
    bench_support::CellularPreset(c, d, turbulence);
}

// The sigma of the blur at radius r px, as the peers are given it.
std::string Sigma(int radius)
{
    return std::to_string(platform::Single(radius * 0.133333) / platform::kBlurAmountPerPixel / 3.0);
}

Row BlurRow(int radius, bool imageMagick)
{
    std::vector<Peer> peers{VipsPeer("gaussblur {in} {out} " + Sigma(radius))};
    if (imageMagick) peers.push_back(ImageMagickPeer("{in} -blur 0x" + Sigma(radius) + " {out}"));
    return {"GaussianBlur r" + std::to_string(radius),
            [radius](const TBitmap& s, TBitmap&) {
                // The picture itself, not owned (the blur only reads it).
                platform::TBitmapPtr p(platform::TBitmapPtr(), const_cast<TBitmap*>(&s));
                pixel::GaussianBlur(p, static_cast<float>(radius), true);
            },
            peers, false, true};
}

Row UnsharpRow(int radius, double amount, int threshold)
{
    std::string a = std::to_string(amount), t = std::to_string(threshold / 255.0);
    return {"UnsharpMask r" + std::to_string(radius) + (threshold ? " t" + std::to_string(threshold) : ""),
            [=](const TBitmap&, TBitmap& d) { pixel::UnsharpMaskExe(&d, amount, radius, static_cast<uint8_t>(threshold)); },
            {ImageMagickPeer("{in} -unsharp 0x" + Sigma(radius) + "+" + a + "+" + t + " {out}")}};
}

std::vector<Row> Rows()
{
    const std::string W = std::to_string(bench_support::kWidth), H = std::to_string(bench_support::kHeight);
    return {
        // GaussianBlur at radius r (alpha blurred with the colours, as the
        // peers blur every channel) is a Gaussian of standard deviation
        // r / 3; the peers get that sigma. ImageMagick's
        // sampled kernel at radius 200 takes minutes: libvips alone there.
        BlurRow(2, true),
        BlurRow(10, true),
        BlurRow(20, true),
        BlurRow(200, false),
        // The unsharp mask: ImageMagick's -unsharp adds amount x (picture -
        // blurred) where the difference reaches the threshold, at the same
        // sigma and amount (threshold as a fraction of 255). Ours at the
        // step's defaults (radius 4 px, amount 3, threshold 0), and at
        // radius 20 with amount 4.1 and threshold 7.
        UnsharpRow(4, 3.0, 0),
        UnsharpRow(20, 4.1, 7),
        {"Median 3x3",
         [](const TBitmap& s, TBitmap& d) {
             TBitmap c = s;
             filters::MedianFilter(c, d);
         },
         {VipsPeer("rank {in} {out} 3 3 4"), GmicPeer("-i {in} -median 3 -o {out}")}},
        {"Despeckle",
         [](const TBitmap& s, TBitmap& d) { filters::DespeckleFilter(s, d); },
         {VipsPeer("rank {in} {out} 3 3 4"), GmicPeer("-i {in} -median 3 -o {out}")}},
        {"Maximum 2x2",
         [](const TBitmap& s, TBitmap& d) { filters::MaximumFilter(s, d); },
         {ImageMagickPeer("{in} -morphology Dilate Rectangle:2x2 {out}"), VipsPeer("rank {in} {out} 2 2 3")}},
        {"Minimum 2x2",
         [](const TBitmap& s, TBitmap& d) { filters::MinimumFilter(s, d); },
         {ImageMagickPeer("{in} -morphology Erode Rectangle:2x2 {out}"), VipsPeer("rank {in} {out} 2 2 0")}},
        {"Edge (Sobel)",
         [](const TBitmap& s, TBitmap& d) { filters::EdgeFilter(s, d, 1.0f); },
         {ImageMagickPeer("{in} -define convolve:scale=! -morphology Convolve Sobel {out}"),
          VipsPeer("sobel {in} {out}")}},
        {"Kuwahara r4",
         [](const TBitmap& s, TBitmap& d) {
             TBitmap c = s;
             filters::KuwaharaFilter(c, d, 4);
         },
         {ImageMagickPeer("{in} -kuwahara 4 {out}")}},
        {"OilPainting2 r5",
         [](const TBitmap& s, TBitmap& d) {
             TBitmap c = s;
             filters::OilPainting2Filter(c, d, 5, 26);
         },
         {ImageMagickPeer("{in} -paint 5 {out}")}},
        // Painterly at the step's defaults (brush size 5). Brush size B paints
        // its widest strokes Round(1.4 B) pixels wide (7 here), then narrower
        // ones; "-paint r" gives each pixel the commonest colour of a window
        // 2r + 1 pixels across, so r = (Round(1.4 B) - 1) / 2 = 3 makes the
        // same footprint: a 7-pixel brush on both sides.
        {"Painterly brush 5",
         [](const TBitmap& s, TBitmap& d) {
             pixel::Rnd::RandSeed = 1;
             filters::painterly::Painting(s, d, filters::painterly::TPainterlyParams{.brushSize = 5});
         },
         {ImageMagickPeer("{in} -paint 3 {out}")}},
        {"Quantize step 32",
         [](const TBitmap& s, TBitmap& d) {
             // The filter maps its source only to read it: no copy of it is
             // made, as the peers read their input once.
             filters::QuantizeFilter(const_cast<TBitmap&>(s), d, 5);
         },
         {ImageMagickPeer("{in} +dither -posterize 8 {out}"), VipsPeer("boolean_const {in} {out} and 224")},
         /*generator=*/false,
         /*readsOnly=*/false,
         /*overwrites=*/true},
        {"LinearAutoLevel 5%",
         [](const TBitmap&, TBitmap& d) { filters::LinearAutoLevelFilter(d, 5, 5); },
         {ImageMagickPeer("{in} -channel RGB -contrast-stretch 5%x5% {out}")}},
        // Turbulence 6 sums the nearest-point field at the odd frequencies
        // 1, 3 and 5, three searches per pixel; worley makes one. The row
        // with turbulence 1 is the like-for-like one.
        {"Cellular 3 octaves",
         [](const TBitmap& s, TBitmap& d) { Cellular(s, d, 6.0f); },
         {VipsPeer("worley {out} " + W + " " + H + " --cell-size 30", "black {out} " + W + " " + H)},
         true},
        {"Cellular 1 octave",
         [](const TBitmap& s, TBitmap& d) { Cellular(s, d, 1.0f); },
         {VipsPeer("worley {out} " + W + " " + H + " --cell-size 30", "black {out} " + W + " " + H)},
         true},
        {"PerlinNoise",
         [](const TBitmap&, TBitmap& d) { filters::PerlinNoise(d, 128, 0, 0, 1); },
         {VipsPeer("perlin {out} " + W + " " + H + " --cell-size 30", "black {out} " + W + " " + H)},
         true,
         false,
         true},
        // The smoothed layers (the step's default) reach cells of 128 pixels.
        {"PerlinNoise smooth",
         [](const TBitmap&, TBitmap& d) { filters::PerlinNoise(d, 128, 0, 0, 0); },
         {VipsPeer("perlin {out} " + W + " " + H + " --cell-size 128", "black {out} " + W + " " + H)},
         true,
         false,
         true},
    };
}

void BM_PeerTable(benchmark::State& state)
{
    bench_support::SeedNoiseServices();
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const fs::path dir = fs::temp_directory_path() / ("solvendra_peer_table_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string ppm = (dir / "in.ppm").string(), outPpm = (dir / "out.ppm").string(),
                      outV = (dir / "out.v").string();
    const TBitmap& picture = bench_support::BenchPicture();
    bench_support::WritePpm(ppm, picture);
    auto threads = [](int n) { platform::SetWorkerCount(n); };
    // SOLVENDRA_PEER_ROWS=text runs only the rows whose name holds the text.
    const char* only = std::getenv("SOLVENDRA_PEER_ROWS");
    auto wanted = [only](const std::string& name) { return !only || name.find(only) != std::string::npos; };
    for (auto _ : state) {
        for (const Row& row : Rows()) {
            if (!wanted(row.name)) continue;
            TBitmap work = picture;
            bench_support::ComparePeers(
                row.name,
                [&] {
                    if (!row.readsOnly && !row.overwrites) work = picture;
                    row.ours(picture, work);
                },
                threads, all, row.peers, ppm, row.generator ? outV : outPpm);
        }
        // PNG: decoding and encoding the picture, against libvips' pngload and
        // pngsave (a .v file is the no-op side of each).
        if (!wanted("PNG")) continue;
        std::vector<uint8_t> png;
        platform::EncodePng(picture, png, nullptr, 6);
        const std::string pngIn = (dir / "in.png").string(), vIn = (dir / "in.v").string();
        platform::WriteFileBytes(pngIn, png);
        bench_support::QuietShell("/usr/bin/vips copy " + pngIn + " " + vIn);
        TBitmap decoded;
        bench_support::ComparePeers(
            "PNG load", [&] { platform::DecodeImageFile(pngIn, decoded); }, threads, all,
            {VipsPeer("copy " + pngIn + " {out}", "copy " + vIn + " {out}")}, pngIn, outV);
        // libvips filters no row unless told to: its files are then about
        // twice as large. Its row with every filter tried (as our levels
        // above 2 do) is the like-for-like one.
        for (const int level : {1, 6}) {
            std::vector<uint8_t> bytes;
            const std::string l = std::to_string(level);
            const std::string noOp = "copy " + vIn + " " + outV;
            std::vector<Peer> peers = {VipsPeer("copy " + vIn + " {out}[compression=" + l + "]", noOp)};
            if (level > 2) {
                peers.push_back(VipsPeer("copy " + vIn + " {out}[compression=" + l + ",filter=all]", noOp));
                peers.back().name = "libvips filt";
            }
            bench_support::ComparePeers(
                "PNG save level " + l, [&] { platform::EncodePng(picture, bytes, nullptr, level); }, threads, all,
                peers, vIn, (dir / "out.png").string());
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_PeerTable)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
