// Vector forms of the two heavy loops of the layered noise, dispatched to the
// best instruction set of the machine at run time: drawing a block of grid
// columns (one column a lane, each lane stepping Rnd's generator from its
// column's first draw) and the bilinear rows of a smoothed layer (one cell's
// pixels a vector). Every quotient is brought back to the exact integer the
// per-pixel code computes (a float estimate, then corrected by one), so the
// pixels are the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace filters::perlin_simd {

// values[k x columns + j] := the byte of the draw of (column j, row k) for
// j in [first, last) and k < rows, the draws taken column by column from
// generator state `start` (the state before the draw of (first, 0)):
// twoLevel 0 keeps Random(32768) mod 256, 1 maps it to 255 above 16384 and
// to 0 otherwise.
void DrawColumns(uint8_t* values, int32_t columns, int32_t rows, int32_t first, int32_t last, uint32_t start,
                 int twoLevel);

// The pixels of one row that share a cell of a smoothed layer: out[x ..
// x + count - 1] lie in cell column `a` (-1: no cell, the flat block value
// stays), at offsets u0, u0 + 1, ... of a cell `dx` wide.
struct TRun {
    int32_t x = 0, count = 0, a = -1, u0 = 0, dx = 0;
};

// Where a row of a smoothed layer takes its values: a row at offset v of
// cells dy high in cell row b, top and bottom the grid rows b and b + 1
// (nullptr past the grid: values 0), `columns` entries each; flat is the
// grid row of the pixel's own block (for pixels without a cell), `layer`
// its level.
struct TCellRow {
    const uint8_t* top = nullptr;
    const uint8_t* bottom = nullptr;
    const uint8_t* flat = nullptr;
    int32_t columns = 0;
    uint32_t dy = 0, v = 0;
    int layer = 1;
};

// A row taken run by run.
struct TSmoothRow {
    TCellRow cells;
    const TRun* runs = nullptr;
    size_t runCount = 0;
};

// A row of one of the finer layers, whose cells are a few pixels wide,
// taken pixel by pixel from the cell, offset and extent of each column
// (cell -1: the flat block value). No cell there exceeds kLaneArea pixels.
struct TLaneRow {
    TCellRow cells;
    const int32_t* cell = nullptr;
    const int32_t* offset = nullptr;
    const int32_t* extent = nullptr;
    int32_t width = 0;
};
inline constexpr int32_t kLaneArea = 8192;

// The same layer laid out for 16-bit lanes, whose cells span at most a
// dozen pixels: in chunks of kChunk columns, each chunk's cells are taken
// from kChunk grid bytes from its first cell on. Every quotient is the exact
// integer one: floor(n / (dx dy)) is floor(floor(n / dy) / dx), each
// division a multiplication by a reciprocal checked against every numerator
// the layer can give.
inline constexpr int32_t kChunk = 16;
struct TNarrowLayer {
    std::vector<int32_t> first;  // per chunk: its first cell, -1: pixel by pixel
    std::vector<uint8_t> rel;    // per column: its cell less its chunk's first
    std::vector<uint16_t> w, u;  // per column: extent less offset, and offset
    std::vector<uint16_t> mx;    // per column: (t x mx) shr 16 = t div extent
    // Per cell height dy: (n x my) shr (16 + sy) = n div dy; sy < 0 where no
    // such pair is exact (the row then goes pixel by pixel).
    std::vector<uint16_t> my;
    std::vector<int8_t> sy;
};
// `columns` is the width of the layer's grid, whose rows must be readable
// kChunk bytes past their last entry; heights[y] the extent of row y's cell.
TNarrowLayer NarrowLayer(const int32_t* cell, const int32_t* offset, const int32_t* extent, int32_t width,
                         int32_t columns, const int32_t* heights, int32_t height);

struct TNarrowRow {
    TLaneRow lanes;
    const TNarrowLayer* layer = nullptr;
};

// Spare entries out must hold past the row: a vector stores whole.
inline constexpr size_t kPadding = 64;

// out[x] := the weighted mean of the cell's four corner values, each of the
// four products divided by the cell's area and rounded down, for every x of
// the runs (taken left to right); up to kPadding entries past the last run
// are overwritten.
void SmoothRow(const TSmoothRow& row, uint16_t* out);
// The same values for the width pixels of a TLaneRow; out is not written past them.
void SmoothLanes(const TLaneRow& row, uint16_t* out);
void SmoothNarrow(const TNarrowRow& row, uint16_t* out);

// value[x] := (value[x] x fine + layer[x] x coarse) shr 8 for x < count;
// values and weights are at most 255.
void BlendRow(uint16_t* value, const uint16_t* layer, size_t count, uint32_t fine, uint32_t coarse);

}  // namespace filters::perlin_simd
