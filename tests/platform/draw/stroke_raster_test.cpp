#include "platform/draw/stroke_raster.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TStrokePath;
using platform::TStrokePoint;

struct Shape {
    std::string name;
    std::vector<TStrokePoint> cubic;  // 1 point, 2 (a line) or 4 (a cubic)
    double width;
};

void SetShape(TStrokePath& path, const Shape& s)
{
    if (s.cubic.size() == 4) path.SetCubic(s.cubic[0], s.cubic[1], s.cubic[2], s.cubic[3]);
    if (s.cubic.size() == 2) path.SetLine(s.cubic[0], s.cubic[1]);
    if (s.cubic.size() == 1) path.SetPoint(s.cubic[0]);
}

// The curve sampled densely from its own formula (not flattened by chords).
std::vector<TStrokePoint> Dense(const Shape& s)
{
    std::vector<TStrokePoint> out;
    const int n = 2000;
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        if (s.cubic.size() == 1) return {s.cubic[0]};
        if (s.cubic.size() == 2) {
            out.push_back({u * s.cubic[0].x + t * s.cubic[1].x, u * s.cubic[0].y + t * s.cubic[1].y});
            continue;
        }
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        out.push_back({b0 * s.cubic[0].x + b1 * s.cubic[1].x + b2 * s.cubic[2].x + b3 * s.cubic[3].x,
                       b0 * s.cubic[0].y + b1 * s.cubic[1].y + b2 * s.cubic[2].y + b3 * s.cubic[3].y});
    }
    return out;
}

double DistanceTo(const std::vector<TStrokePoint>& curve, double x, double y)
{
    double best = std::numeric_limits<double>::infinity();
    for (const TStrokePoint& p : curve) best = std::min(best, std::hypot(p.x - x, p.y - y));
    return best;
}

const std::vector<Shape>& Shapes()
{
    static const std::vector<Shape> shapes = {
        {"horizontal line", {{3, 10}, {25, 10}}, 4},
        {"steep line", {{7.3, 2.2}, {12.9, 27.6}}, 3},
        {"s curve", {{2, 20}, {10, -5}, {20, 35}, {28, 8}}, 4},
        {"tight loop", {{5, 5}, {30, 25}, {0, 25}, {25, 5}}, 5},
        {"short curve from a rounded pen", {{12, 15}, {12.4, 14.7}, {15.8, 17.1}, {18.9, 21.6}}, 4},
        {"thin curve", {{3, 3}, {10, 28}, {20, 0}, {28, 26}}, 0.6},
        {"dot", {{15.5, 14.25}}, 7},
        {"stroke past the border", {{-6, 4}, {36, 27}}, 6},
    };
    return shapes;
}

// Every pixel farther than the stroke's reach (plus the 1/32-pixel bound of
// the curve's polyline) from the true curve keeps its exact value; every pixel
// within reach - 1 takes an opaque colour exactly; between, the coverage is
// within 0.2 of the area an 8 x 8 supersampling finds (a linear ramp across
// the edge is near the area a straight edge cuts; thin caps differ most).
TEST(StrokeRaster, CoverageFollowsTheTrueCurveAndItsArea)
{
    for (const Shape& s : Shapes()) {
        SCOPED_TRACE(s.name);
        TBitmap b(32, 30);
        b.Clear(0xFF000000u);
        TStrokePath path;
        SetShape(path, s);
        path.Stroke(b, s.width, 0xFFFFFFFFu);
        const std::vector<TStrokePoint> curve = Dense(s);
        const double half = s.width / 2;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const double d = DistanceTo(curve, x + 0.5, y + 0.5);
                const int got = static_cast<int>(b.Pixel(x, y) & 0xFF);
                ASSERT_EQ(b.Pixel(x, y) >> 24, 0xFFu);
                if (d > half + 0.5 + 1.0 / 32) {
                    ASSERT_EQ(got, 0) << x << "," << y;
                } else if (d < half - 0.5 - 1.0 / 32) {
                    ASSERT_EQ(got, 255) << x << "," << y;
                } else {
                    int inside = 0;
                    for (int j = 0; j < 8; ++j)
                        for (int i = 0; i < 8; ++i)
                            inside += DistanceTo(curve, x + (i + 0.5) / 8, y + (j + 0.5) / 8) <= half;
                    EXPECT_NEAR(got / 255.0, inside / 64.0, 0.2) << x << "," << y;
                }
            }
    }
}

// Straight-alpha source over with the rounding of the header, against the
// formula in doubles; a stroke covers each pixel once, also where a loop
// crosses itself.
TEST(StrokeRaster, CompositesSourceOverOncePerPixel)
{
    struct Case {
        TAlphaColor dst, colour;
    };
    const Case cases[] = {
        {0xFF204060u, 0x80F0A010u}, {0x00000000u, 0x80F0A010u}, {0x7F102030u, 0xC0FFFFFFu},
        {0x10FF0000u, 0x400000FFu}, {0xFF123456u, 0xFF654321u},
    };
    for (const Case& c : cases) {
        TBitmap b(32, 30);
        b.Clear(c.dst);
        TStrokePath path;
        path.SetCubic({5, 5}, {30, 25}, {0, 25}, {25, 5});  // crosses itself near (15, 18)
        path.Stroke(b, 8, c.colour);
        const double a = c.colour >> 24, da = c.dst >> 24;
        const double keep = da * (255 - a) / 255;
        const double oa = a + keep;
        const auto ch = [&](int shift) {
            const double sc = (c.colour >> shift) & 0xFF, dc = (c.dst >> shift) & 0xFF;
            return static_cast<uint32_t>(std::floor((sc * a + dc * keep) / oa + 0.5));
        };
        const TAlphaColor want = (static_cast<uint32_t>(std::floor(oa + 0.5)) << 24) | (ch(16) << 16) | (ch(8) << 8) |
                                 ch(0);
        EXPECT_EQ(b.Pixel(15, 18), want) << std::hex << c.dst << " " << c.colour;
        EXPECT_EQ(b.Pixel(0, 29), c.dst);  // untouched
    }
}

