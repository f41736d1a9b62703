/*
 * Renders a plasma texture from integer gradient noise, in stages that pass whole maps of cells
 * along. RunPlasma picks a working size, InitPlasma sizes the maps and fills the noise tables,
 * CreateMap builds the colours in Map, and the rows are then copied to the mapped bitmap. Tables,
 * maps and sizes are globals, so InitPlasma has to run before CreateMap and two runs must not
 * overlap. Random numbers are drawn outside the parallel loops, so scheduling cannot change a
 * seed's result.
 */
#include "pixel/plasma.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "pixel/random.h"
#include "platform/draw/canvas.h"
#include "platform/numeric.h"
#include "platform/thread_pool.h"

namespace pixel::plasma {

using platform::AddWrap;
using platform::MulWrap;
using platform::Round32;
using platform::SubWrap;
using platform::Trunc32;

std::array<int32_t, kTableSize> P{};
std::array<TGradient2i, kTableSize> G2i{};
TLongArray Map;
TLongArray Map1;
int32_t MapSizeX = 0;
int32_t MapSizeY = 0;

namespace {

inline int32_t Shl32(int32_t v, unsigned n) { return static_cast<int32_t>(static_cast<uint32_t>(v) << n); }

// The magnitude shifted right without sign, the sign put back.
inline int32_t ShiftTowardZero(int32_t a, unsigned n)
{
    // The magnitude is taken in unsigned arithmetic, so the lowest int32 works too. With n = 10,
    // -1500 gives -1, where an arithmetic shift would give -2.
    if (a < 0) return static_cast<int32_t>(0u - ((0u - static_cast<uint32_t>(a)) >> n));
    return static_cast<int32_t>(static_cast<uint32_t>(a) >> n);
}

// (f x f x (3072 - 2f)) shr 20 for a fraction 0..1023.
inline int32_t Fade(int32_t f)
{
    // The curve eases both ends: 0, 512 and 1023 map to themselves. The product stays below 2^31
    // for these fractions, so nothing wraps.
    const uint32_t p = static_cast<uint32_t>(MulWrap(MulWrap(f, f), SubWrap(3072, MulWrap(2, f))));
    return static_cast<int32_t>(p >> 20);
}

// u + wx x (v - u) at 10 more fraction bits, then shifted back by 20.
inline int32_t Blend(int32_t u, int32_t v, int32_t w)
{
    // u and v carry 20 fraction bits (offset times gradient, 10 each) and w carries 10, so the sum
    // has 30 and the shift by 20 leaves 10.
    int32_t n = AddWrap(Shl32(u, 10), MulWrap(w, SubWrap(v, u)));
    SAR(n);
    return n;
}

inline int32_t Dot(int32_t fx, int32_t fy, const TGradient2i& g) { return AddWrap(MulWrap(fx, g.x), MulWrap(fy, g.y)); }

inline int32_t Channel(uint64_t cell, unsigned shift) { return static_cast<int32_t>((cell >> shift) & 0xFF); }

inline uint64_t PackCell(int32_t r, int32_t g, int32_t b)
{
    // The fields are added, not masked, so a component above 255 would carry into its neighbour;
    // the callers keep each within 0..255.
    return static_cast<uint64_t>(static_cast<uint32_t>(r) << 16) +
           static_cast<uint64_t>(static_cast<uint32_t>(g) << 8) + static_cast<uint64_t>(static_cast<uint32_t>(b));
}

// Calls body(begin, end) over [0, count) in blocks spread over the workers
// (each cell depends only on itself).
template <class Body>
void ForBlocks(size_t count, Body&& body)
{
    constexpr size_t kBlock = 1 << 15;
    const int blocks = static_cast<int>((count + kBlock - 1) / kBlock);
    platform::ParallelFor(0, blocks, [&](int b) {
        const size_t begin = static_cast<size_t>(b) * kBlock;
        body(begin, std::min(count, begin + kBlock));
    });
}

// A random component, a multiple of 1/256 in [-1, 1).
inline double Component() { return (platform::Trunc(Rnd::Random() * 2 * 256) - 256) / 256.0; }

}  // namespace

void SAR(int32_t& a) { a = ShiftTowardZero(a, 20); }
void SAR10(int32_t& a) { a = ShiftTowardZero(a, 10); }

void InitPlasmaNoise(int32_t /*n*/)
{
    for (int i = 0; i < B; ++i) {
        P[i] = i;
        // Unused draws still advance Rnd: each entry takes six, and dropping one would change the
        // later gradients and the shuffle for the same seed.
        Component();  // r1: not used
        double c2 = Component();
        double c3 = Component();
        Component();  // r4..r6: not used
        Component();
        Component();
        const double len = std::sqrt(c2 * c2 + c3 * c3);
        // Components are multiples of 1/256, so this fails only when both are 0; the gradient then
        // stays (0, 0) instead of dividing by zero.
        if (len > 0.00001) {
            c2 = c2 / len;
            c3 = c3 / len;
        }
        G2i[i] = {Trunc32(c2 * 1024), Trunc32(c3 * 1024)};
    }
    for (int i = 0; i < B; ++i) {
        const int j = Trunc32(Rnd::Random() * B);
        std::swap(P[i], P[j]);
    }
    // The repeated start lets noise2Di index P[a + cy], at most 510, without a mask. The order
    // must ascend: i = 256 and 257 copy entries this loop wrote at i = 0 and 1.
    for (int i = 0; i <= B + 1; ++i) {
        P[B + i] = P[i];
        G2i[B + i] = G2i[i];
    }
}

int32_t noise2Di(int32_t x, int32_t y)
{
    // 2^30 is a multiple of 256 x 1024, so the bias changes neither cell nor fraction. Negative
    // positions wrap around the lattice: x = -1 gives cell 255, fraction 1023.
    const uint32_t tx = static_cast<uint32_t>(x) + (1u << 30);
    const int32_t cx0 = static_cast<int32_t>((tx >> 10) & 255);
    const int32_t cx1 = (cx0 + 1) & 255;
    const int32_t fx0 = static_cast<int32_t>(tx & 1023);
    const int32_t fx1 = fx0 - 1024;
    const uint32_t ty = static_cast<uint32_t>(y) + (1u << 30);
    const int32_t cy0 = static_cast<int32_t>((ty >> 10) & 255);
    const int32_t cy1 = (cy0 + 1) & 255;
    const int32_t fy0 = static_cast<int32_t>(ty & 1023);
    const int32_t fy1 = fy0 - 1024;

    const int32_t a0 = P[cx0];
    const int32_t a1 = P[cx1];
    const int32_t k00 = P[a0 + cy0];
    const int32_t k10 = P[a1 + cy0];
    const int32_t k01 = P[a0 + cy1];
    const int32_t k11 = P[a1 + cy1];

    const int32_t wx = Fade(fx0);
    const int32_t wy = Fade(fy0);

    const int32_t n0 = Blend(Dot(fx0, fy0, G2i[k00]), Dot(fx1, fy0, G2i[k10]), wx);
    const int32_t n1 = Blend(Dot(fx0, fy1, G2i[k01]), Dot(fx1, fy1, G2i[k11]), wx);
    int32_t r = AddWrap(Shl32(n0, 10), MulWrap(wy, SubWrap(n1, n0)));
    SAR10(r);
    return r;
}

int32_t turbulence2Dia(int32_t x, int32_t y, int32_t octaves)
{
    int32_t t = 0;
    for (int32_t k = 0; k < octaves; ++k) {
        const int32_t n = noise2Di(x, y);
        const int32_t a = n < 0 ? SubWrap(0, n) : n;
        // At k = 31 the divisor would no longer fit a positive int32, and the quotient would add
        // nothing anyway.
        if (k < 31) t = AddWrap(t, a / (int32_t{1} << k));
        x = Shl32(x, 1);
        y = Shl32(y, 1);
    }
    return t;
}

void GenerateMap(TLongArray& cells, int32_t width, int32_t height, double scaleX, double scaleY, int32_t octaves,
                 double offsetX, double offsetY)
{
    if (width <= 0 || height <= 0) return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (cells.size() != count) cells.resize(count);

    // All draws come before the parallel rows. The count can be 0 to 8, and 0 octaves give a flat
    // map of zeros.
    if (octaves < 0) octaves = Round32(Rnd::Random() * 8);
    if (scaleX == 0) scaleX = std::sqrt(Rnd::Random() + 0.5);
    if (scaleY == 0) scaleY = std::sqrt(Rnd::Random() + 0.5);
    if (offsetX == 0) offsetX = Rnd::Random() * 100;
    if (offsetY == 0) offsetY = Rnd::Random() * 100;

    const int32_t x0 = Round32(offsetX * 1024);
    int32_t y = Round32(offsetY * 1024);
    // The scale is the number of lattice cells across the picture. A scale of 1 over 512 columns
    // steps by 2; over 4096 the step would round to 0 and all columns would be alike.
    const int32_t dx = Round32(scaleX * 1024 / width);
    const int32_t dy = Round32(scaleY * 1024 / height);

    // Row r starts at y + r x dy and column c at x0 + c x dx, wrapping as
    // the steps added one by one do; rows are independent.
    const int32_t y0 = y;
    platform::ParallelFor(0, height, [&](int32_t row) {
        const int32_t ry = AddWrap(y0, MulWrap(row, dy));
        uint64_t* out = cells.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
        int32_t x = x0;
        for (int32_t col = 0; col < width; ++col) {
            const int32_t o = turbulence2Dia(x, ry, octaves) / 4;
            // 65793 is 2^16 + 2^8 + 1, so a level up to 255 repeats in three bytes.
            // ColorizeBaseMap reads the low one, where higher levels wrap: 300 counts as 44.
            out[col] = static_cast<uint64_t>(static_cast<int64_t>(MulWrap(o, 65793)));
            x = AddWrap(x, dx);
        }
    });
}

void ColorizeBaseMap(TLongArray& cells, int32_t color)
{
    int32_t r, g, b;
    if (color != 0) {
        r = RedComponent(static_cast<TAlphaColor>(color));
        g = GreenComponent(static_cast<TAlphaColor>(color));
        b = BlueComponent(static_cast<TAlphaColor>(color));
    } else {
        // A sum above 550 forces each channel to at least 41, as the other two reach 255 at most.
        // The number of draws therefore depends on the seed.
        do {
            r = Round32(Rnd::Random() * 255);
            g = Round32(Rnd::Random() * 255);
            b = Round32(Rnd::Random() * 255);
        } while (r + g + b <= 550);
    }
    std::array<uint64_t, 256> ramp{};
    // Entry 127 is the colour itself and higher ones saturate: for c = 200, entry 127 gives 200
    // and 162 onward gives 255.
    const auto level = [](int32_t i, int32_t c) { return Round32(std::min(i * c / 127.0, 255.0)); };
    for (int32_t i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = PackCell(level(i, r), level(i, g), level(i, b));
    ForBlocks(cells.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) cells[i] = ramp[cells[i] & 255];
    });
}

