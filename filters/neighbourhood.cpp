#include "filters/neighbourhood.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/edge_simd.h"
#include "filters/filter_pass.h"
#include "pixel/pixel_core.h"

namespace filters {

using pixel::AlphaComponent;
using pixel::BlueComponent;
using pixel::Color32;
using pixel::GreenComponent;
using pixel::RedComponent;
using pixel::ScopedMap;
using platform::TAlphaColor;
using platform::TBitmapData;
using platform::Trunc;

namespace {

// Sixteen channel bytes (four pixels) at a time.
typedef uint8_t V16 __attribute__((vector_size(16)));
typedef uint32_t V4 __attribute__((vector_size(16)));

inline V16 Load(const TAlphaColor* p)
{
    V16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(TAlphaColor* p, V16 v) { std::memcpy(p, &v, sizeof v); }
inline V16 Max(V16 a, V16 b) { return a > b ? a : b; }
inline V16 Min(V16 a, V16 b) { return a < b ? a : b; }
// Colour bytes of v with the alpha bytes of a.
inline V16 WithAlphaOf(V16 v, V16 a)
{
    const V4 colour = reinterpret_cast<V4>(v) & 0x00FFFFFFu;
    const V4 alpha = reinterpret_cast<V4>(a) & 0xFF000000u;
    return reinterpret_cast<V16>(colour | alpha);
}
// pepperAndSalt on every byte: a true comparison is -1, so subtracting it adds 1.
inline V16 PepperAndSalt(V16 c, V16 a, V16 b)
{
    c -= reinterpret_cast<V16>(c < a);
    c -= reinterpret_cast<V16>(c < b);
    c += reinterpret_cast<V16>(c > a);
    c += reinterpret_cast<V16>(c > b);
    return c;
}

// The frame of the five filters: refresh, equal sizes, both mapped, the
// source in linear order (a snapshot when both names designate one bitmap,
// so every row reads the picture as it was), rows in parallel, each row
// computed by row(y, source pixels, destination row).
template <class Row>
void NeighbourhoodPass(const TBitmap& source, TBitmap& destination, Row&& row)
{
    pixel::RefreshFilter();
    if (source.Width() != destination.Width() || source.Height() != destination.Height()) return;
    TBitmapData sourceData;
    ScopedMap sourceMap(const_cast<TBitmap&>(source), sourceData);  // read only
    if (!sourceMap) return;
    ScopedMap destinationMap(destination, pixel::DstData);
    if (!destinationMap) return;
    std::vector<TAlphaColor> copy;
    const TAlphaColor* pixels = pass::LinearPixels(source, sourceData, copy);
    if (&source == &destination && pixels != copy.data()) {
        copy.assign(pixels, pixels + static_cast<std::ptrdiff_t>(source.Width()) * source.Height());
        pixels = copy.data();
    }
    pass::Rows(source.Height(), true, [&](int y) {
        pass::WithLinearRow(destination, pixel::DstData, y, [&](TAlphaColor* out) { row(y, pixels, out); });
    });
}

uint8_t Channel(TAlphaColor c, int shift) { return static_cast<uint8_t>(c >> shift); }

// Despeckle of one pixel with the tests its position allows.
TAlphaColor DespecklePixel(const TAlphaColor* up, const TAlphaColor* cur, const TAlphaColor* down, int x, bool inY,
                           bool inX)
{
    uint32_t result = cur[x] & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint8_t c = Channel(cur[x], shift);
        if (inY) c = pepperAndSalt(c, Channel(up[x], shift), Channel(down[x], shift));
        if (inX) c = pepperAndSalt(c, Channel(cur[x - 1], shift), Channel(cur[x + 1], shift));
        if (inY && inX) {
            c = pepperAndSalt(c, Channel(up[x - 1], shift), Channel(down[x + 1], shift));
            c = pepperAndSalt(c, Channel(down[x - 1], shift), Channel(up[x + 1], shift));
        }
        result |= static_cast<uint32_t>(c) << shift;
    }
    return result;
}

// Channel-wise maximum or minimum of the 2 x 2 window ending at (x, y).
template <bool kMax>
void ExtremumRow(int y, int width, const TAlphaColor* pixels, TAlphaColor* out)
{
    const TAlphaColor* cur = pixels + static_cast<std::ptrdiff_t>(y) * width;
    const TAlphaColor* up = y > 0 ? cur - width : cur;  // row y - 1, or the row itself when outside
    auto pick = [](V16 a, V16 b) { return kMax ? Max(a, b) : Min(a, b); };
    auto pickScalar = [](TAlphaColor a, TAlphaColor b) {
        return kMax ? pixel::combinePixelsMax(a, b) : pixel::combinePixelsMin(a, b);
    };
    // Column 0: only column 0 of the two rows.
    if (width > 0) out[0] = pickScalar(up[0], cur[0]);
    int x = 1;
    for (; x + 4 <= width; x += 4) {
        const V16 c = Load(cur + x);
        const V16 v = pick(pick(Load(up + x - 1), Load(up + x)), pick(Load(cur + x - 1), c));
        Store(out + x, WithAlphaOf(v, c));
    }
    for (; x < width; ++x) out[x] = pickScalar(pickScalar(pickScalar(up[x - 1], up[x]), cur[x - 1]), cur[x]);
}

// Oil paint's histograms of one channel over a sliding window.
class OilChannel {
public:
    OilChannel(int levels)
        : levels_(levels), count_(static_cast<std::size_t>(levels)), sum_(static_cast<std::size_t>(levels))
    {
    }
    void Reset()
    {
        std::fill(count_.begin(), count_.end(), 0);
        std::fill(sum_.begin(), sum_.end(), 0);
        std::fill(std::begin(filled_), std::end(filled_), 0);
        best_ = 0;
        dirty_ = false;
    }
    void Add(int bucket, int value)
    {
        if (count_[bucket]++ == 0) filled_[bucket >> 6] |= uint64_t{1} << (bucket & 63);
        sum_[bucket] += value;
        if (!dirty_ && (count_[bucket] > count_[best_] || (count_[bucket] == count_[best_] && bucket < best_)))
            best_ = bucket;
    }
    // One value leaves the window and another enters: in one bucket only
    // the sum changes.
    void Replace(int oldBucket, int oldValue, int newBucket, int newValue)
    {
        if (oldBucket == newBucket) {
            sum_[oldBucket] += newValue - oldValue;
            return;
        }
        Remove(oldBucket, oldValue);
        Add(newBucket, newValue);
    }
    void Remove(int bucket, int value)
    {
        if (--count_[bucket] == 0) filled_[bucket >> 6] &= ~(uint64_t{1} << (bucket & 63));
        sum_[bucket] -= value;
        if (bucket == best_) dirty_ = true;
    }
    // sum div count of the fullest bucket (the lowest on equal counts).
    int Mean()
    {
        if (dirty_) {
            // The fullest among the filled buckets; an empty window has none and keeps bucket 0.
            int best = 0;
            int32_t most = count_[0];
            for (int w = 0; w < 4; ++w)
                for (uint64_t bits = filled_[w]; bits != 0; bits &= bits - 1) {
                    const int b = w * 64 + std::countr_zero(bits);
                    if (count_[b] > most) {
                        most = count_[b];
                        best = b;
                    }
                }
            best_ = best;
            dirty_ = false;
        }
        return count_[best_] == 0 ? 0 : static_cast<int>(sum_[best_] / count_[best_]);
    }

private:
    int levels_;
    std::vector<int32_t> count_;
    std::vector<int64_t> sum_;
    uint64_t filled_[4] = {0, 0, 0, 0};
    int best_ = 0;
    bool dirty_ = false;
};

// One row of EdgeFilter per channel through the separable sums (see there):
// `one` and `two` hold Trunc(amount x v) and Trunc(2 amount x v), value(h, v)
// gives the channel of the horizontal and vertical sums.
template <class Int, class Value>
void EdgeRow(const TAlphaColor* up, const TAlphaColor* cur, const TAlphaColor* down, int width, const Int* one,
             const Int* two, TAlphaColor* out, Value&& value)
{
    // The looked-up values of the three rows with one replicated column on each side.
    thread_local std::vector<Int> buffer;
    const std::size_t n = static_cast<std::size_t>(width) + 2;
    buffer.resize(6 * n);
    Int* u1 = buffer.data();
    Int* c2 = u1 + n;
    Int* d1 = c2 + n;
    Int* u2 = d1 + n;
    Int* d2 = u2 + n;
    Int* smooth = d2 + n;  // the vertical (1, 2, 1) smoothing per column
    for (int x = 0; x < width; ++x) out[x] = cur[x] & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        for (int x = 0; x < width; ++x) {
            const uint32_t a = (up[x] >> shift) & 0xFFu, b = (cur[x] >> shift) & 0xFFu, c = (down[x] >> shift) & 0xFFu;
            u1[x + 1] = one[a];
            u2[x + 1] = two[a];
            c2[x + 1] = two[b];
            d1[x + 1] = one[c];
            d2[x + 1] = two[c];
        }
        for (Int* row : {u1, c2, d1, u2, d2}) {
            row[0] = row[1];
            row[width + 1] = row[width];
        }
        for (std::size_t x = 0; x < n; ++x) smooth[x] = u1[x] + c2[x] + d1[x];
        for (int x = 0; x < width; ++x) {
            const Int h = smooth[x + 2] - smooth[x];
            const Int v = (d1[x] + d2[x + 1] + d1[x + 2]) - (u1[x] + u2[x + 1] + u1[x + 2]);
            out[x] |= static_cast<uint32_t>(value(h, v)) << shift;
        }
    }
}

}  // namespace

