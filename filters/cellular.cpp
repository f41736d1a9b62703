/*
 * Finds the three scattered points nearest to a pixel in noise space and turns their distances or
 * positions into a colour. CellularFilter prepares the shared tables, the colour ramp and the
 * bitmap maps, then gives each row its own TCellular with a borrowed cube cache. There Coordinates
 * places the pixel, and evaluate opens a search, merges the neighbouring cubes one by one and
 * closes it; results_ is current only after that close. InitCellular has to run before a cube of
 * grid type 0 is drawn. At the end the last finished row passes its results and generator state to
 * the globals.
 */
#include "filters/cellular.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <optional>

#include "filters/cellular_simd.h"
#include "filters/noise.h"
#include "filters/random_stream.h"
#include "filters/texture_helpers.h"
#include "pixel/gradient.h"
#include "pixel/services.h"

namespace filters::cellular {

using platform::AddWrap;
using platform::MulWrap;
using platform::Single;

// Written outside the parallel pass; while the rows run, each search keeps its entries in its own
// results_.
std::vector<TPoint> results;
const TPoint Point{};
std::vector<uint8_t> probabilities;

namespace {

constexpr double kFar = 1e14;              // distance of an empty entry
constexpr int kMaxOddFrequency = 1 << 20;  // bound of the odd-frequency sum

// Grid types outside 0..4 are drawn as the square grid.
int32_t GridOf(int32_t gridType) { return gridType >= 0 && gridType <= 4 ? gridType : 1; }

}  // namespace

// Builds a table that turns a uniform draw into a Poisson count of mean 2.5, each count filling a
// share of the 8192 slots equal to its probability. Count 0 has probability 0.0821 and fills slots
// 0 to 671, count 1 fills 672 to 2352. The few slots at the end that counts 0 to 9 do not reach
// keep 0.
void InitCellular()
{
    results.assign(3, Point);
    probabilities.assign(8192, 0);
    float factorial = 1.0f;
    float total = 0.0f;
    for (int i = 0; i < 10; ++i) {
        if (i > 1) factorial = Single(static_cast<double>(factorial) * i);
        const float probability =
            Single(static_cast<double>(Single(std::pow(2.5, static_cast<double>(i)))) * std::exp(-2.5) / factorial);
        // The range starts where the previous count's range ended, because both ends come from the
        // same running total; no slot is skipped or filled twice.
        const int64_t start = platform::Trunc(static_cast<double>(total) * 8192);
        total = Single(static_cast<double>(total) + probability);
        const int64_t end = platform::Trunc(static_cast<double>(total) * 8192);
        for (int64_t k = start; k < end && k < 8192; ++k) probabilities[k] = static_cast<uint8_t>(i);
    }
}

// Works on a corrected copy of the parameters, so later code can divide by the scale. A cache
// passed in must outlive this object. DrawCube records a cube's coordinates but not its grid type
// or randomness, so only searches that agree on these may share a cache.
TCellular::TCellular(const TCellularParams& params, TCubeCache* cache) : params_(params), cache_(cache)
{
    if (!cache_) {
        ownCache_.resize(kCacheSize);
        cache_ = &ownCache_;
    }
    // Points into the vector, which therefore must not be resized while this object is in use.
    slots_ = cache_->data();
    params_.scale = SafeScale(params_.scale);
    params_.gridType = GridOf(params_.gridType);
    cs_ = Single(std::cos(static_cast<double>(params_.angle)));
    sn_ = Single(std::sin(static_cast<double>(params_.angle)));
    // Exact comparisons: only 1 and 2 get the short formulas, and a power such as 2.5 takes the
    // general one.
    powerKind_ = params_.distancePower == 1.0f ? 1 : params_.distancePower == 2.0f ? 2 : 0;
    results_.fill(Point);
}

// Overwrites a cache slot with the points of one cube. The seed depends on the coordinates alone,
// so a cube drawn again, in another row or on another thread, gets the same points.
const TCellular::TCube& TCellular::DrawCube(TCube& cube, int32_t cubeX, int32_t cubeY) const
{
    cube.valid = true;
    cube.cubeX = cubeX;
    cube.cubeY = cubeY;
    // Wrapping arithmetic, because the products for far cubes leave the int32_t range and signed
    // overflow would be undefined.
    TRandomStream rnd(static_cast<uint32_t>(AddWrap(MulWrap(AddWrap(noise::KRandom, 571), cubeX), MulWrap(23, cubeY))));
    const int32_t type = params_.gridType;
    const float randomness = params_.randomness;
    int count = 0;
    switch (type) {
        case 0:
            // The mask keeps the index inside the 8192 entries.
            count = probabilities[static_cast<size_t>(rnd.Random(8191) & 8191)];
            break;
        case 1:
        case 2:
            count = 1;
            break;
        default:
            count = 2;
            break;
    }
    cube.count = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        float px = 0.0f, py = 0.0f;
        switch (type) {
            case 0:
                px = Single(rnd.Random());
                py = Single(rnd.Random());
                break;
            case 1:
                px = py = 0.5f;
                // Randomness 0.5 spreads the point between 0.25 and 0.75 of the cube. At 0 nothing
                // is drawn, and endState stays at the seed.
                if (randomness != 0.0f) {
                    px = Single(0.5 + static_cast<double>(randomness) * (rnd.Random() - 0.5));
                    py = Single(0.5 + static_cast<double>(randomness) * (rnd.Random() - 0.5));
                }
                break;
            case 2:
                px = 0.75f;
                // Odd columns sit half a cube lower, which staggers the grid; the bit test also
                // holds for negative columns.
                py = (cubeX & 1) == 0 ? 0.0f : 0.5f;
                break;
            case 3:
                if (i == 0) {
                    px = py = 0.207f;
                } else {
                    px = py = 0.707f;  // weighs 1.6 (WeightOf)
                }
                break;
            default:
                // Alternate rows mirror the pair from left to right.
                if ((cubeY & 1) == 0) {
                    px = i == 0 ? 0.25f : 0.75f;
                    py = i == 0 ? 0.35f : 0.65f;
                } else {
                    px = i == 0 ? 0.75f : 0.25f;
                    py = i == 0 ? 0.35f : 0.65f;
                }
                break;
        }
        // These grids are displaced by noise at the point's own position instead of by draws from
        // rnd.
        if (type >= 2 && randomness != 0.0f) {
            px = Single(px + static_cast<double>(randomness) *
                                 noise::noise2(Single(271.0 * (static_cast<double>(cubeX) + px)),
                                               Single(271.0 * (static_cast<double>(cubeY) + py))));
            // Uses px as already moved above, so exchanging the two statements would change the
            // picture.
            py = Single(py + static_cast<double>(randomness) *
                                 noise::noise2(Single(271.0 * (static_cast<double>(cubeX) + px) + 89.0),
                                               Single(271.0 * (static_cast<double>(cubeY) + py) + 137.0)));
        }
        cube.px[i] = px;
        cube.py[i] = py;
    }
    // Reading the points in pairs loads one entry too many when the count is odd. Infinity there
    // gives an infinite distance, which can never be among the nearest.
    for (int i = count; i < 10; ++i) {
        cube.px[i] = std::numeric_limits<float>::infinity();
        cube.py[i] = std::numeric_limits<float>::infinity();
    }
    // Kept with the cube so that a search finding it in the cache still reports the generator
    // state its drawing left.
    cube.endState = rnd.State();
    return cube;
}

