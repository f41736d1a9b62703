#include "pixel/textures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/random.h"
#include "pixel/rectangles.h"
#include "pixel/resize.h"
#include "platform/files/image_codec.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"

using namespace pixel;

namespace {

using testing_support::Filled;
using testing_support::SamePixels;

// A picture with soft variation in every channel (and a grey level that
// varies, so a mask made of it gives varied alphas).
TBitmap Shaded(int w, int h, int seed)
{
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y,
                       Color32((x * 255) / std::max(w - 1, 1), (y * 255) / std::max(h - 1, 1),
                               (seed * 40 + x * y) & 0xFF, 255));
    return b;
}

std::vector<uint8_t> Png(const TBitmap& b)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::EncodeImage(b, "png", bytes));
    return bytes;
}

// A settings folder with a textures folder, set as ParamsPath for the test.
class TextureFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("Textures"));
        ParamsPath = dir_.path().toStdString();
        Rnd::RandSeed = 4242;
    }
    void TearDown() override { ResetServices(); }

    std::string Path(const std::string& name) const { return GetTexturePath(name); }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        ASSERT_TRUE(platform::WriteFileBytes(Path(name), bytes));
    }
    void WriteTexture(const std::string& name, const TBitmap& picture) const
    {
        WriteBytes(name, DvtEncipher(Png(picture)));
    }

    QTemporaryDir dir_;
};

}  // namespace

// ---- The enciphered format ----

TEST(DvtCipher, FixedKeyValuesArePinned)
{
    // Worked by hand from the start key, multiplier and addend: changing any
    // of them would make every texture file already made unreadable.
    const std::vector<uint8_t> plain = {0x00, 0x00, 0x41};
    EXPECT_EQ(DvtEncipher(plain), (std::vector<uint8_t>{0x7C, 0x93, 0x67}));
    EXPECT_EQ(DvtDecipher(std::vector<uint8_t>{0x7C, 0x93, 0x67}), plain);
}

TEST(DvtCipher, RoundTripAndRunningKey)
{
    std::vector<uint8_t> plain(1000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 37 % 251);
    const std::vector<uint8_t> enciphered = DvtEncipher(plain);
    EXPECT_NE(enciphered, plain);
    EXPECT_EQ(DvtDecipher(enciphered), plain);
    EXPECT_TRUE(DvtEncipher({}).empty());

    // The key runs on: equal plain bytes do not give equal enciphered bytes.
    const std::vector<uint8_t> zeros(64, 0);
    const std::vector<uint8_t> z = DvtEncipher(zeros);
    EXPECT_GT(std::count_if(z.begin() + 1, z.end(), [&](uint8_t c) { return c != z[0]; }), 50);
}

TEST_F(TextureFolder, DvtRoundTripThroughAFile)
{
    const TBitmap picture = [] {
        TBitmap b = Shaded(17, 11, 3);
        b.SetPixel(4, 4, 0x40FF8000);  // straight alpha survives
        return b;
    }();
    WriteTexture("T1-1.dvt", picture);
    TBitmap loaded;
    std::string error;
    ASSERT_TRUE(LoadDVT(Path("T1-1.dvt"), loaded, &error)) << error;
    EXPECT_TRUE(SamePixels(loaded, picture));
}

