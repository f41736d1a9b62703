// The buffer, layer and image-source steps, alone and in chains run by the
// executor: the buffer chain (copy, blur, a layer from the buffer at 50 %,
// blur), layer opacity and mode, "Merge All" (also when a stop arrives
// while it composites), the relief of "Mix From Buffer" and the flips.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "adapter_fixture.h"
#include "chain/layers.h"
#include "chain/steps/step_helpers.h"
#include "pixel/alpha.h"
#include "pixel/blend_modes.h"
#include "pixel/convolution.h"
#include "pixel/resize.h"
#include "pixel/services.h"
#include "pixel/texture_mapping.h"
#include "platform/files/image_codec.h"
#include "platform/memory_room.h"
#include "support/params_folder.h"

namespace {

using chain::TRunMode;
using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapPtr;
using testing_support::SamePixels;

TBitmap Blurred(const TBitmap& picture, float radius)
{
    TBitmapPtr p = std::make_shared<TBitmap>(picture);
    pixel::GaussianBlur(p, radius, true);
    return *p;
}

// fore blended over back pixel by pixel.
TBitmap Blend(const TBitmap& fore, const TBitmap& back, int32_t mode, TAlphaColor opacity)
{
    TBitmap out = back;
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            out.SetPixel(x, y, pixel::ARGBBlendByMode(fore.Pixel(x, y), back.Pixel(x, y), opacity, mode));
    return out;
}

class BufferLayerStepsTest : public testing_support::AdapterFixture {
protected:
    // A step that records the layers as the chain has them at that point.
    void AddInspector()
    {
        registry_.Add("Inspect", [this](chain::TStepRun& r) {
            r.CopySourceToDest();
            seenLayers_ = r.Layers.Layers.size();
            if (!r.Layers.Layers.empty()) {
                seenTop_ = r.Layers.Layers.back();
                seenTopPicture_ = *seenTop_.Bitmap;
            }
            seenBase_ = *r.Layers.Base();
            seenInput_ = *r.FSource;
        });
    }
    size_t seenLayers_ = 0;
    chain::TBitmapLayer seenTop_;
    TBitmap seenTopPicture_, seenBase_, seenInput_;
};

TEST_F(BufferLayerStepsTest, BufferChainBlendsTheBlurredBufferOverTheBlurredPicture)
{
    AddInspector();
    const TBitmap picture = testing_support::OpaqueNoise(40, 30, 21);
    *engine_->Internals().FSourceEdit = picture;
    const TBitmap result = RunChain({"Copy to Buffer#1=Variant=1", "Gaussian Blur=Slider6=50,CheckBox47=1,,Variant=2",
                                     "From Buffer#1=Slider92=50,\"cbBlendMode1=Normal\",Variant=3",
                                     "Gaussian Blur=Slider6=20,CheckBox47=1,,Variant=4", "Inspect=Variant=5"},
                                    TRunMode::Apply);
    ASSERT_TRUE(engine_->RunErrors().empty()) << engine_->RunErrors()[0];
    const TBitmap base = Blurred(picture, 5.0f);
    const TBitmap layer = Blurred(picture, 2.0f);

    ASSERT_EQ(seenLayers_, 1u);
    EXPECT_EQ(seenTop_.MasterAlpha, 128);  // Round(127.5) = 128
    EXPECT_EQ(seenTop_.BlendMode, 0);
    EXPECT_TRUE(SamePixels(seenInput_, layer));  // the second blur worked on the layer
    EXPECT_TRUE(SamePixels(seenTopPicture_, layer));
    EXPECT_TRUE(SamePixels(seenBase_, base));
    EXPECT_TRUE(SamePixels(result, Blend(layer, base, 0, 128)));
    EXPECT_FALSE(SamePixels(result, base));
}

TEST_F(BufferLayerStepsTest, LayersTakeOpacityAndModeAndMergeInOrder)
{
    AddInspector();
    const TBitmap picture = testing_support::OpaqueNoise(24, 18, 4);
    *engine_->Internals().FSourceEdit = picture;

    // "From Buffer#1" with an empty buffer opens a layer of the current
    // picture; a mode list without a chosen item gives Normal.
    engine_->Controls.SelectItem("cbBlendMode1", "No Such Mode", chain::TWriter::Program);
    ASSERT_EQ(engine_->Controls.ItemIndex("cbBlendMode1"), -1);
    *engine_->Internals().FSource = picture;
    *engine_->Internals().FDest() = picture;
    Set("Slider92", 50);
    EXPECT_TRUE(SamePixels(Step("From Buffer#1"), picture));
    ASSERT_EQ(engine_->Internals().Layers.Layers.size(), 1u);
    EXPECT_EQ(engine_->Internals().Layers.Layers[0].BlendMode, 0);
    EXPECT_EQ(engine_->Internals().Layers.Layers[0].MasterAlpha, 128);
    EXPECT_EQ(engine_->Internals().Layers.LayerSelect, 0);
    engine_->Internals().Layers.ClearLayers();

    // Two layers from one buffer, each changed by a flip, merged in order;
    // the step after "Merge All" works on the merged picture.
    const TBitmap result =
        RunChain({"Copy to Buffer#1=Variant=1", "From Buffer#1=Slider92=100,\"cbBlendMode1=Difference\",Variant=2",
                  "Flip Horizontal=Variant=3", "From Buffer#1=Slider92=0,\"cbBlendMode1=Normal\",Variant=4",
                  "From Image Source=Slider92=100,\"cbBlendMode1=Multiply\",Variant=5", "Flip Vertical=Variant=6",
                  "Merge All=Variant=7", "Inspect=Variant=8", "Flip Horizontal=Variant=9"},
                 TRunMode::Apply);
    ASSERT_TRUE(engine_->RunErrors().empty()) << engine_->RunErrors()[0];
    TBitmap flippedH = picture, flippedV = picture;
    chain::steps::FlipHorizontal(flippedH);
    chain::steps::FlipVertical(flippedV);
    TBitmap merged = Blend(flippedH, picture, pixel::bbmDifference32, 255);
    // The invisible layer (opacity 0) changes nothing.
    merged = Blend(flippedV, merged, pixel::bbmMultiply32, 255);
    EXPECT_EQ(seenLayers_, 0u);
    EXPECT_TRUE(SamePixels(seenInput_, merged));
    TBitmap expected = merged;
    chain::steps::FlipHorizontal(expected);
    EXPECT_TRUE(SamePixels(result, expected));
}

TEST_F(BufferLayerStepsTest, MergeAllWithoutLayersGivesTheBasePicture)
{
    const TBitmap base = testing_support::OpaqueNoise(20, 10, 8);
    *engine_->Internals().Layers.Base() = base;
    UsePicture(testing_support::OpaqueNoise(20, 10, 9));
    EXPECT_TRUE(SamePixels(Step("Merge All"), base));
}

TEST_F(BufferLayerStepsTest, AStopWhileMergeAllCompositesStillMergesEveryLayerAndEndsTheRun)
{
    bool armed = false;
    registry_.Add("Arm", [&armed](chain::TStepRun& r) {
        r.CopySourceToDest();
        armed = true;
    });
    int yieldsInMerge = 0;
    pixel::ApplicationProcessMessages = [&] {
        if (!armed) return;
        ++yieldsInMerge;
        pixel::FlagEnd = 1;  // the user stops at every row
    };
    const TBitmap picture = testing_support::OpaqueNoise(32, 24, 13);
    *engine_->Internals().FSourceEdit = picture;
    const TBitmap result =
        RunChain({"From Image Source=Slider92=100,\"cbBlendMode1=Difference\",Variant=1", "Flip Horizontal=Variant=2",
                  "Arm=Variant=3", "Merge All=Variant=4", "Flip Vertical=Variant=5"},
                 TRunMode::Apply);
    EXPECT_GT(yieldsInMerge, 0);
    TBitmap flipped = picture;
    chain::steps::FlipHorizontal(flipped);
    // Every row composited, and the step after "Merge All" never ran.
    EXPECT_TRUE(SamePixels(result, Blend(flipped, picture, pixel::bbmDifference32, 255)));
    EXPECT_FALSE(engine_->Busy());
}

TEST_F(BufferLayerStepsTest, CopyToBufferKeepsThePictureAndFillsTheBuffer)
{
    const TBitmap picture = testing_support::OpaqueNoise(16, 12, 2);
    UsePicture(picture);
    EXPECT_TRUE(SamePixels(Step("Copy to Buffer#2"), picture));
    EXPECT_TRUE(SamePixels(*engine_->Internals().Layers.ImageBuffer2, picture));
    EXPECT_TRUE(engine_->Internals().Layers.ImageBuffer1->IsEmpty());
    EXPECT_TRUE(engine_->Internals().Layers.ImageBuffer3->IsEmpty());
}

TEST_F(BufferLayerStepsTest, MixFromBufferConvertsReliefAndIntensity)
{
    const TBitmap picture = testing_support::OpaqueNoise(30, 20, 6);
    UsePicture(picture);
    // Relief taken as 25 for the intensity, but the emboss divisor is 20:
    // 50 - 50 x 50 / 112.5 = 27.78 -> Round(13.89) = 14.
    Set("Slider140", 10);
    Set("Slider141", 10);
    Set("Slider143", 50);
    // Relief 100, intensity 100: Round(50 x (100 - 100 x 100 / 450) / 100) = 39.
    struct {
        double Relief, Intensity;
        uint16_t Divisor;
        float Depth;
    } const cases[] = {{10, 50, 20, 14.0f}, {100, 100, 200, 39.0f}};
    for (const auto& c : cases) {
        Set("Slider141", c.Relief);
        Set("Slider143", c.Intensity);
        TBitmap relief = *engine_->Internals().Layers.ImageBuffer3 =
            testing_support::OpaqueNoise(15, 40, 7);  // another size: brought to the input's
        pixel::ResizeB(relief, 2.0f, 0.5f);
        pixel::EdgeEmbossLess2(relief, c.Divisor, 135);
        TBitmap expected = picture;
        pixel::MapTexture2(expected, relief, c.Depth);
        EXPECT_TRUE(SamePixels(Step("Mix From Buffer#3"), expected));
    }
    // An empty buffer: the input is its own relief.
    engine_->Internals().Layers.EmptyBuffers();
    TBitmap own = picture;
    pixel::EdgeEmbossLess2(own, 200, 135);
    TBitmap expected = picture;
    pixel::MapTexture2(expected, own, 39.0f);
    EXPECT_TRUE(SamePixels(Step("Mix From Buffer#1"), expected));
}

TEST_F(BufferLayerStepsTest, FlipsMirrorAndTwiceAreTheIdentity)
{
    for (const auto& [w, h] : {std::pair{7, 5}, std::pair{8, 6}, std::pair{1, 1}}) {
        const TBitmap picture = testing_support::Numbered(w, h);
        UsePicture(picture);
        const TBitmap horizontal = Step("Flip Horizontal");
        const TBitmap vertical = Step("Flip Vertical");
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(horizontal.Pixel(x, y), picture.Pixel(w - 1 - x, y));
                EXPECT_EQ(vertical.Pixel(x, y), picture.Pixel(x, h - 1 - y));
            }
        for (const char* step : {"Flip Horizontal", "Flip Vertical"}) {
            UsePicture(picture);
            *engine_->Internals().FSource = Step(step);
            EXPECT_TRUE(SamePixels(Step(step), picture)) << step;
        }
    }
}