namespace {

// The float bits of an entry's distance as a key: every distance the search
// makes is a float; the empty entry's 1e14 becomes the float it rounds up
// to, which no distance below 1e14 reaches and which, as a float, is what
// the search hands back for an empty third entry.
inline uint32_t DistanceBits(double distance)
{
    // Bit patterns of non-negative floats order as their values do: 1.0 is 0x3F800000 and 2.0 is
    // 0x40000000. The search can therefore compare whole keys as integers.
    const float f = Single(distance);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline float DistanceOfKey(uint64_t key)
{
    const uint32_t bits = static_cast<uint32_t>(key >> 32);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

// Saves the present entries and gives each a key, the distance in the upper half and its number 0
// to 2 in the lower, so equal distances keep their order. The entries must be in ascending order,
// since the merging relies on k0 < k1 < k2. It also restarts the visit count, so it comes before
// the first cube of a search.
void TCellular::BeginSearch()
{
    before_ = results_;
    for (int k = 0; k < 3; ++k) keys_[k] = (static_cast<uint64_t>(DistanceBits(results_[k].distance)) << 32) | k;
    visits_ = 0;
}

template <int Power>
inline float TCellular::CheckCubeKeyed(float x, float y, int32_t cubeX, int32_t cubeY)
{
    const TCube& cube = CubeAt(cubeX, cubeY);
    lastState_ = cube.endState;
    uint64_t k0 = keys_[0], k1 = keys_[1], k2 = keys_[2];
    // A candidate's number: the visit and the point within the cube, above
    // the numbers 0..2 of the entries as they were.
    const int visit = visits_++;
    // EndSearch reads the winner's position through this pointer, so the cube's slot must not be
    // redrawn for another cube before the search is closed.
    visit_[static_cast<size_t>(visit)] = {&cube, x, y};
    // The distances of the cube's points, two at a time where SSE2 is there
    // (the same double operations and roundings to float as one at a time).
    const int count = cube.count;
    const bool weighted = params_.gridType == 3;
    alignas(16) std::array<float, 10> ds;
#if defined(__SSE2__)
    if constexpr (Power != 0) {
        const __m128d sign = _mm_set1_pd(-0.0), sx = _mm_set1_pd(x), sy = _mm_set1_pd(y);
        const __m128 signf = _mm_set1_ps(-0.0f), sxf = _mm_set1_ps(x), syf = _mm_set1_ps(y);
        // The arguments run from high lane to low, so point 0 meets WeightOf(3, 0). One constant
        // pair is enough because grid type 3 has exactly two points.
        const __m128d w = _mm_set_pd(WeightOf(3, 1), WeightOf(3, 0));  // the octagonal grid's pair
        auto pair = [](const float* p) {
            return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        };
        // An odd count reads and stores one entry past the last point. The largest count is 9, so
        // that is at most index 9, the last of the ten.
        for (int i = 0; i < count; i += 2) {
            __m128d dxd, dyd;
            if (weighted) {
                // Clearing the sign bit gives the absolute value. The weight is applied to the
                // double difference before the rounding to float, as in the scalar code; rounding
                // earlier could change the last digit.
                const __m128d ax = _mm_andnot_pd(sign, _mm_sub_pd(sx, _mm_cvtps_pd(pair(&cube.px[i]))));
                const __m128d ay = _mm_andnot_pd(sign, _mm_sub_pd(sy, _mm_cvtps_pd(pair(&cube.py[i]))));
                dxd = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(ax, w)));
                dyd = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(ay, w)));
            } else {
                // A float difference rounds as the double one rounded to
                // float does (a double holds twice a float's digits and more).
                dxd = _mm_cvtps_pd(_mm_andnot_ps(signf, _mm_sub_ps(sxf, pair(&cube.px[i]))));
                dyd = _mm_cvtps_pd(_mm_andnot_ps(signf, _mm_sub_ps(syf, pair(&cube.py[i]))));
            }
            __m128d d;
            if constexpr (Power == 1)
                d = _mm_add_pd(dxd, dyd);
            else
                d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dxd, dxd), _mm_mul_pd(dyd, dyd)));
            _mm_storel_pi(reinterpret_cast<__m64*>(&ds[i]), _mm_cvtpd_ps(d));
        }
    } else
