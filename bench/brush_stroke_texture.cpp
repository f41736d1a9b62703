// BrushStrokeTextureEx over a 3500 x 2333 picture in an apply run (grid
// factor 0.66), with 24 brushes of 256 x 256 and a soft round mask, as a
// texture pack provides them.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/bench_texture_pack.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "pixel/textures.h"
#include "platform/files/image_codec.h"

namespace {

using bench_support::BrushPicture;
using bench_support::RoundMask;
using bench_support::WriteTexture;
using platform::TBitmap;

// Fills a temporary folder with brushes and a mask, then times the stroke painter on a single
// bitmap that is painted over again each round. ParamsPath is pointed at the folder before the
// textures are written, and a failed write ends the benchmark before timing starts. QTemporaryDir
// deletes the folder when the function returns.
void BM_BrushStrokeTexture(benchmark::State& state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Textures");
    pixel::ParamsPath = dir.path().toStdString();
    std::string list;
    for (int i = 1; i <= 24; ++i) {
        const std::string name = "BM-" + std::to_string(i) + ".dvt";
        if (!WriteTexture(pixel::GetTexturePath(name), BrushPicture(256, i))) {
            state.SkipWithError("cannot write the brush textures");
            return;
        }
        // The comma goes before each name but the first, giving "BM-1.dvt,BM-2.dvt" and so on
        // without a trailing separator.
        list += (i > 1 ? "," : "") + name;
    }
    if (!WriteTexture(pixel::GetTexturePath("Frame2.dvt"), RoundMask(256))) {
        state.SkipWithError("cannot write the mask");
        return;
    }
    pixel::FlagOutEdit = 1;
    TBitmap bitmap(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // Reseeding inside the loop starts each round from the same random state, so rounds stay
        // comparable.
        pixel::Rnd::RandSeed = 1234;
        pixel::BrushStrokeTextureEx(bitmap, 1.0f, "Frame2.dvt", list);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    pixel::ResetServices();
}

}  // namespace

BENCHMARK(BM_BrushStrokeTexture)->Args({3500, 2333})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