// --- the memory ceiling of the layers -------------------------------------

class LayerMemoryTest : public BufferLayerStepsTest {
protected:
    void TearDown() override
    {
        chain::LayerMemoryRoom = [] { return platform::MemoryRoom(); };
        chain::LayerMemorySetting = [] { return int64_t{0}; };
        BufferLayerStepsTest::TearDown();
    }
    static constexpr int64_t kLayerBytes = 40 * 30 * 4;
};

// A ceiling of three layers of a 40 x 30 picture, set by the user's limit or
// by the memory the process has left (which shrinks as the layers take it):
// the fourth layer stops the run before it is taken, with the message, the
// memory of the run given back and the picture as it was; three layers run.
TEST_F(LayerMemoryTest, TheLayerBeyondTheCeilingStopsTheRunAndLeavesThePicture)
{
    struct Case {
        const char* name;
        std::function<int64_t()> room, setting;
    };
    const Case cases[] = {
        {"setting", [] { return int64_t{-1}; }, [] { return 3 * kLayerBytes; }},
        {"room",
         [this] {
             const int64_t held = static_cast<int64_t>(engine_->Internals().Layers.Layers.size()) * kLayerBytes;
             return chain::kLayerWorkingBytes + (chain::kLayerWorkingPictures + 3) * kLayerBytes - held;
         },
         [] { return int64_t{0}; }},
    };
    const std::string layer = "From Image Source=Slider92=50,\"cbBlendMode1=Normal\",Variant=1";
    const TBitmap picture = testing_support::OpaqueNoise(40, 30, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chain::LayerMemoryRoom = c.room;
        chain::LayerMemorySetting = c.setting;
        *engine_->Internals().FSourceEdit = picture;
        engine_->Internals().FlagDrawOK = false;
        host_.Messages.clear();
        RunChain({layer, layer, "Flip Horizontal=Variant=2", layer}, TRunMode::Apply);
        EXPECT_TRUE(engine_->RunErrors().empty());
        EXPECT_TRUE(engine_->Internals().FlagDrawOK) << "three layers fit";

        engine_->Internals().FlagDrawOK = false;
        RunChain({layer, layer, layer, layer, layer}, TRunMode::Apply);
        const std::string message =
            "This preset keeps more picture layers (4) than fit in memory for a 40 x 30 picture";
        EXPECT_EQ(host_.Messages, std::vector<std::string>{message});
        EXPECT_EQ(engine_->RunErrors(), std::vector<std::string>{message});
        EXPECT_FALSE(engine_->Internals().FlagDrawOK);
        EXPECT_TRUE(SamePixels(host_.LastMainPicture, picture)) << "the main window shows the picture as it was";
        EXPECT_TRUE(SamePixels(*engine_->Internals().FSourceEdit, picture));
        EXPECT_TRUE(engine_->Internals().Layers.Layers.empty());
        EXPECT_EQ(pixel::FlagRun, 0);

        // A preview stops the same way, with the crop's size.
        host_.Messages.clear();
        RunChain({layer, layer, layer, layer}, TRunMode::Preview);
        EXPECT_EQ(host_.Messages, std::vector<std::string>{message});
    }
}