#endif
    {
        const double p = params_.distancePower;
        for (int i = 0; i < count; ++i) {
            const double w = weighted ? WeightOf(3, i) : 1.0;
            const float dx = Single(std::fabs(static_cast<double>(x) - cube.px[i]) * w);
            const float dy = Single(std::fabs(static_cast<double>(y) - cube.py[i]) * w);
            float d;
            // Offsets 3 and 4 give 7 with power 1 and 5 with power 2. In the general case, offsets
            // 4 and 9 with power 0.5 give (2 + 3) squared = 25.
            if constexpr (Power == 1)
                d = Single(static_cast<double>(dx) + dy);
            else if constexpr (Power == 2)
                d = Single(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
            else
                d = Single(std::pow(static_cast<double>(Single(std::pow(static_cast<double>(dx), p))) +
                                        Single(std::pow(static_cast<double>(dy), p)),
                                    1.0 / p));
            ds[i] = d;
        }
    }
    // Sixteen numbers per visit leave room for the at most ten points of a cube. Point 5 of visit
    // 2 gets 3 + 32 + 5 = 40, and EndSearch recovers visit 37 / 16 = 2 and point 37 % 16 = 5.
    const uint32_t first = 3 + static_cast<uint32_t>(visit) * 16;
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &ds[i], sizeof bits);
        // The new key is above every key of the same distance (its number is
        // the largest so far): it enters only where its distance is strictly
        // smaller, as the plain insertion does. The three smallest of
        // k0 < k1 < k2 and key, in order, each from the keys before.
        const uint64_t key = (static_cast<uint64_t>(bits) << 32) | (first + static_cast<uint32_t>(i));
        // With distances 2, 5, 9 and a new 4, m2 = max(5, min(9, 4)) = 5 and m1 = max(2, min(5,
        // 4)) = 4, leaving 2, 4, 5. Both are computed before k0 and k1 change, as they need the
        // old values.
        const uint64_t m2 = std::max(k1, std::min(k2, key));
        const uint64_t m1 = std::max(k0, std::min(k1, key));
        k0 = std::min(k0, key);
        k1 = m1;
        k2 = m2;
    }
    keys_ = {k0, k1, k2};
    return DistanceOfKey(k2);
}

