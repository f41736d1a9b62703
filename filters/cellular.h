// Cellular texture, crystallize and pointillize: one pass over a field of
// feature points scattered over a square lattice. For every pixel the three
// nearest feature points are found; their distances, and the source colours
// under the nearest points, make the colour. Mode 0 shows the nearest
// distance through the colour ramp or in grey, mode 1 fills every cell with
// the source colour under its point with a coloured or faded seam, mode 2
// draws dots of the source colour on an edge colour or fills cells with a
// blend of the two nearest source colours.
//
// The points of each lattice cube are drawn from Rnd's generator reseeded
// from the cube's coordinates and the key noise::KRandom, so the pattern is
// continuous and independent of the order of the pixels. Rows are computed
// on several threads, each with a generator state of its own; the picture is
// the same with one thread and many, and Rnd is left at the state of the last
// cube examined, as a one-thread pass leaves it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel/pixel_core.h"
#include "platform/bitmap.h"

namespace filters::cellular {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapData;

// One feature point as the search keeps it. index, cubeX and cubeY are
// carried but never written or read.
struct TPoint {
    int32_t index = 0;
    float x = 0, y = 0;    // position in noise space: cube coordinate plus offset
    float dx = 0, dy = 0;  // weighted distances along each axis from the sample
    float cubeX = 0, cubeY = 0;
    double distance = 0;
};

// The three nearest points of the last sample of the last pass, ascending.
extern std::vector<TPoint> results;
// The all-zero template that resets results.
extern const TPoint Point;
// Points in a cube of grid type 0, looked up by Random(8191) and 8191: the
// Poisson distribution of mean 2.5 cut into 8192 parts; the last three
// entries are never filled and hold 0.
extern std::vector<uint8_t> probabilities;

// Sizes results to three copies of Point and rebuilds probabilities.
void InitCellular();

// The parameters of a cellular pass, as its pixel operations read them.
struct TCellularParams {
    uint8_t mode = 0;                            // 0 cellular, 1 crystallize, 2 pointillize
    float scale = 1;                             // cell size in pixels (0 acts as 1)
    float stretch = 1;                           // factor on the second noise coordinate
    float angle = 0;                             // lattice rotation, radians
    float amount = 1;                            // factor on the cellular value (mode 0)
    float turbulence = 1;                        // octave limit of the cellular value (mode 0)
    float distancePower = 2;                     // 1 city-block, 2 Euclidean, else Minkowski
    bool useColour = false;                      // mode 0: ramp colour instead of grey
    std::array<float, 3> coefficients{1, 0, 0};  // weights of the three distances
    float randomness = 0;                        // jitter of the feature points, 0..1
    int32_t gridType = 0;                        // 0 random, 1 square, 2 hexagonal, 3 octagonal, 4 triangular
    float edgeThickness = 0;                     // modes 1 and 2
    bool fadeEdges = false;                      // mode 1: fade seams; mode 2: fill cells
    TAlphaColor edgeColour = 0;                  // modes 1 and 2
    float fuzziness = 0;                         // mode 2: width of the dot rim
};

// The nearest-point search of one pass. A pass uses one per row, so rows
// are independent; each carries its own generator state and its own three
// results, and remembers the points of the cubes it has examined (a cube's
// points depend only on its coordinates, so this changes no result).
//
// Within one evaluation the three nearest are kept as 64-bit keys: the
// distance's float bits above (distances are never negative, and a float's
// bits order non-negative floats as the floats themselves; NaN sorts above
// every distance and is never taken) and the candidate's number in the order
// of examination below, so "strictly smaller wins" is a plain key comparison
// and the insertion is a branch-free min/max network. The entries a search
// does not fill keep what they held before, as the plain insertion leaves them.
class TCellular {
public:
    // The points of one cube as drawn, and the generator state after them.
    // The offsets are floats, padded to an even length for pairs with +inf
    // (a padding point is never nearer than a real one); a point in noise
    // space is the cube coordinate plus its offset, rounded to float. The
    // weights are not kept: every point weighs 1 but the octagonal grid's
    // second (WeightOf). Kept small: a pass revisits thousands of cubes per
    // row on every thread, and a thread's whole cache stays in its core's
    // second-level cache.
    struct TCube {
        int32_t cubeX = 0, cubeY = 0;
        uint32_t endState = 0;
        uint8_t count = 0;
        bool valid = false;
        std::array<float, 10> px{}, py{};
    };
    static_assert(sizeof(TCube) == 96);
    using TCubeCache = std::vector<TCube>;
    static constexpr int kCacheSize = 4096;  // cubes remembered (direct-mapped, neighbours in nearby slots)

    // `cache` (kCacheSize entries, valid for these parameters) may be shared
    // by the searches of one pass on one thread; without it the search keeps
    // a cache of its own.
    explicit TCellular(const TCellularParams& params, TCubeCache* cache = nullptr);

    // Reseeds the generator from the cube, draws the cube's points and
    // inserts each into the results (a strictly smaller distance wins).
    // (x, y) is the sample relative to the cube's corner. Returns the third
    // distance.
    float checkCube(float x, float y, int32_t cubeX, int32_t cubeY);
    // The weighted sum of the three nearest distances at (x, y).
    float evaluate(float x, float y);
    // Sum of evaluate at the odd frequencies 1, 3, 5, ... below octaves.
    float turbulence2(float x, float y, float octaves);

