/*
 * Fills a bitmap with fractal noise: several octaves of a chosen basis function are summed,
 * normalised, shaped by gain and bias, and written as grey or as a gradient colour. The octave
 * weights come first, then a coarse sampling that estimates the range of the sum, and only then
 * the parallel pass over the rows, which needs both. The cellular basis keeps its random points in
 * a cache of cubes, one cache per search at a time. It also tracks a generator state, which the
 * filter stores in the shared RandSeed after the sampling and again after the pass.
 */
#include "filters/fbm_texture.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "filters/noise.h"
#include "filters/random_stream.h"
#include "filters/texture_helpers.h"
#include "pixel/gradient.h"
#include "pixel/pixel_core.h"
#include "pixel/services.h"

namespace filters::fbm {

using platform::AddWrap;
using platform::MulWrap;
using platform::Single;

namespace {
constexpr double kFar = 1e14;
}  // namespace

// The cache is borrowed and must outlive the search; with null, checkCube makes one of its own on
// first use.
TCellularBasis::TCellularBasis(TCubeCache* cache) : cache_(cache) {}

// Merges the four random points of one cube into entries_, the three nearest found so far in
// ascending order, and returns the second distance. cellular must have reset entries_ before the
// first cube of a position.
float TCellularBasis::checkCube(float x, float y, int32_t cubeX, int32_t cubeY)
{
    // Different cubes can share a slot, so the stored key is compared below and a mismatch refills
    // the slot. That costs time but changes no result, because the points depend only on the key.
    const uint32_t slot =
        (static_cast<uint32_t>(cubeX) * 73856093u ^ static_cast<uint32_t>(cubeY) * 19349663u) % kCacheSize;
    if (!cache_) {  // made on first use: the other bases never need it
        ownCache_.resize(kCacheSize);
        cache_ = &ownCache_;
    }
    TCube& cube = (*cache_)[slot];
    if (!(cube.valid && cube.cubeX == cubeX && cube.cubeY == cubeY)) {
        cube.valid = true;
        cube.cubeX = cubeX;
        cube.cubeY = cubeY;
        // The key times the cube's column, then 571 and 23 times its row.
        TRandomStream rnd(
            static_cast<uint32_t>(AddWrap(AddWrap(MulWrap(noise::KRandom, cubeX), 571), MulWrap(23, cubeY))));
        for (int i = 0; i < 4; ++i) {
            cube.px[i] = Single(rnd.Random());
            cube.py[i] = Single(rnd.Random());
        }
        cube.endState = rnd.State();
    }
    // Taken from the cube on a hit as well, so the final state does not depend on what the cache
    // happened to hold.
    lastState_ = cube.endState;
    used_ = true;
    for (int i = 0; i < 4; ++i) {
        const float px = cube.px[i], py = cube.py[i];
        const float dx = Single(std::fabs(static_cast<double>(x) - px));
        const float dy = Single(std::fabs(static_cast<double>(y) - py));
        const double q = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
        // No nearer than the third entry for certain (the margin covers the
        // roundings of the square and the root): dropped without the root.
        if (q > entries_[2].distance * entries_[2].distance * (1.0 + 1e-6)) continue;
        const float d = Single(std::sqrt(q));
        // Finds the first entry farther than d, so a tie goes behind the older one: 0.2, 0.5, 0.9
        // with d = 0.5 gives k = 2 and becomes 0.2, 0.5, 0.5.
        int k = 0;
        while (k < 3 && !(entries_[k].distance > d)) ++k;
        if (k == 3) continue;
        for (int m = 2; m > k; --m) entries_[m] = entries_[m - 1];
        entries_[k].distance = d;
        entries_[k].x = px;
        entries_[k].y = py;
    }
    return Single(entries_[1].distance);
}

float TCellularBasis::cellular(float x, float y, const std::array<float, 2>& coefficients)
{
    for (TEntry& e : entries_) e = TEntry{0, 0, 0, kFar};
    WalkNeighbourCubes(x, y, [this](float fx, float fy, int32_t cubeX, int32_t cubeY) {
        return checkCube(fx, fy, cubeX, cubeY);
    });
    // Coefficients -1 and 1 give the second distance minus the nearest, which is 0 where two
    // points are equally far.
    return Single(static_cast<double>(coefficients[0]) * entries_[0].distance +
                  static_cast<double>(coefficients[1]) * entries_[1].distance);
}

// The weight of each octave, frequency^-H, plus one unused 0 at the end; run_evaluate takes the
// size minus one as the octave count, so the vector must never be empty. H = 1, octaves = 3.7 and
// lacunarity = 2 give 1, 0.5, 0.25, 0: the fraction of octaves is dropped.
std::vector<float> Exponents(float H, float octaves, float lacunarity)
{
    // A negative or non-finite count becomes 0 octaves, which makes run_evaluate return 0.
    const int64_t whole = std::isfinite(octaves) ? std::max<int64_t>(0, platform::Trunc(octaves)) : 0;
    std::vector<float> exponents(static_cast<size_t>(whole) + 1, 0.0f);
    float frequency = 1.0f;
    for (int64_t i = 0; i < whole; ++i) {
        // frequency^-H with a frequency of 0 and H > 0 would be infinite:
        // such an octave adds nothing.
        exponents[i] = (frequency == 0.0f && H > 0.0f)
                           ? 0.0f
                           : Single(std::pow(static_cast<double>(frequency), -static_cast<double>(H)));
        frequency = Single(static_cast<double>(frequency) * lacunarity);
    }
    return exponents;
}

float evaluate(const TFbmParams& params, TCellularBasis& search, float x, float y)
{
    switch (params.basis) {
        case 1:
            return noise::noise2(x, y);
        case 2:
            return std::fabs(noise::noise2(x, y));
        // Distorts the noise by itself: two samples, each half a unit off along one axis, shift
        // the position of the third.
        case 3: {
            const float a = Single(static_cast<double>(noise::noise2(Single(x + 0.5), y)) * params.distortion);
            const float b = Single(static_cast<double>(noise::noise2(x, Single(y + 0.5))) * params.distortion);
            return noise::noise2(Single(static_cast<double>(x) + a), Single(static_cast<double>(y) + b));
        }
        case 4:
            return noise::SCNoise(x, y);
        case 5:
            return search.cellular(x, y, params.coefficients);
        // An unknown basis is constant, so the range in FBMFilter has zero span.
        default:
            return 0.0f;
    }
}

float run_evaluate(const TFbmParams& params, const std::vector<float>& exponents, TCellularBasis& search, float x,
                   float y)
{
    // Without the offsets the position 0, 0 would stay there under the scaling by lacunarity, and
    // all octaves would sample the same spot.
    x = Single(static_cast<double>(x) + 371.0);
    y = Single(static_cast<double>(y) + 529.0);
    float t = 0.0f;
    const size_t octaves = exponents.size() - 1;
    for (size_t i = 0; i < octaves; ++i) {
        t = Single(t + static_cast<double>(evaluate(params, search, x, y)) * exponents[i]);
        x = Single(static_cast<double>(x) * params.lacunarity);
        y = Single(static_cast<double>(y) * params.lacunarity);
    }
    return t;
}

// Estimates the range from 19 x 20 = 380 positions between -100 and 100. It does not depend on the
// bitmap, so the same parameters normalise alike at any picture size.
TRange SampleRange(const TFbmParams& params, const std::vector<float>& exponents, TCellularBasis& search)
{
    TRange range;
    bool first = true;
    for (float y = -100.0f; y <= 100.0f; y = Single(static_cast<double>(y) + 10.35173)) {
        for (float x = -100.0f; x <= 100.0f; x = Single(static_cast<double>(x) + 10.77139)) {
            const float v = run_evaluate(params, exponents, search, x, y);
            if (first) {
                range.minimum = range.maximum = v;
                first = false;
            } else {
                range.minimum = std::min(range.minimum, v);
                range.maximum = std::max(range.maximum, v);
            }
        }
    }
    return range;
}

}  // namespace filters::fbm

