#include "filters/smear.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pixel/random.h"

namespace filters {

using pixel::DstData;
using pixel::ScopedMap;

int32_t randomGenerator() { return pixel::Rnd::Random(0x7FFFFFFF); }

namespace {

// Reads and mixes pixels by linear index through Fix with the destination's
// pitch; the source pixel of a slot is the one at the same place.
class MarkPlotter {
public:
    MarkPlotter(const TBitmap& source, TBitmap& destination, const platform::TBitmapData& sourceData, float mix,
                bool background)
        : destination_(destination),
          sourceData_(sourceData),
          width_(source.Width()),
          mix_(mix),
          background_(background),
          unpadded_(DstData.Pitch == 4 * destination.Width()),
          table_(256 * 256)
    {
        // The mix weight is the same for every mark: mixColors(mix, a, b) is
        // looked up per channel, lerp(mix, a, b) keeping its low byte, stored at
        // [b][a] so the results for one mark colour lie together.
        for (int32_t a = 0; a < 256; ++a)
            for (int32_t b = 0; b < 256; ++b)
                table_[static_cast<size_t>(b * 256 + a)] = static_cast<uint8_t>(pixel::lerp(mix_, a, b) & 0xFF);
    }

    int64_t Slot(int32_t x, int32_t y) const
    {
        const int64_t i = static_cast<int64_t>(y) * width_ + x;
        return unpadded_ ? i : pixel::Fix(destination_, i);
    }
    TAlphaColor Source(int32_t x, int32_t y) const
    {
        return pixel::PixelAtSlot(sourceData_, DstData, Slot(x, y), width_);
    }
    void Plot(int32_t x, int32_t y, TAlphaColor c) const
    {
        TAlphaColor& d = DstData.Slots()[Slot(x, y)];
        const TAlphaColor base = background_ ? 0xFFFFFFFFu : d;
        TAlphaColor out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= static_cast<TAlphaColor>(table_[((c >> shift & 0xFF) << 8) | (base >> shift & 0xFF)]) << shift;
        d = out;
    }