uint8_t pepperAndSalt(uint8_t c, uint8_t a, uint8_t b)
{
    if (c < a) ++c;
    if (c < b) ++c;
    if (c > a) --c;
    if (c > b) --c;
    return c;
}

void DespeckleFilter(const TBitmap& source, TBitmap& destination)
{
    const int width = source.Width();
    const int height = source.Height();
    NeighbourhoodPass(source, destination, [&](int y, const TAlphaColor* pixels, TAlphaColor* out) {
        const TAlphaColor* cur = pixels + static_cast<std::ptrdiff_t>(y) * width;
        const bool inY = y > 0 && y < height - 1;
        const TAlphaColor* up = inY ? cur - width : cur;
        const TAlphaColor* down = inY ? cur + width : cur;
        if (!inY) {
            for (int x = 0; x < width; ++x) out[x] = DespecklePixel(up, cur, down, x, false, x > 0 && x < width - 1);
            return;
        }
        if (width > 0) out[0] = DespecklePixel(up, cur, down, 0, true, false);
        int x = 1;
        for (; x + 4 <= width - 1; x += 4) {
            const V16 c0 = Load(cur + x);
            V16 c = PepperAndSalt(c0, Load(up + x), Load(down + x));
            c = PepperAndSalt(c, Load(cur + x - 1), Load(cur + x + 1));
            c = PepperAndSalt(c, Load(up + x - 1), Load(down + x + 1));
            c = PepperAndSalt(c, Load(down + x - 1), Load(up + x + 1));
            Store(out + x, WithAlphaOf(c, c0));
        }
        for (; x < width; ++x) out[x] = DespecklePixel(up, cur, down, x, true, x < width - 1);
    });
}

