#include "filters/bokeh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#include "filters/smear.h"
#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/hsl.h"
#include "pixel/random.h"
#include "platform/thread_pool.h"

namespace filters {

using pixel::DstData;
using pixel::ScopedMap;

namespace {

inline constexpr int32_t kMaxSides = 100000;

// A rounded parameter kept inside the 32-bit range.
int32_t RoundToInt32(double v)
{
    const double r = std::clamp<double>(static_cast<double>(v), std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(platform::Round(r));
}

// The red bytes of the painted stamp, and where a stamp of radius r at (sx,
// sy) lies: each column x (row y) of its box inside the image maps to stamp
// column Round((x - (sx - r)) x scale), scale = 1000 / (2 r) in single
// precision, or to none (-1) when that falls outside the stamp. A radius of 0
// (an infinite scale) covers nothing. The tables never reach beyond the image.
class StampLookup {
public:
    struct TPlacement {
        int32_t x0 = 0, y0 = 0;  // the image column (row) of the tables' first entry
        std::vector<int32_t> columns, rows;
    };

    explicit StampLookup(const TBitmap& stamp) : red_(static_cast<size_t>(kStampSize) * kStampSize)
    {
        for (int v = 0; v < kStampSize; ++v)
            for (int u = 0; u < kStampSize; ++u)
                red_[static_cast<size_t>(v) * kStampSize + u] =
                    static_cast<uint8_t>(pixel::RedComponent(stamp.Pixel(u, v)));
    }

    static void Place(TPlacement& p, int32_t sx, int32_t sy, int32_t r, int32_t W, int32_t H)
    {
        p.x0 = Fill(p.columns, sx, r, W);
        p.y0 = Fill(p.rows, sy, r, H);
    }
    // The placement of the one stamp being painted.
    void Place(int32_t sx, int32_t sy, int32_t r, int32_t W, int32_t H) { Place(current_, sx, sy, r, W, H); }

    // The coverage of image pixel (x, y) inside the stamp's box.
    int32_t Coverage(const TPlacement& p, int32_t x, int32_t y) const
    {
        const int32_t u = p.columns[static_cast<size_t>(x - p.x0)];
        const int32_t v = p.rows[static_cast<size_t>(y - p.y0)];
        if (u < 0 || v < 0) return 0;
        return red_[static_cast<size_t>(v) * kStampSize + u];
    }
    int32_t Coverage(int32_t x, int32_t y) const { return Coverage(current_, x, y); }

private:
    std::vector<uint8_t> red_;
    TPlacement current_;

    // Fills the entries of centre - r .. centre + r inside 0 .. side - 1;
    // returns the first of them.
    static int32_t Fill(std::vector<int32_t>& table, int32_t centre, int32_t r, int32_t side)
    {
        const int64_t first = static_cast<int64_t>(centre) - r;
        const int64_t lo = std::max<int64_t>(first, 0);
        const int64_t hi = std::min<int64_t>(static_cast<int64_t>(centre) + r, side - 1);
        table.assign(static_cast<size_t>(std::max<int64_t>(hi - lo + 1, 0)), -1);
        if (r <= 0) return static_cast<int32_t>(lo);
        const double scale = static_cast<float>(1000.0 / (2.0 * r));
        for (int64_t p = lo; p <= hi; ++p) {
            const int64_t u = platform::Round(static_cast<double>(p - first) * scale);
            table[static_cast<size_t>(p - lo)] = u >= 0 && u < kStampSize ? static_cast<int32_t>(u) : -1;
        }
        return static_cast<int32_t>(lo);
    }
};

// Linear-index addressing through Fix with the destination's pitch; the
// source pixel of a slot is the one at the same place.
struct Addressing {
    const TBitmap& destination;
    const platform::TBitmapData& sourceData;
    int32_t width;
    bool unpadded;

    int64_t Slot(int32_t x, int32_t y) const
    {
        const int64_t i = static_cast<int64_t>(y) * width + x;
        return unpadded ? i : pixel::Fix(destination, i);
    }
    TAlphaColor Source(int64_t slot) const { return pixel::PixelAtSlot(sourceData, DstData, slot, width); }
};

// A mix with one colour and fixed weights, looked up per channel:
// mixColors(t, pixel, colour) (plain) or mixColorsBokeh(fa, fc, pixel, colour)
// for every value of each channel of the pixel, lerp keeping its low byte.
class ColourMix {
public:
    void SetPlain(float t, TAlphaColor colour) { Set(t, t, colour, false); }
    void SetBokeh(float fa, float fc, TAlphaColor colour) { Set(fa, fc, colour, true); }
    TAlphaColor operator()(TAlphaColor d) const
    {
        return static_cast<TAlphaColor>(table_[0][d & 0xFF]) | static_cast<TAlphaColor>(table_[1][d >> 8 & 0xFF]) << 8 |
               static_cast<TAlphaColor>(table_[2][d >> 16 & 0xFF]) << 16 |
               static_cast<TAlphaColor>(table_[3][d >> 24]) << 24;
    }

private:
    void Set(float fa, float fc, TAlphaColor colour, bool bokeh)
    {
        for (int channel = 0; channel < 4; ++channel) {
            const int32_t c = static_cast<int32_t>(colour >> (8 * channel) & 0xFF);
            const float t = channel == 3 ? fa : fc;
            for (int32_t v = 0; v < 256; ++v) {
                const int32_t mixed = channel == 3 && bokeh && fa == 0.0f ? c : pixel::lerp(t, v, c);
                table_[channel][v] = static_cast<uint8_t>(mixed & 0xFF);
            }
        }
    }
    uint8_t table_[4][256] = {};
};

// mixColorsBokeh(0, fc, d, s) for any two pixels: red, green and blue from
// one 256 x 256 table per weight (made once per weight of a call), alpha s's.
class PairMix {
public:
    void Set(float fc)
    {
        uint32_t key = 0;
        static_assert(sizeof key == sizeof fc);
        std::memcpy(&key, &fc, sizeof key);
        auto& table = tables_[key];
        if (table.empty()) {
            table.resize(256 * 256);
            for (int32_t s = 0; s < 256; ++s)
                for (int32_t d = 0; d < 256; ++d)
                    table[static_cast<size_t>(s * 256 + d)] = static_cast<uint8_t>(pixel::lerp(fc, d, s) & 0xFF);
        }
        current_ = table.data();
    }
    TAlphaColor operator()(TAlphaColor d, TAlphaColor s) const
    {
        const auto at = [&](int shift) {
            return static_cast<TAlphaColor>(current_[(s >> shift & 0xFF) << 8 | (d >> shift & 0xFF)]) << shift;
        };
        return at(0) | at(8) | at(16) | (s & 0xFF000000u);
    }

private:
    std::unordered_map<uint32_t, std::vector<uint8_t>> tables_;
    const uint8_t* current_ = nullptr;
};

// Calls body(y, x0, x1) for every row of the stamp box inside the image, with
// the columns x0..x1 (inclusive) inside the image and, for CIRCLES, within r
// of the centre. Each pixel of a stamp is written once and reads only itself
// and the source, so large boxes run their rows on several threads.
// With `band` [top, bottom) the rows outside it are left out and all run on
// this thread.
template <class Body>
void ForStampRows(int32_t sx, int32_t sy, int32_t r, bool circle, int32_t W, int32_t H, const Body& body,
                  const std::pair<int32_t, int32_t>* band = nullptr)
{
    int32_t y0 = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(sy) - r, 0));
    int32_t y1 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(sy) + r, H - 1));
    if (band) {
        y0 = std::max(y0, band->first);
        y1 = std::min(y1, band->second - 1);
    }
    if (y1 < y0) return;
    const int64_t r2 = static_cast<int64_t>(r) * r;
    const auto row = [&](int32_t y) {
        int64_t x0 = std::max<int64_t>(static_cast<int64_t>(sx) - r, 0);
        int64_t x1 = std::min<int64_t>(static_cast<int64_t>(sx) + r, W - 1);
        if (circle) {
            const int64_t rest = r2 - static_cast<int64_t>(y - sy) * (y - sy);
            int64_t half = static_cast<int64_t>(std::sqrt(static_cast<double>(rest)));
            while (half * half > rest) --half;
            while ((half + 1) * (half + 1) <= rest) ++half;
            x0 = std::max(x0, sx - half);
            x1 = std::min(x1, sx + half);
        }
        if (x0 <= x1) body(y, static_cast<int32_t>(x0), static_cast<int32_t>(x1));
    };
    if (r < 48 || band) {
        for (int32_t y = y0; y <= y1; ++y) row(y);
    } else {
        platform::ParallelFor(y0, y1 + 1, [&](int y) { row(y); });
    }
}

