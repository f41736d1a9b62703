/*
 * Checks the noise tables and the routines that read them, mostly by replaying the random
 * generator beside the code under test. The tables and pixel::Rnd::RandSeed are global, so tests
 * that depend on them first set a seed and build the tables again. Comparing the final generator
 * state with a known number of steps catches an extra or missing draw even where the values look
 * plausible. Many floats are compared exactly, so the expected values repeat the places where
 * double is narrowed to float.
 */
#include "filters/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pixel/random.h"
#include "support/rnd_steps.h"

namespace {

using namespace filters::noise;
using namespace filters::noise::noise_constants;

// The generator's step, written out here so the number of draws each routine
// makes can be checked against the state it leaves.
using testing_support::rnd::Advance;
using testing_support::rnd::Step;
// Steps first, then scales the new 32-bit state to 0..n - 1 by taking the high half of the
// product: a state of 2^31 with n = 665 gives 332. The state is passed by reference, so successive
// calls walk along the sequence.
int32_t DrawN(uint32_t& s, uint32_t n)
{
    s = Step(s);
    return static_cast<int32_t>((static_cast<uint64_t>(n) * s) >> 32);
}
using testing_support::rnd::State;

TEST(NoiseTables, InitDrawsInTheDocumentedOrderAndCount)
{
    pixel::Rnd::RandSeed = 0;
    init();
    EXPECT_EQ(State(), Advance(0, 1792));

    // First index: one draw for g1, two for g2, three for g3.
    uint32_t s = 0;
    // The remainder lies in 0..511, so a component runs from -1 to 255 / 256 in steps of 1 / 256.
    auto component = [&] { return static_cast<float>((DrawN(s, 2147483647) % 512 - 256) / 256.0); };
    EXPECT_EQ(g1[0], component());
    // Separate declarators are evaluated from left to right, so a surely gets the earlier draw;
    // two calls as arguments of one function would have no fixed order.
    const float a = component(), b = component();
    const float len = static_cast<float>(std::sqrt(double(a) * a + double(b) * b));
    EXPECT_EQ(g2[0][0], static_cast<float>(a / double(len)));
    EXPECT_EQ(g2[0][1], static_cast<float>(b / double(len)));
    EXPECT_EQ(g1[1 + B], g1[1]);  // copied tail
}

TEST(NoiseTables, PermutationIsShuffledAndDoubled)
{
    pixel::Rnd::RandSeed = 77;
    init();
    ASSERT_EQ(p.size(), 514u);
    std::vector<int32_t> head(p.begin(), p.begin() + B);
    std::sort(head.begin(), head.end());
    for (int32_t i = 0; i < B; ++i) EXPECT_EQ(head[i], i);
    // The copy runs two entries past a second full round: with B = 256 the last index is 513, the
    // end of the 514 entries.
    for (int32_t i = 0; i < B + 2; ++i) {
        EXPECT_EQ(p[B + i], p[i]);
        EXPECT_EQ(g2[B + i], g2[i]);
        EXPECT_EQ(g3[B + i], g3[i]);
    }
    for (int32_t i = 0; i < B; ++i) {
        const double l2 = double(g2[i][0]) * g2[i][0] + double(g2[i][1]) * g2[i][1];
        // A vector drawn as (0, 0) has no direction and stays zero; the others have length 1 up to
        // float rounding.
        EXPECT_TRUE(l2 == 0.0 || std::fabs(l2 - 1.0) < 1e-5) << i;
    }
}

TEST(NoiseTables, InitNoiseReplaysFromTheSameSeed)
{
    pixel::Rnd::RandSeed = 4242;
    InitNoise();
    const auto p1 = p;
    const auto g31 = g3;
    const auto imp1 = impulseTab;
    const auto after1 = pixel::Rnd::RandSeed;

    // Overwrites the tables with other contents, so the later match must come from a real rebuild
    // and not from leftovers.
    pixel::Rnd::RandSeed = 99;  // something else in between
    InitNoise();
    EXPECT_NE(p, p1);

    pixel::Rnd::RandSeed = 4242;
    InitNoise();
    EXPECT_EQ(p, p1);
    EXPECT_EQ(g3, g31);
    EXPECT_EQ(impulseTab, imp1);
    EXPECT_EQ(pixel::Rnd::RandSeed, after1);

    // After the 1792 draws of init, Random(665) seeds the impulse table, which
    // then makes 204 draws.
    uint32_t s = Advance(4242, 1792);
    // The drawn value, 0 to 664, replaces the generator state. The final state therefore counts
    // 204 steps from that value, not from the end of init.
    const int32_t seed = DrawN(s, 665);
    EXPECT_EQ(State(), Advance(static_cast<uint32_t>(seed), 204));
}

TEST(NoiseTables, ImpulseTableLayout)
{
    impulseTabInit(1234);
    ASSERT_EQ(impulseTab.size(), 1024u);
    ASSERT_EQ(table.size(), 401u);
    EXPECT_TRUE(impulseTabFlag);
    EXPECT_EQ(State(), Advance(1234, 204));

    uint32_t s = 1234;
    auto unit = [&] {
        s = Step(s);
        return static_cast<float>(s * 2.3283064365386963e-10);
    };
    EXPECT_EQ(impulseTab[0], unit());
    EXPECT_EQ(impulseTab[1], unit());
    EXPECT_EQ(impulseTab[2], unit());
    // The fourth value of a group is spread over -1..1 instead of 0..1.
    EXPECT_EQ(impulseTab[3], static_cast<float>(1.0 - 2.0 * (Step(s) * 2.3283064365386963e-10)));
    EXPECT_EQ(impulseTab[4], 0.0f);
    EXPECT_EQ(impulseTab[9], 0.0f);
    EXPECT_NE(impulseTab[250], 0.0f);
    // Groups of four values start every five entries. 204 draws make 51 groups, the last at 250,
    // so 253 is the last entry filled.
    for (size_t i = 254; i < impulseTab.size(); ++i) ASSERT_EQ(impulseTab[i], 0.0f) << i;

    const auto again = impulseTab;
    impulseTabInit(1234);
    EXPECT_EQ(impulseTab, again);
}

TEST(NoiseTables, CatmullRomKernel)
{
    impulseTabInit(1);
    EXPECT_EQ(catrom2(0.0f), 1.0f);
    EXPECT_EQ(catrom2(1.0f), 0.0f);
    EXPECT_EQ(catrom2(4.0f), 0.0f);
    EXPECT_EQ(catrom2(100.0f), 0.0f);
    EXPECT_NEAR(catrom2(3.999f), 0.0f, 1e-6);
    // The argument is the squared distance, so 0.25 means x = 0.5 and the result is 0.5 * (2 -
    // 0.875) = 0.5625. Likewise 4.0 is distance 2, where the kernel ends.
    EXPECT_NEAR(catrom2(0.25f), 0.5 * (2 + 0.25 * (1.5 - 5)), 1e-6);  // x = 0.5
    EXPECT_EQ(catrom2(-1.0f), 0.0f);                                  // never reads before the table
}

TEST(NoiseRoutines, FloorRoundsDown)
{
    struct Case {
        float x;
        int32_t want;
    } cases[] = {{0.0f, 0},
                 {1.5f, 1},
                 {-0.5f, -1},
                 {-2.0f, -2},
                 {-2.25f, -3},
                 {7.0f, 7},
                 // Beyond the 32-bit range the truncation keeps its low 32 bits and the
                 // step down wraps around: -1.5 x 2^32 truncates to -2^31, one less is 2^31 - 1.
                 {-6442450944.0f, 2147483647}};
    // The qualified name keeps this apart from the floor that <cmath> may also declare globally.
    for (const auto& c : cases) EXPECT_EQ(filters::noise::floor(c.x), c.want) << c.x;
}

TEST(NoiseRoutines, LatticePointsGiveZero)
{
    pixel::Rnd::RandSeed = 5;
    InitNoise();
    for (float v : {0.0f, 1.0f, -3.0f, 17.0f, 255.0f, 1000.0f}) {
        EXPECT_EQ(noise1(v), 0.0f) << v;
        EXPECT_EQ(noise2(v, 3.0f), 0.0f) << v;
        EXPECT_EQ(noise3(v, -2.0f, 9.0f), 0.0f) << v;
    }
    // Guards against tables full of zeros, which would pass the lattice checks above.
    EXPECT_NE(noise2(0.3f, 0.7f), 0.0f);
    // Below -N the fraction is negative; the result is still defined.
    EXPECT_TRUE(std::isfinite(noise2(-5000.3f, -6000.7f)));
    EXPECT_TRUE(std::isfinite(noise3(-5000.3f, 2.5f, -4200.1f)));
}

TEST(NoiseRoutines, TurbulenceTermCounts)
{
    pixel::Rnd::RandSeed = 8;
    InitNoise();
    const float x = 0.37f, y = 1.21f, z = 0.55f;
    const float t1 = std::fabs(noise2(x, y));
    const float t2 = static_cast<float>(t1 + std::fabs(noise2(2 * x, 2 * y)) / 2.0);
    const float t3 = static_cast<float>(t2 + std::fabs(noise2(4 * x, 4 * y)) / 4.0);
    // The first term is always added; another follows only while its frequency is strictly below
    // the limit. A limit of 4 thus stops after frequency 2, and 5 lets frequency 4 in.
    EXPECT_EQ(turbulence2(x, y, 0.5f), t1);
    EXPECT_EQ(turbulence2(x, y, 1.0f), t1);
    EXPECT_EQ(turbulence2(x, y, 2.0f), t1);
    EXPECT_EQ(turbulence2(x, y, 3.0f), t2);
    EXPECT_EQ(turbulence2(x, y, 4.0f), t2);
    EXPECT_EQ(turbulence2(x, y, 5.0f), t3);

    EXPECT_EQ(turbulence3(x, y, z, 0.0f), 0.0f);
    const float bx = x + 371.0f, by = y + 529.0f;
    const float first = noise3(bx, by, z);
    // Unlike turbulence2 the terms keep their sign. A limit of 0.5 adds the second term at half
    // weight, a limit of 2 adds it in full.
    const float half = static_cast<float>(first + 0.5 * noise3(2 * bx, 2 * by, z) / 2.0);
    EXPECT_EQ(turbulence3(x, y, z, 0.5f), half);
    const float two = static_cast<float>(first + noise3(2 * bx, 2 * by, z) / 2.0);
    EXPECT_EQ(turbulence3(x, y, z, 2.0f), two);
}

TEST(NoiseRoutines, SparseConvolutionUsesTheInitNoiseTable)
{
    pixel::Rnd::RandSeed = 31;
    InitNoise();
    const auto seedAfter = pixel::Rnd::RandSeed;
    const float a = SCNoise(3.3f, 7.9f);
    EXPECT_EQ(pixel::Rnd::RandSeed, seedAfter);  // no table rebuilt, no draws
    EXPECT_EQ(SCNoise(3.3f, 7.9f), a);
    EXPECT_TRUE(std::isfinite(SCNoise(-123.4f, 99999.5f)));

    // A point whose 64 slots all lie in the zeroed part of the table gives 0.
    // Search the permutation for such a cell block.
    bool found = false;
    for (int ix = 0; ix < 256 && !found; ++ix) {
        for (int iy = 0; iy < 256 && !found; ++iy) {
            bool allHigh = true;
            for (int i = -2; i <= 1 && allHigh; ++i)
                for (int j = -2; j <= 1 && allHigh; ++j) {
                    const int h = perm[(ix + i + perm[(iy + j) & 255]) & 255];
                    // 1024 entries make 256 slots of four. Slot 64 starts at entry 256, past the
                    // last filled entry 253, while slot 63 still touches filled ones.
                    for (int n = 1; n <= 4; ++n) allHigh = allHigh && ((h + n) & 255) >= 64;
                }
            if (allHigh) {
                found = true;
                EXPECT_EQ(SCNoise(ix + 0.5f, iy + 0.5f), 0.0f) << ix << "," << iy;
            }
        }
    }
    // Without this the test could pass without ever checking a zero result.
    EXPECT_TRUE(found);
}

}  // namespace
