// The pixels of routines tuned for speed, held as hashes taken from the
// plain versions before the tuning: every later change must give the same
// bits, with one worker and with several. SOLVENDRA_PRINT_TUNED_HASHES=1
// prints the table instead of checking it.
#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "filters/cellular.h"
#include "filters/neighbourhood.h"
#include "filters/noise.h"
#include "filters/perlin_noise.h"
#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/random.h"
#include "pixel/texture_mapping.h"
#include "platform/draw/canvas.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/stop_trigger.h"

namespace {

using platform::TBitmap;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::PixelHash;

// Each case wraps one routine in a closure that builds a bitmap, paired with the hash that bitmap
// must have, and a single test runs the closures at several worker counts and compares. Results
// that are not pixels, such as the random generator's state, the number of yields or an opacity
// answer, are written into pixels so that the same hash covers them. The routines share global
// state (the generator, the noise set-up, the worker count), so a closure that depends on a seed
// sets it at the start of each run. The closures hold their pictures by reference, and these stay
// alive as statics inside Cases().
class TunedPixels : public testing_support::FreshServices {};

// Smooth ramps with a little noise: small gradients as well as strong ones.
TBitmap Ramps(int w, int h)
{
    TBitmap b(w, h);
    // The seed is fixed, so the picture is the same in every run; the hashes of the cases built on
    // it depend on that.
    uint32_t s = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps modulo 2^32 by definition. The state advances once per
            // pixel in row order, so swapping the two loops would change the noise and with it the
            // hashes.
            s = s * 1664525u + 1013904223u;
            // The top three bits, a value from 0 to 7.
            const uint32_t n = s >> 29;
            // The mask on bits 16 to 23 is needed: with w = 517 and x = 516 the ramp gives 254,
            // and n = 7 makes 261, which wraps to 5 and leaves a hard jump near the right edge.
            // The next channel is at most 254 before the XOR with three bits, so it stays within
            // 255 without a mask. Alpha climbs by 7 per column and wraps, so at x = 40, y = 0 it
            // is 280 - 256 = 24.
            b.SetPixel(x, y,
                       (static_cast<uint32_t>(x * 7 + y) & 0xFFu) << 24 | (((255 * x) / w + n) & 0xFF) << 16 |
                           (((255 * y) / h) ^ n) << 8 | ((x * y / 16) & 0xFF));
        }
    return b;
}

struct Case {
    const char* name;
    // Called once per worker count, so it has to start from the same state each time and must not
    // alter the pictures it refers to.
    std::function<TBitmap()> run;
    // Covers everything the closure puts in its bitmap, so changing an argument, a seed or a
    // source picture means recording a new value.
    uint64_t hash;
};

// The arguments are captured by value. The generator's low 32 bits end up in pixel (0, 0), so that
// pixel carries the state instead of a colour.
std::function<TBitmap()> Perlin(int w, int h, int grain, int mode, int twoLevel, int plain, int64_t seed)
{
    return [=] {
        // A fixed starting colour keeps the hash repeatable even where the filter reads the old
        // pixel or leaves it alone.
        TBitmap b = Filled(w, h, 0x12345678u);
        // Seeded inside the closure, not when the table is built; otherwise the second run would
        // go on from where the first left the generator.
        pixel::Rnd::RandSeed = seed;
        // The casts narrow to one byte, so a case may only pass 0 to 255; grain 255 is the top of
        // that range.
        filters::PerlinNoise(b, static_cast<uint8_t>(grain), static_cast<uint8_t>(mode), static_cast<uint8_t>(twoLevel),
                             static_cast<uint8_t>(plain));
        // The generator's state after the draws is part of the result.
        b.SetPixel(0, 0, static_cast<uint32_t>(pixel::Rnd::RandSeed));
        return b;
    };
}