// Before stamp i of n: the yield with the live preview every n div 10 stamps.
void YieldBeforeStamp(int64_t i, int64_t n)
{
    if (n > 10 && i % (n / 10) == 0) {
        pixel::ApplicationProcessMessages();
        if (pixel::FlagOutEdit) pixel::PollPort();
    }
}

// The aperture of a call, from its float parameters.
TAperture ApertureOf(double sides, double rotation)
{
    return {.numberOfSides = RoundToInt32(sides), .angle = RoundToInt32(rotation)};
}

// Vertex `index` of the polygon of `sides` sides in a w x h box, added to the
// path as a move (line false) or a line.
void GoToAVertex(platform::TPathData& path, int32_t sides, int32_t w, int32_t h, int32_t index, bool line)
{
    const double step = 2.0 * std::numbers::pi / sides;
    const double radius = std::min(w / 2.0, h / 2.0);
    const double x = w / 2.0 + std::cos(index * step) * radius;
    const double y = h / 2.0 - std::sin(index * step) * radius;
    if (line)
        path.LineTo(x, y);
    else
        path.MoveTo(x, y);
}

}  // namespace

int32_t RandomRange(int32_t a, int32_t b)
{
    const int64_t span = std::llabs(static_cast<int64_t>(a) - b);
    return static_cast<int32_t>(std::min(a, b) + pixel::Rnd::Random(static_cast<int32_t>(static_cast<uint32_t>(span))));
}

