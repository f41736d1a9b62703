#include "filters/painterly.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixel/random.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/rnd_steps.h"

namespace {

using namespace filters::painterly;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::Filled;
using testing_support::OpaqueNoiseBitmap;
using testing_support::rnd::Advance;
using testing_support::rnd::State;
using testing_support::SamePixels;

class Painterly : public testing_support::FreshServices {};

// Soft shapes with real contours: rings of brightness around a point.
TBitmap Rings(int w, int h)
{
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d2 = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2);
            const int v = (d2 / 7) % 200 + 30;
            b.SetPixel(x, y, pixel::Color32(v, 255 - v, (x * 7) & 0xFF));
        }
    return b;
}

TEST(PainterlyStrokeList, TakesTheSameEntriesAsAShiftingList)
{
    // The oracle removes from a plain vector; both get the same indices.
    TStrokeList list;
    std::vector<AListF> plain;
    for (int32_t i = 0; i < 1000; ++i) {
        list.Add({i, -i});
        plain.push_back({i, -i});
    }
    uint32_t s = 3;
    for (int round = 0; round < 700; ++round) {
        s = s * 1664525u + 1013904223u;
        const int32_t index = static_cast<int32_t>(s % plain.size());
        ASSERT_EQ(list.TakeAt(index), plain[static_cast<size_t>(index)]) << round;
        plain.erase(plain.begin() + index);
        ASSERT_EQ(list.Count(), static_cast<int32_t>(plain.size()));
        if (round == 350) {  // adding after taking keeps the waiting order
            list.Add({5000, 1});
            plain.push_back({5000, 1});
        }
    }
    while (!plain.empty()) {
        ASSERT_EQ(list.TakeAt(0), plain.front());
        plain.erase(plain.begin());
    }
    EXPECT_EQ(list.Count(), 0);
}

TEST(PainterlyHelpers, ColourErrorAndClamps)
{
    EXPECT_DOUBLE_EQ(getDifferenceColor(0xFF000000u, 0x00030400u), 5.0);  // alpha ignored
    EXPECT_DOUBLE_EQ(getDifferenceColor(0xFF102030u, 0xFF102030u), 0.0);
    EXPECT_EQ(clamp(1.5, 0, 1), 1.0);
    EXPECT_EQ(clamp(-0.1, 0, 1), 0.0);
    EXPECT_EQ(clampint(300, 0, 255), 255);
    EXPECT_EQ(clampint(-3, 0, 255), 0);
}

TEST_F(Painterly, LayerRadiiFollowFromTheBrushSize)
{
    // With a threshold no cell reaches, a layer of radius R only samples its
    // grid: cells of Round(R) pixels, Round(R)^2 samples each, two draws a
    // sample. On 8 x 8: brush 3 gives layers 4 and 2 (2 x 2 cells of 16, 4 x 4
    // cells of 4: 128 samples); brush 4 gives 6, 3 and 1.5 (4 x 36 + 9 x 9 +
    // 16 x 4 = 289; Round(1.5) = 2 keeps the last layer); a grid factor of
    // 0.01 makes every grid step 1 (64 samples a layer).
    struct Case {
        int32_t brush;
        double grid;
        int samples;
    };
    for (const Case c : {Case{3, 1.0, 128}, Case{4, 1.0, 289}, Case{4, 0.01, 192}, Case{1, 1.0, 0}}) {
        const TBitmap src = OpaqueNoiseBitmap(8, 8, 2);
        TBitmap dst(8, 8);
        TPainterlyParams args;  // the step's defaults, with what a test changes
        args.brushSize = c.brush;
        args.gridSize = c.grid;
        args.threshold = 1e30;
        pixel::Rnd::RandSeed = 40;
        Painting(src, dst, args);
        EXPECT_EQ(State(), Advance(40, 2 * c.samples)) << c.brush << " " << c.grid;
        EXPECT_TRUE(SamePixels(dst, Filled(8, 8, args.paperColor)));
    }
}

TEST_F(Painterly, EdgeLayerAfterNoLayerStillSamplesItsGrid)
{
    // Brush 1 paints no layer (R = 1); the edge layer then works on a field
    // of zeros: on 8 x 8 its grid of 2 has 16 cells of 4 samples (128 draws),
    // every cell is unpainted and gets a start (16 index draws), and every
    // stroke ends at once and draws nothing.
    const TBitmap src = OpaqueNoiseBitmap(8, 8, 2);
    TBitmap dst(8, 8);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.brushSize = 1;
    args.drawEdges = true;
    pixel::Rnd::RandSeed = 40;
    Painting(src, dst, args);
    EXPECT_EQ(State(), Advance(40, 128 + 16));
    EXPECT_TRUE(SamePixels(dst, Filled(8, 8, args.paperColor)));
}