    // The three pixel operations; `source` is the mapped source, `layout` the
    // destination's mapping (its pitch addresses the source pixel).
    TAlphaColor getPixelCellular(int column, int row);
    TAlphaColor getPixelCrystallize(int column, int row, const TBitmapData& source, const TBitmapData& layout,
                                    int width, int height);
    TAlphaColor getPixelPointillize(int column, int row, const TBitmapData& source, const TBitmapData& layout,
                                    int width, int height);

    // Mode 0 for columns 0 .. width - 1 of `row`, handed to put(column,
    // colour) in column order, several columns at once where the instruction
    // set allows. Leaves the search as getPixelCellular over the columns in
    // order leaves it; an error reaches the caller after the columns before.
    template <class Put>
    void CellularRow(int row, int width, Put&& put);
    // Columns computed at once by CellularRow.
    static constexpr int kLaneColumns = 8;

    // The points of a cube from the cube cache (drawn when its slot holds
    // another cube).
    const TCube& CubeAt(int32_t cubeX, int32_t cubeY)
    {
        // Neighbouring cubes of a row fall in neighbouring slots and the next
        // row of cubes kRowSlots slots on, so the nine cubes around a sample take
        // nine slots, and a row of samples spanning fewer than kRowSlots - 1
        // cubes keeps its three rows of cubes in slots of their own, where the
        // next row of samples finds them again instead of drawing them anew.
        constexpr uint32_t kRowSlots = 1229;
        const uint32_t slot = (static_cast<uint32_t>(cubeX) + static_cast<uint32_t>(cubeY) * kRowSlots) &
                              static_cast<uint32_t>(kCacheSize - 1);
        TCube& cube = slots_[slot];
        if (cube.valid && cube.cubeX == cubeX && cube.cubeY == cubeY) return cube;
        return DrawCube(cube, cubeX, cubeY);
    }
    // The weight of point i of a cube of grid type `gridType`.
    static double WeightOf(int32_t gridType, int i) { return gridType == 3 && i == 1 ? double{1.6f} : 1.0; }

    const std::array<TPoint, 3>& Results() const { return results_; }
    // Rnd's state after the last cube examined (0 before any).
    uint32_t LastState() const { return lastState_; }

private:
    // A cube examined by the search and the sample relative to its corner.
    // The nine cubes around a sample lie in nine different cache slots, so
    // the pointers hold for the whole search.
    struct TVisit {
        const TCube* cube;
        float x, y;
    };

    const TCube& DrawCube(TCube& cube, int32_t cubeX, int32_t cubeY) const;
    // Keys of the entries as they are (numbers 0..2), then candidates, then
    // the entries rebuilt from the keys.
    void BeginSearch();
    template <int Power>
    float CheckCubeKeyed(float x, float y, int32_t cubeX, int32_t cubeY);
    float CheckCubeKeyed(float x, float y, int32_t cubeX, int32_t cubeY);
    void EndSearch();
    void Coordinates(int column, int row, float& nx, float& ny) const;
    // The colour of a cellular value (mode 0).
    TAlphaColor CellularColour(float f) const;
    // CellularRow's columns column .. column + 7 through the lane search;
    // false when it could not take them.
    bool CellularLanes(int row, int column, std::array<TAlphaColor, kLaneColumns>& colours);
    TAlphaColor SourceColour(const TPoint& e, const TBitmapData& source, const TBitmapData& layout, int width,
                             int height) const;

    TCellularParams params_;
    float cs_, sn_;
    int powerKind_;  // 1, 2, or 0 for any other power
    std::array<TPoint, 3> results_;
    uint32_t lastState_ = 0;
    TCubeCache ownCache_;
    TCubeCache* cache_;
    TCube* slots_;  // cache_'s
    std::array<uint64_t, 3> keys_{};
    int visits_ = 0;
    // Searches so far that filled all three entries with points.
    int64_t fullSearches_ = 0;
    std::array<TVisit, 9> visit_{};
    std::array<TPoint, 3> before_;
};

template <class Put>
void TCellular::CellularRow(int row, int width, Put&& put)
{
    int column = 0;
    bool lanes = false;
    std::array<TAlphaColor, kLaneColumns> colours;
    if (powerKind_ != 0)
        // The last column is always searched one at a time: it leaves the state.
        for (; column + kLaneColumns < width; column += kLaneColumns) {
            if (CellularLanes(row, column, colours)) {
                lanes = true;
                for (int k = 0; k < kLaneColumns; ++k) put(column + k, colours[k]);
            } else {
                for (int k = 0; k < kLaneColumns; ++k) put(column + k, getPixelCellular(column + k, row));
            }
        }
    const int64_t before = fullSearches_;
    for (; column < width; ++column) put(column, getPixelCellular(column, row));
    // The lanes keep no entries. When no search of the last column filled
    // all three, what it leaves depends on the columns before: run the row
    // again one column at a time from the start.
    if (lanes && fullSearches_ == before) {
        results_.fill(Point);
        for (column = 0; column < width; ++column) put(column, getPixelCellular(column, row));
    }
}

}  // namespace filters::cellular

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;

// The colour ramp of mode 0: built from gradientText when it is not empty,
// else from the four colours (the fourth with alpha 0 when transparent).
struct TCellularRamp {
    std::array<TAlphaColor, 4> colours{};  // begin, middle 1, middle 2, end
    bool transparent = false;
    std::string gradientText;
};

// The pass. source is only read (colours of modes 1 and 2); destination is
// written and governs the size; the caller calls CleanBitmap on it. Mode 0
// builds the ramp first (the other modes do not read it). Modes other than
// 0..2 write no pixel.
void CellularFilter(TBitmap& source, TBitmap& destination, const cellular::TCellularParams& params,
                    const TCellularRamp& ramp = {});

}  // namespace filters