TEST(StrokeRaster, DrawsNothingForBadInput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TBitmap b(16, 16);
    b.Clear(0xFF336699u);
    const TBitmap before = b;
    TStrokePath path;
    path.SetLine({2, 2}, {12, 12});
    for (double w : {0.0, -3.0, nan, inf}) path.Stroke(b, w, 0xFFFFFFFFu);
    path.Stroke(b, 4, 0x00FFFFFFu);  // fully transparent colour
    path.SetCubic({2, 2}, {nan, 3}, {4, 4}, {5, 5});
    path.Stroke(b, 4, 0xFFFFFFFFu);
    path.SetLine({inf, 2}, {4, 4});
    path.Stroke(b, 4, 0xFFFFFFFFu);
    path.SetPoint({-40, -40});  // wholly outside
    path.Stroke(b, 8, 0xFFFFFFFFu);
    TBitmap empty;
    path.SetLine({0, 0}, {5, 5});
    path.Stroke(empty, 4, 0xFFFFFFFFu);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(b.Pixel(x, y), before.Pixel(x, y));
}

// A narrower stroke of a path reuses the distances of a wider one: the
// pixels are those of a fresh path; and every instruction set the machine has
// paints the same bits.
TEST(StrokeRaster, MarkSetsExactlyThePixelsAnOpaqueStrokeChanges)
{
    // The oracle strokes white onto opaque black: a pixel changes exactly
    // where the coverage is above 0. Marking after a wider stroke of the same
    // path (reusing its distances) and fresh give the same mask; bytes that
    // were set stay set, and nothing is marked for a width of 0.
    for (const Shape& s : Shapes())
        for (const bool reuse : {false, true}) {
            SCOPED_TRACE(s.name + (reuse ? " after a wider stroke" : ""));
            TBitmap painted(40, 36);
            painted.Clear(0xFF000000u);
            TStrokePath path;
            SetShape(path, s);
            if (reuse) path.Stroke(painted, s.width + 1, 0x10FFFFFFu);
            painted.Clear(0xFF000000u);
            std::vector<uint8_t> mask(40 * 36, 0);
            mask[0] = 1;
            path.Mark(mask.data(), 40, 36, s.width);
            path.Mark(mask.data(), 40, 36, 0);
            TStrokePath oracle;
            SetShape(oracle, s);
            oracle.Stroke(painted, s.width, 0xFFFFFFFFu);
            for (int y = 0; y < 36; ++y)
                for (int x = 0; x < 40; ++x) {
                    const bool changed = painted.Pixel(x, y) != 0xFF000000u || (x == 0 && y == 0);
                    ASSERT_EQ(mask[static_cast<size_t>(y * 40 + x)], changed ? 1 : 0) << x << ", " << y;
                }
        }
}

TEST(StrokeRaster, StrokeAndMarkInOnePassEqualsOneAfterTheOther)
{
    for (const Shape& s : Shapes())
        for (const double markWidth : {s.width - 1, s.width, s.width + 1}) {
            SCOPED_TRACE(s.name + " marked at " + std::to_string(markWidth));
            TBitmap apart(40, 36), together(40, 36);
            apart.Clear(0x80406080u);
            together.Clear(0x80406080u);
            std::vector<uint8_t> apartMask(40 * 36, 0), togetherMask(40 * 36, 0);
            TStrokePath a, b;
            SetShape(a, s);
            SetShape(b, s);
            a.Stroke(apart, s.width, 0xC0F02010u);
            a.Mark(apartMask.data(), 40, 36, markWidth);
            b.StrokeAndMark(together, s.width, 0xC0F02010u, togetherMask.data(), markWidth);
            EXPECT_EQ(togetherMask, apartMask);
            for (int y = 0; y < 36; ++y)
                for (int x = 0; x < 40; ++x) ASSERT_EQ(together.Pixel(x, y), apart.Pixel(x, y)) << x << ", " << y;
        }
}

TEST(StrokeRaster, ReuseAndEveryInstructionSetGiveTheSamePixels)
{
    const auto paint = [](bool reuse) {
        TBitmap wide(40, 36), narrow(40, 36);
        wide.Clear(0xFF808080u);
        narrow.Clear(0x00000000u);
        for (const Shape& s : Shapes()) {
            TStrokePath path;
            SetShape(path, s);
            if (reuse) path.Stroke(wide, s.width + 1.5, 0xD0C08040u);
            TStrokePath fresh;
            SetShape(fresh, s);
            (reuse ? path : fresh).Stroke(narrow, s.width, 0xFF20E0A0u);
            if (!reuse) path.Stroke(wide, s.width + 1.5, 0xD0C08040u);
        }
        std::vector<TAlphaColor> out;
        for (const TBitmap* b : {&wide, &narrow})
            for (int y = 0; y < b->Height(); ++y)
                for (int x = 0; x < b->Width(); ++x) out.push_back(b->Pixel(x, y));
        return out;
    };
    const std::vector<TAlphaColor> reference = paint(false);
    EXPECT_EQ(paint(true), reference);
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::SetSupportedTargetsForTest(target);
        EXPECT_EQ(paint(true), reference);
    }
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