// Chooses the formula for a single cube; evaluate makes this choice once per search instead of
// once per cube.
float TCellular::CheckCubeKeyed(float x, float y, int32_t cubeX, int32_t cubeY)
{
    switch (powerKind_) {
        case 1:
            return CheckCubeKeyed<1>(x, y, cubeX, cubeY);
        case 2:
            return CheckCubeKeyed<2>(x, y, cubeX, cubeY);
        default:
            return CheckCubeKeyed<0>(x, y, cubeX, cubeY);
    }
}

// Turns the three winning keys back into full entries. Offsets and positions are worked out here
// for the winners alone, which spares the search from carrying them for each candidate.
void TCellular::EndSearch()
{
    if (static_cast<uint32_t>(keys_[2]) >= 3) ++fullSearches_;  // the third is a point: so are the others
    for (int k = 0; k < 3; ++k) {
        const uint32_t n = static_cast<uint32_t>(keys_[k]);
        if (n < 3) {
            // Read from before_ because earlier turns of the loop may have replaced the entry in
            // results_. When a new point enters second, the old second entry moves to third after
            // its place has been overwritten.
            results_[k] = before_[n];
            continue;
        }
        // The winner's offsets again, as the search computed them.
        const TVisit& v = visit_[(n - 3) / 16];
        const int i = static_cast<int>((n - 3) % 16);
        TPoint& e = results_[k];
        e = before_[k];  // index and the cube fields are carried unchanged
        e.distance = DistanceOfKey(keys_[k]);
        const double w = WeightOf(params_.gridType, i);
        e.dx = Single(std::fabs(static_cast<double>(v.x) - v.cube->px[i]) * w);
        e.dy = Single(std::fabs(static_cast<double>(v.y) - v.cube->py[i]) * w);
        // The position in noise space, cube plus offset, from which SourceColour later finds the
        // pixel.
        e.x = Single(static_cast<double>(v.cube->cubeX) + v.cube->px[i]);
        e.y = Single(static_cast<double>(v.cube->cubeY) + v.cube->py[i]);
    }
}

// Continues from the entries already in results_ and does not reset their distances, so successive
// calls gather the nearest points over several cubes.
float TCellular::checkCube(float x, float y, int32_t cubeX, int32_t cubeY)
{
    BeginSearch();
    const float third = CheckCubeKeyed(x, y, cubeX, cubeY);
    EndSearch();
    return third;
}

// Searches afresh around one point and returns the three distances weighted by the coefficients:
// 1, 0, 0 gives the nearest distance, and -1, 1, 0 the gap between the first two. With fewer than
// three points found, the far distance of an empty entry enters the sum.
float TCellular::evaluate(float x, float y)
{
    // Only the distances are reset; an entry that no point replaces keeps its other fields from
    // the previous search.
    for (TPoint& e : results_) e.distance = kFar;
    BeginSearch();
    auto walk = [this, x, y](auto power) {
        WalkNeighbourCubes(x, y, [this](float fx, float fy, int32_t cubeX, int32_t cubeY) {
            return CheckCubeKeyed<decltype(power)::value>(fx, fy, cubeX, cubeY);
        });
    };
    switch (powerKind_) {
        case 1:
            walk(std::integral_constant<int, 1>());
            break;
        case 2:
            walk(std::integral_constant<int, 2>());
            break;
        default:
            walk(std::integral_constant<int, 0>());
            break;
    }
    EndSearch();
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) sum += static_cast<double>(params_.coefficients[k]) * results_[k].distance;
    return Single(sum);
}

