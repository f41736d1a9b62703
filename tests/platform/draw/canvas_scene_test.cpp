#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/draw/canvas.h"

namespace {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TCanvasScene;
using platform::TPathData;
using platform::TRectF;
using platform::TStrokeBrush;
using platform::TStrokeCap;
using platform::TStrokeJoin;

constexpr TAlphaColor kPaper = 0xFF102030u;
constexpr TAlphaColor kInk = 0xFFE0C0A0u;

TBitmap Paper(int w, int h, TAlphaColor c = kPaper)
{
    TBitmap b(w, h);
    b.Clear(c);
    return b;
}

int Alpha(TAlphaColor c) { return static_cast<int>(c >> 24); }
int Red(TAlphaColor c) { return static_cast<int>((c >> 16) & 0xFF); }

// Pixels of `b` that are no longer `paper`.
int Changed(const TBitmap& b, TAlphaColor paper)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += b.Pixel(x, y) != paper;
    return n;
}

TPathData Square(double x0, double y0, double x1, double y1)
{
    TPathData p;
    p.MoveTo(x0, y0);
    p.LineTo(x1, y0);
    p.LineTo(x1, y1);
    p.LineTo(x0, y1);
    p.ClosePath();
    return p;
}

TEST(CanvasScene, FilledPathCoversItsInsideExactlyAndLeavesTheRestUntouched)
{
    TBitmap b = Paper(40, 40);
    {
        TCanvasScene scene(b);
        scene.FillPath(Square(10, 10, 30, 30), kInk);
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
            EXPECT_EQ(b.Pixel(x, y), inside ? kInk : kPaper) << x << "," << y;
        }
}

TEST(CanvasScene, RotationTurnsClockwiseAboutItsCentre)
{
    // A small square right of the centre (20, 20) lands below it after +90
    // degrees and above it after -90.
    for (const auto& [degrees, x, y] : {std::tuple{90.0, 21, 31}, std::tuple{-90.0, 21, 9}, std::tuple{0.0, 31, 21}}) {
        TBitmap b = Paper(40, 40);
        TCanvasScene scene(b);
        scene.MultiplyRotation(degrees, 20, 20);
        scene.FillPath(Square(28, 18, 34, 24), kInk);
        scene.EndScene();
        EXPECT_EQ(b.Pixel(x, y), kInk) << degrees;
        EXPECT_EQ(b.Pixel(31, 21), degrees == 0 ? kInk : kPaper) << degrees;
    }
}

TEST(CanvasScene, ResetTransformDropsTheRotation)
{
    TBitmap b = Paper(40, 40);
    TCanvasScene scene(b);
    scene.MultiplyRotation(90, 20, 20);
    scene.ResetTransform();
    scene.FillPath(Square(28, 18, 34, 24), kInk);
    EXPECT_EQ(b.Pixel(31, 21), kInk);
}

TEST(CanvasScene, StrokeThicknessAndCaps)
{
    // A horizontal line along y = 20 from x = 10 to 30, 6 pixels thick:
    // rows 17..22 are covered; round caps reach 3 pixels past the ends, flat
    // caps stop at them.
    for (const TStrokeCap cap : {TStrokeCap::Round, TStrokeCap::Flat}) {
        TBitmap b = Paper(40, 40);
        {
            TCanvasScene scene(b);
            scene.DrawLine(10, 20, 30, 20, TStrokeBrush{kInk, 6.0f, TStrokeJoin::Miter, cap});
        }
        for (int y = 17; y <= 22; ++y) EXPECT_EQ(b.Pixel(20, y), kInk) << y;
        EXPECT_EQ(b.Pixel(20, 16), kPaper);
        EXPECT_EQ(b.Pixel(20, 23), kPaper);
        EXPECT_EQ(b.Pixel(8, 20), cap == TStrokeCap::Round ? kInk : kPaper);
        EXPECT_EQ(b.Pixel(5, 20), kPaper);
    }
}

TEST(CanvasScene, CurveStrokeFollowsTheBezier)
{
    // Control points above the chord pull the curve up: its middle lies at
    // y = 30 - 0.75 x 20 = 15 (cubic Bezier at t = 1/2).
    TBitmap b = Paper(40, 40);
    {
        TCanvasScene scene(b);
        TPathData p;
        p.MoveTo(5, 30);
        p.CurveTo(5, 10, 35, 10, 35, 30);
        scene.DrawPath(p, TStrokeBrush{kInk, 2.0f, TStrokeJoin::Miter, TStrokeCap::Round});
    }
    // The stroke's two rows around y = 15 are mostly ink (anti-aliased).
    EXPECT_GT(Red(b.Pixel(20, 14)) + Red(b.Pixel(20, 15)), 2 * Red(kPaper) + 3 * (Red(kInk) - Red(kPaper)) / 2);
    EXPECT_EQ(b.Pixel(20, 25), kPaper);  // a stroke, not a fill
    EXPECT_EQ(b.Pixel(20, 10), kPaper);
}