TEST_F(TextureFolder, UnreadableOrDamagedFilesLoadNothing)
{
    const std::vector<uint8_t> good = DvtEncipher(Png(Shaded(20, 20, 1)));
    std::vector<uint8_t> flipped = good;
    flipped[3] ^= 0x5A;                               // inside the PNG signature
    WriteBytes("plain.dvt", Png(Shaded(20, 20, 1)));  // never enciphered
    WriteBytes("truncated.dvt", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 3));
    WriteBytes("flipped.dvt", flipped);
    WriteBytes("empty.dvt", {});
    ASSERT_TRUE(QDir(QString::fromStdString(ParamsPath)).mkpath("Textures/folder.dvt"));

    for (const char* name : {"plain.dvt", "truncated.dvt", "flipped.dvt", "empty.dvt", "folder.dvt", "absent.dvt"}) {
        TBitmap bitmap = Filled(3, 3, 0xFF123456);
        std::string error;
        EXPECT_FALSE(LoadDVT(Path(name), bitmap, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_FALSE(LoadImage(Path(name), bitmap)) << name;
        EXPECT_TRUE(SamePixels(bitmap, Filled(3, 3, 0xFF123456))) << name;
    }
}

TEST_F(TextureFolder, LoadImageTakesOnlyTextureFiles)
{
    const TBitmap picture = Shaded(5, 4, 2);
    struct Case {
        const char* name;
        bool loads;
    } cases[] = {{"a.dvt", true},  {"b.DvT", true}, {"c.DVT", true},
                 {"d.jpg", false}, {"e", false},    {"f.dvt.png", false}};
    for (const Case& c : cases) {
        WriteTexture(c.name, picture);
        TBitmap bitmap;
        EXPECT_EQ(LoadImage(Path(c.name), bitmap), c.loads) << c.name;
        EXPECT_EQ(bitmap.IsEmpty(), !c.loads) << c.name;
    }
    TBitmap bitmap;
    EXPECT_FALSE(LoadImage(Path("missing.dvt"), bitmap));
}

TEST(TexturePath, JoinsTheSettingsFolderTexturesAndTheName)
{
    ParamsPath = "/home/u/Documents/Corvanta QX";
    EXPECT_EQ(GetTexturePath("TP22-1.dvt"), "/home/u/Documents/Corvanta QX/Textures/TP22-1.dvt");
    ParamsPath = "/home/u/Documents/Corvanta QX/";
    EXPECT_EQ(GetTexturePath("Frame2.dvt"), "/home/u/Documents/Corvanta QX/Textures/Frame2.dvt");
    ResetServices();
}

// ---- The brush-stroke texture ----

TEST(BrushGrid, FactorByModeAndSize)
{
    struct Case {
        bool apply;
        int w, h;
        float expected;
    } cases[] = {
        {false, 5000, 4000, 0.75f},
        {true, 640, 480, 0.75f},
        {true, 800, 300, 0.75f},
        {true, 2800, 2000, 0.675f},
        {true, 1400, 900, 0.75f},
        {true, 3500, 2333, 0.66f},
        {true, 801, 20, static_cast<float>(0.6 + 0.15 * (1400.0 / 801))},
    };
    for (const Case& c : cases) {
        FlagOutEdit = c.apply ? 1 : 0;
        EXPECT_FLOAT_EQ(BrushGridFactor(c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
    ResetServices();
}

TEST_F(TextureFolder, BrushesAreStampedOnTheGridInRandomOrder)
{
    // Four opaque brushes of 100 x 100, one flat colour each; a white mask.
    const TAlphaColor colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808000};
    for (int i = 0; i < 4; ++i) WriteTexture("B-" + std::to_string(i + 1) + ".dvt", Filled(100, 100, colours[i]));
    WriteTexture("Frame2.dvt", Filled(64, 64, 0xFFFFFFFF));

    testing_support::StopTrigger trigger;
    TBitmap bitmap(600, 300);
    Rnd::RandSeed = 77;
    BrushStrokeTextureEx(bitmap, 1.0f, "Frame2.dvt", "B-1.dvt,B-2.dvt, B-3.dvt ,B-4.dvt");
    EXPECT_EQ(trigger.Yields(), 9 * 5);  // nx = 8, ny = 4

    // Replay the draws: one per point, a second one when the first repeats
    // the previous point's brush. A point's centre pixel shows its brush
    // (the brushes of later points do not reach it).
    Rnd::RandSeed = 77;
    int previous = -1;
    for (int j = 0; j <= 4; ++j)
        for (int k = 0; k <= 8; ++k) {
            int i = Rnd::Random(4);
            if (i == previous) i = (i + Rnd::Random(4)) / 2;
            previous = i;
            const int x = std::min(75 * k, 599), y = std::min(75 * j, 299);
            ASSERT_EQ(bitmap.Pixel(x, y), colours[i]) << "grid point " << k << "," << j;
        }
}

TEST_F(TextureFolder, NothingChangesWithoutAUsableBrushSet)
{
    WriteTexture("B-1.dvt", Filled(20, 20, 0xFFFF0000));
    WriteTexture("Frame2.dvt", Filled(20, 20, 0xFFFFFFFF));
    WriteBytes("Bad-1.dvt", Png(Filled(20, 20, 0xFF00FF00)));  // not enciphered
    WriteTexture("Outside.dvt", Filled(20, 20, 0xFF0000FF));
    struct Case {
        const char* mask;
        const char* list;
    } cases[] = {
        {"Frame2.dvt", ""},
        {"Frame2.dvt", "  "},
        {"Frame2.dvt", ","},
        {"Frame2.dvt", "B-1.dvt,"},
        {"Frame2.dvt", "B-9.dvt"},
        {"Frame2.dvt", "B-1.dvt,Bad-1.dvt"},
        {"Frame2.dvt", "B-1.jpg"},
        {"Missing.dvt", "B-1.dvt"},
        {"Frame2.dvt", "../Textures/Outside.dvt"},  // a path, not a file of the folder
        {"../Textures/Frame2.dvt", "B-1.dvt"},
    };
    for (const Case& c : cases) {
        TBitmap bitmap = Filled(50, 40, 0xFF445566);
        BrushStrokeTextureEx(bitmap, 1.0f, c.mask, c.list);
        EXPECT_TRUE(SamePixels(bitmap, Filled(50, 40, 0xFF445566))) << c.mask << " / " << c.list;
    }
}

TEST_F(TextureFolder, AnEmptyBitmapStillRunsItsOneGridPoint)
{
    // Nothing to map or draw into, but the one grid point (nx = ny = 0)
    // yields and draws its brush from Rnd like any other.
    WriteTexture("B-1.dvt", Filled(20, 20, 0xFFFF0000));
    WriteTexture("B-2.dvt", Filled(20, 20, 0xFF00FF00));
    WriteTexture("Frame2.dvt", Filled(20, 20, 0xFFFFFFFF));
    Rnd::RandSeed = 31;
    Rnd::Random(2);
    const int64_t afterOneDraw = Rnd::RandSeed;

    testing_support::StopTrigger trigger;
    TBitmap empty;
    Rnd::RandSeed = 31;
    BrushStrokeTextureEx(empty, 1.0f, "Frame2.dvt", "B-1.dvt,B-2.dvt");
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(trigger.Yields(), 1);
    EXPECT_EQ(Rnd::RandSeed, afterOneDraw);
}

TEST_F(TextureFolder, StopKeepsTheBrushesDrawnSoFar)
{
    WriteTexture("B-1.dvt", Filled(100, 100, 0xFFFF0000));
    WriteTexture("Frame2.dvt", Filled(100, 100, 0xFFFFFFFF));
    {
        // Stop on the fifth point of the first row: four brushes, then each of
        // the four later rows yields once and ends.
        testing_support::StopTrigger trigger(5);
        TBitmap bitmap(600, 300);
        BrushStrokeTextureEx(bitmap, 1.0f, "Frame2.dvt", "B-1.dvt");
        EXPECT_EQ(trigger.Yields(), 5 + 4);
        EXPECT_EQ(bitmap.Pixel(225, 0), 0xFFFF0000u);  // fourth point
        EXPECT_EQ(bitmap.Pixel(300, 0), 0xFFFFFFFFu);  // fifth point: white ground
        EXPECT_EQ(bitmap.Pixel(100, 120), 0xFFFFFFFFu);
    }
    ParamsPath = dir_.path().toStdString();  // the trigger above put the services back
    {
        testing_support::StopTrigger trigger(1);
        TBitmap bitmap = Filled(600, 300, 0xFF000000);
        BrushStrokeTextureEx(bitmap, 1.0f, "Frame2.dvt", "B-1.dvt");
        EXPECT_EQ(trigger.Yields(), 5);  // one per grid row
        EXPECT_TRUE(SamePixels(bitmap, Filled(600, 300, 0xFFFFFFFF)));
    }
}

namespace {

// The texture made the plain way: every brush fitted with a fresh copy of the
// mask, a transparent layer of the whole picture per grid point, the brush
// drawn into it and the layer composited inside the brush's rectangle.
TBitmap ReferenceTexture(int W, int H, float scale, const std::vector<TBitmap>& pictures, const TBitmap& mask)
{
    std::vector<TBitmap> brushes;
    for (TBitmap b : pictures) {
        if (scale != 1.0f) ResizeB(b, scale, scale);
        TBitmap fitted = mask;
        if (fitted.Width() != b.Width() || fitted.Height() != b.Height()) SmoothResize(fitted, b.Width(), b.Height());
        IntensityToAlpha2(b, fitted);
        brushes.push_back(b);
    }
    const int bw = brushes.back().Width(), bh = brushes.back().Height();
    const float f = BrushGridFactor(W, H);
    TBitmap out = Filled(W, H, 0xFFFFFFFF);
    TBitmap layer(W, H);
    const int64_t nx = platform::Round(W / (static_cast<double>(bw) * f));
    const int64_t ny = platform::Round(H / (static_cast<double>(bh) * f));
    const int n = static_cast<int>(brushes.size());
    int previous = -1;
    for (int64_t j = 0; j <= ny; ++j)
        for (int64_t k = 0; k <= nx; ++k) {
            const int x = static_cast<int>(std::min<int64_t>(platform::Round(static_cast<double>(bw) * f * k), W));
            const int y = static_cast<int>(std::min<int64_t>(platform::Round(static_cast<double>(bh) * f * j), H));
            layer.Clear(0);
            int i = Rnd::Random(n);
            if (i == previous) i = (i + Rnd::Random(n)) / 2;
            previous = i;
            const TBitmap& brush = brushes[static_cast<size_t>(i)];
            const float left = static_cast<float>(x - brush.Width() / 2.0);
            const float top = static_cast<float>(y - brush.Height() / 2.0);
            const float right = static_cast<float>(static_cast<double>(left) + brush.Width());
            const float bottom = static_cast<float>(static_cast<double>(top) + brush.Height());
            CopyRect(layer, brush, platform::TRectF(left, top, right, bottom), platform::BoundsOf(brush));
            NormalBlendRect(out, layer, false, {left, top, right, bottom});
        }
    return out;
}

}  // namespace

TEST_F(TextureFolder, SamePixelsAsAWholePictureLayer)
{
    // Odd brush sizes put brush edges on half pixels (resampled drawing);
    // the mask's size matches the second brush only, and varies the alpha.
    const std::vector<TBitmap> pictures = {Shaded(13, 9, 1), Shaded(25, 25, 2), Shaded(19, 30, 3)};
    const TBitmap mask = Shaded(25, 25, 4);
    for (size_t i = 0; i < pictures.size(); ++i) WriteTexture("S-" + std::to_string(i + 1) + ".dvt", pictures[i]);
    WriteTexture("Mask.dvt", mask);

    struct Case {
        int w, h;
        float scale;
        bool apply;
    } cases[] = {{90, 70, 1.0f, false}, {120, 61, 0.7f, false}, {1203, 40, 1.3f, true}};
    for (const Case& c : cases) {
        FlagOutEdit = c.apply ? 1 : 0;
        TBitmap bitmap(c.w, c.h);
        Rnd::RandSeed = 99;
        BrushStrokeTextureEx(bitmap, c.scale, "Mask.dvt", "S-1.dvt,S-2.dvt,S-3.dvt");
        Rnd::RandSeed = 99;
        const TBitmap expected = ReferenceTexture(c.w, c.h, c.scale, pictures, mask);
        EXPECT_TRUE(SamePixels(bitmap, expected)) << c.w << "x" << c.h << " scale " << c.scale;
    }
}