// Adds searches at the odd frequencies 1, 3, 5 and so on, each divided by its frequency.
// Afterwards results_ belongs to the highest frequency used, not to the plain sample.
float TCellular::turbulence2(float x, float y, float octaves)
{
    float t = 0.0f;
    int32_t f = 1;
    do {
        t = Single(
            t +
            static_cast<double>(evaluate(Single(static_cast<double>(f) * x), Single(static_cast<double>(f) * y))) / f);
        // The first term is computed whatever the bound. Octaves 4 gives frequencies 1 and 3, and
        // an infinite value stops at kMaxOddFrequency before f can overflow.
        f += 2;
    } while (f < octaves && f < kMaxOddFrequency);  // a NaN bound ends the sum too
    return t;
}

// Rotates the pixel, divides by the scale and shifts by 1000; the stretch acts on ny alone. At
// angle 0, scale 16 and stretch 1, column 32 and row 8 become 1002 and 1000.5. The roundings to
// float in between are part of the result, so merging steps can move a sample slightly.
void TCellular::Coordinates(int column, int row, float& nx, float& ny) const
{
    const float a =
        Single(Single(static_cast<double>(cs_) * column) + static_cast<double>(Single(sn_ * static_cast<double>(row))));
    nx = Single(static_cast<double>(Single(a / static_cast<double>(params_.scale))) + 1000.0);
    const float b = Single(Single(static_cast<double>(-sn_) * column) +
                           static_cast<double>(Single(cs_ * static_cast<double>(row))));
    const float bs = Single(b / static_cast<double>(params_.scale));
    ny = Single(static_cast<double>(Single(static_cast<double>(bs) * params_.stretch)) + 1000.0);
}

TAlphaColor TCellular::getPixelCellular(int column, int row)
{
    float nx, ny;
    Coordinates(column, row, nx, ny);
    // One octave in turbulence2 would give the same single term, so this only shortens the way.
    return CellularColour(params_.turbulence == 1.0f ? evaluate(nx, ny) : turbulence2(nx, ny, params_.turbulence));
}

// Colours several neighbouring columns in one go. False means that colours has not been written
// and the columns have to be computed singly.
bool TCellular::CellularLanes(int row, int column, std::array<TAlphaColor, kLaneColumns>& colours)
{
    std::array<double, kLaneColumns> nx, ny, value;
    for (int k = 0; k < kLaneColumns; ++k) {
        float x, y;
        // The lanes start from the same rounded coordinates as the single-pixel path, which keeps
        // the two comparable.
        Coordinates(column + k, row, x, y);
        nx[k] = x;
        ny[k] = y;
    }
    simd::TLaneSettings settings;
    settings.power = powerKind_;
    settings.weighted = params_.gridType == 3;  // only the octagonal grid weighs a point other than 1
    settings.single = params_.turbulence == 1.0f;
    if (!settings.single) {
        // The terms of turbulence2's sum.
        settings.terms = 0;
        // Must count as turbulence2 does, or the lanes would differ from single pixels; turbulence
        // 4 gives two terms.
        int32_t f = 1;
        do {
            ++settings.terms;
            f += 2;
        } while (f < params_.turbulence && f < kMaxOddFrequency);
    }
    for (int j = 0; j < 3; ++j) settings.coefficients[j] = params_.coefficients[j];
    try {
        if (!simd::Values(*this, settings, nx.data(), ny.data(), value.data())) return false;
    } catch (...) {
        return false;  // the columns one at a time meet the error where they should
    }
    for (int k = 0; k < kLaneColumns; ++k) colours[k] = CellularColour(static_cast<float>(value[k]));
    return true;
}

