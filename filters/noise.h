// Procedural noise of the filter library: lattice gradient noise in one, two
// and three dimensions, two turbulence sums built on it, and sparse-convolution
// noise with its impulse table and Catmull-Rom kernel. The tables are drawn
// from pixel::Rnd, so a step replays identically once RandSeed is set from its
// variant and InitNoise has rebuilt them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace filters::noise {

// Cellular key: Rnd's Random(50), set by the engine's random initialisation
// before InitNoise; read by the cellular and fractal textures.
extern int32_t KRandom;

namespace noise_constants {
inline constexpr int32_t B = 256;         // lattice size of the gradient noise
inline constexpr int32_t BM = 255;        // lattice mask
inline constexpr int32_t N = 4096;        // offset added to every coordinate
inline constexpr int32_t TABSIZE = 256;   // impulse slots of the sparse-convolution noise
inline constexpr int32_t TABMASK = 255;   // slot mask
inline constexpr uint8_t NIMPULSES = 3;   // divisor of the sparse-convolution sum
inline constexpr uint8_t SAMPRATE = 100;  // kernel samples per unit of squared distance
inline constexpr int32_t NENTRIES = 401;  // kernel table length
}  // namespace noise_constants

// Hash permutation of the sparse-convolution noise (fixed).
extern const std::array<uint8_t, 256> perm;

// Tables made by InitNoise (empty until its first call).
extern std::vector<int32_t> p;                // 514 lattice permutation entries
extern std::vector<float> g1;                 // 514 1-D gradients
extern std::vector<std::array<float, 2>> g2;  // 514 2-D unit gradients
extern std::vector<std::array<float, 3>> g3;  // 514 3-D unit gradients
extern std::vector<float> impulseTab;         // 1024 impulse entries
extern std::vector<float> table;              // 401 kernel samples
extern bool impulseTabFlag;                   // true once an impulse table exists

// Rebuilds every table from Rnd: the gradient tables, then the impulse table
// seeded with Random(665).
void InitNoise();
// Rebuilds p, g1, g2, g3 (1792 draws of Rnd).
void init();

float sCurve(float t);
float lerp2(float t, float a, float b);

float noise1(float x);
float noise2(float x, float y);
float noise3(float x, float y, float z);
float turbulence2(float x, float y, float octaves);
float turbulence3(float x, float y, float z, float octaves);

// Rebuilds impulseTab and table; sets Rnd's RandSeed to seed first.
void impulseTabInit(int32_t seed);
// Largest integer not above x.
int32_t floor(float x);
// Kernel weight at squared distance d.
float catrom2(float d);
float SCNoise(float x, float y);

}  // namespace filters::noise