// The cellular pass's arguments that the cases change.
struct CellularArgs {
    // The table leaves this at 0 for the cases labelled cellular, and sets 1 for crystallize and 2
    // for pointillize.
    uint8_t mode = 0;
    // The power is handed on as the distance power; the cases labelled city block set it to 1.
    float scale = 30, stretch = 1, angle = 0, amount = 1, turbulence = 1, power = 2;
    bool useColour = false;
    // The weights of the nearest, second and third distance; the case labelled third distance uses
    // {0, 0, 1}.
    std::array<float, 3> coefficients{1, 0, 0};
    float randomness = 0;
    // By the labels of the cases: 0 random, 1 square, 2 hexagonal, 3 octagonal, 4 triangular.
    int32_t grid = 0;
    float edge = 0.1f;
    bool fade = false;
    float fuzziness = 0;
};

// The cellular pass into a copy of `source`, stopped on yield `stopOn` (0:
// never). One row below the picture holds what the pass leaves besides its
// pixels: Rnd's state, the three nearest points of the last row done and the
// number of yields.
std::function<TBitmap()> Cellular(const TBitmap& source, CellularArgs a, int64_t seed, int stopOn = 0)
{
    // The source is held by reference and must outlive the closure, whereas the arguments are
    // copied, so a temporary CellularArgs is fine.
    return [&source, a, seed, stopOn] {
        // The seed has to come first, since the next line draws from the generator. Each run then
        // gets the same KRandom and enters InitNoise and the filter with the same generator state.
        pixel::Rnd::RandSeed = seed;
        filters::noise::KRandom = pixel::Rnd::Random(50);
        filters::noise::InitNoise();
        // The output starts as the source, so rows that a stopped pass never reaches have known
        // contents and can be hashed.
        TBitmap in = source, out = source;
        // Declared outside the block because the count is needed after the trigger is gone.
        int yields = 0;
        {
            // The trigger lives only for the filter call; the copying below runs without it.
            testing_support::StopTrigger stop(stopOn);
            // The edge colour and the four ramp colours are the same for all cases, so two cases
            // differ only by source, seed, stop and CellularArgs.
            filters::CellularFilter(in, out,
                                    {.mode = a.mode, .scale = a.scale, .stretch = a.stretch, .angle = a.angle,
                                     .amount = a.amount, .turbulence = a.turbulence, .distancePower = a.power,
                                     .useColour = a.useColour, .coefficients = a.coefficients,
                                     .randomness = a.randomness, .gridType = a.grid, .edgeThickness = a.edge,
                                     .fadeEdges = a.fade, .edgeColour = 0xFF00FF00u, .fuzziness = a.fuzziness},
                                    {.colours = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu}});
            yields = stop.Yields();
        }
        std::vector<uint32_t> tail{static_cast<uint32_t>(pixel::Rnd::RandSeed), static_cast<uint32_t>(yields)};
        // Each point adds seven words: five floats and the two halves of its distance. With three
        // points the tail is 2 + 3 * 7 = 23 words long. The results are global and hold what the
        // last pass left, so they are read before anything else runs the filter.
        for (const filters::cellular::TPoint& e : filters::cellular::results) {
            // The cast is needed because a braced list in a range-for must have a single type, and
            // the other four members are floats.
            const float distance = static_cast<float>(e.distance);
            for (const float v : {distance, e.x, e.y, e.dx, e.dy}) {
                uint32_t bits;
                // Copies the bit pattern instead of converting the value, so fractions survive and
                // 0 and -0 stay different.
                std::memcpy(&bits, &v, sizeof bits);
                tail.push_back(bits);
            }
            // The rounded float above would hide a change in the last digits of the distance, so
            // its eight bytes are stored too. On a little-endian machine the first four bytes are
            // the low half.
            uint32_t high, low;
            std::memcpy(&low, &e.distance, sizeof low);
            std::memcpy(&high, reinterpret_cast<const char*>(&e.distance) + 4, sizeof high);
            tail.push_back(low);
            tail.push_back(high);
        }
        // Not ForOverwrite, as in the helpers below: the tail fills only the start of the extra
        // row. At a width of 301, 23 pixels are set and 278 keep what the constructor gave them.
        TBitmap b(out.Width(), out.Height() + 1);
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) b.SetPixel(x, y, out.Pixel(x, y));
        // The width check keeps a long tail from running past the row; a picture narrower than the
        // tail would lose its last words.
        for (size_t k = 0; k < tail.size() && static_cast<int>(k) < b.Width(); ++k)
            b.SetPixel(static_cast<int>(k), out.Height(), tail[k]);
        return b;
    };
}