// Without the colour ramp, near is bright: with amount 1, f = 0 gives white, and 0.5 or more gives
// black because f is doubled first.
TAlphaColor TCellular::CellularColour(float f) const
{
    f = Single(static_cast<double>(f) * 2.0);
    f = Single(static_cast<double>(f) * params_.amount);
    if (params_.useColour) return pixel::colormap_getColor2(FiniteOrZero(f));
    // Clamped before the conversion: the 1e14 of an empty neighbourhood gives 0.
    const int32_t v = ByteOf(255.0 - static_cast<double>(f) * 255.0);
    return pixel::Color32(v, v, v, 255);
}

// Takes the picture's colour at a found point by undoing the shift and scale of Coordinates: with
// scale 16, e.x = 1002.5 leads to column 40. Points beyond the picture use its border pixels.
TAlphaColor TCellular::SourceColour(const TPoint& e, const TBitmapData& source, const TBitmapData& layout, int width,
                                    int height) const
{
    auto index = [&](float v, int size) {
        // Limited in floating point first, so a far value cannot wrap.
        const double s = std::clamp((static_cast<double>(v) - 1000.0) * params_.scale, -1.0, static_cast<double>(size));
        return pixel::clamp3(static_cast<int32_t>(platform::Trunc(s)), 0, size - 1);
    };
    const int32_t sx = index(e.x, width);
    const int32_t sy = index(e.y, height);
    if (source.Width == width && source.Height == height) {
        const int64_t index = static_cast<int64_t>(sy) * width + sx;
        const int64_t slot =
            layout.Pitch == 4 * width
                ? index
                : platform::Trunc(static_cast<double>(index) * (static_cast<double>(layout.Pitch) / (4.0 * width)));
        return pixel::PixelAtSlot(source, layout, slot, width);
    }
    // The indices were limited to the given width and height, so a smaller source needs this
    // second limit.
    return source.GetPixel(std::min(sx, source.Width - 1), std::min(sy, source.Height - 1));
}

TAlphaColor TCellular::getPixelCrystallize(int column, int row, const TBitmapData& source, const TBitmapData& layout,
                                           int width, int height)
{
    float nx, ny;
    Coordinates(column, row, nx, ny);
    // The returned sum is not needed; the call is made for the entries it leaves in results_.
    evaluate(nx, ny);
    const float f1 = Single(results_[0].distance);
    const float f2 = Single(results_[1].distance);
    const TAlphaColor v = SourceColour(results_[0], source, layout, width, height);
    const float thickness = params_.edgeThickness;
    float e;
    // The gap f2 - f1 is 0 on the border between two cells and grows inward. Dividing by the
    // thickness makes the seam narrower than its nominal value: with 0.4 it ends at a gap of 0.16.
    if (thickness > 0.0f)
        e = pixel::smoothStep(0.0f, thickness, Single((static_cast<double>(f2) - f1) / thickness));
    else
        e = f2 > f1 ? 1.0f : 0.0f;  // a seam of no width: the limit of a thinning seam
    if (params_.fadeEdges) {
        TAlphaColor w = SourceColour(results_[1], source, layout, width, height);
        // An even blend of both cells, so the colours on the two sides of a border meet without a
        // jump.
        w = pixel::mixColors(0.5f, w, v);
        return pixel::mixColors(e, w, v);
    }
    return pixel::mixColors(e, params_.edgeColour, v);
}

TAlphaColor TCellular::getPixelPointillize(int column, int row, const TBitmapData& source, const TBitmapData& layout,
                                           int width, int height)
{
    float nx, ny;
    Coordinates(column, row, nx, ny);
    evaluate(nx, ny);
    const float f1 = Single(results_[0].distance);
    const TAlphaColor v = SourceColour(results_[0], source, layout, width, height);
    if (params_.fadeEdges) {
        const float f2 = Single(results_[1].distance);
        const TAlphaColor w = SourceColour(results_[1], source, layout, width, height);
        // Two points on the sample itself: the nearest one's colour.
        const float t = f2 > 0.0f ? Single(0.5 * f1 / f2) : 0.0f;
        return pixel::mixColors(t, v, w);
    }
    // Each point is a dot: with thickness 0.4 and fuzziness 0.1 its colour is full up to distance
    // 0.4 and has given way to edgeColour at 0.5.
    const float rim = Single(static_cast<double>(params_.edgeThickness) + params_.fuzziness);
    const float t = Single(1.0 - pixel::smoothStep(params_.edgeThickness, rim, f1));
    return pixel::mixColors(t, params_.edgeColour, v);
}

}  // namespace filters::cellular

