// Small safe forms shared by the texture generators of the filter library:
// a scale that can never turn a coordinate into an infinity or a NaN, and the
// conversion of a computed level to a byte that clamps in floating point
// before any integer conversion.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/numeric.h"

namespace filters {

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

// A level that is not a number becomes 0 before it reaches the colour ramp.
inline float FiniteOrZero(float v) { return std::isnan(v) ? 0.0f : v; }

}  // namespace filters

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace filters {

// Working storage lent to the rows of one pass: a row takes an object, uses
// it, gives it back; at most one object per thread is ever made, and all are
// freed with the pool at the end of the call.
template <class T>
class TLoanPool {
public:
    explicit TLoanPool(std::function<std::unique_ptr<T>()> make) : make_(std::move(make)) {}

    std::unique_ptr<T> Take()
    {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<T> item = std::move(free_.back());
                free_.pop_back();
                return item;
            }
        }
        return make_();
    }
    void Give(std::unique_ptr<T> item)
    {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(item));
    }

private:
    std::function<std::unique_ptr<T>()> make_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> free_;
};

}  // namespace filters
