#include "filters/smear.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "filters/random_stream.h"
#include "pixel/random.h"
#include "platform/thread_pool.h"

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
    void Plot(int32_t x, int32_t y, TAlphaColor c) const { PlotSlot(Slot(x, y), c); }
    void PlotSlot(int64_t slot, TAlphaColor c) const
    {
        TAlphaColor& d = DstData.Slots()[slot];
        const TAlphaColor base = background_ ? 0xFFFFFFFFu : d;
        TAlphaColor out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= static_cast<TAlphaColor>(table_[((c >> shift & 0xFF) << 8) | (base >> shift & 0xFF)]) << shift;
        d = out;
    }

    // Plot (x, y) for x = x0 .. x1.
    bool Unpadded() const { return unpadded_; }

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

// One mark: its centre, its length (crosses and lines) and its colour.
struct TMark {
    int32_t x = 0, y = 0, len = 0;
    TAlphaColor c = 0;
};

// Bresenham from -(dx, dy) to (dx, dy): visit(x, y) for each pixel of the
// line in order, as offsets from its centre.
template <class Visit>
void LinePath(int32_t dx, int32_t dy, Visit&& visit)
{
    int32_t x = -dx, y = -dy;
    const int32_t stepx = dx < 0 ? -1 : 1;
    const int32_t stepy = dy < 0 ? -1 : 1;
    const int32_t adx = std::abs(2 * dx);
    const int32_t ady = std::abs(2 * dy);
    visit(x, y);
    if (ady < adx) {
        int32_t d = 2 * ady - adx;
        while (x != dx) {
            if (d > 0) {
                y += stepy;
                d += 2 * (ady - adx);
            } else {
                d += 2 * ady;
            }
            x += stepx;
            visit(x, y);
        }
    } else {
        int32_t d = 2 * adx - ady;
        while (y != dy) {
            if (d > 0) {
                x += stepx;
                d += 2 * (adx - ady);
            } else {
                d += 2 * adx;
            }
            y += stepy;
            visit(x, y);
        }
    }
}

// Paints marks, or only their pixels in rows y0 .. y1 - 1.
class TMarkPainter {
public:
    TMarkPainter(const MarkPlotter& plotter, int32_t width, int32_t height, uint8_t shape, int32_t distance,
                 double angle)
        : plotter_(plotter),
          W_(width),
          H_(height),
          shape_(shape),
          r_(distance + 1),
          sine_(static_cast<float>(std::sin(angle))),
          cosine_(static_cast<float>(std::cos(angle)))
    {
        if (shape == LINES && distance <= kTabledLength) {
            // A line's path depends on its length only: the paths of every
            // length, as offsets from the centre and as slot offsets.
            pathFirst_.push_back(0);
            for (int32_t len = 0; len <= distance; ++len) {
                LinePath(Half(len, cosine_), Half(len, sine_), [&](int32_t ox, int32_t oy) {
                    path_.emplace_back(ox, oy);
                    pathSlot_.push_back(static_cast<int64_t>(oy) * W_ + ox);
                });
                pathFirst_.push_back(path_.size());
            }
        }
        if (shape != CIRCLES && shape != SQUARES) return;
        // Half the width of each row of a disc or square, by distance from
        // its centre row (a row lies at most H - 1 from the centre row).
        const int32_t rows = std::min(r_, H_ - 1);
        halfWidth_.assign(static_cast<size_t>(rows) + 1, r_);
        if (shape == CIRCLES)
            for (int32_t dy = 0; dy <= rows; ++dy) {
                const int64_t rest = static_cast<int64_t>(r_) * r_ - static_cast<int64_t>(dy) * dy;
                int64_t half = static_cast<int64_t>(std::sqrt(static_cast<double>(rest)));
                while (half * half > rest) --half;
                while ((half + 1) * (half + 1) <= rest) ++half;
                halfWidth_[static_cast<size_t>(dy)] = static_cast<int32_t>(half);
            }
    }