void PowMap(TLongArray& cells)
{
    // Dark turns bright: 0 gives 254, 127 gives 64 and 255 gives 0.
    const auto inv = [](int32_t c) { return (255 - c) * (255 - c) / 256; };
    ForBlocks(cells.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const uint64_t cell = cells[i];
            cells[i] = PackCell(inv(Channel(cell, 16)), inv(Channel(cell, 8)), inv(Channel(cell, 0)));
        }
    });
}

void MultMap(TLongArray& target, const TLongArray& other)
{
    const size_t n = std::min({Map.size(), target.size(), other.size()});
    // The 127 keeps about half of b where a is 0; a = 100 with b = 200 gives 277 x 200 / 256 =
    // 216.
    const auto mul = [](int32_t a, int32_t b) { return std::min((a * 3 / 2 + 127) * b / 256, 255); };
    ForBlocks(n, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const uint64_t a = target[i];
            const uint64_t b = other[i];
            target[i] = PackCell(mul(Channel(a, 16), Channel(b, 16)), mul(Channel(a, 8), Channel(b, 8)),
                                 mul(Channel(a, 0), Channel(b, 0)));
        }
    });
}

void CreateMap()
{
    // The zeros and -1 ask for drawn parameters, so each layer gets its own scale, offset and
    // octave count.
    GenerateMap(Map, MapSizeX, MapSizeY, 0, 0, -1, 0, 0);
    ColorizeBaseMap(Map, 0);
    PowMap(Map);
    for (int k = 0; k < 2; ++k) {
        GenerateMap(Map1, MapSizeX, MapSizeY, 0, 0, -1, 0, 0);
        ColorizeBaseMap(Map1, 0);
        PowMap(Map1);
        MultMap(Map, Map1);
    }
}