platform::TPathData RegularPolygon_CreatePath(int32_t numberOfSides, int32_t w, int32_t h)
{
    platform::TPathData path;
    if (numberOfSides < 1) return path;
    const int32_t sides = std::min(numberOfSides, kMaxSides);
    GoToAVertex(path, sides, w, h, 0, false);
    for (int32_t i = 1; i <= sides; ++i) GoToAVertex(path, sides, w, h, i, true);
    path.ClosePath();
    path.MoveTo(w / 2.0, h / 2.0);
    return path;
}

TBitmapPtr RegularPolygon_Paint(const TAperture& aperture, double thickness)
{
    TBitmapPtr stamp = platform::MakeBitmap();
    stamp->SetSize(kStampSize, kStampSize);
    stamp->Clear(0);
    const TAlphaColor fill = 0xFFFFFFFFu;
    const platform::TStrokeBrush brush{0xFF7F7F7Fu, static_cast<float>(thickness), platform::TStrokeJoin::Round,
                                       platform::TStrokeCap::Flat};
    const platform::TPathData path = RegularPolygon_CreatePath(aperture.numberOfSides, 900, 900);
    {
        platform::TCanvasScene scene(*stamp);
        scene.MultiplyRotation(aperture.angle, 500, 450);
        scene.FillPath(path, fill, 1.0);
        scene.DrawPath(path, brush, 1.0);
        scene.ResetTransform();
    }
    return stamp;
}

