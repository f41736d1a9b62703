// PNG decoding and encoding of the bench picture (8 MP), in memory: no file
// is read or written, so the figures are the codec's own. The decode reads
// the picture as written at level 6 (the one a PNG from elsewhere is most
// likely to have); the libvips comparison is the "PNG" rows of peer_table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_picture.h"
#include "platform/files/image_codec.h"
#include "platform/thread_pool.h"

namespace {

const std::vector<uint8_t>& EncodedPicture()
{
    static const std::vector<uint8_t> png = [] {
        std::vector<uint8_t> bytes;
        platform::EncodePng(bench_support::BenchPicture(), bytes, nullptr, 6);
        return bytes;
    }();
    return png;
}

void BM_PngDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& png = EncodedPicture();
    platform::SetWorkerCount(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        platform::TBitmap decoded;
        if (!platform::DecodeImage(png, decoded)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded.Bits());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{bench_support::kWidth} * bench_support::kHeight * 4);
}
// One worker, then two: the decoder uses at most a second thread.
BENCHMARK(BM_PngDecode)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngEncode(benchmark::State& state)
{
    const platform::TBitmap& picture = bench_support::BenchPicture();
    std::vector<uint8_t> bytes;
    platform::SetWorkerCount(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        if (!platform::EncodePng(picture, bytes, nullptr, static_cast<int>(state.range(0))))
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
// Levels 1 and 6, each with one worker and with eight.
BENCHMARK(BM_PngEncode)->ArgsProduct({{1, 6}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
