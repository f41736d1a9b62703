/*
 * Builds random gradient and impulse tables, then evaluates smooth pseudo-random fields from them
 * at any coordinate. The gradient path splits each coordinate into a lattice cell and an offset,
 * hashes the cell corners through p to pick gradients, and blends their dot products; the
 * turbulence sums call that path at doubling frequencies. The sparse-convolution path hashes cells
 * through perm and sums kernel-weighted impulses. All tables are namespace-level state filled from
 * the shared generator, so the order of draws decides the result. The gradient functions index
 * their tables unchecked and need init to have run, while SCNoise builds its own tables on first
 * use.
 */
#include "filters/noise.h"

#include <cmath>

#include "pixel/random.h"
#include "platform/numeric.h"

namespace filters::noise {

using namespace noise_constants;

int32_t KRandom = 0;

const std::array<uint8_t, 256> perm{
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70,  213, 69,  158, 33,  252, 5,   82,  173, 133, 222, 139,
    174, 27,  9,   71,  90,  246, 75,  130, 91,  191, 169, 138, 2,   151, 194, 235, 81,  7,   25,  113, 228, 159,
    205, 253, 134, 142, 248, 65,  224, 217, 22,  121, 229, 63,  89,  103, 96,  104, 156, 17,  201, 129, 36,  8,
    165, 110, 237, 117, 231, 56,  132, 211, 152, 20,  181, 111, 239, 218, 170, 163, 51,  172, 157, 47,  80,  212,
    176, 250, 87,  49,  99,  242, 136, 189, 162, 115, 44,  43,  124, 94,  150, 16,  141, 247, 32,  10,  198, 223,
    255, 72,  53,  131, 84,  57,  220, 197, 58,  50,  208, 11,  241, 28,  3,   192, 62,  202, 18,  215, 153, 24,
    76,  41,  15,  179, 39,  46,  55,  6,   128, 167, 23,  188, 106, 34,  187, 140, 164, 73,  112, 182, 244, 195,
    227, 13,  35,  77,  196, 185, 26,  200, 226, 119, 31,  123, 168, 125, 249, 68,  183, 230, 177, 135, 160, 180,
    12,  1,   243, 148, 102, 166, 38,  238, 251, 37,  240, 126, 64,  74,  161, 40,  184, 149, 171, 178, 101, 66,
    29,  59,  146, 61,  254, 107, 42,  86,  154, 4,   236, 232, 120, 21,  233, 209, 45,  98,  193, 114, 78,  19,
    206, 14,  118, 127, 48,  79,  147, 85,  30,  207, 219, 54,  88,  234, 190, 122, 95,  67,  143, 109, 137, 214,
    145, 93,  92,  100, 245, 0,   216, 186, 60,  83,  105, 97,  204, 52};

std::vector<int32_t> p;
std::vector<float> g1;
std::vector<std::array<float, 2>> g2;
std::vector<std::array<float, 3>> g3;
std::vector<float> impulseTab;
std::vector<float> table;
bool impulseTabFlag = false;

namespace {

// Two copies of the 256 entries plus two more. A permuted value plus a cell index reaches at most
// 255 + 255 = 510, so lookups need no second mask.
constexpr size_t kLatticeLength = 2 * B + 2;

// One gradient component: a draw r of 0..2147483646 gives (r mod 512 - 256) / 256.
float GradientComponent()
{
    const int32_t r = pixel::Rnd::Random(2147483647);
    // The range is lopsided: r = 0 gives -1, while r = 511 gives 255/256, so +1 is never reached.
    return static_cast<float>(static_cast<double>(r % 512 - 256) / 256.0);
}

// Scales the vector to unit length; a zero vector stays zero.
template <size_t K>
void Normalise(std::array<float, K>& v)
{
    double sum = 0.0;
    for (float c : v) sum += static_cast<double>(c) * c;
    const float s = static_cast<float>(std::sqrt(sum));
    // Every component is zero when each draw is 256 modulo 512; dividing would then put NaN into
    // the table and into all noise read from it.
    if (s == 0.0f) return;
    for (float& c : v) c = static_cast<float>(static_cast<double>(c) / s);
}

// Lattice cell of one coordinate.
struct TLattice {
    int32_t b0, b1;
    float r0, r1;
};

// Adding N before truncating makes truncation act as a floor for coordinates down to -4096. For v
// = -0.25, t is 4095.75, so b0 = 255, b1 wraps to 0, r0 = 0.75 and r1 = -0.25. The sum is rounded
// to float, so near 4096 offsets come in steps of 1/2048 and finer detail in v is lost.
inline TLattice Setup(float v)
{
    const float t = static_cast<float>(static_cast<double>(v) + N);
    const int64_t whole = platform::Trunc(t);
    TLattice l;
    l.b0 = static_cast<int32_t>(whole & BM);
    l.b1 = (l.b0 + 1) & BM;
    l.r0 = static_cast<float>(static_cast<double>(t) - static_cast<double>(whole));
    l.r1 = static_cast<float>(static_cast<double>(l.r0) - 1.0);
    return l;
}

// The permuted lattice entries of the four corners of a cell in x and y:
// b00 at (b0, b0), b10 at (b1, b0), b01 at (b0, b1), b11 at (b1, b1).
struct TCorners {
    int32_t b00, b10, b01, b11;
};

// Hashes x first, then adds the y index and hashes again, so neighbouring cells get unrelated
// entries. Both sums stay within the doubled part of p.
inline TCorners Corners(const TLattice& lx, const TLattice& ly)
{
    const int32_t i = p[lx.b0];
    const int32_t j = p[lx.b1];
    return {p[i + ly.b0], p[j + ly.b0], p[i + ly.b1], p[j + ly.b1]};
}

// Dot product of a corner's gradient with the offset from that corner; it is zero at the corner
// itself.
inline float At2(const std::array<float, 2>& q, float rx, float ry)
{
    return static_cast<float>(static_cast<double>(rx) * q[0] + static_cast<double>(ry) * q[1]);
}

inline float At3(const std::array<float, 3>& q, float rx, float ry, float rz)
{
    return static_cast<float>(static_cast<double>(rx) * q[0] + static_cast<double>(ry) * q[1] +
                              static_cast<double>(rz) * q[2]);
}

}  // namespace

// The order of draws is part of the result: for each entry one value for g1, two for g2 and three
// for g3, then 256 more for the shuffle. Changing it alters every picture made from a given seed.
void init()
{
    // New arrays are zero-filled; later calls refill them in place.
    if (p.size() != kLatticeLength) p.assign(kLatticeLength, 0);
    if (g1.size() != kLatticeLength) g1.assign(kLatticeLength, 0.0f);
    if (g2.size() != kLatticeLength) g2.assign(kLatticeLength, {0.0f, 0.0f});
    if (g3.size() != kLatticeLength) g3.assign(kLatticeLength, {0.0f, 0.0f, 0.0f});

    for (int32_t i = 0; i < B; ++i) {
        p[i] = i;
        g1[i] = GradientComponent();
        for (float& c : g2[i]) c = GradientComponent();
        Normalise(g2[i]);
        for (float& c : g3[i]) c = GradientComponent();
        Normalise(g3[i]);
    }
    // Entries only ever trade places, so p stays a permutation of 0..255. The partner j comes from
    // the whole table, not just from the part below i.
    for (int32_t i = B - 1; i >= 0; --i) {
        const int32_t k = p[i];
        const int32_t j = pixel::Rnd::Random(2147483647) % B;
        p[i] = p[j];
        p[j] = k;
    }
    // Runs upwards because the last two steps read entries written by the first two: p[512] copies
    // p[256], which already holds p[0].
    for (int32_t i = 0; i < B + 2; ++i) {
        p[B + i] = p[i];
        g1[B + i] = g1[i];
        g2[B + i] = g2[i];
        g3[B + i] = g3[i];
    }
}

void InitNoise()
{
    // The gradients must be drawn first: impulseTabInit overwrites RandSeed, and its seed is
    // itself the draw that follows those of init.
    init();
    const int32_t s = pixel::Rnd::Random(665);
    impulseTabInit(s);
}

// Cubic 3t² - 2t³, with zero slope at 0 and 1, so blends join without a crease at cell borders.
// For example, 0.25 becomes 0.15625.
float sCurve(float t)
{
    const double d = t;
    return static_cast<float>(d * d * (3.0 - 2.0 * d));
}

float lerp2(float t, float a, float b)
{
    return static_cast<float>(static_cast<double>(a) + static_cast<double>(t) * (static_cast<double>(b) - a));
}

// At whole coordinates r0 and the blend weight are both 0, so the result is 0 there; noise2 and
// noise3 share this property.
float noise1(float x)
{
    const TLattice lx = Setup(x);
    const float s = sCurve(lx.r0);
    const float u = static_cast<float>(static_cast<double>(lx.r0) * g1[p[lx.b0]]);
    const float v = static_cast<float>(static_cast<double>(lx.r1) * g1[p[lx.b1]]);
    return static_cast<float>(2.3 * lerp2(s, u, v));
}

float noise2(float x, float y)
{
    const TLattice lx = Setup(x);
    const TLattice ly = Setup(y);
    const TCorners k = Corners(lx, ly);
    const float sx = sCurve(lx.r0);
    const float sy = sCurve(ly.r0);
    // Blends along x on the lower y edge, then on the upper one; sy joins the two. Each corner is
    // paired with the offsets measured from it, r0 for the near side and r1 for the far side.
    const float a = lerp2(sx, At2(g2[k.b00], lx.r0, ly.r0), At2(g2[k.b10], lx.r1, ly.r0));
    const float b = lerp2(sx, At2(g2[k.b01], lx.r0, ly.r1), At2(g2[k.b11], lx.r1, ly.r1));
    return static_cast<float>(1.5 * lerp2(sy, a, b));
}

float noise3(float x, float y, float z)
{
    const TLattice lx = Setup(x);
    const TLattice ly = Setup(y);
    const TLattice lz = Setup(z);
    const TCorners k = Corners(lx, ly);
    const float sx = sCurve(lx.r0);
    const float sy = sCurve(ly.r0);
    const float sz = sCurve(lz.r0);
    // One z face of the cell. The z index is added to the hashed corner without another pass
    // through p, and the sum stays at or below 510.
    auto plane = [&](int32_t bz, float rz) {
        const float a = lerp2(sx, At3(g3[k.b00 + bz], lx.r0, ly.r0, rz), At3(g3[k.b10 + bz], lx.r1, ly.r0, rz));
        const float b = lerp2(sx, At3(g3[k.b01 + bz], lx.r0, ly.r1, rz), At3(g3[k.b11 + bz], lx.r1, ly.r1, rz));
        return lerp2(sy, a, b);
    };
    const float c = plane(lz.b0, lz.r0);
    const float d = plane(lz.b1, lz.r1);
    return static_cast<float>(1.5 * lerp2(sz, c, d));
}

// Here octaves is a frequency ceiling, not a count: 5 sums the frequencies 1, 2 and 4. Taking
// absolute values keeps the sum from going negative, and the first layer is added even when
// octaves is below 1.
float turbulence2(float x, float y, float octaves)
{
    float t = 0.0f;
    float f = 1.0f;
    do {
        const float n =
            noise2(static_cast<float>(static_cast<double>(f) * x), static_cast<float>(static_cast<double>(f) * y));
        t = static_cast<float>(static_cast<double>(t) + std::fabs(static_cast<double>(n)) / f);
        f = static_cast<float>(static_cast<double>(f) * 2.0);
    } while (!(f >= octaves));
    return t;
}

float turbulence3(float x, float y, float z, float octaves)
{
    x = static_cast<float>(static_cast<double>(x) + 371.0);
    y = static_cast<float>(static_cast<double>(y) + 529.0);
    float t = 0.0f;
    float f = 1.0f;
    const float lacunarity = 2.0f;
    // Here octaves counts layers, and the signed noise is summed. For 2.5, n is 1, giving two full
    // layers weighted 1 and 1/2; the remainder 0.5 then scales a third one weighted 1/4.
    const int64_t n = platform::Trunc(static_cast<double>(octaves) - 1.0);
    for (int64_t i = 0; i <= n; ++i) {
        t = static_cast<float>(static_cast<double>(t) + static_cast<double>(noise3(x, y, z)) / f);
        x = static_cast<float>(static_cast<double>(x) * lacunarity);
        y = static_cast<float>(static_cast<double>(y) * lacunarity);
        f = static_cast<float>(static_cast<double>(f) * lacunarity);
    }
    const float r = static_cast<float>(static_cast<double>(octaves) - static_cast<double>(platform::Trunc(octaves)));
    if (r != 0.0f) {
        t = static_cast<float>(static_cast<double>(t) + static_cast<double>(r) * noise3(x, y, z) / f);
    }
    return t;
}

void impulseTabInit(int32_t seed)
{
    if (impulseTab.size() != static_cast<size_t>(TABSIZE) * 4)
        impulseTab.assign(static_cast<size_t>(TABSIZE) * 4, 0.0f);
    // Seeding here makes the impulses depend on the seed alone, and it also redirects whatever the
    // caller draws from Rnd afterwards.
    pixel::Rnd::RandSeed = seed;
    int32_t i = 0;
    do {
        impulseTab[i] = static_cast<float>(pixel::Rnd::Random());
        impulseTab[i + 1] = static_cast<float>(pixel::Rnd::Random());
        impulseTab[i + 2] = static_cast<float>(pixel::Rnd::Random());
        impulseTab[i + 3] = static_cast<float>(1.0 - 2.0 * pixel::Rnd::Random());
        i += 5;
    } while (i < TABSIZE - 1);

    if (table.size() != static_cast<size_t>(NENTRIES)) table.assign(NENTRIES, 0.0f);
    // Indexed by squared distance so that lookups need no square root. Entry 0 is 1, entry 100
    // (distance 1) is 0, entry 225 (distance 1.5) is -0.0625 and entry 400 (distance 2) is 0.
    for (int32_t j = 0; j < NENTRIES; ++j) {
        const float q = static_cast<float>(static_cast<double>(j) / SAMPRATE);
        const double x = static_cast<float>(std::sqrt(static_cast<double>(q)));
        if (x < 1.0) {
            table[j] = static_cast<float>(0.5 * (2.0 + x * x * (3.0 * x - 5.0)));
        } else {
            table[j] = static_cast<float>(0.5 * (4.0 + x * (x * (5.0 - x) - 8.0)));
        }
    }
    impulseTabFlag = true;
}

// Truncation rounds towards zero, so negative fractions need one less: -2.5 truncates to -2 and
// becomes -3, while -2.0 stays.
int32_t floor(float x)
{
    const int32_t k = platform::Trunc32(x);
    if (x < 0.0f && static_cast<double>(x) != static_cast<double>(k)) return platform::SubWrap(k, 1);
    return k;
}

float catrom2(float d)
{
    // Beyond distance 2 the kernel is zero. Below that, adding 0.5 picks the nearest sample: 0.257
    // reads entry 26, and 3.996 reads the last entry, 400.
    if (d >= 4.0f) return 0.0f;
    const float scaled = static_cast<float>(static_cast<double>(d) * SAMPRATE);
    const float shifted = static_cast<float>(static_cast<double>(scaled) + 0.5);
    const int32_t i = floor(shifted);
    // A squared distance is never negative; a negative one weighs nothing
    // rather than reading before the table.
    if (i >= NENTRIES || i < 0) return 0.0f;
    return table[i];
}

float SCNoise(float x, float y)
{
    // Building the tables here resets RandSeed, so a first call without InitNoise also changes
    // later draws from Rnd.
    if (!impulseTabFlag) impulseTabInit(665);
    const int32_t ix = floor(x);
    const float fx = static_cast<float>(static_cast<double>(x) - ix);
    const int32_t iy = floor(y);
    const float fy = static_cast<float>(static_cast<double>(y) - iy);
    float sum = 0.0f;
    for (int32_t i = -2; i <= 1; ++i) {
        for (int32_t j = -2; j <= 1; ++j) {
            // The mask maps negative cells into the table too: cell -2 becomes slot 254. Hashing
            // the row before adding the column ties the starting slot to both coordinates.
            const int32_t row = perm[platform::AddWrap(iy, j) & TABMASK];
            int32_t h = perm[platform::AddWrap(platform::AddWrap(ix, i), row) & TABMASK];
            for (int n = 0; n < 4; ++n) {
                // Consecutive slots serve as the impulses of one cell, wrapping from 255 to 0, so
                // the largest index read is 4 * 255 + 2 = 1022.
                h = (h + 1) & TABMASK;
                const float dx =
                    static_cast<float>(static_cast<double>(fx) - (i + static_cast<double>(impulseTab[4 * h])));
                const float dy =
                    static_cast<float>(static_cast<double>(fy) - (j + static_cast<double>(impulseTab[4 * h + 1])));
                const float d = static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
                sum = static_cast<float>(static_cast<double>(sum) +
                                         static_cast<double>(catrom2(d)) * impulseTab[4 * h + 2]);
            }
        }
    }
    return static_cast<float>(static_cast<double>(sum) / NIMPULSES);
}

}  // namespace filters::noise
