/*
 * Computes the edge magnitude of one row in vectors: two weighted sums, their squares added, then
 * a table look-up per channel. foreach_target.h includes this file again for each instruction set,
 * so the code up to HWY_AFTER_NAMESPACE is compiled per target into a namespace of its own. The
 * HWY_ONCE part is compiled a single time and holds the public entry, which picks the target at
 * run time.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/edge_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "filters/edge_simd.h"

HWY_BEFORE_NAMESPACE();
namespace filters::edge_simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DI = hn::CappedTag<int32_t, 8>;
using DU = hn::RebindToUnsigned<DI>;
using VI = hn::Vec<DI>;
using VU = hn::Vec<DU>;

// The channel byte at `shift` of every pixel.
HWY_INLINE VI Channel(VU p, int shift) { return hn::BitCast(DI(), hn::And(hn::ShiftRightSame(p, shift), hn::Set(DU(), 0xFFu))); }

// out must not overlap the three input rows: a later stretch still reads the pixel to its left,
// which the stretch before has already written to out.
size_t LinearRow(const TAlphaColor* up, const TAlphaColor* cur, const TAlphaColor* down, size_t width, int32_t k1,
                 int32_t k2, const uint8_t* magnitude, int64_t limit, TAlphaColor* out)
{
    const DI di;
    const DU du;
    const size_t N = hn::Lanes(di);
    if (width < N + 2) return 0;
    // Width 100 with N = 8 gives 96: the last vector starts at 89 and its right neighbours end at
    // 97, inside the row.
    const size_t done = (width - 2) / N * N;  // pixels 1 .. done
    // The squared magnitudes of a stretch of the row, one array a channel,
    // then looked up pixel by pixel.
    constexpr size_t kStretch = 256;
    HWY_ALIGN int32_t q[3][kStretch];
    const VI w1 = hn::Set(di, k1), w2 = hn::Set(di, k2);
    // Sums at or above the limit are stored as top, which the look-up turns into 255, so magnitude
    // is never read at or past limit.
    const int32_t top = static_cast<int32_t>(std::min<int64_t>(limit, INT32_MAX));
    for (size_t start = 1; start <= done; start += kStretch) {
        const size_t count = std::min(kStretch, done + 1 - start);
        // count is a multiple of N, since done and kStretch both are, so the last store ends
        // inside q.
        for (size_t i = 0; i < count; i += N) {
            const size_t x = start + i;
            const VU uL = hn::LoadU(du, up + x - 1), uC = hn::LoadU(du, up + x), uR = hn::LoadU(du, up + x + 1);
            const VU cL = hn::LoadU(du, cur + x - 1), cR = hn::LoadU(du, cur + x + 1);
            const VU dL = hn::LoadU(du, down + x - 1), dC = hn::LoadU(du, down + x), dR = hn::LoadU(du, down + x + 1);
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const VI ul = Channel(uL, shift), ur = Channel(uR, shift), dl = Channel(dL, shift), dr = Channel(dR, shift);
                const VI h = hn::Add(hn::Mul(w1, hn::Sub(hn::Add(ur, dr), hn::Add(ul, dl))),
                                     hn::Mul(w2, hn::Sub(Channel(cR, shift), Channel(cL, shift))));
                const VI v = hn::Add(hn::Mul(w1, hn::Sub(hn::Add(dl, dr), hn::Add(ul, ur))),
                                     hn::Mul(w2, hn::Sub(Channel(dC, shift), Channel(uC, shift))));
                // This fits int32: with k1 = 7 and k2 = 14 each sum is at most 7140 in size, and
                // the two squares together at most 101,959,200.
                const VI s = hn::Add(hn::Mul(h, h), hn::Mul(v, v));
                hn::Store(hn::Min(s, hn::Set(di, top)), di, q[c] + i);
            }
        }
        auto m = [magnitude, top](int32_t s) -> uint32_t { return s < top ? magnitude[s] : 255u; };
        for (size_t i = 0; i < count; ++i)
            out[start + i] = (cur[start + i] & 0xFF000000u) | m(q[0][i]) << 16 | m(q[1][i]) << 8 | m(q[2][i]);
    }
    return done;
}

}  // namespace filters::edge_simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace filters::edge_simd {

HWY_EXPORT(LinearRow);

size_t LinearRow(const TAlphaColor* up, const TAlphaColor* cur, const TAlphaColor* down, size_t width, int32_t k1,
                 int32_t k2, const uint8_t* magnitude, int64_t limit, TAlphaColor* out)
{
    return HWY_DYNAMIC_DISPATCH(LinearRow)(up, cur, down, width, k1, k2, magnitude, limit, out);
}

}  // namespace filters::edge_simd

#endif  // HWY_ONCE