TEST(CanvasScene, PolygonOutlineSitsOnTheEdgesWithItsJoins)
{
    for (const TStrokeJoin join : {TStrokeJoin::Round, TStrokeJoin::Miter}) {
        TBitmap b = Paper(40, 40, 0);
        {
            TCanvasScene scene(b);
            const TPathData p = Square(10, 10, 30, 30);
            scene.FillPath(p, 0xFFFFFFFFu);
            scene.DrawPath(p, TStrokeBrush{0xFF7F7F7Fu, 4.0f, join, TStrokeCap::Flat});
        }
        EXPECT_EQ(b.Pixel(20, 20), 0xFFFFFFFFu);
        EXPECT_EQ(b.Pixel(20, 10), 0xFF7F7F7Fu);
        EXPECT_EQ(b.Pixel(9, 20), 0xFF7F7F7Fu);
        EXPECT_EQ(b.Pixel(20, 4), 0u);
        // The outer corner pixel: whole under a miter join, cut by a round one.
        if (join == TStrokeJoin::Miter)
            EXPECT_EQ(b.Pixel(8, 8), 0xFF7F7F7Fu);
        else
            EXPECT_LT(Alpha(b.Pixel(8, 8)), 255);
    }
}

TEST(CanvasScene, FilledEllipseIsInscribedInItsRectangle)
{
    TBitmap b = Paper(40, 40);
    {
        TCanvasScene scene(b);
        scene.FillEllipse(TRectF(10, 10, 30, 30), kInk);
    }
    EXPECT_EQ(b.Pixel(20, 20), kInk);
    EXPECT_EQ(b.Pixel(11, 20), kInk);
    EXPECT_EQ(b.Pixel(10, 10), kPaper);  // corner of the rectangle
    EXPECT_EQ(b.Pixel(29, 29), kPaper);
    EXPECT_EQ(b.Pixel(31, 20), kPaper);
}

TEST(CanvasScene, EdgesAreAntiAliased)
{
    TBitmap b = Paper(40, 40, 0xFF000000u);
    {
        TCanvasScene scene(b);
        scene.FillEllipse(TRectF(5.3f, 5.3f, 34.7f, 34.7f), 0xFFFFFFFFu);
    }
    int partial = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int r = Red(b.Pixel(x, y));
            partial += r > 0 && r < 255;
        }
    EXPECT_GT(partial, 20);
}

TEST(CanvasScene, StraightAlphaOverTransparentAndOverOpaque)
{
    // Half-transparent ink onto a transparent target keeps its colour and
    // alpha; onto opaque paper it blends to an opaque mix.
    TBitmap clear = Paper(20, 20, 0);
    TBitmap paper = Paper(20, 20, 0xFF000000u);
    for (TBitmap* b : {&clear, &paper}) {
        TCanvasScene scene(*b);
        scene.FillPath(Square(0, 0, 20, 20), 0x80FF0000u);
    }
    EXPECT_NEAR(Alpha(clear.Pixel(5, 5)), 128, 1);
    EXPECT_NEAR(Red(clear.Pixel(5, 5)), 255, 2);
    EXPECT_EQ(Alpha(paper.Pixel(5, 5)), 255);
    EXPECT_NEAR(Red(paper.Pixel(5, 5)), 128, 2);
}

TEST(CanvasScene, DrawingsShowInThePixelsWhileTheSceneIsOpen)
{
    TBitmap b = Paper(20, 20);
    TCanvasScene scene(b);
    scene.FillEllipse(TRectF(2, 2, 8, 8), kInk);
    EXPECT_EQ(b.Pixel(5, 5), kInk);
    scene.DrawLine(10, 15, 18, 15, TStrokeBrush{kInk, 2.0f, TStrokeJoin::Miter, TStrokeCap::Flat});
    EXPECT_EQ(b.Pixel(14, 15), kInk);
}

TEST(CanvasScene, DegenerateInputDrawsNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TBitmap b = Paper(20, 20);
    {
        TCanvasScene scene(b);
        // Thickness 0 would be Qt's one-pixel cosmetic line: nothing here.
        scene.DrawLine(2, 10, 18, 10, TStrokeBrush{kInk, 0.0f, TStrokeJoin::Miter, TStrokeCap::Round});
        scene.DrawLine(2, 10, 18, 10, TStrokeBrush{kInk, -3.0f, TStrokeJoin::Miter, TStrokeCap::Round});
        TPathData bad;
        bad.MoveTo(2, 2);
        bad.LineTo(nan, 10);
        bad.LineTo(10, 18);
        scene.FillPath(bad, kInk);
        scene.DrawPath(bad, TStrokeBrush{kInk, 3.0f, TStrokeJoin::Round, TStrokeCap::Round});
        scene.FillPath(TPathData(), kInk);
        scene.FillEllipse(TRectF(5, 5, 5, 9), kInk);  // empty rectangle
        scene.FillPath(Square(0, 0, 20, 20), kInk, 0.0);
        scene.MultiplyRotation(nan, 0, 0);  // ignored
    }
    EXPECT_EQ(Changed(b, kPaper), 0);

    TBitmap empty;
    TCanvasScene scene(empty);  // an empty bitmap: a scene that draws nothing
    scene.FillPath(Square(0, 0, 5, 5), kInk);
    scene.FillEllipse(TRectF(0, 0, 5, 5), kInk);
    SUCCEED();
}

TEST(CanvasScene, PaddedRowsAreDrawnInPlace)
{
    TBitmap b = TBitmap::WithPitch(10, 10, 64);
    b.Clear(kPaper);
    {
        TCanvasScene scene(b);
        scene.FillPath(Square(2, 2, 6, 6), kInk);
    }
    EXPECT_EQ(b.Pixel(3, 3), kInk);
    EXPECT_EQ(b.Pixel(7, 3), kPaper);
    EXPECT_EQ(b.ScanLine(3)[12], kPaper);  // padding untouched
}

}  // namespace