namespace filters {

// Mode 0 draws the texture, 1 crystallizes and 2 pointillizes. A higher mode marks no row as done,
// so it writes no pixels and the closing block leaves Rnd and results alone.
void CellularFilter(TBitmap& source, TBitmap& destination, const cellular::TCellularParams& params,
                    const TCellularRamp& ramp)
{
    using namespace cellular;
    pixel::RefreshFilter();
    // Has to finish before the rows start, since their threads read the count table without a
    // lock.
    InitCellular();

    const uint8_t mode = params.mode;
    // Declared outside the branch so that the ramp stays mapped while the rows take colours from
    // it.
    std::optional<pixel::ScopedMap> rampMap;
    if (mode == 0) {
        // A gradient text takes precedence over the four colours. Transparency clears only the
        // alpha of the last one, turning 0xFF204060 into 0x00204060.
        if (!ramp.gradientText.empty())
            pixel::StringToGradient(ramp.gradientText);
        else
            pixel::GenColorMap(ramp.colours[0], ramp.colours[1], ramp.colours[2],
                               ramp.transparent ? (ramp.colours[3] & 0x00FFFFFFu) : ramp.colours[3]);
        if (pixel::Ramp) {
            rampMap.emplace(*pixel::Ramp, pixel::RampData);
            if (!*rampMap) return;
        }
    }

    const int width = destination.Width();
    const int height = destination.Height();
    TBitmapData sourceData;
    pixel::ScopedMap sourceMap(source, sourceData);
    if (!sourceMap) return;
    pixel::ScopedMap destinationMap(destination, pixel::DstData);
    if (!destinationMap) return;

    // Each row's search state, kept so that the last row done hands its
    // results and generator state on, as a one-thread pass leaves them.
    std::vector<uint32_t> rowState(static_cast<size_t>(height), 0);
    std::vector<std::array<TPoint, 3>> rowResults(static_cast<size_t>(height));
    std::vector<uint8_t> rowDone(static_cast<size_t>(height), 0);
    TAlphaColor* slots = pixel::DstData.Slots();
    const TBitmapData& layout = pixel::DstData;
    const bool writes = mode <= 2;
    // One cube cache per thread for the whole pass, freed with the call.
    TLoanPool<TCellular::TCubeCache> caches(
        [] { return std::make_unique<TCellular::TCubeCache>(TCellular::kCacheSize); });
    pixel::PassRowsParallel(height, [&](int r) {
        if (!writes) return;
        // A cache may come back filled by an earlier row. That changes only the work, not the
        // picture, because this pass uses one set of parameters and cubes depend on nothing else
        // but their coordinates.
        std::unique_ptr<TCellular::TCubeCache> cache = caches.Take();
        // A new object per row, so no entries carry over from whichever row the thread handled
        // before.
        TCellular search(params, cache.get());
        if (mode == 0)
            search.CellularRow(r, width, [&](int c, TAlphaColor colour) {
                slots[pixel::Fix(destination, static_cast<int64_t>(r) * width + c)] = colour;
            });
        for (int c = 0; c < width && mode != 0; ++c) {
            TAlphaColor colour;
            if (mode == 1)
                colour = search.getPixelCrystallize(c, r, sourceData, layout, width, height);
            else
                colour = search.getPixelPointillize(c, r, sourceData, layout, width, height);
            slots[pixel::Fix(destination, static_cast<int64_t>(r) * width + c)] = colour;
        }
        rowState[r] = search.LastState();
        rowResults[r] = search.Results();
        // Set last, once the row's state and results are stored for the code after the pass.
        rowDone[r] = 1;
        caches.Give(std::move(cache));
    });
    // A stop leaves rows 0..y-1 done; the last of them hands on its state.
    const int rowsDone = static_cast<int>(std::find(rowDone.begin(), rowDone.end(), 0) - rowDone.begin());
    if (rowsDone > 0 && width > 0) {
        // If a pass of 100 rows stops after 40, this takes the state of row 39.
        pixel::Rnd::RandSeed = static_cast<int32_t>(rowState[rowsDone - 1]);
        results.assign(rowResults[rowsDone - 1].begin(), rowResults[rowsDone - 1].end());
    }
}

}  // namespace filters