    // The rows a mark may touch, before clipping to the picture: its centre
    // row plus or minus this.
    int32_t RowReach(const TMark& m) const
    {
        switch (shape_) {
            case CROSSES: return m.len;
            case LINES: return std::abs(Half(m.len, sine_));
            default: return r_;
        }
    }

    // `readColour`: each mark takes its colour from the source when painted.
    void Paint(const std::vector<TMark>& marks, int32_t y0, int32_t y1, bool readColour) const
    {
        // Discs and squares land far apart: the rows of the mark a few
        // places ahead are fetched into the cache while this one is painted.
        constexpr size_t kAhead = 5;
        const bool blocks = shape_ == CIRCLES || shape_ == SQUARES;
        for (size_t k = 0; k < marks.size(); ++k) {
            const TMark& m = marks[k];
            if (blocks && k + kAhead < marks.size()) Prefetch(marks[k + kAhead], y0, y1);
            const TAlphaColor c = readColour ? plotter_.Source(m.x, m.y) : m.c;
            switch (shape_) {
                case CROSSES: Cross(m, c, y0, y1); break;
                case LINES: Line(m, c, y0, y1); break;
                default: Block(m, c, y0, y1); break;
            }
        }
    }

private:
    // Half a line of length len along x (cosine) or y (sine).
    static int32_t Half(int32_t len, float f)
    {
        return static_cast<int32_t>(platform::Trunc(len * static_cast<double>(f)));
    }

    // Arms of the cross: the row first, then the column (the centre twice).
    void Cross(const TMark& m, TAlphaColor c, int32_t y0, int32_t y1) const
    {
        if (m.y >= y0 && m.y < y1)
            for (int32_t x = std::max(m.x - m.len, 0); x <= std::min(m.x + m.len, W_ - 1); ++x) plotter_.Plot(x, m.y, c);
        for (int32_t y = std::max({m.y - m.len, 0, y0}); y <= std::min({m.y + m.len, H_ - 1, y1 - 1}); ++y)
            plotter_.Plot(m.x, y, c);
    }

    // Bresenham from centre - (dx, dy) to centre + (dx, dy): from the table
    // of paths when there is one, over unpadded rows by slot offsets when
    // the whole line lies inside the picture and the rows painted.
    void Line(const TMark& m, TAlphaColor c, int32_t y0, int32_t y1) const
    {
        const int32_t dx = Half(m.len, cosine_);
        const int32_t dy = Half(m.len, sine_);
        if (std::max(m.y - dy, m.y + dy) < y0 || std::min(m.y - dy, m.y + dy) >= y1) return;
        const int32_t top = std::max(y0, 0), bottom = std::min(y1, H_);
        const auto plot = [&](int32_t x, int32_t y) {
            if (x >= 0 && x < W_ && y >= top && y < bottom) plotter_.Plot(x, y, c);
        };
        if (pathFirst_.empty()) {
            LinePath(dx, dy, [&](int32_t ox, int32_t oy) { plot(m.x + ox, m.y + oy); });
            return;
        }
        const size_t first = pathFirst_[static_cast<size_t>(m.len)], last = pathFirst_[static_cast<size_t>(m.len) + 1];
        const int32_t ax = std::abs(dx), ay = std::abs(dy);
        if (plotter_.Unpadded() && m.x - ax >= 0 && m.x + ax < W_ && m.y - ay >= top && m.y + ay < bottom) {
            const int64_t centre = static_cast<int64_t>(m.y) * W_ + m.x;
            for (size_t k = first; k < last; ++k) plotter_.PlotSlot(centre + pathSlot_[k], c);
            return;
        }
        for (size_t k = first; k < last; ++k) plot(m.x + path_[k].first, m.y + path_[k].second);
    }

    void Prefetch(const TMark& m, int32_t y0, int32_t y1) const
    {
        const TAlphaColor* const slots = DstData.Slots();
        for (int32_t y = std::max({m.y - r_, 0, y0}); y <= std::min({m.y + r_, H_ - 1, y1 - 1}); ++y) {
            const int32_t half = halfWidth_[static_cast<size_t>(std::abs(y - m.y))];
            const int64_t first = plotter_.Slot(std::max(m.x - half, 0), y);
            const int64_t last = plotter_.Slot(std::min(m.x + half, W_ - 1), y);
            for (int64_t p = first; p <= last; p += 16) __builtin_prefetch(slots + p, 1);
            __builtin_prefetch(slots + last, 1);
        }
    }