// Sets FlagEnd at the first yield of a stroke pass (the only place that
// resets TimerCount before yielding) for which `when` holds.
template <class When>
void StopInStrokePass(When when)
{
    pixel::TimerCount = 1000;
    pixel::ApplicationProcessMessages = [when] {
        if (pixel::TimerCount == 0 && when()) pixel::FlagEnd = 1;
        pixel::TimerCount = 1000;
    };
}

TEST_F(Painterly, FirstLayerGivesEveryCellAStrokeOfSixColourDraws)
{
    // Brush 2: first layer R = 3 on a grid of 3, 9 cells of 9 samples on 8 x
    // 8. Every cell is unpainted, so every cell gets a start; each stroke
    // draws its index and six numbers for its colour (all jitters 0).
    StopInStrokePass([] { return true; });  // stop after the first layer
    const TBitmap src = Rings(8, 8);
    TBitmap dst(8, 8);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.brushSize = 2;
    pixel::Rnd::RandSeed = 9;
    Painting(src, dst, args);
    EXPECT_EQ(State(), Advance(9, 2 * 81 + 9 * 7));
}

TEST_F(Painterly, StopDuringALayerReleasesTheStartsAfterOneYield)
{
    // 80 x 80, brush 3: the first layer has 400 cells and starts. The yield
    // with 300 starts left (after 100 strokes) asks for a stop: the 100th
    // stroke is still painted, the next pick draws its index, sees the stop,
    // yields once and releases the remaining 300 starts.
    int yieldsAfterStop = 0;
    pixel::TimerCount = 1000;
    pixel::ApplicationProcessMessages = [&] {
        if (pixel::FlagEnd) ++yieldsAfterStop;
        if (pixel::TimerCount == 0) pixel::FlagEnd = 1;
        pixel::TimerCount = 1000;
    };
    const TBitmap src = Rings(80, 80);
    const TBitmap before = src;
    TBitmap dst(80, 80);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.brushSize = 3;
    pixel::Rnd::RandSeed = 5;
    Painting(src, dst, args);
    EXPECT_EQ(yieldsAfterStop, 1);
    EXPECT_EQ(State(), Advance(5, 2 * 6400 + 100 * 7 + 1));
    EXPECT_TRUE(SamePixels(src, before));
    EXPECT_FALSE(SamePixels(dst, Filled(80, 80, args.paperColor)));  // the strokes stay
}

TEST_F(Painterly, StopBeforeTheFirstStrokePaintsOnlyThePaper)
{
    const TBitmap src = Rings(20, 20);
    TBitmap dst(20, 20);
    pixel::FlagEnd = 1;
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.paperColor = 0xFF336699u;
    args.drawEdges = true;
    Painting(src, dst, args);
    EXPECT_TRUE(SamePixels(dst, Filled(20, 20, args.paperColor)));
}

TEST_F(Painterly, EdgeLayerPaintsBlackAlongEdgesAndNeverTouchesTheSource)
{
    // Two flat halves: the only edge is the boundary, where the edge layer
    // draws black strokes; the normal layers paint grey 0x80 and 0xC0.
    TBitmap src(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) src.SetPixel(x, y, x < 20 ? 0xFF808080u : 0xFFC0C0C0u);
    const TBitmap before = src;
    const auto darkPixels = [](const TBitmap& b) {
        int n = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) n += pixel::RedComponent(b.Pixel(x, y)) < 0x60;
        return n;
    };
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.brushSize = 3;
    TBitmap plain(40, 40), edged(40, 40);
    pixel::Rnd::RandSeed = 3;
    Painting(src, plain, args);
    args.drawEdges = true;
    pixel::Rnd::RandSeed = 3;
    Painting(src, edged, args);
    EXPECT_EQ(darkPixels(plain), 0);
    EXPECT_GT(darkPixels(edged), 0);
    EXPECT_TRUE(SamePixels(src, before));

    // Stopped during the edge layer (at its first yield, the first to see
    // black strokes): the source is still as it was.
    StopInStrokePass([&] { return darkPixels(edged) > 0; });
    pixel::Rnd::RandSeed = 3;
    Painting(src, edged, args);
    EXPECT_TRUE(pixel::FlagEnd);
    EXPECT_TRUE(SamePixels(src, before));
}

TEST_F(Painterly, FlatPictureGivesNoEdgeStrokes)
{
    const TBitmap src = Filled(24, 24, 0xFF4080C0u);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.brushSize = 3;
    TBitmap plain(24, 24), edged(24, 24);
    pixel::Rnd::RandSeed = 8;
    Painting(src, plain, args);
    args.drawEdges = true;
    pixel::Rnd::RandSeed = 8;
    Painting(src, edged, args);
    EXPECT_TRUE(SamePixels(plain, edged));
}

