#include "pixel/textures.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "pixel/alpha.h"
#include "pixel/blend_modes.h"
#include "pixel/random.h"
#include "pixel/rectangles.h"
#include "pixel/resize.h"
#include "platform/draw/canvas.h"
#include "platform/files/image_codec.h"
#include "platform/thread_pool.h"

namespace pixel {

using platform::TRectF;

namespace {

// ((c + key) x multiplier + addend) mod 65536, in unsigned arithmetic (the
// product does not fit a signed int).
inline uint16_t NextDvtKey(uint16_t key, uint8_t c)
{
    return static_cast<uint16_t>((uint32_t{c} + key) * uint32_t{kDvtMultiplier} + uint32_t{kDvtAddend});
}

}  // namespace

std::vector<uint8_t> DvtEncipher(std::span<const uint8_t> plain)
{
    std::vector<uint8_t> out(plain.size());
    uint16_t key = kDvtStartKey;
    for (size_t i = 0; i < plain.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(plain[i] ^ (key >> 8));
        out[i] = c;
        key = NextDvtKey(key, c);
    }
    return out;
}

std::vector<uint8_t> DvtDecipher(std::span<const uint8_t> enciphered)
{
    std::vector<uint8_t> out(enciphered.size());
    uint16_t key = kDvtStartKey;
    for (size_t i = 0; i < enciphered.size(); ++i) {
        const uint8_t c = enciphered[i];
        out[i] = static_cast<uint8_t>(c ^ (key >> 8));
        key = NextDvtKey(key, c);
    }
    return out;
}

bool LoadDVT(const std::string& fileName, TBitmap& bitmap, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadFileBytes(fileName, bytes, error)) return false;
    const std::vector<uint8_t> plain = DvtDecipher(bytes);
    if (!platform::DecodeImage(plain, bitmap, error)) {
        if (error) *error = "\"" + fileName + "\": " + *error;
        return false;
    }
    return true;
}