    // A disc or a square: each pixel mixed once, row by row.
    void Block(const TMark& m, TAlphaColor c, int32_t y0, int32_t y1) const
    {
        for (int32_t y = std::max({m.y - r_, 0, y0}); y <= std::min({m.y + r_, H_ - 1, y1 - 1}); ++y) {
            const int32_t half = halfWidth_[static_cast<size_t>(std::abs(y - m.y))];
            plotter_.PlotRow(std::max(m.x - half, 0), std::min(m.x + half, W_ - 1), y, c);
        }
    }

    const MarkPlotter& plotter_;
    int32_t W_, H_;
    uint8_t shape_;
    int32_t r_;
    float sine_, cosine_;
    std::vector<int32_t> halfWidth_;
    // Lines up to this length have their paths in a table.
    static constexpr int32_t kTabledLength = 256;
    std::vector<size_t> pathFirst_;  // by length: its first offset; one more entry at the end
    std::vector<std::pair<int32_t, int32_t>> path_;
    std::vector<int64_t> pathSlot_;
};

}  // namespace

void SmearFilter(const TBitmap& source, TBitmap& destination, const TSmearParams& params)
{
    pixel::RefreshFilter();
    // The pass reads its parameters from locals.
    const uint8_t shape = params.shape;
    const bool background = params.background;
    const int32_t W = source.Width();
    const int32_t H = source.Height();
    const int32_t W1 = CentreRange(W);
    const int32_t H1 = CentreRange(H);
    // A negative distance would make a zero or negative modulus, a huge one
    // overflow the mark's box.
    const int32_t distance = std::clamp(params.distance, 0, 1 << 30);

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

    const MarkPlotter plotter(source, destination, sourceData, static_cast<float>(params.mix), background);
    const double area2 = 2.0 * params.density * W * H;
    int64_t n = 0;
    int interval = 50;  // a yield before every interval-th mark
    int64_t pixelsPerMark = 1;
    int drawsPerMark = 3;  // x, y and the length
    switch (shape) {
        case CROSSES:
            n = platform::Trunc(area2 / (distance + 1));
            pixelsPerMark = 2 * static_cast<int64_t>(distance) + 2;
            break;
        case LINES:
            n = platform::Trunc(area2 / 2);
            pixelsPerMark = 2 * static_cast<int64_t>(distance) + 2;
            break;
        case CIRCLES:
        case SQUARES:
            n = platform::Trunc(area2 / (distance + 1));
            interval = 5;
            pixelsPerMark = (2 * static_cast<int64_t>(distance) + 3) * (2 * static_cast<int64_t>(distance) + 3);
            drawsPerMark = 2;
            break;
        default:
            return;  // the prepared destination stays
    }
    const TMarkPainter painter(plotter, W, H, shape, distance, params.angle);
    // Marks read their colour from the source before anything is painted
    // unless the source is the destination: then mark i reads what marks
    // before it left, and the marks are painted in order on this thread, as
    // they are over padded rows (a slot there need not lie in its mark's row).
    const bool inPlace = &source == &destination;
    const bool banded = !inPlace && plotter.Unpadded();
    // Bands of rows small enough to stay in the cache while their marks are
    // painted (about a megabyte), at least four per worker.
    const int workers = platform::WorkerCount();
    const int32_t bandRows = std::clamp<int32_t>(
        std::min<int64_t>((int64_t{1} << 20) / (4 * static_cast<int64_t>(W)),
                          (H + 4 * workers - 1) / (4 * workers)),
        1, H);
    const int bands = banded ? static_cast<int>((H + bandRows - 1) / bandRows) : 1;
    // The marks go in chunks of whole yield intervals, about 4 million pixels
    // of painting each per worker (a few milliseconds between two rounds of
    // yields). The yields a chunk owes come first: FlagEnd changes only while
    // a yield pumps messages, so a stop found at the yield before mark i
    // leaves exactly marks 0 .. i - 1 drawn and painted, and Rnd advanced by
    // their draws only, as a mark-by-mark loop does.
    const int64_t perChunk = std::clamp<int64_t>((int64_t{1} << 22) * workers / std::max<int64_t>(pixelsPerMark, 1),
                                                 1, (int64_t{1} << 18) * workers) /
                                 interval * interval +
                             interval;
    // Every mark takes the same number of draws, so the marks of a chunk are
    // drawn in parts on the workers, each part from Rnd's state jumped to its
    // first mark. Each part files its marks under every band they touch, so
    // a band paints, part after part, the marks touching it in their order.
    const int parts = workers;
    std::vector<TMark> marks;
    std::vector<std::vector<TMark>> filed(static_cast<size_t>(banded ? parts * bands : 0));
    for (int64_t first = 0; first < n;) {
        int64_t end = std::min(n, first + perChunk);
        for (int64_t i = first; i < end; i += interval) {
            pixel::ApplicationProcessMessages();
            if (pixel::FlagEnd != 0) {
                end = i;
                break;
            }
        }
        const bool stopped = end < std::min(n, first + perChunk);
        const int64_t count = end - first;
        const uint32_t state = TRandomStream::FromRnd().State();
        if (!banded) marks.resize(static_cast<size_t>(count));
        platform::ParallelFor(0, parts, [&](int p) {
            const int64_t from = count * p / parts, to = count * (p + 1) / parts;
            TRandomStream rnd(TRandomStream::Jump(state, static_cast<uint64_t>(drawsPerMark) * from));
            const auto masked = [&rnd] { return rnd.Random(0x7FFFFFFF) & 0x7FFFFFFF; };
            if (banded)
                for (int b = 0; b < bands; ++b) filed[static_cast<size_t>(p * bands + b)].clear();
            // A batch of marks is drawn first and the source pixels of their
            // centres fetched into the cache, then their colours are read.
            constexpr int64_t kBatch = 32;
            TMark batch[kBatch];
            for (int64_t i = from; i < to; i += kBatch) {
                const int64_t size = std::min(kBatch, to - i);
                for (int64_t k = 0; k < size; ++k) {
                    // Draws per mark: x, y, then the length (crosses and lines).
                    TMark& m = batch[k];
                    m.x = masked() % W1;
                    m.y = masked() % H1;
                    if (shape == CROSSES) m.len = rnd.Random(0x7FFFFFFF) % (distance + 1);
                    if (shape == LINES) m.len = masked() % (distance + 1);
                    __builtin_prefetch(sourceData.GetScanline(m.y) + m.x);
                }
                for (int64_t k = 0; k < size; ++k) {
                    TMark& m = batch[k];
                    if (!inPlace) m.c = plotter.Source(m.x, m.y);
                    if (!banded) {
                        marks[static_cast<size_t>(i + k)] = m;
                        continue;
                    }
                    const int64_t reach = painter.RowReach(m);
                    const int64_t top = std::max<int64_t>(m.y - reach, 0) / bandRows;
                    const int64_t bottom = std::min<int64_t>(m.y + reach, H - 1) / bandRows;
                    for (int64_t b = top; b <= bottom; ++b) filed[static_cast<size_t>(p * bands + b)].push_back(m);
                }
            }
        });
        // Rnd as the draws leave it (untouched without a draw).
        if (count > 0)
            TRandomStream(TRandomStream::Jump(state, static_cast<uint64_t>(drawsPerMark) * count)).StoreInRnd();
        if (!banded) {
            painter.Paint(marks, 0, H, inPlace);
        } else {
            platform::ParallelFor(0, bands, [&](int b) {
                const int32_t y0 = b * bandRows, y1 = std::min(H, y0 + bandRows);
                for (int p = 0; p < parts; ++p) painter.Paint(filed[static_cast<size_t>(p * bands + b)], y0, y1, false);
            });
        }
        if (stopped) return;
        first = end;
    }
}

}  // namespace filters
