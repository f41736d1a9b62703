// Numeric helpers with the exact semantics stored presets depend on.
//
// Round is ties-to-even, Trunc rounds toward zero, Floor toward minus
// infinity; a float-to-integer conversion of NaN or of a value outside the
// 64-bit range raises EInvalidOp instead of being undefined. "single" values
// are stored as float before reuse; everything else is double. 32-bit
// wrap-around is done in uint32_t and logical shifts on unsigned values.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace platform {

// The run-time library's invalid floating-point operation error.
class EInvalidOp : public std::runtime_error {
public:
    EInvalidOp() : std::runtime_error("Invalid floating point operation") {}
};

namespace detail {
// 2^63 as a double: every finite double in (-2^63 - 1, 2^63) truncates into int64.
inline constexpr double kTwo63 = 9223372036854775808.0;
inline void CheckInt64Range(double v)
{
    if (!(v >= -kTwo63 && v < kTwo63)) throw EInvalidOp();  // also catches NaN
}
}  // namespace detail

// Round to nearest, exact halves to the even neighbour: Round(2.5) = 2.
inline int64_t Round(double v)
{
    const double r = std::nearbyint(v);  // default rounding mode: ties-to-even
    detail::CheckInt64Range(r);
    return static_cast<int64_t>(r);
}

// Round toward zero.
inline int64_t Trunc(double v)
{
    const double t = std::trunc(v);
    detail::CheckInt64Range(t);
    return static_cast<int64_t>(t);
}

// Round toward minus infinity.
inline int64_t Floor(double v)
{
    const double f = std::floor(v);
    detail::CheckInt64Range(f);
    return static_cast<int64_t>(f);
}

// Round toward plus infinity.
inline int64_t Ceil(double v)
{
    const double c = std::ceil(v);
    detail::CheckInt64Range(c);
    return static_cast<int64_t>(c);
}

// A value stored as single precision before it is used again.
inline float Single(double v) { return static_cast<float>(v); }

// Frac: the fractional part with the sign of the argument.
inline double Frac(double v) { return v - std::trunc(v); }

// 32-bit wrap-around arithmetic on signed values, done in uint32_t.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
inline int32_t AddWrap(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t SubWrap(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t MulWrap(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Logical shifts: the value is taken as an unsigned 32-bit word.
inline uint32_t Shr(uint32_t v, unsigned n) { return n >= 32 ? 0u : v >> n; }
inline uint32_t Shr(int32_t v, unsigned n) { return Shr(static_cast<uint32_t>(v), n); }
inline uint32_t Shl(uint32_t v, unsigned n) { return n >= 32 ? 0u : v << n; }

// Integer div and mod truncating toward zero: C++'s own / and %, named so the
// intent is visible where an integer division is meant.
inline int64_t Div(int64_t a, int64_t b) { return a / b; }
inline int64_t Mod(int64_t a, int64_t b) { return a % b; }

// Round into a 32-bit integer the way an assignment of Round(...) to a 32-bit
// variable does: the 64-bit result keeps its low 32 bits.
inline int32_t Round32(double v) { return Wrap32(Round(v)); }
inline int32_t Trunc32(double v) { return Wrap32(Trunc(v)); }
inline int32_t Floor32(double v) { return Wrap32(Floor(v)); }

// The state of the 32-bit linear congruential generator s -> a s + c after
// `steps` more steps, in O(log steps): the n-th power of the affine map is
// composed by squaring. Exact in 32-bit wrap-around.
constexpr uint32_t JumpLinearCongruential(uint32_t state, uint64_t steps, uint32_t a, uint32_t c)
{
    uint32_t mul = 1, add = 0;  // the map so far: s -> mul s + add
    for (; steps != 0; steps >>= 1) {
        if (steps & 1u) {
            mul = a * mul;
            add = a * add + c;
        }
        c = a * c + c;  // the map of 2^k steps, squared
        a = a * a;
    }
    return mul * state + add;
}

}  // namespace platform