namespace {

// The extension of the last path element, from its last dot (".dvt"), or "".
std::string ExtensionOf(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of("/\\");
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return fileName.substr(dot);
}

std::string UpperCase(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Names come from presets: only a plain file name of the textures folder is
// taken, never a path that leads elsewhere.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The list split at its commas, each name without surrounding blanks.
std::vector<std::string> SplitBrushList(const std::string& list)
{
    std::vector<std::string> names;
    if (Trimmed(list).empty()) return names;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        names.push_back(Trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

bool LoadTexture(const std::string& name, TBitmap& bitmap)
{
    return IsPlainFileName(name) && LoadImage(GetTexturePath(name), bitmap);
}

}  // namespace

bool LoadImage(const std::string& fileName, TBitmap& bitmap)
{
    if (!QFileInfo::exists(QString::fromStdString(fileName))) return false;
    if (UpperCase(ExtensionOf(fileName)) != ".DVT") return false;
    return LoadDVT(fileName, bitmap);
}

std::string GetTexturePath(const std::string& name)
{
    // Path combination: a separator is added only when the folder lacks one.
    std::string folder;
    if (ParamsPath.empty())
        folder = "Textures";
    else if (ParamsPath.back() == '/')
        folder = ParamsPath + "Textures";
    else
        folder = ParamsPath + "/Textures";
    return folder + "/" + name;
}

float BrushGridFactor(int32_t width, int32_t height)
{
    const int32_t m = std::max(width, height);
    if (FlagOutEdit != 0 && m > 800) return platform::Single(0.6 + 0.15 * (1400.0 / m));
    return 0.75f;
}

void BrushStrokeTextureEx(TBitmap& bitmap, float scale, const std::string& maskName, const std::string& brushList)
{
    const int32_t W = bitmap.Width();
    const int32_t H = bitmap.Height();
    const float f = BrushGridFactor(W, H);
    const std::vector<std::string> names = SplitBrushList(brushList);
    if (names.empty()) return;

    TBitmap mask;
    if (!LoadTexture(maskName, mask)) return;

    std::vector<TBitmap> brushes;
    brushes.reserve(names.size());
    int32_t bw = 0, bh = 0;
    for (const std::string& name : names) {
        TBitmap b;
        if (!LoadTexture(name, b)) return;
        if (scale != 1.0f) ResizeB(b, scale, scale);
        // Each brush gets the mask fitted from the original, not from the
        // mask as fitted to the brush before it.
        TBitmap fitted = mask;
        if (fitted.Width() != b.Width() || fitted.Height() != b.Height()) SmoothResize(fitted, b.Width(), b.Height());
        IntensityToAlpha2(b, fitted);
        bw = b.Width();
        bh = b.Height();
        brushes.push_back(std::move(b));
    }
    if (bw <= 0 || bh <= 0) return;

    bitmap.Clear(0xFFFFFFFF);
    const double stepX = static_cast<double>(bw) * f;
    const double stepY = static_cast<double>(bh) * f;
    const int64_t nx = platform::Round(W / stepX);
    const int64_t ny = platform::Round(H / stepY);

    // The bitmap stays mapped in DstData while the grid yields, for the live
    // preview. A bitmap that cannot be mapped (an empty one) gets no brush,
    // but the grid still yields and draws its brushes from Rnd.
    ScopedMap dst(bitmap, DstData);

    const int32_t n = static_cast<int32_t>(brushes.size());
    int32_t previous = -1;  // no brush before the first grid point

    // One brush of the grid: which, where, and the transparent layer that
    // covers just the bitmap's pixels under its rectangle (the same pixels a
    // transparent layer of the bitmap's size would get there, at a fraction
    // of the cost) with the brush drawn into it.
    struct TMark {
        int32_t Brush = 0;
        TRectF Drawn;
        int32_t LayerX = 0, LayerY = 0, LayerRight = 0, LayerBottom = 0;
        TBitmap Layer;
    };

    // The random brush centred on (x, y): the draws from Rnd, in grid order.
    const auto Place = [&](int32_t x, int32_t y, TMark& mark) {
        int32_t i = Rnd::Random(n);
        if (i == previous) i = (i + Rnd::Random(n)) / 2;
        previous = i;
        mark.Brush = i;
        const TBitmap& brush = brushes[static_cast<size_t>(i)];
        const int32_t w = brush.Width();
        const int32_t h = brush.Height();
        TRectF& drawn = mark.Drawn;
        drawn.Left = platform::Single(x - w / 2.0);
        drawn.Top = platform::Single(y - h / 2.0);
        drawn.Right = platform::Single(static_cast<double>(drawn.Left) + w);
        drawn.Bottom = platform::Single(static_cast<double>(drawn.Top) + h);
        // From the first pixel whose centre lies in the rectangle to the last
        // pixel its inclusive right and bottom edges reach, within the bitmap.
        const auto edge = [](double v, int32_t limit) {
            return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
        };
        mark.LayerX = edge(std::ceil(drawn.Left - 0.5), W);
        mark.LayerY = edge(std::ceil(drawn.Top - 0.5), H);
        mark.LayerRight = edge(std::floor(drawn.Right) + 1, W);
        mark.LayerBottom = edge(std::floor(drawn.Bottom) + 1, H);
    };

    const auto DrawLayer = [&](TMark& mark) {
        if (mark.LayerRight <= mark.LayerX || mark.LayerBottom <= mark.LayerY) return;  // no layer
        mark.Layer.SetSize(mark.LayerRight - mark.LayerX, mark.LayerBottom - mark.LayerY);
        const float fx = static_cast<float>(mark.LayerX);
        const float fy = static_cast<float>(mark.LayerY);
        const TBitmap& brush = brushes[static_cast<size_t>(mark.Brush)];
        CopyRect(mark.Layer, brush,
                 TRectF(mark.Drawn.Left - fx, mark.Drawn.Top - fy, mark.Drawn.Right - fx, mark.Drawn.Bottom - fy),
                 platform::BoundsOf(brush));
    };

    // The pixels with Left <= x <= Right and Top <= y <= Bottom, as [x0, x1]
    // x [y0, y1]; false when there are none.
    const auto Covered = [&](const TMark& mark, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) {
        if (mark.Layer.IsEmpty()) return false;
        const auto first = [](float edge) { return std::max(0.0, std::ceil(static_cast<double>(edge))); };
        const auto last = [](float edge, int32_t limit) {
            return std::min(static_cast<double>(limit - 1), std::floor(static_cast<double>(edge)));
        };
        const double fx0 = first(mark.Drawn.Left), fx1 = last(mark.Drawn.Right, W);
        const double fy0 = first(mark.Drawn.Top), fy1 = last(mark.Drawn.Bottom, H);
        if (fx1 < fx0 || fy1 < fy0) return false;
        x0 = static_cast<int32_t>(fx0);
        x1 = static_cast<int32_t>(fx1);
        y0 = static_cast<int32_t>(fy0);
        y1 = static_cast<int32_t>(fy1);
        return true;
    };

    // The layer composited over the bitmap in normal mode at full opacity,
    // on the rows [top, bottom) of what it covers.
    const auto Composite = [&](const TMark& mark, int32_t top, int32_t bottom) {
        int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (!Covered(mark, x0, x1, y0, y1)) return;
        const auto count = static_cast<std::size_t>(x1 - x0 + 1);
        for (int32_t py = std::max(y0, top); py <= std::min(y1, bottom - 1); ++py)
            ARGBBlendRowByMode(mark.Layer.ScanLine(py - mark.LayerY) + (x0 - mark.LayerX), DstData.GetScanline(py) + x0,
                               count, 255u, bbmNormal32);
    };

    // Row by row of the grid: the yields and the draws of the row's brushes
    // in their order (a stop leaves the row; each later row yields once and
    // leaves too), then their layers, each on its own, and their composite
    // in bands of pixel rows, every band taking the row's brushes in their
    // order: the pixels of brushes drawn one after the other.
    constexpr int32_t kBandRows = 16;
    std::vector<TMark> marks;
    for (int64_t j = 0; j <= ny; ++j) {
        marks.clear();
        for (int64_t k = 0; k <= nx; ++k) {
            if (YieldAndTestStop()) break;
            const int32_t x = static_cast<int32_t>(std::min<int64_t>(platform::Round(stepX * k), W));
            const int32_t y = static_cast<int32_t>(std::min<int64_t>(platform::Round(stepY * j), H));
            Place(x, y, marks.emplace_back());
        }
        if (!dst || marks.empty()) continue;
        platform::ParallelFor(0, static_cast<int>(marks.size()), [&](int m) { DrawLayer(marks[static_cast<size_t>(m)]); });
        int32_t top = H, bottom = 0;
        for (const TMark& mark : marks) {
            int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            if (!Covered(mark, x0, x1, y0, y1)) continue;
            top = std::min(top, y0);
            bottom = std::max(bottom, y1 + 1);
        }
        if (bottom <= top) continue;
        platform::ParallelForBlocks(top, bottom, kBandRows, [&](int from, int to) {
            for (const TMark& mark : marks) Composite(mark, from, to);
        });
    }
}

}  // namespace pixel