TEST_F(Painterly, TransparentPaperStaysTransparentWhereNoStrokeGoes)
{
    const TBitmap src = Rings(16, 16);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.threshold = 1e30;  // no stroke at all
    TBitmap dst(16, 16);
    args.transparentPaper = true;
    Painting(src, dst, args);
    EXPECT_TRUE(SamePixels(dst, Filled(16, 16, 0)));
    args.transparentPaper = false;
    args.paperColor = 0xFF123456u;
    Painting(src, dst, args);
    EXPECT_TRUE(SamePixels(dst, Filled(16, 16, 0xFF123456u)));
}

TEST_F(Painterly, StrokesCarryTheColourOpacityAndCoverThePicture)
{
    // Over transparent paper with the default threshold, the first layer's
    // strokes reach most pixels; their alpha is the opacity's.
    const TBitmap src = Rings(32, 32);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.transparentPaper = true;
    args.colorOpacity = 0x180;  // only the low byte counts: 0x80
    TBitmap dst(32, 32);
    Painting(src, dst, args);
    int covered = 0, aboveOpacity = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            covered += dst.Pixel(x, y) != 0;
            aboveOpacity += (dst.Pixel(x, y) >> 24) > 0xC0;  // overlaps of two 0x80 strokes reach 0xC0
        }
    EXPECT_GT(covered, 32 * 32 * 3 / 4);
    EXPECT_LT(aboveOpacity, covered);
}

TEST_F(Painterly, SameSeedSamePainting)
{
    const TBitmap src = Rings(48, 40);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.brushSize = 4;
    args.hueJitter = 0.3;
    args.redJitter = 40;
    args.drawEdges = true;
    args.edgeThreshold = 30;
    TBitmap a(48, 40), b(48, 40), c(48, 40);
    for (auto [out, seed] : {std::pair{&a, 7}, std::pair{&b, 7}, std::pair{&c, 8}}) {
        pixel::Rnd::RandSeed = seed;
        Painting(src, *out, args);
    }
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_FALSE(SamePixels(a, c));
}

