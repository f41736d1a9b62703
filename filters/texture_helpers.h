// Small safe forms shared by the texture generators of the filter library:
// a scale that can never turn a coordinate into an infinity or a NaN, the
// conversion of a computed level to a byte that clamps in floating point
// before any integer conversion, the neighbour-cube walk of the cellular
// bases, and the count of rows a stoppable pass has done.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/numeric.h"

namespace filters {

// Rows 0..k-1 done, k the first row not reached.
inline int RowsDone(const std::vector<uint8_t>& done)
{
    return static_cast<int>(std::find(done.begin(), done.end(), 0) - done.begin());
}

// A scale of 0 (or one that is not a finite number) acts as 1, the smallest
// scale the sliders give, so that a division by it stays finite.
inline float SafeScale(float scale) { return (scale == 0.0f || !std::isfinite(scale)) ? 1.0f : scale; }

// Trunc(v) limited to 0..255, with the limit taken before the conversion: a
// huge value gives 255, a huge negative one or a NaN gives 0.
inline int32_t ByteOf(double v)
{
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<int32_t>(platform::Trunc(v));
}

// The walk of a cellular basis over the unit cube of (x, y) and its eight
// neighbours. checkCube(fx, fy, cubeX, cubeY) takes the point relative to a
// cube, records that cube's feature points and returns the distance the walk
// tests next; a neighbour is visited only while that distance is beyond the
// point's distance to the neighbour's side. The middle cube of the left
// column does not replace the tested distance (the walk's own rule, kept).
template <class CheckCube>
void WalkNeighbourCubes(float x, float y, CheckCube&& checkCube)
{
    using platform::AddWrap;
    using platform::Single;
    const int32_t ix = platform::Trunc32(x);
    const int32_t iy = platform::Trunc32(y);
    const float fx = Single(static_cast<double>(x) - ix);
    const float fy = Single(static_cast<double>(y) - iy);
    const double up = fy, down = 1.0 - fy, left = fx, right = 1.0 - fx;
    const int32_t xl = AddWrap(ix, -1), xr = AddWrap(ix, 1), yu = AddWrap(iy, -1), yd = AddWrap(iy, 1);
    const float fy1 = Single(static_cast<double>(fy) + 1), fym = Single(static_cast<double>(fy) - 1);
    const float fx1 = Single(static_cast<double>(fx) + 1), fxm = Single(static_cast<double>(fx) - 1);

    float d = checkCube(fx, fy, ix, iy);
    if (d > up) d = checkCube(fx, fy1, ix, yu);
    if (d > down) d = checkCube(fx, fym, ix, yd);
    if (d > left) {
        checkCube(fx1, fy, xl, iy);  // its result does not replace d
        if (d > up) d = checkCube(fx1, fy1, xl, yu);
        if (d > down) d = checkCube(fx1, fym, xl, yd);
    }
    if (d > right) {
        d = checkCube(fxm, fy, xr, iy);
        if (d > up) d = checkCube(fxm, fy1, xr, yu);
        if (d > down) d = checkCube(fxm, fym, xr, yd);
    }
}

// A level that is not a number becomes 0 before it reaches the colour ramp.
inline float FiniteOrZero(float v) { return std::isnan(v) ? 0.0f : v; }

}  // namespace filters

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace filters {

// Working storage lent to the rows of one pass: a row takes an object, uses
// it, gives it back; at most one object per thread is ever made, and all are
// freed with the pool at the end of the call. A thread gets back the object it
// gave last when that one is free, so what the object holds stays in the
// caches of the core that filled it.
template <class T>
class TLoanPool {
public:
    explicit TLoanPool(std::function<std::unique_ptr<T>()> make) : make_(std::move(make)) {}

    std::unique_ptr<T> Take()
    {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                const std::thread::id me = std::this_thread::get_id();
                auto it = free_.end() - 1;
                for (auto own = free_.begin(); own != free_.end(); ++own)
                    if (own->first == me) it = own;
                std::unique_ptr<T> item = std::move(it->second);
                free_.erase(it);
                return item;
            }
        }
        return make_();
    }
    void Give(std::unique_ptr<T> item)
    {
        std::lock_guard lock(mutex_);
        free_.emplace_back(std::this_thread::get_id(), std::move(item));
    }

private:
    std::function<std::unique_ptr<T>()> make_;
    std::mutex mutex_;
    std::vector<std::pair<std::thread::id, std::unique_ptr<T>>> free_;
};

}  // namespace filters
