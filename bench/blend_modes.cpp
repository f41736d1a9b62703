// Blend modes over a full-HD picture: per pixel through ARGBBlendByMode (the
// mode chosen per pixel) and per row through ARGBBlendRowByMode (chosen once).
// Both time a fresh copy of the background plus the blend in place.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pixel/blend_modes.h"
#include "pixel/random.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

std::vector<pixel::TAlphaColor> Picture(int32_t seed, bool opaque)
{
    pixel::Rnd::RandSeed = seed;
    std::vector<pixel::TAlphaColor> p(static_cast<size_t>(kWidth) * kHeight);
    for (auto& c : p) {
        c = static_cast<pixel::TAlphaColor>(pixel::Rnd::Random(0x7FFFFFFF)) * 2u + 1u;
        if (opaque) c |= 0xFF000000u;
    }
    return p;
}

// Times `blend(F, B, mode)` on a fresh copy of the background each round.
template <class Blend>
void TimeBlend(benchmark::State& state, Blend blend)
{
    const int mode = static_cast<int>(state.range(0));
    const bool opaque = state.range(1) != 0;
    const auto F = Picture(1, false), B0 = Picture(2, opaque);
    auto B = B0;
    for (auto _ : state) {
        B = B0;
        blend(F, B, mode);
        benchmark::DoNotOptimize(B.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(B.size()));
    state.SetLabel(pixel::kBlendModeNames[mode] + std::string(opaque ? " over opaque" : " over translucent"));
}

using Pixels = std::vector<pixel::TAlphaColor>;

void BM_PerPixel(benchmark::State& state)
{
    TimeBlend(state, [](const Pixels& F, Pixels& B, int mode) {
        for (size_t i = 0; i < B.size(); ++i) B[i] = pixel::ARGBBlendByMode(F[i], B[i], 200, mode);
    });
}

void BM_PerRow(benchmark::State& state)
{
    TimeBlend(state, [](const Pixels& F, Pixels& B, int mode) {
        for (int y = 0; y < kHeight; ++y)
            pixel::ARGBBlendRowByMode(F.data() + static_cast<size_t>(y) * kWidth,
                                      B.data() + static_cast<size_t>(y) * kWidth, kWidth, 200, mode);
    });
}

void Modes(benchmark::internal::Benchmark* b)
{
    for (int mode : {pixel::bbmNormal32, pixel::bbmMultiply32, pixel::bbmSoftLightXF32, pixel::bbmColorDodge32,
                     pixel::bbmHue32, pixel::bbmInterpolation32})
        for (int opaque : {1, 0}) b->Args({mode, opaque});
}

BENCHMARK(BM_PerPixel)->Apply(Modes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerRow)->Apply(Modes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