// The ceiling: the layers held plus the room left, less the working reserve,
// within the user's limit; unknown room and no limit set no ceiling.
TEST(LayerMemoryCeiling, FromTheRoomTheReserveAndTheSetting)
{
    const int64_t mb = int64_t{1} << 20, reserve = chain::kLayerWorkingBytes;
    struct Case {
        int64_t room, setting, held, picture, ceiling;
    } cases[] = {
        {1000 * mb, 0, 0, 10 * mb, 1000 * mb - 4 * 10 * mb - reserve},
        {1000 * mb, 0, 300 * mb, 10 * mb, 1300 * mb - 4 * 10 * mb - reserve},
        {1000 * mb, 200 * mb, 300 * mb, 10 * mb, 200 * mb},
        {-1, 0, 300 * mb, 10 * mb, INT64_MAX},
        {-1, 50 * mb, 0, 10 * mb, 50 * mb},
    };
    for (const Case& c : cases) {
        chain::LayerMemoryRoom = [&] { return c.room; };
        chain::LayerMemorySetting = [&] { return c.setting; };
        EXPECT_EQ(chain::LayerMemoryCeiling(c.held, c.picture), c.ceiling) << c.room << " " << c.setting;
    }
    chain::LayerMemoryRoom = [] { return platform::MemoryRoom(); };
    chain::LayerMemorySetting = [] { return int64_t{0}; };
}