void BokehFilter(const TBitmap& source, TBitmap& destination, const TBokehParams& p)
{
    pixel::RefreshFilter();
    const TAperture aperture = ApertureOf(p.sides, p.rotation);
    const TBitmapPtr stamp = RegularPolygon_Paint(aperture, 0.0);

    const int32_t W = source.Width();
    const int32_t H = source.Height();
    const int32_t W1 = CentreRange(W);
    const int32_t H1 = CentreRange(H);

    if (p.transparent) {
        if (destination.Width() != W || destination.Height() != H) destination.SetSize(W, H);
        destination.Clear(0);
    } else if (&destination != &source) {
        destination.Assign(source);
    }
    if (W <= 0 || H <= 0) return;  // an empty source draws no stamps

    platform::TBitmapData sourceData;
    ScopedMap sourceMap(const_cast<TBitmap&>(source), sourceData);  // read only
    if (!sourceMap) return;
    ScopedMap destinationMap(destination, DstData);
    if (!destinationMap) return;
    if (p.shape != CIRCLES && p.shape != SQUARES) return;

    const StampLookup lookup(*stamp);
    const bool fullDisc = aperture.numberOfSides >= 26;
    const bool circle = p.shape == CIRCLES;
    const Addressing at{destination, sourceData, W, DstData.Pitch == 4 * W};
    TAlphaColor* const slots = DstData.Slots();

    // The stamps between two yields are drawn first and painted together:
    // each band of rows paints, in the stamps' order, the part of every stamp
    // inside it. A pixel reads only itself and the stamp's colour comes from
    // the source, so at every yield the picture is what a stamp-by-stamp loop
    // leaves. Rows of distinct bands are distinct slots also over padded rows
    // (Fix keeps the pixel order).
    struct TStamp {
        int32_t sx, sy, r;
        TAlphaColor c;
        float t;
        ColourMix mixer;
        StampLookup::TPlacement place;
    };
    std::vector<TStamp> stamps;
    // Bands of about 16 rows: stamps land unevenly, many small bands keep
    // every worker busy until the yield.
    const int bands = std::min(H, std::max(4 * platform::WorkerCount(), H / 16));
    const int64_t n = platform::Trunc(p.density * 6 * 100);
    const int64_t every = n > 10 ? n / 10 : std::max<int64_t>(n, 1);  // a yield before each of these
    for (int64_t first = 0; first < n;) {
        const int64_t end = std::min(n, first + every);
        bool stopped = false;
        stamps.clear();
        for (int64_t i = first; i < end; ++i) {
            const int32_t r = RandomRange(p.minRadius, p.maxRadius);
            const int32_t mix = RandomRange(p.minMix, p.maxMix);
            YieldBeforeStamp(i, n);
            if (pixel::FlagEnd) {
                stopped = true;
                break;
            }
            const int32_t sx = (randomGenerator() & 0x7FFFFFFF) % W1;
            const int32_t sy = (randomGenerator() & 0x7FFFFFFF) % H1;
            const TAlphaColor c = at.Source(at.Slot(sx, sy));
            if (pixel::AlphaComponent(c) != 255) continue;  // only opaque pixels stamp
            stamps.push_back({sx, sy, r, c, static_cast<float>(mix / 100.0), {}, {}});
        }
        platform::ParallelFor(0, static_cast<int>(stamps.size()), [&](int k) {
            TStamp& s = stamps[static_cast<size_t>(k)];
            s.mixer.SetPlain(s.t, s.c);
            StampLookup::Place(s.place, s.sx, s.sy, s.r, W, H);
        });
        if (!stamps.empty())
            platform::ParallelFor(0, bands, [&](int b) {
                const std::pair<int32_t, int32_t> band{static_cast<int32_t>(static_cast<int64_t>(H) * b / bands),
                                                       static_cast<int32_t>(static_cast<int64_t>(H) * (b + 1) / bands)};
                for (const TStamp& s : stamps)
                    ForStampRows(
                        s.sx, s.sy, s.r, circle, W, H,
                        [&](int32_t y, int32_t x0, int32_t x1) {
                            for (int32_t x = x0; x <= x1; ++x) {
                                if (!fullDisc && lookup.Coverage(s.place, x, y) == 0) continue;
                                TAlphaColor& d = slots[at.Slot(x, y)];
                                d = s.mixer(d);  // mixColors(t, d, c)
                            }
                        },
                        &band);
            });
        if (stopped) return;
        first = end;
    }
}