std::function<TBitmap()> Edge(const TBitmap& source, float amount)
{
    return [&source, amount] {
        // The output is a separate bitmap, so the filter can read the source while it writes. Any
        // pixel it skipped would show as 0.
        TBitmap out = Filled(source.Width(), source.Height(), 0);
        filters::EdgeFilter(source, out, amount);
        return out;
    };
}

// `b` with rows of `pitch` bytes; the padding slots hold a pattern of their own.
TBitmap Padded(const TBitmap& b, int pitch)
{
    // The pitch is in bytes and must be a multiple of 4, no smaller than four times the width.
    TBitmap p = TBitmap::WithPitch(b.Width(), b.Height(), pitch);
    // Padding can be reached only through ScanLine, since Pixel(s, y) is valid just for s below
    // the width. With width 1100 and pitch 4 * 1103, slots 1100 to 1102 are padding; slot 1101 of
    // row 2 gets 0x5A000000 + 262 + 1101 = 0x5A000553. The value depends on the position, so a
    // moved or overwritten slot shows up.
    for (int y = 0; y < b.Height(); ++y)
        for (int s = 0; s < pitch / 4; ++s)
            p.ScanLine(y)[s] = s < b.Width() ? b.Pixel(s, y) : 0x5A000000u + static_cast<uint32_t>(y * 131 + s);
    return p;
}

// The grey alpha mask of a picture, then that mask merged back into a
// target: the alpha kept through an apply run. The picture's rows may be
// padded; the target has the mask's layout or not. Whether the picture is
// opaque is written into the first pixel.
std::function<TBitmap()> AlphaRoundTrip(const TBitmap& picture, const TBitmap& target)
{
    return [&picture, &target] {
        // The mask starts at a size that fits none of the pictures, so AlphaToGrayscale has to
        // give it its real one. The code below therefore asks the mask for its height and width
        // only after that call.
        TBitmap mask(3, 3), out = target;
        pixel::AlphaToGrayscale(mask, picture);
        pixel::MergeAlpha(mask, out);
        // The two loops below write each pixel, the target part above and the mask part under it,
        // so the initial contents do not matter.
        TBitmap both = TBitmap::ForOverwrite(out.Width(), out.Height() + mask.Height());
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) both.SetPixel(x, y, out.Pixel(x, y));
        // The small case has a mask 301 wide under a target 517 wide, so columns 301 to 516 are
        // filled with 0. A mask wider than the target would be cut off.
        for (int y = 0; y < mask.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x)
                both.SetPixel(x, out.Height() + y, x < mask.Width() ? mask.Pixel(x, y) : 0u);
        // Replaces the merged colour at (0, 0), so it must come after the copying.
        both.SetPixel(0, 0, pixel::Opaque(picture) ? 1u : 2u);
        return both;
    };
}

// A mask merged as it stands: padded like the target, each pixel is found by
// its linear index. Every slot counts, padding too.
std::function<TBitmap()> MergedAlpha(const TBitmap& mask, const TBitmap& target)
{
    return [&mask, &target] {
        TBitmap out = target;
        pixel::MergeAlpha(mask, out);
        // The width is counted in slots, not pixels: 1103 for the padded target and 1100 for the
        // plain one. A pass that writes to padding thus changes the hash.
        TBitmap slots = TBitmap::ForOverwrite(out.Pitch() / 4, out.Height());
        for (int y = 0; y < out.Height(); ++y)
            for (int s = 0; s < slots.Width(); ++s) slots.SetPixel(s, y, out.ScanLine(y)[s]);
        return slots;
    };
}