// Under an address-space limit of 1 GiB, 300 layers of a 1200 x 900 picture
// (1.3 GB) do not fit: the run stops with the message instead of running out
// of memory (the engine that kept every layer failed with std::bad_alloc).
TEST(LayerMemoryLimit, ManyLayersUnderAnAddressSpaceLimitStopWithTheMessage)
{
    testing_support::ParamsFolder folder("layer_memory_limit");
    const std::string picturePath = (folder.Path() / "picture.png").string();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::EncodeImage(testing_support::OpaqueNoise(1200, 900, 5), "png", bytes));
    ASSERT_TRUE(platform::WriteFileBytes(picturePath, bytes));
    const std::string linesPath = (folder.Path() / "lines.txt").string();
    {
        std::ofstream lines(linesPath);
        for (int i = 0; i < 300; ++i) lines << "From Image Source=Slider92=50\n";
    }
    const std::string outPath = (folder.Path() / "out.png").string();
    const std::string logPath = (folder.Path() / "log.txt").string();
    std::string program = SOLVENDRA_CHAINRUN;
    std::string dash = "--lines";
    char* argv[] = {program.data(), const_cast<char*>(picturePath.c_str()), dash.data(),
                    const_cast<char*>(linesPath.c_str()), const_cast<char*>(outPath.c_str()), nullptr};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const struct rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::setrlimit(RLIMIT_AS, &limit) != 0 || log < 0) ::_exit(90);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execv(argv[0], argv);
        ::_exit(91);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::ifstream in(logPath);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), 1) << log;
    EXPECT_NE(log.find("This preset keeps more picture layers ("), std::string::npos) << log;
    EXPECT_NE(log.find(") than fit in memory for a 1200 x 900 picture"), std::string::npos) << log;
    EXPECT_EQ(log.find("bad_alloc"), std::string::npos) << log;
}

}  // namespace
