// BrushStrokeTextureEx over a 3500 x 2333 picture in an apply run (grid
// factor 0.66), with 24 brushes of 256 x 256 and a soft round mask, as a
// texture pack provides them.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <string>

#include "pixel/random.h"
#include "pixel/services.h"
#include "pixel/textures.h"
#include "platform/files/image_codec.h"

namespace {

using platform::TBitmap;

// A streaky brush picture: colour bands along a slanted direction.
TBitmap BrushPicture(int size, int seed)
{
    TBitmap b(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double t = std::sin((x * (1 + seed % 3) + y * (2 + seed % 5)) * 0.05);
            const int v = static_cast<int>(127 + 120 * t);
            b.SetPixel(x, y,
                       0xFF000000u | (static_cast<uint32_t>(v) << 16) |
                           (static_cast<uint32_t>((v + seed * 30) & 0xFF) << 8) |
                           static_cast<uint32_t>((255 - v) & 0xFF));
        }
    return b;
}

// A grey disc fading to black at its rim: the brushes' alpha.
TBitmap RoundMask(int size)
{
    TBitmap b(size, size);
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c) / c;
            const int v = d >= 1 ? 0 : static_cast<int>(255 * (1 - d * d));
            b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u);
        }
    return b;
}

bool WriteTexture(const std::string& path, const TBitmap& picture)
{
    std::vector<uint8_t> png;
    return platform::EncodeImage(picture, "png", png) && platform::WriteFileBytes(path, pixel::DvtEncipher(png));
}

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
        list += (i > 1 ? "," : "") + name;
    }
    if (!WriteTexture(pixel::GetTexturePath("Frame2.dvt"), RoundMask(256))) {
        state.SkipWithError("cannot write the mask");
        return;
    }
    pixel::FlagOutEdit = 1;
    TBitmap bitmap(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        pixel::Rnd::RandSeed = 1234;
        pixel::BrushStrokeTextureEx(bitmap, 1.0f, "Frame2.dvt", list);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    pixel::ResetServices();
}

}  // namespace

BENCHMARK(BM_BrushStrokeTexture)->Args({3500, 2333})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