void OilFilter(const TBitmap& source, TBitmap& destination, int32_t range, int32_t levels)
{
    const int width = source.Width();
    const int height = source.Height();
    // A window reaching past every side of the picture holds the whole
    // picture, so ranges beyond the larger side change nothing; more than 256
    // levels put every value in a bucket of its own, as 256 does.
    const int r = std::clamp(range, 1, std::max(1, std::max(width, height)));
    const int n = std::clamp(levels, 1, 256);
    NeighbourhoodPass(source, destination, [&](int y, const TAlphaColor* pixels, TAlphaColor* out) {
        const int top = std::max(0, y - r);
        const int bottom = std::min(height - 1, y + r - 1);
        OilChannel channels[3] = {OilChannel(n), OilChannel(n), OilChannel(n)};
        for (auto& c : channels) c.Reset();
        auto column = [&](int x, bool add) {
            for (int row = top; row <= bottom; ++row) {
                const TAlphaColor p = pixels[static_cast<std::ptrdiff_t>(row) * width + x];
                for (int k = 0; k < 3; ++k) {
                    const int v = static_cast<int>((p >> (16 - 8 * k)) & 0xFFu);
                    const int bucket = v * n / 256;
                    if (add)
                        channels[k].Add(bucket, v);
                    else
                        channels[k].Remove(bucket, v);
                }
            }
        };
        for (int x = 0; x <= std::min(r - 1, width - 1); ++x) column(x, true);
        for (int x = 0; x < width; ++x) {
            const int leaving = x - r - 1, entering = x + r;
            if (leaving >= 0 && entering < width) {
                for (int row = top; row <= bottom; ++row) {
                    const TAlphaColor* p = pixels + static_cast<std::ptrdiff_t>(row) * width;
                    for (int k = 0; k < 3; ++k) {
                        const int shift = 16 - 8 * k;
                        const int vo = static_cast<int>((p[leaving] >> shift) & 0xFFu);
                        const int vn = static_cast<int>((p[entering] >> shift) & 0xFFu);
                        channels[k].Replace(vo * n / 256, vo, vn * n / 256, vn);
                    }
                }
            } else {
                if (leaving >= 0) column(leaving, false);
                if (entering < width) column(entering, true);
            }
            const TAlphaColor last = pixels[static_cast<std::ptrdiff_t>(bottom) * width + std::min(width - 1, x + r)];
            out[x] = Color32(channels[0].Mean(), channels[1].Mean(), channels[2].Mean(), AlphaComponent(last));
        }
    });
}

