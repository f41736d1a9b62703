#include "filters/perlin_noise.h"

#include <algorithm>
#include <array>
#include <vector>

#include "filters/filter_pass.h"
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
    std::vector<uint8_t> values;  // row by row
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
        g.values.assign(static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows), 0);
        if (twoLevel > 1) continue;
        const int blocks = (g.columns + kColumnsPerBlock - 1) / kColumnsPerBlock;
        platform::ParallelFor(0, blocks, [&, drawn](int block) {
            const int32_t first = block * kColumnsPerBlock;
            const int32_t last = std::min(g.columns, first + kColumnsPerBlock);
            TRandomStream stream(
                TRandomStream::Jump(start, drawn + static_cast<uint64_t>(first) * static_cast<uint64_t>(g.rows)));
            for (int32_t j = first; j < last; ++j)
                for (int32_t k = 0; k < g.rows; ++k) {
                    const uint32_t r = static_cast<uint32_t>(stream.Random(32768));
                    g.values[static_cast<std::size_t>(k) * static_cast<std::size_t>(g.columns) +
                             static_cast<std::size_t>(j)] =
                        twoLevel == 0 ? static_cast<uint8_t>(r & 0xFFu) : (r > 16384 ? 255 : 0);
                }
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

    // The smoothed layers' grids padded with zero columns and rows up to the
    // last cell's far corner (reads past the grid give 0), and per column the
    // cell (0 where none), its two weights and its extent as floats.
    const int width = bitmap.Width();
    struct TSmoothLayer {
        int32_t pitch = 0;
        std::vector<uint8_t> grid;
        std::vector<int32_t> cell;
        std::vector<float> left, right, extent;
        std::vector<int32_t> uncovered;  // columns no cell reaches
    };
    std::array<TSmoothLayer, kLayers> smoothLayers;
    if (smooth)
        for (int i = 1; i < kLayers; ++i) {
            const TGrid& g = grids[static_cast<std::size_t>(i)];
            const TCellAxis& cx = columns[static_cast<std::size_t>(i)];
            TSmoothLayer& l = smoothLayers[static_cast<std::size_t>(i)];
            const int32_t F = M >> i;
            l.pitch = std::max(g.columns, F + 1);
            const int32_t padRows = std::max(g.rows, F + 1);
            l.grid.assign(static_cast<std::size_t>(l.pitch) * static_cast<std::size_t>(padRows), 0);
            for (int32_t b = 0; b < g.rows; ++b)
                for (int32_t a = 0; a < g.columns; ++a)
                    l.grid[static_cast<std::size_t>(b) * static_cast<std::size_t>(l.pitch) + static_cast<std::size_t>(a)] =
                        static_cast<uint8_t>(g.At(a, b));
            l.cell.resize(static_cast<std::size_t>(width));
            l.left.resize(static_cast<std::size_t>(width));
            l.right.resize(static_cast<std::size_t>(width));
            l.extent.resize(static_cast<std::size_t>(width));
            for (int32_t x = 0; x < width; ++x) {
                const std::size_t k = static_cast<std::size_t>(x);
                const int32_t a = cx.cell[k];
                if (a < 0) l.uncovered.push_back(x);
                l.cell[k] = std::max(a, 0);
                l.extent[k] = static_cast<float>(cx.extent[k]);
                l.left[k] = static_cast<float>(cx.extent[k] - cx.offset[k]);
                l.right[k] = static_cast<float>(cx.offset[k]);
            }
        }

    // One row of layer i into out[0..width-1]. A pixel's block lies inside
    // the grid (x shr i and y shr i stay within its columns and rows).
    // `scratch` holds 4 x width floats.
    auto layerRow = [&](int i, int32_t y, uint16_t* out, float* scratch) {
        const TGrid& g = grids[static_cast<std::size_t>(i)];
        const uint8_t* blocks = &g.values[static_cast<std::size_t>(y >> i) * static_cast<std::size_t>(g.columns)];
        const int32_t b = i == 0 || !smooth ? -1 : rows[static_cast<std::size_t>(i)].cell[static_cast<std::size_t>(y)];
        if (b < 0) {  // not smoothed, or no cell reaches the row: the block values stay
            const int32_t side = 1 << i;
            for (int32_t x = 0, block = 0; x < width; ++block) {
                const uint16_t value = blocks[block];
                for (const int32_t end = std::min(width, x + side); x < end; ++x) out[x] = value;
            }
            return;
        }
        const TSmoothLayer& l = smoothLayers[static_cast<std::size_t>(i)];
        const TCellAxis& cy = rows[static_cast<std::size_t>(i)];
        const int32_t dy = cy.extent[static_cast<std::size_t>(y)];
        const int32_t v = cy.offset[static_cast<std::size_t>(y)];
        // The four corners of each pixel's cell.
        const uint8_t* r0 = l.grid.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(l.pitch);
        const uint8_t* r1 = r0 + l.pitch;
        float* g00 = scratch;
        float* g10 = g00 + width;
        float* g01 = g10 + width;
        float* g11 = g01 + width;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t a = l.cell[static_cast<std::size_t>(x)];
            g00[x] = r0[a];
            g10[x] = r0[a + 1];
            g01[x] = r1[a];
            g11[x] = r1[a + 1];
        }
        // A weighted mean of four values of at most 255, each term rounded
        // down: value x weight x weight <= 255 x area < 2^24 and the area
        // <= 256 x 256, so every product is exact in a float and the
        // correctly rounded quotient truncates to the integer division's
        // result (a quotient short of a whole number by at least 1 / area
        // stays short of it after rounding).
        const float top = static_cast<float>(dy - v), bottom = static_cast<float>(v), fdy = static_cast<float>(dy);
        const float* left = l.left.data();
        const float* right = l.right.data();
        const float* extent = l.extent.data();
        for (int32_t x = 0; x < width; ++x) {
            const float area = std::max(extent[x] * fdy, 1.0f);
            out[x] = static_cast<uint16_t>(static_cast<uint32_t>(g00[x] * top * left[x] / area) +
                                           static_cast<uint32_t>(g10[x] * top * right[x] / area) +
                                           static_cast<uint32_t>(g01[x] * bottom * left[x] / area) +
                                           static_cast<uint32_t>(g11[x] * bottom * right[x] / area));
        }
        for (const int32_t x : l.uncovered) out[x] = blocks[x >> i];
    };

    pixel::TimerCount = 0;
    pixel::ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    pass::Rows(bitmap.Height(), true, [&](int y) {
        pass::WithLinearRow(bitmap, pixel::DstData, y, [&](TAlphaColor* row) {
            std::vector<uint16_t> value(static_cast<std::size_t>(width)), layer(static_cast<std::size_t>(width));
            std::vector<float> scratch(4 * static_cast<std::size_t>(width));
            if (shown > 0) {
                layerRow(shown - 1, y, value.data(), scratch.data());
            } else {
                layerRow(0, y, value.data(), scratch.data());
                // Values and weights are at most 255, so each blend fits in 16 bits.
                const uint16_t fine = grain, coarse = static_cast<uint16_t>(255u - grain);
                for (int i = 1; i < kLayers; ++i) {
                    layerRow(i, y, layer.data(), scratch.data());
                    for (int32_t x = 0; x < width; ++x)
                        value[x] =
                            static_cast<uint16_t>(static_cast<uint16_t>(value[x] * fine + layer[x] * coarse) >> 8);
                }
            }
            for (int32_t x = 0; x < width; ++x) {
                const int32_t g = static_cast<int32_t>(value[static_cast<std::size_t>(x)]);
                row[x] = pixel::Color32(g, g, g, 255);
            }
        });
    });
}

}  // namespace filters
