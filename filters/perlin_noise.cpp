#include "filters/perlin_noise.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "filters/filter_pass.h"
#include "filters/perlin_simd.h"
#include "filters/random_stream.h"
#include "pixel/pixel_core.h"
#include "pixel/random.h"
#include "platform/thread_pool.h"

namespace filters {

using platform::Round;
using platform::Single;
using platform::TAlphaColor;

namespace {

constexpr int kLayers = 8;            // layers 0..7
constexpr int kSmallest = 129;        // sides of 128 or less are worked at this size
constexpr int kColumnsPerBlock = 64;  // grid columns drawn as one task (a cache line of each row)

// The random grid of one layer: (XW shr i) + 1 columns by (XH shr i) + 1
// rows; entries past them (the square grid of M shr i the cells reach) are 0.
struct TGrid {
    int32_t columns = 0, rows = 0;
    std::unique_ptr<uint8_t[]> values;  // row by row
    uint32_t At(int32_t a, int32_t b) const
    {
        return a < columns && b < rows ? values[static_cast<std::size_t>(b) * static_cast<std::size_t>(columns) +
                                                static_cast<std::size_t>(a)]
                                       : 0u;
    }
};

// Where a pixel index falls among the cells of a smoothed layer along one
// axis: the last cell that covers it (later cells overwrite shared borders),
// the offset inside it and its extent; cell -1 when no cell covers it.
struct TCellAxis {
    std::vector<int32_t> cell, offset, extent;
};

TCellAxis CellAxis(int32_t last, int32_t M, int layer)
{
    TCellAxis axis;
    axis.cell.assign(static_cast<std::size_t>(last) + 1, -1);
    axis.offset.assign(static_cast<std::size_t>(last) + 1, 0);
    axis.extent.assign(static_cast<std::size_t>(last) + 1, 0);
    const int32_t F = M >> layer;
    const float c = Single(static_cast<double>(M) / F);
    for (int32_t a = 0; a < F; ++a) {
        const int64_t low = Round(static_cast<double>(a) * c);
        const int64_t high = Round(static_cast<double>(a) * c + c);
        for (int64_t p = std::max<int64_t>(low, 0); p <= std::min<int64_t>(high, last); ++p) {
            axis.cell[static_cast<std::size_t>(p)] = a;
            axis.offset[static_cast<std::size_t>(p)] = static_cast<int32_t>(p - low);
            axis.extent[static_cast<std::size_t>(p)] = static_cast<int32_t>(high - low);
        }
    }
    return axis;
}

// Zeroes a fresh block on the workers, region by region, so each 2 MB
// region's page faults come from one thread (on huge pages where the system
// gives them) instead of every drawing thread faulting pages of every region.
void ZeroFresh(uint8_t* data, std::size_t bytes)
{
    platform::AdviseHugePages(data, bytes);
    platform::ForHugePageRegions(data, bytes, [data](std::size_t first, std::size_t count) {
        std::fill_n(data + first, count, uint8_t{0});
    });
}

}  // namespace

void PerlinNoise(TBitmap& bitmap, uint8_t grain, uint8_t mode, uint8_t twoLevel, uint8_t plain)
{
    pixel::RefreshFilter();
    if (bitmap.IsEmpty()) return;
    const int32_t XW = std::max(bitmap.Width(), kSmallest) - 1;
    const int32_t XH = std::max(bitmap.Height(), kSmallest) - 1;
    const int32_t M = std::max(XW, XH);
    const int shown = std::min<int>(mode, kLayers);  // 0: the blend, k: layer k - 1

    // Random grids, column by column inside each layer. Blocks of columns
    // are drawn on several threads, each from Rnd's state advanced by the
    // draws before its first column; Rnd ends where a one-thread pass leaves it.
    std::array<TGrid, kLayers> grids;
    const uint32_t start = static_cast<uint32_t>(pixel::Rnd::RandSeed);
    uint64_t drawn = 0;  // draws of the layers before
    for (int i = 0; i < kLayers; ++i) {
        TGrid& g = grids[static_cast<std::size_t>(i)];
        g.columns = (XW >> i) + 1;
        g.rows = (XH >> i) + 1;
        // The 16-bit rows of the finer layers read a chunk of bytes past a
        // row's end. The draws go column by column, so every drawing thread
        // writes into every page: the pages are made first, region by region.
        const std::size_t size = static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows);
        g.values.reset(new uint8_t[size + perlin_simd::kChunk]);
        ZeroFresh(g.values.get(), size + perlin_simd::kChunk);
        if (twoLevel > 1) continue;
        const int blocks = (g.columns + kColumnsPerBlock - 1) / kColumnsPerBlock;
        platform::ParallelFor(0, blocks, [&, drawn](int block) {
            const int32_t first = block * kColumnsPerBlock;
            const int32_t last = std::min(g.columns, first + kColumnsPerBlock);
            perlin_simd::DrawColumns(
                g.values.get(), g.columns, g.rows, first, last,
                TRandomStream::Jump(start, drawn + static_cast<uint64_t>(first) * static_cast<uint64_t>(g.rows)),
                twoLevel);
        });
        drawn += static_cast<uint64_t>(g.columns) * static_cast<uint64_t>(g.rows);
    }
    const TRandomStream stream(TRandomStream::Jump(start, drawn));
    stream.StoreInRnd();