TEST_F(Painterly, OnePointStrokesAreDotsBelowAndRightOfTheirStart)
{
    // A 3 x 3 picture, brush 2, stopped after the first layer (R = 3, grid
    // 3): its one cell samples from (-2, -2) on, so the start is clamped to
    // (0, 0), and with a maximum length of 1 the stroke is the disc
    // inscribed in (0, 0)..(3, 3): the middle pixel fully red, the corner
    // only partly.
    const TBitmap src = Filled(3, 3, 0xFFFF0000u);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.brushSize = 2;
    args.maximumStrokeLength = 1;
    TBitmap dst(3, 3);
    StopInStrokePass([] { return true; });
    pixel::Rnd::RandSeed = 6;
    Painting(src, dst, args);
    EXPECT_EQ(dst.Pixel(1, 1), 0xFFFF0000u);
    EXPECT_NE(dst.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_NE(dst.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(Painterly, MaximumLengthZeroAndOneBothPaintDots)
{
    const TBitmap src = Rings(30, 30);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.brushSize = 3;
    TBitmap zero(30, 30), one(30, 30), full(30, 30);
    for (auto [out, length] : {std::pair{&zero, 0}, std::pair{&one, 1}, std::pair{&full, 16}}) {
        args.maximumStrokeLength = length;
        pixel::Rnd::RandSeed = 12;
        Painting(src, *out, args);
    }
    EXPECT_TRUE(SamePixels(zero, one));
    EXPECT_FALSE(SamePixels(one, full));
}

TEST_F(Painterly, OneThreadAndManyPaintTheSame)
{
    // The gradient field is computed on several threads.
    const TBitmap src = Rings(64, 48);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.brushSize = 4;
    args.drawEdges = true;
    args.edgeThreshold = 20;
    TBitmap one(64, 48), many(64, 48);
    platform::SetWorkerCount(1);
    pixel::Rnd::RandSeed = 2;
    Painting(src, one, args);
    platform::SetWorkerCount(4);
    pixel::Rnd::RandSeed = 2;
    Painting(src, many, args);
    EXPECT_TRUE(SamePixels(one, many));
}

// A photo-like picture: soft rings for the contours, a patch of noise where
// later layers find much to repaint, a flat band where strokes are dots.
TBitmap Scene(int w, int h)
{
    TBitmap b = Rings(w, h);
    const TBitmap noise = OpaqueNoiseBitmap(w, h, 5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x > w / 2 && y > h / 2) b.SetPixel(x, y, noise.Pixel(x, y));
            if (y < h / 10) b.SetPixel(x, y, 0xFF8090A0u);
        }
    return b;
}

TEST_F(Painterly, PaintingsStayAsRecorded)
{
    // Hashes of paintings recorded before the renderer was reworked for
    // speed and memory: every case, with one worker and with several, must
    // paint exactly these pixels.
    struct Case {
        const char* name;
        TPainterlyParams args;  // the step's defaults, with what a test changes
        uint32_t seed;
        uint64_t hash;
    };
    const Case cases[] = {
        {"defaults", {}, 1, 11553290856336169120ull},
        // A shipped preset: wide brush, softer colours, curving strokes.
        {"preset",
         {.blurFactor = 3.2,
          .gridSize = 1.1,
          .curvatureFilter = 0.7,
          .minimumStrokeLength = 6,
          .brushSize = 10,
          .colorOpacity = 230,
          .hueJitter = 0.11,
          .greenJitter = 13},
         2378, 12489959315827429774ull},
        // Transparent paper, half-opaque strokes, long steps, edges.
        {"edges",
         {.curvatureFilter = 2.0,
          .maximumStrokeLength = 8,
          .minimumStrokeLength = 20,
          .brushSize = 4,
          .colorOpacity = 128,
          .drawEdges = true,
          .edgeThreshold = 30,
          .paperColor = 0xFF102030u,
          .transparentPaper = true},
         9, 13473035049482234427ull},
        // Dots only, a fine grid, every jitter.
        {"dots",
         {.gridSize = 0.5,
          .threshold = 150,
          .maximumStrokeLength = 1,
          .brushSize = 3,
          .saturationJitter = 0.4,
          .valueJitter = 0.2,
          .redJitter = 30,
          .blueJitter = 60},
         31, 17964996836491846398ull},
    };

    const TBitmap src = Scene(360, 240);
    for (const Case& c : cases)
        for (const int workers : {1, 6}) {
            platform::SetWorkerCount(workers);
            TBitmap dst(src.Width(), src.Height());
            pixel::Rnd::RandSeed = c.seed;
            Painting(src, dst, c.args);
            EXPECT_EQ(testing_support::PixelHash(dst), c.hash) << c.name << " with " << workers << " workers";
        }
}

TEST_F(Painterly, StopsInTheStrokePassStayAsRecorded)
{
    // A stop at a yield of the stroke pass: the strokes painted, the draws
    // made and the yields after the stop, recorded before the renderer was
    // reworked, with one worker and with several. The third yield stops in
    // the first layer, the twelfth in the second (400 x 300, brush 5).
    struct Case {
        int stopAt;
        uint64_t hash;
        int64_t seed;
    };
    const TBitmap src = Scene(400, 300);
    for (const Case c : {Case{3, 17505358857209473393ull, -857284446}, Case{12, 11065768468757227216ull, -1265016876}})
        for (const int workers : {1, 6}) {
            platform::SetWorkerCount(workers);
            int passYields = 0, yieldsAfterStop = 0;
            pixel::TimerCount = 1000;
            pixel::ApplicationProcessMessages = [&] {
                if (pixel::FlagEnd) ++yieldsAfterStop;
                if (pixel::TimerCount == 0 && ++passYields == c.stopAt) pixel::FlagEnd = 1;
                pixel::TimerCount = 1000;
            };
            TBitmap dst(src.Width(), src.Height());
            pixel::Rnd::RandSeed = 3;
            Painting(src, dst, TPainterlyParams{});
            EXPECT_EQ(testing_support::PixelHash(dst), c.hash) << c.stopAt << " with " << workers << " workers";
            EXPECT_EQ(pixel::Rnd::RandSeed, c.seed) << c.stopAt << " with " << workers << " workers";
            EXPECT_EQ(yieldsAfterStop, 1);
            pixel::FlagEnd = 0;
        }
}

TEST_F(Painterly, StrokeStartsBeyondColumn65535KeepTheirPlace)
{
    // Starts hold 32-bit coordinates: on a picture 70000 pixels wide the
    // right end is painted like the left (16-bit starts would land 65536
    // columns too far left and leave it transparent).
    const int w = 70000;
    const TBitmap src = Filled(w, 3, 0xFFFF0000u);
    TBitmap dst(w, 3);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    args.brushSize = 3;
    args.transparentPaper = true;
    Painting(src, dst, args);
    int right = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 65536; x < w; ++x) right += dst.Pixel(x, y) != 0;
    EXPECT_GT(right, 3 * (w - 65536) * 9 / 10);
}

TEST_F(Painterly, MismatchedOrEmptyInputLeavesTheDestination)
{
    const TBitmap src = Rings(10, 10);
    TBitmap small = Filled(9, 10, 0xFF010203u);
    TPainterlyParams args;  // the step's defaults, with what a test changes
    Painting(src, small, args);
    EXPECT_TRUE(SamePixels(small, Filled(9, 10, 0xFF010203u)));
    const TBitmap empty;
    TBitmap none;
    Painting(empty, none, args);
    EXPECT_TRUE(none.IsEmpty());
}

}  // namespace