void Bokeh2Filter(const TBitmap& source, TBitmap& destination, const TBokeh2Params& p)
{
    pixel::RefreshFilter();
    const TBitmapPtr stamp = RegularPolygon_Paint(ApertureOf(p.sides, p.rotation), p.outlineThickness);

    const int32_t W = source.Width();
    const int32_t H = source.Height();
    const int32_t W1 = CentreRange(W);
    const int32_t H1 = CentreRange(H);
    TBitmap alphaCopy;
    pixel::AlphaToGrayscale(alphaCopy, source);

    if (!p.keepPicture || p.clearAlpha) {
        if (destination.Width() != W || destination.Height() != H) destination.SetSize(W, H);
        destination.Clear(p.keepPicture ? 0u : p.backgroundColor);
    } else if (&destination != &source) {
        destination.Assign(source);
    }

    bool stopped = false;
    if (W > 0 && H > 0) {  // an empty source draws no stamps
        platform::TBitmapData sourceData;
        ScopedMap sourceMap(const_cast<TBitmap&>(source), sourceData);  // read only
        ScopedMap destinationMap(destination, DstData);
        if (sourceMap && destinationMap) {
            if (p.shape == CIRCLES || p.shape == SQUARES) {
                StampLookup lookup(*stamp);
                ColourMix brushMix, fillMix;
                PairMix pictureMix;
                const Addressing at{destination, sourceData, W, DstData.Pitch == 4 * W};
                TAlphaColor* const slots = DstData.Slots();
                const bool alter = p.outlineThickness != 0.0;
                const double blendSum = p.blendLevelLess100 + 100;

                const int64_t n = platform::Trunc(p.density * 6 * 100);
                for (int64_t i = 0; i < n; ++i) {
                    const int32_t r = RandomRange(p.minRadius, p.maxRadius);
                    const double m1 = RandomRange(p.minMix, p.maxMix) / 100.0;
                    const int32_t m2 = RandomRange(p.minMix, p.maxMix);
                    // As written, but 0 instead of a division by zero at level 0.
                    const double a = blendSum == 0 ? 0.0 : (m2 / 100.0) / (100.0 / blendSum);
                    const auto fm1 = static_cast<float>(m1);
                    const auto fa = static_cast<float>(a);
                    const auto aPicture = static_cast<float>(a / 1.5);
                    YieldBeforeStamp(i, n);
                    if (pixel::FlagEnd) {
                        stopped = true;
                        break;
                    }
                    int32_t sx = (randomGenerator() & 0x7FFFFFFF) % W1;
                    int32_t sy = (randomGenerator() & 0x7FFFFFFF) % H1;
                    if (p.aroundCentre) {
                        sx = sx / 2 + W1 / 4;
                        sy = sy / 2 + H1 / 4;
                    }
                    lookup.Place(sx, sy, r, W, H);
                    brushMix.SetBokeh(fm1, fa, p.brushColor);
                    fillMix.SetBokeh(fm1, fa, p.fillColor);
                    if (p.keepPicture) pictureMix.Set(aPicture);
                    ForStampRows(sx, sy, r, p.shape == CIRCLES, W, H, [&](int32_t y, int32_t x0, int32_t x1) {
                        for (int32_t x = x0; x <= x1; ++x) {
                            const int32_t k = lookup.Coverage(x, y);
                            if (k == 0) continue;
                            // mixColorsBokeh(m1, a, d, colour), with keep picture
                            // over mixColorsBokeh(0, a / 1.5, d, s).
                            const ColourMix& mix = k < 129 ? brushMix : fillMix;
                            const int64_t slot = at.Slot(x, y);
                            const TAlphaColor d = slots[slot];
                            const TAlphaColor s = at.Source(slot);
                            TAlphaColor out = p.keepPicture ? mix(pictureMix(d, s)) : mix(d);
                            const int32_t oa = pixel::AlphaComponent(out);
                            if (k < 250 && alter) {
                                int32_t hue = 0, sat = 0, light = 0;
                                pixel::RGBtoHSL2(out, hue, sat, light);
                                light = static_cast<int32_t>(platform::Round(light + light * p.brushOpacity / 100));
                                hue = static_cast<int32_t>(platform::Round(hue + hue * p.hueAlteration / 100));
                                light = std::clamp(light, 0, 235);
                                out = pixel::HSLtoRGB2(hue, sat, light);
                            }
                            slots[slot] =
                                pixel::SetAlpha(out, p.keepPicture ? std::min(pixel::AlphaComponent(s), oa) : 255);
                        }
                    });
                }
            }
            // The closing yield and live preview (after a stop too).
            pixel::ApplicationProcessMessages();
            if (pixel::FlagOutEdit) pixel::PollPort();
        }
    }
    if (!stopped) pixel::MergeAlpha(alphaCopy, destination);
}

}  // namespace filters
