// Preview crop and geometry, the size helpers of the adapters, the editor's
// texture paths and LoadImage, and FillRect.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "chain/executor.h"
#include "chain/preview_geometry.h"
#include "chain/step_run.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"
#include "support/recording_host.h"

namespace {

using platform::TBitmap;
using platform::TRectF;
using testing_support::Filled;
using testing_support::Numbered;

// Calls InitPreview without drawing and checks the size, the source rectangle and the move flag it
// leaves in the geometry object.
TEST(PreviewGeometry, CropTable)
{
    struct Case {
        int w, h, size;
        int pw, ph;
        TRectF rect;
        bool move;
    };
    // A side that fits the preview is used whole from 0; a longer one is cut to PreviewSize around
    // its middle. For 1000 x 800 at 300 the left edge is 500 - 150 = 350 and the top 400 - 150 =
    // 250. One side being too long is enough to set the move flag.
    const Case cases[] = {
        {250, 180, 300, 250, 180, TRectF(0, 0, 250, 180), false},
        {1000, 800, 300, 300, 300, TRectF(350, 250, 650, 550), true},
        {1000, 200, 300, 300, 200, TRectF(350, 0, 650, 200), true},
        {1000, 800, 150, 150, 150, TRectF(425, 325, 575, 475), true},
        {301, 5, 300, 300, 5, TRectF(0, 0, 300, 5), true},  // 301 div 2 - 150 = 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.size));
        chain::TPreviewGeometry g;
        g.PreviewSize = c.size;
        TBitmap source(c.w, c.h), preview;
        g.InitPreview(source, preview, false);
        EXPECT_EQ(g.PW, c.pw);
        EXPECT_EQ(g.PH, c.ph);
        EXPECT_TRUE(g.FlagInitPreview);
        EXPECT_EQ(g.FlagMoveSrc, c.move);
        EXPECT_EQ(g.ValueSourceRect, c.rect);
    }
}

TEST(PreviewGeometry, DrawnCropIsThePictureCentre1To1)
{
    // For 10 x 8 at size 4 the crop starts at 5 - 2 = 3 and 4 - 2 = 2, which are the offsets used
    // in the comparison below.
    chain::TPreviewGeometry g;
    g.PreviewSize = 4;
    const TBitmap source = Numbered(10, 8);
    // Starts with the wrong size and colour, so InitPreview has to resize it as well as draw.
    TBitmap preview = Filled(2, 2, 0xFFFFFFFFu);
    g.InitPreview(source, preview, true);
    ASSERT_EQ(preview.Width(), 4);
    ASSERT_EQ(preview.Height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(preview.Pixel(x, y), source.Pixel(x + 3, y + 2));

    // A small picture: the preview is a copy.
    g.PreviewSize = 300;
    g.InitPreview(source, preview, true);
    EXPECT_TRUE(testing_support::SamePixels(preview, source));
}

TEST(AdapterHelpers, SizeScaling)
{
    // The expected values scale with the smaller side: 3000 / 2200 * 10 = 13.636364 and 200 / 2200
    // * 10 = 0.909091. With the flag set, the value comes back unscaled.
    EXPECT_FLOAT_EQ(chain::SetValue(TBitmap(4400, 3000), false, 10), 13.636364f);
    EXPECT_FLOAT_EQ(chain::SetValue(TBitmap(300, 200), false, 10), 0.90909094f);
    EXPECT_FLOAT_EQ(chain::SetValue(TBitmap(300, 200), true, 10), 10.0f);
    EXPECT_FLOAT_EQ(chain::SetValue10e(TBitmap(300, 220), false, 10), 10.0f);
    // Here the smaller side times the value is divided by 200: 600 * 20 / 200 = 60, and 5 * 50 /
    // 200 = 1.25 before rounding.
    EXPECT_EQ(chain::SetValue100(TBitmap(1000, 600), 20), 60);
    EXPECT_EQ(chain::SetValue100(TBitmap(5, 5), 50), 1);    // Round(1.25)
    EXPECT_EQ(chain::SetValue100(TBitmap(10, 10), 50), 2);  // Round(2.5) = 2, ties to even
    EXPECT_EQ(chain::CalcBorderSize(TBitmap(300, 200), 0.05f), 10);
}

TEST(AdapterHelpers, TexturePathsAndPlainNames)
{
    // ToolsPath is a global that is put directly in front of "Data/Textures/", so it needs its
    // closing slash. It is cleared at the end so that later tests do not see this folder.
    chain::ToolsPath = "/data/Tools/";
    EXPECT_EQ(chain::SetFileName("Glass002"), "/data/Tools/Data/Textures/Glass002.jpg");
    EXPECT_EQ(chain::SetFileName("Puzzle.jpg"), "/data/Tools/Data/Textures/Puzzle.jpg");
    // Another extension is replaced by ".jpg", not kept or extended.
    EXPECT_EQ(chain::SetFileName("Canvas.png"), "/data/Tools/Data/Textures/Canvas.jpg");
    // Names that are empty, step out of the folder, hold a separator or hold a line break give an
    // empty path.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "x\ny"})
        EXPECT_EQ(chain::SetFileName(bad), "") << bad;
    EXPECT_TRUE(chain::IsPlainFileName("emboss0002.jpg"));
    chain::ToolsPath.clear();
}

class LoadImageTest : public testing_support::EngineFixture {};

TEST_F(LoadImageTest, MissingOrUndecodableFilesAreReportedAndLeaveTheBitmap)
{
    auto& engine = Make();
    auto run = engine.StepRun(chain::TRunMode::Preview, "Texture");
    const std::string dir = params_.Path().string();
    const std::string good = dir + "/good.png", bad = dir + "/bad.jpg", missing = dir + "/none.jpg";
    ASSERT_TRUE(Numbered(3, 2).AsQImage().save(QString::fromStdString(good), "PNG"));
    // The name ends in ".jpg" but the content is text, so the file opens and only decoding can
    // fail.
    std::ofstream(bad) << "not a picture";

    // A known size and colour, so that a failed load which resized or cleared the bitmap would be
    // noticed.
    TBitmap bitmap = Filled(2, 2, 0xFF112233u);
    EXPECT_FALSE(run.LoadImage(missing, bitmap));
    EXPECT_FALSE(run.LoadImage(bad, bitmap));
    EXPECT_FALSE(run.LoadImage(dir, bitmap));  // a folder
    EXPECT_TRUE(testing_support::SamePixels(bitmap, Filled(2, 2, 0xFF112233u)));
    // Each failed load reports once, the folder included; the ASSERT also protects the indexing
    // below.
    ASSERT_EQ(host_.Messages.size(), 3u);
    EXPECT_EQ(host_.Messages[0], chain::TextureNotFoundMessage(missing));
    EXPECT_EQ(host_.Messages[1], chain::TextureNotFoundMessage(bad));

    EXPECT_TRUE(run.LoadImage(good, bitmap));
    // A successful load replaces the size too: the 2 x 2 bitmap becomes 3 x 2.
    EXPECT_TRUE(testing_support::SamePixels(bitmap, Numbered(3, 2)));
}

TEST(FillRectHelper, ClearReplacesThenTheRectangleIsFilled)
{
    TBitmap b = Filled(6, 4, 0xFFFF0000u);
    // The right and bottom edges are exclusive: from 1,1 to 3,3 just the four pixels with x and y
    // of 1 or 2 are filled. The red outside them must become 0, since the clear replaces pixels
    // and does not blend over them.
    chain::FillRect(b, 1, 1, 3, 3, 0x00000000u, 0xFF00FF00u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(b.Pixel(x, y), inside ? 0xFF00FF00u : 0x00000000u) << x << "," << y;
        }
    // A reversed rectangle leaves only the clear; an empty bitmap nothing.
    chain::FillRect(b, 4, 3, 1, 0, 0x80FFFFFFu, 0xFF00FF00u);
    // With left 4 beyond right 1 and top 3 beyond bottom 0, the corners are not swapped, so no
    // green appears.
    EXPECT_TRUE(testing_support::SamePixels(b, Filled(6, 4, 0x80FFFFFFu)));
    TBitmap empty;
    chain::FillRect(empty, 0, 0, 5, 5, 0, 0xFFFFFFFFu);
    EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
