// Fractal Brownian motion texture: for every pixel, octaves of a basis
// function at growing frequencies with falling weights (frequency^-H) are
// summed, the sum is normalised by a range sampled before the pass (380 fixed
// samples, so the range depends only on the arguments, not on the picture),
// shaped by fgain and fbias and written as grey or through the colour ramp.
//
// Bases: 1 noise2, 2 its absolute value, 3 distorted noise2, 4 SCNoise,
// 5 cellular (the distance to the nearest of four random points per lattice
// cube, with its own cube seed). Basis 5 reseeds Rnd's generator per cube;
// rows run on several threads with a generator state each, and Rnd is left
// at the state of the last cube examined, as a one-thread pass leaves it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace filters::fbm {

// The nearest-point search of the cellular basis: its own three entries,
// reset for every sample, its own cube seed, four points per cube. Remembers
// the points of the cubes it has examined (they depend only on the cube).
class TCellularBasis {
public:
    // The four points of one cube as drawn, and the generator state after them.
    struct TCube {
        int32_t cubeX = 0, cubeY = 0;
        bool valid = false;
        uint32_t endState = 0;
        std::array<float, 4> px{}, py{};
    };
    using TCubeCache = std::vector<TCube>;
    static constexpr int kCacheSize = 4096;  // cubes remembered (direct-mapped)

    // `cache` (kCacheSize entries) may be shared by the searches of one pass
    // on one thread; without it the search keeps a cache of its own.
    explicit TCellularBasis(TCubeCache* cache = nullptr);
    // Inserts the cube's four points (x, y relative to the cube's corner);
    // returns the second-nearest distance so far.
    float checkCube(float x, float y, int32_t cubeX, int32_t cubeY);
    // coefficients[0] x nearest + coefficients[1] x second nearest.
    float cellular(float x, float y, const std::array<float, 2>& coefficients);
    // Rnd's state after the last cube examined (0 before any).
    uint32_t LastState() const { return lastState_; }
    bool Used() const { return used_; }

private:
    struct TEntry {
        int32_t index = 0;
        float x = 0, y = 0;
        double distance = 0;
    };
    std::array<TEntry, 3> entries_;
    TCubeCache ownCache_;
    TCubeCache* cache_;
    uint32_t lastState_ = 0;
    bool used_ = false;
};

// The parameters of FBMFilter; amount, gain, bias, distortion and the
// coefficients default to what the fractal step passes.
struct TFbmParams {
    uint8_t basis = 1;                        // 1..5 (see the top of this file); another basis is the constant 0
    float scale = 1;                          // pixels per noise unit (0 acts as 1)
    float stretch = 1;                        // factor on the second noise coordinate
    float angle = 0;                          // rotation, radians
    float amount = 1;                         // factor applied last
    float gain = 0.5f;                        // of fgain (0.5 leaves the value)
    float bias = 0.5f;                        // of fbias (0.5 leaves the value)
    float H = 1;                              // octave i weighs frequency_i^-H
    float octaves = 4;                        // only the whole part counts
    float lacunarity = 2;                     // frequency factor between octaves
    float distortion = 10;                    // strength of basis 3
    std::array<float, 2> coefficients{1, 0};  // basis 5: weights of the nearest and second nearest distance
    bool monochrome = false;                  // grey instead of the ramp's colours
    bool transparent = false;                 // keep each pixel's alpha instead of 255
    std::string gradientText;                 // the ramp, when not monochrome
};

// Octave weights: entry i is frequency_i^-H, frequency_0 = 1, each next one
// times lacunarity; Trunc(octaves) + 1 entries, the last 0. An octave of
// frequency 0 weighs 0 when H > 0 (its power would be infinite).
std::vector<float> Exponents(float H, float octaves, float lacunarity);

// The basis value and the fBm sum, with a cellular search for basis 5.
float evaluate(const TFbmParams& params, TCellularBasis& search, float x, float y);
float run_evaluate(const TFbmParams& params, const std::vector<float>& exponents, TCellularBasis& search, float x,
                   float y);

// The range sampled on the fixed grid (minimum and maximum start from the
// first sample).
struct TRange {
    float minimum = 0, maximum = 0;
};
TRange SampleRange(const TFbmParams& params, const std::vector<float>& exponents, TCellularBasis& search);

}  // namespace filters::fbm

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;

// In place; a zero range normalises every sum to 0.
void FBMFilter(TBitmap& bitmap, const fbm::TFbmParams& params);

}  // namespace filters