    // Smoothing of layers 1..7: one yield and stop test per layer. The layers
    // are not stored: each pixel's value comes from its cell when written.
    const bool smooth = plain == 0;
    std::array<TCellAxis, kLayers> columns, rows;
    if (smooth)
        for (int i = 1; i < kLayers; ++i) {
            if (pixel::YieldAndTestStop()) return;
            columns[static_cast<std::size_t>(i)] = CellAxis(XW, M, i);
            rows[static_cast<std::size_t>(i)] = CellAxis(XH, M, i);
        }

    // The runs of pixels sharing a cell along a row of each smoothed layer;
    // layers of cells a few pixels wide go pixel by pixel instead.
    std::array<std::vector<perlin_simd::TRun>, kLayers> runs;
    std::array<bool, kLayers> byPixel{};
    std::array<perlin_simd::TNarrowLayer, kLayers> narrow;
    const int width = bitmap.Width();
    if (smooth)
        for (int i = 1; i < kLayers; ++i) {
            const TCellAxis& cx = columns[static_cast<std::size_t>(i)];
            const int64_t wide = *std::max_element(cx.extent.begin(), cx.extent.end());
            const auto& ey = rows[static_cast<std::size_t>(i)].extent;
            const int64_t high = *std::max_element(ey.begin(), ey.end());
            byPixel[static_cast<std::size_t>(i)] = i <= 3 && wide * high <= perlin_simd::kLaneArea;
            if (byPixel[static_cast<std::size_t>(i)]) {
                narrow[static_cast<std::size_t>(i)] =
                    perlin_simd::NarrowLayer(cx.cell.data(), cx.offset.data(), cx.extent.data(), width,
                                             grids[static_cast<std::size_t>(i)].columns, ey.data(),
                                             static_cast<int32_t>(ey.size()));
                continue;
            }
            auto& list = runs[static_cast<std::size_t>(i)];
            for (int32_t x = 0; x < width; ++x) {
                const std::size_t p = static_cast<std::size_t>(x);
                if (!list.empty() && list.back().a == cx.cell[p] && list.back().x + list.back().count == x) {
                    ++list.back().count;
                    continue;
                }
                list.push_back({x, 1, cx.cell[p], cx.offset[p], cx.extent[p]});
            }
        }

    // One row of layer i into out[0..width-1] (out holds perlin_simd::kPadding
    // more). A pixel's block lies inside the grid (x shr i and y shr i stay
    // within its columns and rows).
    auto layerRow = [&](int i, int32_t y, uint16_t* out) {
        const TGrid& g = grids[static_cast<std::size_t>(i)];
        const uint8_t* blocks = &g.values[static_cast<std::size_t>(y >> i) * static_cast<std::size_t>(g.columns)];
        const int32_t b = i == 0 || !smooth ? -1 : rows[static_cast<std::size_t>(i)].cell[static_cast<std::size_t>(y)];
        if (b < 0) {  // not smoothed, or no cell reaches the row: the block values stay
            const int32_t side = 1 << i;
            if (side == 1) {
                for (int32_t x = 0; x < width; ++x) out[x] = blocks[x];
                return;
            }
            for (int32_t x = 0, block = 0; x < width; ++block) {
                const uint16_t value = blocks[block];
                for (const int32_t end = std::min(width, x + side); x < end; ++x) out[x] = value;
            }
            return;
        }
        const TCellAxis& cy = rows[static_cast<std::size_t>(i)];
        auto gridRow = [&g](int32_t k) {
            return k < g.rows ? &g.values[static_cast<std::size_t>(k) * static_cast<std::size_t>(g.columns)] : nullptr;
        };
        perlin_simd::TCellRow cells;
        cells.top = gridRow(b);
        cells.bottom = gridRow(b + 1);
        cells.flat = blocks;
        cells.columns = g.columns;
        cells.dy = static_cast<uint32_t>(cy.extent[static_cast<std::size_t>(y)]);
        cells.v = static_cast<uint32_t>(cy.offset[static_cast<std::size_t>(y)]);
        cells.layer = i;
        if (byPixel[static_cast<std::size_t>(i)]) {
            const TCellAxis& cx = columns[static_cast<std::size_t>(i)];
            perlin_simd::SmoothNarrow({{cells, cx.cell.data(), cx.offset.data(), cx.extent.data(), width},
                                       &narrow[static_cast<std::size_t>(i)]},
                                      out);
            return;
        }
        const auto& list = runs[static_cast<std::size_t>(i)];
        const perlin_simd::TSmoothRow row{cells, list.data(), list.size()};
        perlin_simd::SmoothRow(row, out);
    };

    pixel::TimerCount = 0;
    pixel::ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    pass::Rows(bitmap.Height(), true, [&](int y) {
        pass::WithLinearRow(bitmap, pixel::DstData, y, [&](TAlphaColor* row) {
            thread_local std::vector<uint16_t> value, layer;
            value.resize(static_cast<std::size_t>(width) + perlin_simd::kPadding);
            layer.resize(value.size());
            if (shown > 0) {
                layerRow(shown - 1, y, value.data());
            } else {
                layerRow(0, y, value.data());
                // Values and weights are at most 255, so each blend fits in 16 bits.
                for (int i = 1; i < kLayers; ++i) {
                    layerRow(i, y, layer.data());
                    perlin_simd::BlendRow(value.data(), layer.data(), static_cast<std::size_t>(width), grain,
                                          255u - grain);
                }
            }
            for (int32_t x = 0; x < width; ++x) {
                // Color32(g, g, g, 255) for a value of at most 255.
                row[x] = 0xFF000000u | static_cast<uint32_t>(value[static_cast<std::size_t>(x)]) * 0x010101u;
            }
        });
    });
}

}  // namespace filters