void InitPlasma(const TBitmap& bitmap)
{
    MapSizeX = bitmap.Width();
    MapSizeY = bitmap.Height();
    const size_t count = static_cast<size_t>(std::max(MapSizeX, 0)) * static_cast<size_t>(std::max(MapSizeY, 0));
    // Zeroed in blocks on the workers, which also take the fresh pages' faults.
    for (TLongArray* cells : {&Map, &Map1}) {
        cells->resize(count);
        ForBlocks(count,
                  [cells](size_t begin, size_t end) { std::fill(cells->data() + begin, cells->data() + end, 0); });
    }
    InitPlasmaNoise(100);
}

void WorkingSize(int32_t width, int32_t height, int32_t& workWidth, int32_t& workHeight)
{
    workWidth = width;
    workHeight = height;
    // Leaving here keeps an empty size empty; the minimum of 1 below would change it.
    if (std::max(width, height) <= 1024) return;
    if (width <= height) {
        workWidth = Round32(1024 / (static_cast<double>(height) / width));
        workHeight = 1024;
    } else {
        // For example, 4000 x 3000 becomes 1024 x 768.
        workWidth = 1024;
        workHeight = Round32(1024 / (static_cast<double>(width) / height));
    }
    // A very thin picture still gets one working column or row.
    workWidth = std::max(workWidth, 1);
    workHeight = std::max(workHeight, 1);
}

