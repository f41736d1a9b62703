#include "pixel/texture_mapping.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pixel/grey_keying.h"
#include "pixel/hsl.h"
#include "pixel/pixel_core.h"
#include "platform/draw/canvas.h"
#include "platform/numeric.h"
#include "platform/rtl_random.h"
#include "platform/thread_pool.h"

namespace pixel {

using platform::Round;
using platform::Single;

std::array<float, 256> MapVal{};
std::array<float, 256> MapVal2{};

namespace {

void FillMapTables(float Depth)
{
    const float d = Single((Depth == 0.0f ? 0.001 : static_cast<double>(Depth)) / 10.0);
    for (int k = 0; k < 256; ++k) {
        MapVal[k] = Single(static_cast<double>(d) * std::sin(k / 255.0));
        MapVal2[k] = MapVal[k];
    }
}

// Round(channel x factor) clamped to 0..255.
int32_t Scaled(int32_t channel, float factor)
{
    return static_cast<int32_t>(std::clamp<int64_t>(Round(channel * static_cast<double>(factor)), 0, 255));
}

// Scaled(channel, MapVal[texture channel]) for every pair, [texture][channel],
// made from MapVal as it stands when a mapping starts.
class TReliefTable {
public:
    TReliefTable() : table_(256 * 256)
    {
        for (int t = 0; t < 256; ++t)
            for (int c = 0; c < 256; ++c)
                table_[static_cast<size_t>(t * 256 + c)] = static_cast<uint8_t>(Scaled(c, MapVal[t]));
    }
    // Each colour channel of `c` scaled by MapVal of the same channel of the
    // texture pixel `t`; alpha taken from `alpha`.
    TAlphaColor operator()(TAlphaColor c, TAlphaColor t, int32_t alpha) const
    {
        return Color32(At(RedComponent(t), RedComponent(c)), At(GreenComponent(t), GreenComponent(c)),
                       At(BlueComponent(t), BlueComponent(c)), alpha);
    }

private:
    int32_t At(int32_t t, int32_t c) const { return table_[static_cast<size_t>(t * 256 + c)]; }
    std::vector<uint8_t> table_;
};

// The texture is read by pixel number in its own row order, so it must have
// at least as many pixels as the bitmap.
bool TextureCovers(const TBitmap& Bitmap, const TBitmap& Tex)
{
    return static_cast<int64_t>(Tex.Width()) * Tex.Height() >= static_cast<int64_t>(Bitmap.Width()) * Bitmap.Height();
}

// Makes the texture grey and the tables for `Depth`, maps the bitmap (DstData)
// and the texture (SrcData), then runs `body(width, texWidth)`. Nothing happens
// when the texture is too small or a bitmap cannot be mapped.
template <class Body>
void WithMappedTexture(TBitmap& Bitmap, TBitmap& Tex, float Depth, Body body)
{
    if (!TextureCovers(Bitmap, Tex)) return;
    ColorToGrayscale(Tex);
    FillMapTables(Depth);

    ScopedMap dst(Bitmap, DstData);
    if (!dst) return;
    ScopedMap src(Tex, SrcData);
    if (!src) return;
    body(Bitmap.Width(), Tex.Width());
}

// The texel for pixel (x, y) of a bitmap `width` wide: pixel number y * width
// + x of the mapped texture, counted along its rows.
inline TAlphaColor TexelFor(int x, int y, int width, int texWidth)
{
    const int64_t i = static_cast<int64_t>(y) * width + x;
    return SrcData.GetPixel(static_cast<int>(i % texWidth), static_cast<int>(i / texWidth));
}

}  // namespace

void Spray(int32_t Amount, TBitmap& Bitmap)
{
    if (Amount == 0) Amount = 1;
    // Every pixel of the result is written (an offset that falls outside
    // keeps the pixel), so it needs no copy of the picture first unless the
    // rows are padded; a stopped pass drops it.
    TBitmap out = Bitmap.Pitch() == 4 * Bitmap.Width() ? TBitmap::ForOverwrite(Bitmap.Width(), Bitmap.Height())
                                                       : TBitmap(Bitmap);
    {
        ScopedMap dst(out, DstData);
        if (!dst) return;
        ScopedMap src(Bitmap, SrcData);
        if (!src) return;
        const int width = Bitmap.Width(), height = Bitmap.Height();
        // Three draws per pixel in row order: row y starts from the state the
        // rows above it leave, jumped to, so the rows run in bands on the
        // workers. The serial order yields after each row; here the same
        // yields come before the rows, and a stop on yield k leaves the
        // generator after k rows' draws, as the serial order does.
        const uint32_t start = platform::rtl::RandSeed;
        const uint64_t perRow = 3 * static_cast<uint64_t>(width);
        int yields = 0;
        const bool done = PassRowsParallelWith(
            height,
            [&yields] {
                ++yields;
                return YieldAndTestStop();
            },
            [&](int y) {
                uint32_t state = platform::rtl::Jump(start, perRow * static_cast<uint64_t>(y));
                TAlphaColor* row = DstData.GetScanline(y);
                const TAlphaColor* own = SrcData.GetScanline(y);
                for (int x = 0; x < width; ++x) {
                    const int32_t b = platform::rtl::RandomFrom(state, Amount);
                    const int32_t twice = platform::MulWrap(2, b);
                    const int64_t sx = static_cast<int64_t>(x) + b - platform::rtl::RandomFrom(state, twice);
                    const int64_t sy = static_cast<int64_t>(y) + b - platform::rtl::RandomFrom(state, twice);
                    row[x] = sx >= 0 && sx < width && sy >= 0 && sy < height
                                 ? SrcData.GetPixel(static_cast<int>(sx), static_cast<int>(sy))
                                 : own[x];
                }
            });
        platform::rtl::RandSeed = platform::rtl::Jump(start, perRow * static_cast<uint64_t>(yields));  // a row a yield
        if (!done) return;  // the work was in `out`: the bitmap is unchanged
    }
    Bitmap = std::move(out);
}

void Mosaic(TBitmap& Bitmap, int32_t Size)
{
    if (Size == 0) Size = 1;
    if (Size < 2) return;
    // Each cell's colour is a pixel inside that cell (its centre, or its
    // last column / row when partial), read just before the cell is filled:
    // the cells do not overlap, so the picture needs no copy.
    ScopedMap dst(Bitmap, DstData);
    if (!dst) return;

    const int width = Bitmap.Width(), height = Bitmap.Height();
    const int n = width / Size, m = height / Size, h = Size / 2;
    const int restX = width % Size, restY = height % Size;
    auto fill = [](int top, int bottom, int left, int right, TAlphaColor c) {  // bottom, right exclusive
        for (int y = top; y < bottom; ++y) {
            TAlphaColor* row = DstData.GetScanline(y);
            std::fill(row + left, row + right, c);
        }
    };

    // Each cell row reads and writes only its own rows: they run in bands.
    const bool done = PassRowsParallel(m, [&](int i) {
        const int top = i * Size;
        for (int j = 0; j < n; ++j)
            fill(top, top + Size, j * Size, j * Size + Size, DstData.GetPixel(j * Size + h, top + h));
        if (restX != 0) fill(top, top + Size, width - restX, width, DstData.GetPixel(width - 1, top + h));
    });
    if (!done || restY == 0) return;
    for (int j = 0; j < n; ++j)
        fill(height - restY, height, j * Size, j * Size + Size, DstData.GetPixel(j * Size + h, height - 1));
    if (restX != 0) fill(height - restY, height, width - restX, width, DstData.GetPixel(width - 1, height - 1));
}

namespace {

// `release`, when given, is Tex itself: it gives up its pixels as soon as
// they are no longer read (or hands them to Dst when they are the result).
void SpreadTiles(const TBitmap& Tex, TBitmap* release, TBitmap& Dst, int32_t CountX, int32_t CountY, int32_t Width,
                 int32_t Height)
{
    if (CountX < 1) CountX = 1;
    if (CountY < 1) CountY = 1;
    const int finalWidth = Width == 0 ? Dst.Width() : Width;
    const int finalHeight = Height == 0 ? Dst.Height() : Height;
    const int cellWidth = Width != 0 && Width != Tex.Width()
                              ? Tex.Width()
                              : static_cast<int>(Round(Tex.Width() / static_cast<double>(CountX)));
    const int cellHeight = Height != 0 && Height != Tex.Height()
                               ? Tex.Height()
                               : static_cast<int>(Round(Tex.Height() / static_cast<double>(CountY)));

    // A cell of the texture's own size is drawn one for one onto transparent
    // pixels: it is the texture with its fully transparent pixels zeroed, so
    // the tiles come from Tex directly. A single such tile is Tex itself,
    // zeroed so, when its pixels may be taken (and their rows are unpadded).
    const bool wholeTex = cellWidth == Tex.Width() && cellHeight == Tex.Height();
    if (wholeTex && release != nullptr && CountX == 1 && CountY == 1 && Tex.Pitch() == 4 * Tex.Width()) {
        Dst = std::move(*release);
        for (int y = 0; y < Dst.Height(); ++y) {
            TAlphaColor* row = Dst.ScanLine(y);
            for (int x = 0; x < Dst.Width(); ++x)
                if (AlphaComponent(row[x]) == 0) row[x] = 0;
        }
    } else {
        TBitmap cell;
        if (!wholeTex) {
            cell.SetSize(cellWidth, cellHeight);
            platform::DrawBitmap(cell, Tex, platform::BoundsOf(Tex), platform::BoundsOf(cell), 1.0, false);
            if (release != nullptr) *release = TBitmap();
        }
        const TBitmap& tile = wholeTex ? Tex : cell;
        Dst.SetSize(cellWidth * CountX, cellHeight * CountY);
        // The tiles cover rectangles of their own: rows of tiles go to the
        // workers.
        platform::ParallelFor(0, CountY, [&](int i) {
            for (int j = 0; j < CountX; ++j) {
                const platform::TRectF target(static_cast<float>(j * cellWidth), static_cast<float>(i * cellHeight),
                                              static_cast<float>((j + 1) * cellWidth),
                                              static_cast<float>((i + 1) * cellHeight));
                platform::DrawBitmap(Dst, tile, platform::BoundsOf(tile), target, 1.0, false);
            }
        });
        if (release != nullptr) *release = TBitmap();
    }

    if (Dst.Width() == finalWidth && Dst.Height() == finalHeight) return;
    TBitmap scaled(finalWidth, finalHeight);
    platform::DrawBitmap(scaled, Dst, platform::BoundsOf(Dst), platform::BoundsOf(scaled), 1.0, false);
    Dst = std::move(scaled);
}

}  // namespace

void Spread(const TBitmap& Tex, TBitmap& Dst, int32_t CountX, int32_t CountY, int32_t Width, int32_t Height)
{
    SpreadTiles(Tex, nullptr, Dst, CountX, CountY, Width, Height);
}

void Spread(TBitmap&& Tex, TBitmap& Dst, int32_t CountX, int32_t CountY, int32_t Width, int32_t Height)
{
    SpreadTiles(Tex, &Tex, Dst, CountX, CountY, Width, Height);
}

void MapTexture2(TBitmap& Bitmap, TBitmap& Tex, float Depth)
{
    WithMappedTexture(Bitmap, Tex, Depth, [&](int width, int texWidth) {
        const TReliefTable relief;
        // Each row reads only itself and the texture: rows run in bands.
        PassRowsParallel(Bitmap.Height(), [&](int y) {
            TAlphaColor* row = DstData.GetScanline(y);
            for (int x = 0; x < width; ++x) {
                const TAlphaColor t = TexelFor(x, y, width, texWidth);
                row[x] = relief(row[x], t, AlphaComponent(row[x]));
            }
        });
    });
}

TAlphaColor createStrokeColor(TAlphaColor Color, float HueJitter, float SaturationJitter, float LightnessJitter,
                              float RedJitter, float GreenJitter, float BlueJitter, float Amount, float Factor)
{
    const float m = Single(static_cast<double>(Amount) * Factor - Amount);
    float h, s, l;
    RGBtoHSL(Color, h, s, l);
    h = clamps(Single(h + HueJitter * 0.5 * m), 0.0f, 1.0f);
    s = clamps(Single(s + SaturationJitter * 2.5 * m), 0.0f, 1.0f);
    l = clamps(Single(l + LightnessJitter * 0.5 * m), 0.0f, 1.0f);
    const TAlphaColor c = HSLtoRGB(h, s, l);
    auto channel = [m](int32_t value, float jitter) {
        const int64_t v = Round(value + 0.5 * jitter * m);
        return clampint(static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)), 0, 255);
    };
    return Color32(channel(RedComponent(c), RedJitter), channel(GreenComponent(c), GreenJitter),
                   channel(BlueComponent(c), BlueJitter), 255);
}

void MapChromaTexture(TBitmap& Bitmap, TBitmap& Tex, float Depth, float HueJitter, float SaturationJitter,
                      float LightnessJitter, float RedJitter, float GreenJitter, float BlueJitter, float Amount,
                      bool DrawRelief)
{
    WithMappedTexture(Bitmap, Tex, Depth, [&](int width, int texWidth) {
        const TReliefTable relief;
        // No yields here; each row reads only itself and the texture.
        platform::ParallelFor(0, Bitmap.Height(), [&](int y) {
            TAlphaColor* row = DstData.GetScanline(y);
            for (int x = 0; x < width; ++x) {
                const TAlphaColor t = TexelFor(x, y, width, texWidth);
                const TAlphaColor pixel = row[x];
                TAlphaColor c = createStrokeColor(pixel, HueJitter, SaturationJitter, LightnessJitter, RedJitter,
                                                  GreenJitter, BlueJitter, Amount, MapVal2[BlueComponent(t)]);
                if (DrawRelief) c = relief(c, t, 255);
                row[x] = SetAlpha(c, AlphaComponent(pixel));
            }
        });
    });
}

}  // namespace pixel
