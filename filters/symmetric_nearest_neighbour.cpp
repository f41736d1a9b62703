/*
 * Smooths a picture while keeping edges, by averaging, over a square window, the pixel of each
 * symmetric pair that is closer in colour to the centre. SymmetricNearestNeighbour maps both
 * bitmaps and picks one of two routes by radius. Small radii go through SnnRows, which copies a
 * chunk of rows into padded byte planes and adds up whole rows with SnnPairPass in integers.
 * Larger radii go pixel by pixel through SnnPixel, whose single-precision sums round as they grow.
 * Both routes follow the same tie rule, so they must be changed together.
 */
#include "filters/symmetric_nearest_neighbour.h"

#include <algorithm>
#include <vector>

#include "filters/filter_pass.h"
#include "filters/row_passes.h"
#include "platform/numeric.h"

namespace filters {

using pixel::TAlphaColor;
using pixel::TBitmapData;

namespace unit2 {

// Differences and squares are formed in double and rounded to single once, at the end.
float deltaE(float r1, float g1, float b1, float r2, float g2, float b2)
{
    const double dr = static_cast<double>(r1) - r2, dg = static_cast<double>(g1) - g2, db = static_cast<double>(b1) - b2;
    return platform::Single(dr * dr + dg * dg + db * db);
}

}  // namespace unit2

namespace {

using pass::TwoMaps;

// Rounds to nearest with an exact half going to the even quotient, for sums that are not negative:
// 1003 / 9 is 111 remainder 4 and stays 111, while 1004 / 9 has remainder 5 and gives 112.
inline int32_t RoundDiv(int32_t sum, int32_t count)
{
    const int32_t q = sum / count, rem = sum % count;
    if (2 * rem > count || (2 * rem == count && (q & 1))) return q + 1;
    return q;
}

// One symmetric pair offset across a row: A at (x + k, y + j), B at
// (x - k, y - j); the nearer to the centre counts twice, both count on a tie.
// Integer work only, so the wider vector units give the very same sums.
__attribute__((target_clones("avx2", "default"))) void SnnPairPass(
    const uint8_t* __restrict ar, const uint8_t* __restrict ag, const uint8_t* __restrict ab,
    const uint8_t* __restrict br, const uint8_t* __restrict bg, const uint8_t* __restrict bb,
    const int32_t* __restrict cr, const int32_t* __restrict cg, const int32_t* __restrict cb, int32_t* __restrict sr,
    int32_t* __restrict sg, int32_t* __restrict sb, int w)
{
    for (int x = 0; x < w; ++x) {
        const int32_t ra = ar[x], ga = ag[x], ba = ab[x], rb = br[x], gb = bg[x], bbv = bb[x];
        // Squared distances order the pair just as their roots would, and at most 3 x 255 x 255 =
        // 195075 fits easily in 32 bits.
        const int32_t da = (cr[x] - ra) * (cr[x] - ra) + (cg[x] - ga) * (cg[x] - ga) + (cb[x] - ba) * (cb[x] - ba);
        const int32_t db = (cr[x] - rb) * (cr[x] - rb) + (cg[x] - gb) * (cg[x] - gb) + (cb[x] - bbv) * (cb[x] - bbv);
        // When A is nearer both flags are true and A is added twice; when B is nearer both are
        // false and B is added twice. On a tie only le is true, which adds one of each, as the two
        // visits of the plain form would.
        const bool lt = da < db, le = da <= db;
        sr[x] += (lt ? ra : rb) + (le ? ra : rb);
        sg[x] += (lt ? ga : gb) + (le ? ga : gb);
        sb[x] += (lt ? ba : bbv) + (le ? ba : bbv);
    }
}

// Rows y0..y1-1 of the symmetric nearest neighbour with integer sums (exact
// while (2r + 1)^2 x 255 stays below 2^24, where the single-precision sums of
// the plain form hold whole numbers). Each symmetric pair is decided once and
// counted for both of its visits: the nearer pixel twice, or both on a tie.
struct SnnScratch {
    // For each picture row, the red, green and blue lines follow one another, each w + 2r bytes
    // long.
    std::vector<uint8_t> planes;
    std::vector<int32_t> sum[3], centre[3];
};

void SnnRows(const TBitmapData& s, const TBitmapData& d, int w, int h, int r, int y0, int y1, SnnScratch& scratch)
{
    const int pw = w + 2 * r;  // padded planes: column x lives at x + r
    // The chunk's own rows plus r on either side, cut to the picture; every clamped row ya or yb
    // used below falls within a..b-1.
    const int a = std::max(0, y0 - r), b = std::min(h, y1 + r);
    std::vector<uint8_t>& planes = scratch.planes;
    // The buffer only grows; leftovers from an earlier chunk do no harm, since the part in use is
    // refilled below.
    if (planes.size() < static_cast<size_t>(b - a) * 3 * pw) planes.resize(static_cast<size_t>(b - a) * 3 * pw);
    auto plane = [&](int y, int c) { return planes.data() + (static_cast<size_t>(y - a) * 3 + c) * pw; };
    for (int y = a; y < b; ++y) {
        const TAlphaColor* line = s.GetScanline(y);
        for (int c = 0; c < 3; ++c) {
            uint8_t* p = plane(y, c);
            const int shift = 16 - 8 * c;
            // Edge pixels are repeated r times on both sides, so a shift by k needs no horizontal
            // clamping in the pair pass.
            for (int x = -r; x < w + r; ++x) p[x + r] = static_cast<uint8_t>(line[std::clamp(x, 0, w - 1)] >> shift);
        }
    }
    auto& sum = scratch.sum;
    auto& centre = scratch.centre;
    for (int c = 0; c < 3; ++c) {
        sum[c].resize(w);
        centre[c].resize(w);
    }
    const int32_t count = (2 * r + 1) * (2 * r + 1);
    for (int y = y0; y < y1; ++y) {
        for (int c = 0; c < 3; ++c) {
            const uint8_t* p = plane(y, c) + r;
            // The sums start with the centre pixel, which is its own mirror image and counts once.
            for (int x = 0; x < w; ++x) sum[c][x] = centre[c][x] = p[x];
        }
        int32_t* __restrict sr = sum[0].data();
        int32_t* __restrict sg = sum[1].data();
        int32_t* __restrict sb = sum[2].data();
        const int32_t* __restrict cr = centre[0].data();
        const int32_t* __restrict cg = centre[1].data();
        const int32_t* __restrict cb = centre[2].data();
        // Half of the offsets cover the window, since each pair stands for two visits. For r = 1
        // the pairs are the three with j = -1 and the one at j = 0, k = -1: 1 + 2 x 4 = 9, which
        // equals count.
        for (int j = -r; j <= 0; ++j) {
            const int ya = std::clamp(y + j, 0, h - 1), yb = std::clamp(y - j, 0, h - 1);
            for (int k = -r; k <= r; ++k) {
                if (j == 0 && k >= 0) break;
                // Shifting the line pointers by +k and -k lines up both pixels of the pair with
                // centre x at the same index.
                SnnPairPass(plane(ya, 0) + r + k, plane(ya, 1) + r + k, plane(ya, 2) + r + k, plane(yb, 0) + r - k,
                            plane(yb, 1) + r - k, plane(yb, 2) + r - k, cr, cg, cb, sr, sg, sb, w);
            }
        }
        const TAlphaColor* line = s.GetScanline(y);
        TAlphaColor* out = d.GetScanline(y);
        for (int x = 0; x < w; ++x)
            out[x] = pixel::Color32(RoundDiv(sr[x], count), RoundDiv(sg[x], count), RoundDiv(sb[x], count),
                                    pixel::AlphaComponent(line[x]));
    }
}

// One pixel the plain way, with single-precision sums in the visiting order
// (for radii whose sums outgrow the whole numbers a single holds).
TAlphaColor SnnPixel(const TBitmapData& s, int w, int h, int x, int y, int r)
{
    const TAlphaColor c = s.GetPixel(x, y);
    const float cr = static_cast<float>(pixel::RedComponent(c)), cg = static_cast<float>(pixel::GreenComponent(c)),
                cb = static_cast<float>(pixel::BlueComponent(c));
    float sr = 0, sg = 0, sb = 0;
    int32_t n = 0;
    for (int j = -r; j <= r; ++j)
        for (int k = -r; k <= r; ++k) {
            // The two positions are clamped separately, so near a border they may no longer be
            // mirror images.
            const TAlphaColor p1 = s.GetPixel(std::clamp(x + k, 0, w - 1), std::clamp(y + j, 0, h - 1));
            const TAlphaColor p2 = s.GetPixel(std::clamp(x - k, 0, w - 1), std::clamp(y - j, 0, h - 1));
            auto dist = [&](TAlphaColor p) {
                return std::sqrt(static_cast<double>(unit2::deltaE(cr, cg, cb, static_cast<float>(pixel::RedComponent(p)),
                                                                   static_cast<float>(pixel::GreenComponent(p)),
                                                                   static_cast<float>(pixel::BlueComponent(p)))));
            };
            // The strict comparison keeps p2 on a tie. The mirrored offset swaps p1 and p2, so a
            // tied pair contributes each of its pixels once.
            const TAlphaColor kept = dist(p1) < dist(p2) ? p1 : p2;
            // Rounded to single after every addition, so beyond 2^24 the result depends on the
            // visiting order; keep the loops in this order.
            sr = platform::Single(static_cast<double>(sr) + pixel::RedComponent(kept));
            sg = platform::Single(static_cast<double>(sg) + pixel::GreenComponent(kept));
            sb = platform::Single(static_cast<double>(sb) + pixel::BlueComponent(kept));
            ++n;
        }
    return pixel::Color32(platform::Round32(sr / static_cast<double>(n)), platform::Round32(sg / static_cast<double>(n)),
                          platform::Round32(sb / static_cast<double>(n)), pixel::AlphaComponent(c));
}

}  // namespace

void SymmetricNearestNeighbour(TBitmap& source, TBitmap& destination, uint8_t radius)
{
    pixel::RefreshFilter();
    const int w = source.Width(), h = source.Height();
    TwoMaps maps(source, destination, true);
    if (!maps.ok) return;
    const TBitmapData& s = maps.s;
    const TBitmapData& d = pixel::DstData;
    const int r = radius;
    // Radius 127 gives 255 x 255 x 255 = 16581375, below 2^24 = 16777216, and takes the integer
    // route; radius 128 gives 16842495 and takes the other.
    if ((2 * r + 1) * (2 * r + 1) * 255 < (1 << 24)) {
        unit2::WorkerScratch<SnnScratch> scratch;
        unit2::PassRowChunks(
            h, 1, 64, 4, [&](int y0, int y1) { SnnRows(s, d, w, h, r, y0, y1, *scratch.Take()); }, [](int, int) {});
    } else {
        unit2::PassRowsYielding(h, 1, true, [&](int y) {
            for (int x = 0; x < w; ++x) d.SetPixel(x, y, SnnPixel(s, w, h, x, y, r));
        });
    }
}

}  // namespace filters