void MaximumFilter(const TBitmap& source, TBitmap& destination)
{
    const int width = source.Width();
    NeighbourhoodPass(source, destination, [&](int y, const TAlphaColor* pixels, TAlphaColor* out) {
        ExtremumRow<true>(y, width, pixels, out);
    });
}

void MinimumFilter(const TBitmap& source, TBitmap& destination)
{
    const int width = source.Width();
    NeighbourhoodPass(source, destination, [&](int y, const TAlphaColor* pixels, TAlphaColor* out) {
        ExtremumRow<false>(y, width, pixels, out);
    });
}

void EdgeFilter(const TBitmap& source, TBitmap& destination, float amount)
{
    const int width = source.Width();
    const int height = source.Height();
    // Trunc(k x amount x v) for the kernel weights k = 1 and 2 (the weights
    // -1 and -2 give the negated values, 0 gives 0; a NaN or infinite amount
    // raises the invalid-operation error here, as in the sums).
    int64_t one[256], two[256];
    const double a1 = platform::Single(1.0 * amount), a2 = platform::Single(2.0 * amount);
    (void)Trunc(0.0 * amount);
    for (int v = 0; v < 256; ++v) {
        one[v] = Trunc(a1 * v);
        two[v] = Trunc(a2 * v);
    }
    // clamp(Trunc(sqrt(q) / 1.8)) for every squared magnitude q up to the
    // first that gives 255 (the value never falls as q grows).
    std::vector<uint8_t> magnitude;
    magnitude.reserve(210682);
    for (int64_t q = 0;; ++q) {
        const int64_t v = Trunc(std::sqrt(static_cast<double>(q)) / 1.8);
        if (v >= 255) break;
        magnitude.push_back(static_cast<uint8_t>(v));
    }
    const int64_t limit = static_cast<int64_t>(magnitude.size());
    auto magnitudeOf = [&magnitude, limit](int64_t q) -> uint32_t {
        return q < limit ? magnitude[static_cast<std::size_t>(q)] : 255u;
    };
    auto value = [&](int64_t h, int64_t v) -> uint32_t {
        if (h >= (int64_t{1} << 26) || h <= -(int64_t{1} << 26) || v >= (int64_t{1} << 26) || v <= -(int64_t{1} << 26))
            return 255;
        return magnitudeOf(h * h + v * v);
    };
    // The kernels are separable into a smoothing (1, 2, 1) across and a
    // difference (-1, 0, 1) along: with A1 = Trunc(amount x v) and
    // A2 = Trunc(2 amount x v) looked up once per pixel of the three rows,
    //   horizontal = P(x + 1) - P(x - 1), P = A1(up) + A2(row) + A1(down) per column,
    //   vertical   = S(down) - S(up),     S = A1(x - 1) + A2(x) + A1(x + 1) per row,
    // the same integer sums as term by term. Sums stay in 32 bits while
    // 8 x |A2| < 2^15 (amounts up to about 8); larger amounts take 64 bits.
    const bool narrow = two[255] < 4096 && two[255] > -4096;
    int32_t one32[256], two32[256];
    for (int v = 0; v < 256; ++v) {
        one32[v] = narrow ? static_cast<int32_t>(one[v]) : 0;
        two32[v] = narrow ? static_cast<int32_t>(two[v]) : 0;
    }
    // Whole-number weights (amount 1, 2, ...) make the looked-up values
    // k1 x v and k2 x v: the sums go eight pixels at a time.
    bool linear = narrow;
    for (int v = 0; v < 256 && linear; ++v) linear = one32[v] == v * one32[1] && two32[v] == v * two32[1];
    // One pixel through the tables, the border replicated.
    auto edgePixel = [&](const TAlphaColor* up, const TAlphaColor* cur, const TAlphaColor* down, int x) {
        const int l = std::max(x - 1, 0), r = std::min(x + 1, width - 1);
        TAlphaColor result = cur[x] & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            auto at = [shift](const int32_t* table, const TAlphaColor* row, int i) {
                return table[(row[i] >> shift) & 0xFFu];
            };
            const int32_t h = (at(one32, up, r) + at(two32, cur, r) + at(one32, down, r)) -
                              (at(one32, up, l) + at(two32, cur, l) + at(one32, down, l));
            const int32_t v = (at(one32, down, l) + at(two32, down, x) + at(one32, down, r)) -
                              (at(one32, up, l) + at(two32, up, x) + at(one32, up, r));
            result |= magnitudeOf(h * h + v * v) << shift;
        }
        return result;
    };
    NeighbourhoodPass(source, destination, [&](int y, const TAlphaColor* pixels, TAlphaColor* out) {
        const TAlphaColor* cur = pixels + static_cast<std::ptrdiff_t>(y) * width;
        const TAlphaColor* up = y > 0 ? cur - width : cur;
        const TAlphaColor* down = y < height - 1 ? cur + width : cur;
        if (linear) {
            const int done = static_cast<int>(edge_simd::LinearRow(up, cur, down, static_cast<std::size_t>(width),
                                                                   one32[1], two32[1], magnitude.data(), limit, out));
            out[0] = edgePixel(up, cur, down, 0);
            for (int x = std::max(done + 1, 1); x < width; ++x) out[x] = edgePixel(up, cur, down, x);
        } else if (narrow)
            EdgeRow<int32_t>(up, cur, down, width, one32, two32, out,
                             [&](int32_t h, int32_t v) { return magnitudeOf(h * h + v * v); });
        else
            EdgeRow<int64_t>(up, cur, down, width, one, two, out, value);
    });
}

}  // namespace filters