// `source` drawn over a copy of `target` through the painter: rectangles in
// floats, at an opacity, smooth or nearest.
std::function<TBitmap()> Drawn(const TBitmap& target, const TBitmap& source, platform::TRectF from,
                               platform::TRectF to, double opacity, bool highSpeed)
{
    return [=, &target, &source] {
        // A fresh copy for each run; drawing into the target itself would pile one run on top of
        // the last.
        TBitmap out = target;
        platform::DrawBitmap(out, source, from, to, opacity, highSpeed);
        return out;
    };
}

// A texture tiled count x count times over a picture of the target's size.
std::function<TBitmap()> Spread(const TBitmap& texture, int width, int height, int count)
{
    return [=, &texture] {
        TBitmap out(width, height);
        // Seven tiles across 1100 pixels are about 157.14 pixels each, so the tile borders do not
        // fall on whole pixels.
        pixel::Spread(texture, out, count, count, width, height);
        return out;
    };
}

// The pictures are function-local statics because the closures keep references to them; as plain
// locals they would be gone before the first run. They are built in the order written, so a
// picture made from another must stand after it.
std::vector<Case> Cases()
{
    static const TBitmap noise = NoiseBitmap(301, 203, 17);
    static const TBitmap ramps = Ramps(517, 333);
    // These three are nearly all border. In `thin` only the middle column has a neighbour on both
    // sides, in `line` no pixel has one above or below, and `dot` has none at all.
    static const TBitmap thin = Ramps(3, 90);
    static const TBitmap line = NoiseBitmap(77, 1, 3);
    static const TBitmap dot = NoiseBitmap(1, 1, 4);
    // Large enough that whole-picture passes are banded over the workers.
    static const TBitmap wide = NoiseBitmap(1100, 700, 5);
    static const TBitmap wideTarget = NoiseBitmap(1100, 700, 6);
    // Three padding slots per row pull the slot and the pixel index apart: pixel 1100 in linear
    // order is the first of row 1, but slot 1100 is still padding of row 0.
    static const TBitmap widePadded = Padded(wide, 4 * 1103);
    static const TBitmap wideTargetPadded = Padded(wideTarget, 4 * 1103);
    static const TBitmap opaqueWide = Filled(1100, 700, 0xFF336699u);
    // Built by a lambda called on the spot, so that the finished picture can be const. The OR sets
    // alpha to 255 and keeps the colour bits.
    static const TBitmap opaqueNoise = [] {
        TBitmap b = NoiseBitmap(530, 410, 7);
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, b.Pixel(x, y) | 0xFF000000u);
        return b;
    }();
    // Works on a copy, so `wideTarget` keeps its varied alpha for the other cases.
    static const TBitmap wideTargetOpaque = [] {
        TBitmap b = wideTarget;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, b.Pixel(x, y) | 0xFF000000u);
        return b;
    }();
    using platform::TRectF;
    static const TBitmap preset = testing_support::OpaqueNoiseBitmap(700, 466, 5);
    // Starts from the defaults and lets the case change them by reference, so each table entry
    // names only what differs.
    const auto Cell = [](auto change) {
        CellularArgs a;
        change(a);
        return a;
    };
    // The shipped preset: colour ramp, cells of 30 pixels stretched along the rows.
    const auto Shipped = [](float turbulence) {
        CellularArgs a;
        // The preset cases pass turbulence 1 and 6, which the table describes as one and three
        // octaves. The angle, power and grid stay at their defaults.
        a.stretch = 0.01f, a.amount = 0.6f, a.useColour = true, a.turbulence = turbulence;
        return a;
    };
    // The alpha cases share a hash in pairs: padding in the picture must make no difference to the
    // round trip, whereas a padded target gives another result.
    return {
        {"perlin 1000x600 smooth", Perlin(1000, 600, 128, 0, 0, 0, 1), 0x83C3587D8495A06Full},
        {"perlin 600x1000 smooth", Perlin(600, 1000, 128, 0, 0, 0, 2), 0xEC8572FF7A2F1442ull},
        {"perlin 2100x140 smooth grain 30", Perlin(2100, 140, 30, 0, 0, 0, 3), 0x989F1F520003E1F9ull},
        {"perlin 383x257 smooth grain 0", Perlin(383, 257, 0, 0, 0, 0, 4), 0xBEB906D63843EACBull},
        {"perlin 255x255 smooth grain 255", Perlin(255, 255, 255, 0, 0, 0, 5), 0x01CDD3C5648E1B0Cull},
        {"perlin 129x129 smooth", Perlin(129, 129, 128, 0, 0, 0, 6), 0x6513C301A102701Eull},
        {"perlin 50x700 smooth", Perlin(50, 700, 128, 0, 0, 0, 7), 0x819D6E57095FD4D5ull},
        {"perlin 777x555 layer 2", Perlin(777, 555, 128, 2, 0, 0, 8), 0xDA088A8ADCB0DEEEull},
        {"perlin 777x555 layer 5", Perlin(777, 555, 128, 5, 0, 0, 9), 0xA21DC47D4323E187ull},
        {"perlin 777x555 layer 8", Perlin(777, 555, 128, 8, 0, 0, 10), 0x2338683E291AFFA5ull},
        {"perlin 777x555 two-level smooth", Perlin(777, 555, 100, 0, 1, 0, 11), 0xD652CAF388E2560Bull},
        {"perlin 777x555 blocks", Perlin(777, 555, 128, 0, 0, 1, 12), 0x7BD3A01F736C5D97ull},
        {"perlin 777x555 no grid", Perlin(777, 555, 128, 0, 2, 0, 13), 0x9F0873AD188D587Dull},
        // The bench picture's size: cells of 2, 4 and 8 pixels with a wider one
        // every few hundred, and coarsest cells of about 16,900 pixels.
        {"perlin 3500x2333 smooth", Perlin(3500, 2333, 128, 0, 0, 0, 14), 0x2793991D8ADD1AAEull},
        {"perlin 3500x2333 layer 2", Perlin(3500, 2333, 128, 2, 0, 0, 17), 0xB000B206EEED32FEull},
        {"edge noise 1", Edge(noise, 1.0f), 0xC6AE1D15567644D1ull},
        {"edge noise 0.37", Edge(noise, 0.37f), 0xC72CFCE98AC956BAull},
        {"edge noise 2.5", Edge(noise, 2.5f), 0x7B9E7D97ACD47F2Bull},
        {"edge noise 9", Edge(noise, 9.0f), 0x13A9B8EF5A45F8E5ull},
        {"edge noise -1.3", Edge(noise, -1.3f), 0x8F9DBF5CD73694C3ull},
        {"edge ramps 1", Edge(ramps, 1.0f), 0x0C9FCB3822E8FAB9ull},
        {"edge ramps 0.05", Edge(ramps, 0.05f), 0xDBD366BBF1BFA8A4ull},
        {"edge ramps 3.3", Edge(ramps, 3.3f), 0x001674C8A103025Cull},
        {"edge thin 1", Edge(thin, 1.0f), 0x4FA41A6C744CD67Full},
        {"edge line 1", Edge(line, 1.0f), 0xB8DC68EC054EA074ull},
        {"edge dot 1", Edge(dot, 1.0f), 0x7E1EE842CD3161A1ull},
        {"alpha kept, plain", AlphaRoundTrip(wide, wideTarget), 0xEF883F95B8F9B6DEull},
        {"alpha kept, padded picture", AlphaRoundTrip(widePadded, wideTarget), 0xEF883F95B8F9B6DEull},
        {"alpha kept, padded target", AlphaRoundTrip(wide, wideTargetPadded), 0x4650D2C7C62B9D99ull},
        {"alpha kept, both padded", AlphaRoundTrip(widePadded, wideTargetPadded), 0x4650D2C7C62B9D99ull},
        {"alpha kept, small", AlphaRoundTrip(noise, ramps), 0xF7276D83C8968003ull},
        {"alpha kept, opaque", AlphaRoundTrip(opaqueWide, wideTarget), 0xFF2B5EB08F61B586ull},
        {"alpha merged, padded alike", MergedAlpha(widePadded, wideTargetPadded), 0xE3EFD72DF7EB26A8ull},
        {"alpha merged, plain", MergedAlpha(wide, wideTarget), 0xA52428B7EE49C94Full},
        {"drawn opaque, stretched", Drawn(wideTarget, opaqueNoise, TRectF(0, 0, 530, 410), TRectF(0, 0, 1100, 700), 1.0, false), 0x2FB8F09F7C0ACF12ull},
        {"drawn opaque, part to odd place", Drawn(wideTarget, opaqueNoise, TRectF(10.5f, 3, 400, 333.25f), TRectF(-7.5f, 20.25f, 1050.5f, 713), 1.0, false), 0xEB266AFB83A7C325ull},
        {"drawn opaque, shrunk", Drawn(wide, wideTargetOpaque, TRectF(0, 0, 1100, 700), TRectF(0.5f, 0, 1000, 690.5f), 1.0, false), 0x654EDEE189EF86BBull},
        {"drawn translucent, shrunk", Drawn(opaqueWide, wide, TRectF(0, 0, 1100, 700), TRectF(0, 0, 530, 410), 1.0, false), 0x6B2ED3E9FAE34A75ull},
        {"drawn opaque, nearest", Drawn(wideTarget, opaqueNoise, TRectF(0, 0, 530, 410), TRectF(3, 5, 1097, 690), 1.0, true), 0x144C1A093A4CC1D8ull},
        {"drawn translucent, nearest", Drawn(wideTarget, noise, TRectF(0, 0, 301, 203), TRectF(2.5f, 0, 1100, 699.5f), 1.0, true), 0x3A1D54FE40C3F0A6ull},
        {"drawn translucent, stretched", Drawn(wideTarget, noise, TRectF(0, 0, 301, 203), TRectF(0, 0, 1100, 700), 1.0, false), 0xE3AF927E565665ACull},
        {"drawn translucent, half opacity", Drawn(wideTarget, noise, TRectF(0, 0, 301, 203), TRectF(-3.5f, 1.5f, 1000, 650.75f), 0.5, false), 0x22FD6649A716340Dull},
        {"drawn opaque, quarter opacity", Drawn(wideTarget, opaqueNoise, TRectF(0, 0, 530, 410), TRectF(0, 0, 1100, 700), 0.25, false), 0x1C72CDDC1DFEBAE1ull},
        {"drawn one for one", Drawn(wideTarget, wide, TRectF(0, 0, 1100, 700), TRectF(0, 0, 1100, 700), 1.0, false), 0x138FA12B74BE2391ull},
        {"drawn one for one, offset, faint", Drawn(wideTarget, wide, TRectF(5, 7, 1005, 607), TRectF(30, 40, 1030, 640), 0.3, false), 0xD1F35D25446A6C72ull},
        {"spread 7 stretched", Spread(opaqueNoise, 1100, 700, 7), 0xD51C999C1BDB6D63ull},
        {"spread 3 of translucent", Spread(wide, 1100, 700, 3), 0x70306610CFDDAB3Eull},
        {"spread 1", Spread(wide, 1100, 700, 1), 0x8C9D1D371A784F23ull},
        // The shipped preset (colour ramp, stretched rows) at one and three
        // octaves, then the other modes, grids and distances.
        {"cellular preset", Cellular(preset, Shipped(1), 21), 0xF6C270A5B3256F5Dull},
        {"cellular preset 3 octaves", Cellular(preset, Shipped(6), 22), 0x63B5C2549E21886Full},
        {"cellular preset 3 octaves stopped", Cellular(preset, Shipped(6), 23, 200), 0x8A39064E17D33FA1ull},
        {"cellular preset stopped on the first rows", Cellular(preset, Shipped(1), 24, 7), 0x1B6905F97CDAB8EDull},
        {"cellular city block turbulence 6 turned",
         Cellular(noise, Cell([](CellularArgs& a) {
                      // The only cellular case with both a turned and a shrunk stretch at power 1;
                      // its weights have both signs.
                      a.scale = 9, a.stretch = 0.3f, a.angle = 0.7f, a.power = 1, a.turbulence = 6,
                      a.coefficients = {0.5f, -1, 0.7f};
                  }),
                  25),
         0xD1D94A547D14D99Bull},
        {"cellular power 3 third distance",
         Cellular(noise, Cell([](CellularArgs& a) {
                      // With the first two weights at 0, the result rests on the third distance,
                      // so a mistake in ordering the nearest points cannot hide behind the first.
                      a.scale = 6, a.power = 3, a.coefficients = {0, 0, 1};
                  }),
                  26),
         0x3763E4A34E501AD2ull},
        {"cellular power 0.7 turbulence 4",
         Cellular(noise,
                  Cell([](CellularArgs& a) { a.scale = 11, a.power = 0.7f, a.turbulence = 4, a.useColour = true; }),
                  27),
         0xA93DF071D0F051B6ull},
        {"cellular third distance grey",
         Cellular(ramps, Cell([](CellularArgs& a) {
                      // A negative angle, and weights that bring in all three distances.
                      a.scale = 4, a.angle = -2, a.coefficients = {-1, 0.5f, 1};
                  }),
                  28),
         0xDA9A65CCE01A1D46ull},
        {"cellular square grid jittered",
         Cellular(noise, Cell([](CellularArgs& a) {
                      a.grid = 1, a.scale = 7, a.randomness = 0.8f, a.turbulence = 6, a.coefficients = {0, 1, 0};
                  }),
                  29),
         0xFB7D2E654CD918B6ull},
        {"cellular hexagonal grid city block",
         Cellular(noise,
                  Cell([](CellularArgs& a) { a.grid = 2, a.scale = 5, a.angle = 1, a.randomness = 0.4f, a.power = 1; }),
                  30),
         0x5B290A035341ADC8ull},
        {"cellular octagonal grid turbulence 6",
         Cellular(noise, Cell([](CellularArgs& a) {
                      a.grid = 3, a.scale = 8, a.randomness = 0.3f, a.turbulence = 6, a.coefficients = {1, 0.5f, 0.25f};
                  }),
                  31),
         0xE216732BB0FA10E3ull},
        {"cellular triangular grid",
         Cellular(ramps, Cell([](CellularArgs& a) { a.grid = 4, a.scale = 6, a.stretch = 2, a.angle = 0.3f; }), 32),
         0x633D6CE8FE5E41C1ull},
        {"cellular cubes sharing cache slots",
         Cellular(noise, Cell([](CellularArgs& a) { a.scale = 1.0f / 4096, a.turbulence = 6; }), 33),
         0x0E7AF81D9E1C699Eull},
        // Samples left of and above 0 in noise space: sides below 0.
        {"cellular left of the origin",
         Cellular(noise, Cell([](CellularArgs& a) { a.scale = 0.05f, a.angle = 3, a.turbulence = 6; }), 41),
         0x80DCE6DD0D6703D0ull},
        {"cellular octagonal grid city block",
         Cellular(ramps, Cell([](CellularArgs& a) {
                      // Going by the preset, where scale 30 means cells of 30 pixels, 0.09 puts
                      // neighbouring pixels about 11 cells apart, so little can be reused from one
                      // pixel to the next.
                      a.grid = 3, a.scale = 0.09f, a.angle = 2, a.power = 1, a.coefficients = {0.3f, 0.3f, 0.4f};
                  }),
                  42),
         0x9089AE44D5009EA0ull},
        {"crystallize random grid",
         Cellular(noise, Cell([](CellularArgs& a) { a.mode = 1, a.scale = 6, a.stretch = 2.5f, a.edge = 0; }), 34),
         0x2585575D35B2FDA8ull},
        {"crystallize octagonal faded",
         Cellular(ramps, Cell([](CellularArgs& a) { a.mode = 1, a.grid = 3, a.scale = 8, a.angle = 1, a.fade = true; }),
                  35),
         0x576CE03C9EDB059Bull},
        {"crystallize hexagonal city block",
         Cellular(noise, Cell([](CellularArgs& a) {
                      a.mode = 1, a.grid = 2, a.scale = 6, a.randomness = 0.4f, a.power = 1, a.edge = 0.3f;
                  }),
                  36),
         0x557D9F8ED7F3F1E4ull},
        {"crystallize stopped",
         Cellular(ramps, Cell([](CellularArgs& a) { a.mode = 1, a.scale = 5, a.power = 2.5f; }), 37, 150),
         0x4F0CA8C53CA538CFull},
        {"pointillize triangular",
         Cellular(noise, Cell([](CellularArgs& a) {
                      // Fuzziness is set only in cases of mode 2, here and in the square grid case
                      // below.
                      a.mode = 2, a.grid = 4, a.scale = 7, a.randomness = 0.7f, a.edge = 0.2f, a.fuzziness = 0.2f;
                  }),
                  38),
         0xF7D6B98ABCC0D8AEull},
        {"pointillize filled cells power 1.5",
         Cellular(ramps,
                  Cell([](CellularArgs& a) { a.mode = 2, a.scale = 6, a.power = 1.5f, a.fade = true, a.angle = 0.5f; }),
                  39),
         0x970AFFF9DABA80ACull},
        {"pointillize square grid city block",
         Cellular(noise, Cell([](CellularArgs& a) {
                      a.mode = 2, a.grid = 1, a.scale = 4, a.power = 1, a.edge = 0.3f, a.fuzziness = 0.1f;
                  }),
                  40),
         0xBF73D091FDEB3B17ull},
    };
}