namespace filters {

void FBMFilter(TBitmap& bitmap, const fbm::TFbmParams& params)
{
    using namespace fbm;
    using platform::Single;
    pixel::RefreshFilter();
    const bool monochrome = params.monochrome;
    if (!monochrome) pixel::StringToGradient(params.gradientText);
    std::optional<pixel::ScopedMap> rampMap;
    if (pixel::Ramp) rampMap.emplace(*pixel::Ramp, pixel::RampData);
    // Only the gradient output needs the ramp; rampMap keeps it mapped until the filter returns.
    if (!monochrome && !(rampMap && *rampMap)) return;

    // The pass reads its parameters from locals.
    const float stretch = params.stretch, angle = params.angle, amount = params.amount;
    const float gain = params.gain, bias = params.bias;
    const bool transparent = params.transparent;

    const std::vector<float> exponents = Exponents(params.H, params.octaves, params.lacunarity);
    TCellularBasis rangeSearch;
    const TRange range = SampleRange(params, exponents, rangeSearch);
    // The range is only sampled, so f can leave 0..1: with -0.5..1.5 the span is 2, v = 0.5 gives
    // f = 0.5 and v = 1.7 gives 1.1.
    const double span = static_cast<double>(range.maximum) - range.minimum;
    if (rangeSearch.Used()) pixel::Rnd::RandSeed = static_cast<int32_t>(rangeSearch.LastState());

    const float scale = SafeScale(params.scale);
    const float cs = Single(std::cos(static_cast<double>(angle)));
    const float sn = Single(std::sin(static_cast<double>(angle)));

    pixel::ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    TAlphaColor* slots = pixel::DstData.Slots();
    std::vector<uint32_t> rowState(static_cast<size_t>(height), 0);
    // Each row writes only its own element of these vectors. Bytes are used because the packed
    // bits of a vector<bool> would be shared between rows running in parallel.
    std::vector<uint8_t> rowUsed(static_cast<size_t>(height), 0);
    std::vector<uint8_t> rowDone(static_cast<size_t>(height), 0);
    // One cube cache per thread for the whole pass (the cube seeds depend
    // only on the key), freed with the call.
    const bool cellularBasis = params.basis == 5;
    TLoanPool<TCellularBasis::TCubeCache> caches(
        [] { return std::make_unique<TCellularBasis::TCubeCache>(TCellularBasis::kCacheSize); });
    pixel::PassRowsParallel(height, [&](int r) {
        std::unique_ptr<TCellularBasis::TCubeCache> cache = cellularBasis ? caches.Take() : nullptr;
        // The cache is null for the other bases, which never reach checkCube.
        TCellularBasis search(cache.get());
        for (int c = 0; c < width; ++c) {
            TAlphaColor& p = slots[pixel::Fix(bitmap, static_cast<int64_t>(r) * width + c)];
            const float nx = Single((static_cast<double>(cs) * c + static_cast<double>(sn) * r) / scale);
            // Rotated by the angle, then scaled; stretch acts on the second axis alone. With angle
            // 0, scale 50 and stretch 2, column 100 and row 50 give nx = 2 and ny = 2.
            const float ny = Single((static_cast<double>(-sn) * c + static_cast<double>(cs) * r) / scale * stretch);
            const float v = run_evaluate(params, exponents, search, nx, ny);
            // A zero range (a constant basis) normalises to 0.
            float f = span != 0.0 ? Single((static_cast<double>(v) - range.minimum) / span) : 0.0f;
            f = pixel::fgain(f, gain);
            f = pixel::fbias(f, bias);
            f = FiniteOrZero(Single(static_cast<double>(f) * amount));
            const int32_t alpha = transparent ? pixel::AlphaComponent(p) : 255;
            if (monochrome) {
                const int32_t g = ByteOf(static_cast<double>(f) * 255.0);
                p = pixel::Color32(g, g, g, alpha);
            } else {
                p = pixel::SetAlpha(pixel::colormap_getColor2(f), alpha);
            }
        }
        rowState[r] = search.LastState();
        rowUsed[r] = search.Used() ? 1 : 0;
        rowDone[r] = 1;
        if (cache) caches.Give(std::move(cache));
    });
    // Counts the unbroken run of finished rows from the top: flags 1, 1, 0, 1 give 2, so the state
    // of row 1 is kept. The seed thus follows row order, not the order in which threads finish,
    // and stays as it was if row 0 was not done.
    const int rowsDone = static_cast<int>(std::find(rowDone.begin(), rowDone.end(), 0) - rowDone.begin());
    if (rowsDone > 0 && rowUsed[rowsDone - 1]) pixel::Rnd::RandSeed = static_cast<int32_t>(rowState[rowsDone - 1]);
}

}  // namespace filters