void RunPlasma(TBitmap& bitmap)
{
    // The destructor clears the flag on every way out, exceptions included.
    struct RunFlag {
        RunFlag() { FlagRunPlasma = 1; }
        ~RunFlag() { FlagRunPlasma = 0; }
    } runFlag;

    // Work at no more than 1024 on the long side; keep the picture to draw over.
    std::optional<TBitmap> full;
    int32_t ww, wh;
    WorkingSize(bitmap.Width(), bitmap.Height(), ww, wh);
    if (ww != bitmap.Width() || wh != bitmap.Height()) {
        full.emplace(std::move(bitmap));
        bitmap.SetSize(ww, wh);
    }

    InitPlasma(bitmap);
    // Nothing in here tests FlagEnd; a stop takes effect at the rows below.
    CreateMap();

    bool stopped = false;
    {
        ScopedMap mapped(bitmap, DstData);
        if (mapped) {
            // Each row owes a progress step and a yield before it is written.
            const auto stepAndYield = [] {
                ProgessBarStepUp();
                return YieldAndTestStop();
            };
            // Rows can run in parallel because each only reads Map and writes its own scanline.
            stopped = !PassRowsParallelWith(MapSizeY, stepAndYield, [&](int32_t y) {
                TAlphaColor* row = DstData.GetScanline(y);
                const uint64_t* cells = Map.data() + static_cast<size_t>(y) * static_cast<size_t>(MapSizeX);
                for (int32_t x = 0; x < MapSizeX; ++x) row[x] = static_cast<TAlphaColor>(cells[x]) | 0xFF000000u;
            });
        }
    }

    if (full) {
        // Stretched back over the kept picture. After a stop the rows not
        // written are transparent, so the picture shows there: the caller
        // always gets back a bitmap of the size it gave.
        platform::DrawBitmapStretched(*full, bitmap);
        if (!stopped) ProgessBarStepUp();
        bitmap = std::move(*full);
    }
}

}  // namespace pixel::plasma