    // Plot (x, y) for x = x0 .. x1.
    void PlotRow(int32_t x0, int32_t x1, int32_t y, TAlphaColor c) const
    {
        if (!unpadded_) {
            for (int32_t x = x0; x <= x1; ++x) Plot(x, y, c);
            return;
        }
        TAlphaColor* row = DstData.Slots() + static_cast<int64_t>(y) * width_;
        // The 256 results for each channel of c lie together.
        const uint8_t* const cb = &table_[(c & 0xFF) << 8];
        const uint8_t* const cg = &table_[(c >> 8 & 0xFF) << 8];
        const uint8_t* const cr = &table_[(c >> 16 & 0xFF) << 8];
        const uint8_t* const ca = &table_[(c >> 24) << 8];
        for (int32_t x = x0; x <= x1; ++x) {
            const TAlphaColor base = background_ ? 0xFFFFFFFFu : row[x];
            row[x] = static_cast<TAlphaColor>(cb[base & 0xFF]) | static_cast<TAlphaColor>(cg[base >> 8 & 0xFF]) << 8 |
                     static_cast<TAlphaColor>(cr[base >> 16 & 0xFF]) << 16 |
                     static_cast<TAlphaColor>(ca[base >> 24]) << 24;
        }
    }

private:
    TBitmap& destination_;
    const platform::TBitmapData& sourceData_;
    int32_t width_;
    float mix_;
    bool background_;
    bool unpadded_;
    std::vector<uint8_t> table_;
};

int32_t Masked() { return randomGenerator() & 0x7FFFFFFF; }

}  // namespace

void SmearFilter(const TBitmap& source, TBitmap& destination, double angle, double density, double /*unusedFloat*/,
                 int32_t distance, int32_t /*unusedInt*/, uint8_t shape, double mix, int32_t /*unusedInt2*/,
                 bool background)
{
    pixel::RefreshFilter();
    const int32_t W = source.Width();
    const int32_t H = source.Height();
    const int32_t W1 = CentreRange(W);
    const int32_t H1 = CentreRange(H);
    const float sine = static_cast<float>(std::sin(angle));
    const float cosine = static_cast<float>(std::cos(angle));
    // A negative distance would make a zero or negative modulus, a huge one
    // overflow the mark's box.
    distance = std::clamp(distance, 0, 1 << 30);

    if (background) {
        if (destination.Width() != W || destination.Height() != H) destination.SetSize(W, H);
        destination.Clear(0xFFFFFFFFu);
    } else if (&destination != &source) {
        destination.Assign(source);
    }
    if (W <= 0 || H <= 0) return;  // nothing to map, no mark to draw

    platform::TBitmapData sourceData;
    ScopedMap sourceMap(const_cast<TBitmap&>(source), sourceData);  // read only
    if (!sourceMap) return;
    ScopedMap destinationMap(destination, DstData);
    if (!destinationMap) return;

    const MarkPlotter plotter(source, destination, sourceData, static_cast<float>(mix), background);
    const double area2 = 2.0 * density * W * H;
    const auto inside = [&](int32_t x, int32_t y) { return x >= 0 && x < W && y >= 0 && y < H; };
    // Before mark i: a yield every `interval` marks, a stop test every mark.
    const auto stopBefore = [](int64_t i, int interval) {
        if (i % interval == 0) pixel::ApplicationProcessMessages();
        return pixel::FlagEnd != 0;
    };

    switch (shape) {
        case CROSSES: {
            const int64_t n = platform::Trunc(area2 / (distance + 1));
            for (int64_t i = 0; i < n; ++i) {
                if (stopBefore(i, 50)) return;
                const int32_t x = Masked() % W1;
                const int32_t y = Masked() % H1;
                const int32_t len = randomGenerator() % (distance + 1);
                const TAlphaColor c = plotter.Source(x, y);
                for (int32_t x1 = std::max(x - len, 0); x1 <= std::min(x + len, W - 1); ++x1) plotter.Plot(x1, y, c);
                for (int32_t y1 = std::max(y - len, 0); y1 <= std::min(y + len, H - 1); ++y1) plotter.Plot(x, y1, c);
            }
            break;
        }
        case LINES: {
            const int64_t n = platform::Trunc(area2 / 2);
            for (int64_t i = 0; i < n; ++i) {
                if (stopBefore(i, 50)) return;
                const int32_t sx = Masked() % W1;
                const int32_t sy = Masked() % H1;
                const TAlphaColor c = plotter.Source(sx, sy);
                const int32_t len = Masked() % (distance + 1);
                const int32_t dx = static_cast<int32_t>(platform::Trunc(len * static_cast<double>(cosine)));
                const int32_t dy = static_cast<int32_t>(platform::Trunc(len * static_cast<double>(sine)));
                int32_t x = sx - dx, y = sy - dy;
                const int32_t x1 = sx + dx, y1 = sy + dy;
                const int32_t stepx = x1 < x ? -1 : 1;
                const int32_t stepy = y1 < y ? -1 : 1;
                const int32_t adx = std::abs(x1 - x);
                const int32_t ady = std::abs(y1 - y);
                if (inside(x, y)) plotter.Plot(x, y, c);
                if (ady < adx) {
                    int32_t d = 2 * ady - adx;
                    while (x != x1) {
                        if (d > 0) {
                            y += stepy;
                            d += 2 * (ady - adx);
                        } else {
                            d += 2 * ady;
                        }
                        x += stepx;
                        if (inside(x, y)) plotter.Plot(x, y, c);
                    }
                } else {
                    int32_t d = 2 * adx - ady;
                    while (y != y1) {
                        if (d > 0) {
                            x += stepx;
                            d += 2 * (adx - ady);
                        } else {
                            d += 2 * adx;
                        }
                        y += stepy;
                        if (inside(x, y)) plotter.Plot(x, y, c);
                    }
                }
            }
            break;
        }
        case CIRCLES:
        case SQUARES: {
            const int32_t r = distance + 1;
            const int64_t n = platform::Trunc(area2 / r);
            // Half the width of each row of a mark, by distance from its centre row.
            // (A row lies at most H - 1 from the centre row.)
            const int32_t rows = std::min(r, H - 1);
            std::vector<int32_t> halfWidth(static_cast<size_t>(rows) + 1, r);
            if (shape == CIRCLES)
                for (int32_t dy = 0; dy <= rows; ++dy) {
                    const int64_t rest = static_cast<int64_t>(r) * r - static_cast<int64_t>(dy) * dy;
                    int64_t half = static_cast<int64_t>(std::sqrt(static_cast<double>(rest)));
                    while (half * half > rest) --half;
                    while ((half + 1) * (half + 1) <= rest) ++half;
                    halfWidth[static_cast<size_t>(dy)] = static_cast<int32_t>(half);
                }
            // FlagEnd changes only while a yield pumps messages, so the five
            // marks between two yields are drawn together: their centres are
            // drawn first (in the same order), their rows fetched into the
            // cache ahead, then they are painted in order.
            constexpr int kBatch = 5;
            for (int64_t i = 0; i < n; i += kBatch) {
                if (stopBefore(i, kBatch)) return;
                const int batch = static_cast<int>(std::min<int64_t>(kBatch, n - i));
                int32_t xs[kBatch], ys[kBatch];
                for (int b = 0; b < batch; ++b) {
                    xs[b] = Masked() % W1;
                    ys[b] = Masked() % H1;
                }
                TAlphaColor* const slots = DstData.Slots();
                for (int b = 0; b < batch; ++b)
                    for (int32_t y = std::max(ys[b] - r, 0); y <= std::min(ys[b] + r, H - 1); ++y) {
                        const int32_t half = halfWidth[static_cast<size_t>(std::abs(y - ys[b]))];
                        const int64_t first = plotter.Slot(std::max(xs[b] - half, 0), y);
                        const int64_t last = plotter.Slot(std::min(xs[b] + half, W - 1), y);
                        for (int64_t p = first; p <= last; p += 16) __builtin_prefetch(slots + p, 1);
                        __builtin_prefetch(slots + last, 1);
                    }
                for (int b = 0; b < batch; ++b) {
                    const int32_t sx = xs[b], sy = ys[b];
                    const TAlphaColor c = plotter.Source(sx, sy);
                    // Each pixel is mixed once per mark, so rows may go outer.
                    for (int32_t y = std::max(sy - r, 0); y <= std::min(sy + r, H - 1); ++y) {
                        const int32_t half = halfWidth[static_cast<size_t>(std::abs(y - sy))];
                        plotter.PlotRow(std::max(sx - half, 0), std::min(sx + half, W - 1), y, c);
                    }
                }
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace filters