TEST_F(TunedPixels, SameBitsAsBeforeWithAnyNumberOfWorkers)
{
    // Only the variable's presence counts, so any value, even 0, switches to printing.
    const bool record = std::getenv("SOLVENDRA_PRINT_TUNED_HASHES") != nullptr;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (record) {
            // Recording uses a single worker, and the check then holds the runs with several
            // workers to that value.
            platform::SetWorkerCount(1);
            // Sixteen digits with leading zeros match the table's form. The closure's arguments
            // are printed as dots, so only the hash is meant to be copied over.
            std::printf("        {\"%s\", ..., 0x%016" PRIX64 "ull},\n", c.name, PixelHash(c.run()));
            continue;
        }
        // All three counts are held to the same hash. The 700 rows of the wide pictures divide
        // evenly by neither 3 nor 8, so bands of rows cannot all be equal.
        for (const int workers : {1, 3, 8}) {
            SCOPED_TRACE(workers);
            platform::SetWorkerCount(workers);
            // EXPECT rather than ASSERT, so one mismatch does not hide the other worker counts and
            // cases, and the count is still reset at the end.
            EXPECT_EQ(PixelHash(c.run()), c.hash);
        }
    }
    // The worker count outlives the test, so it is put back to 4 for whatever runs next in the
    // same process.
    platform::SetWorkerCount(4);
}

}  // namespace
