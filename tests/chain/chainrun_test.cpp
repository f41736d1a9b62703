// tools/chainrun: a preset and step lines over a real photo, and the exit
// status when a texture is missing or a step stops the run; a step without
// an adapter is skipped; the seed of the random generator.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/steps/steps.h"
#include "pixel/alpha.h"
#include "pixel/services.h"
#include "platform/rtl_random.h"
#include "platform/files/image_codec.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "chainrun_fixture.h"
#include "tools/chainrun.h"

namespace {

using platform::TBitmap;

// Calls the tool's entry point in-process with argument lists, then checks its exit status, its
// error text and the picture it wrote. The helpers put the input picture and the step lines into
// files under the fixture's folder, and Run() hands their paths on with the shared registry_ and
// streams. A test that needs a special step adds it to registry_ before calling Run(), because the
// tool looks steps up there by the name in the line. The statuses tested are 0 for a finished run,
// 1 for a run ended by a step and 2 for arguments or input that cannot be used.
class ChainRunTest : public chainrun_test::ChainRunFixture {
protected:
    ChainRunTest() : ChainRunFixture("chainrun_test") {}

    int Run(const std::vector<std::string>& args) { return chainrun::Main(args, registry_, out_, err_); }
    std::string Picture()
    {
        const std::string path = Path("in.png");
        std::vector<uint8_t> bytes;
        // EXPECT and not ASSERT, since a function that returns a value cannot use the fatal form.
        // PNG is lossless, so tests can compare exact pixels after the round trip.
        EXPECT_TRUE(platform::EncodeImage(testing_support::Numbered(40, 30), "png", bytes));
        EXPECT_TRUE(platform::WriteFileBytes(path, bytes));
        return path;
    }
    std::string Lines(const std::string& text)
    {
        const std::string path = Path("steps.txt");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before Run() opens it. The name is fixed, so a second call replaces the earlier
        // lines.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(ChainRunTest, AppliesAPresetToARealPhotoExactlyAsTheStepSays)
{
    const std::string photo = chainrun_test::TestPhoto("astronaut.png");
    if (photo.empty()) GTEST_SKIP() << "python3-skimage could not be fetched";
    // Radius 5 with the alpha kept, and a switched-off step that must do nothing.
    const std::string blur = "Gaussian Blur=Slider6=50,CheckBox47=0,,Variant=5";
    const std::string preset = Path("Soft Blur@Blur@Tester.vrx");
    // The asterisk inside the second entry marks the switched-off step. If it ran as well, the
    // result would be blurred twice and no longer match the single direct call below.
    chainrun_test::WritePreset(preset, {"\"" + blur + "\"", "\"*Gaussian Blur=Slider6=90,CheckBox47=1,,Variant=6\"", "QX=null"});
    const std::string output = Path("out.png");
    ASSERT_EQ(Run({photo, preset, output}), 0) << err_.str();

    TBitmap input, result;
    ASSERT_TRUE(platform::DecodeImageFile(photo, input));
    ASSERT_TRUE(platform::DecodeImageFile(output, result));
    // The step's own filter, called directly on the photo.
    auto expected = std::make_shared<TBitmap>(input);
    // Slider6=50 reaches the filter as radius 5.0, a tenth of the slider, and CheckBox47=0 as
    // false. The filter works in place, hence the copy of the input.
    pixel::GaussianBlur(expected, 5.0f, false);
    EXPECT_TRUE(testing_support::SamePixels(result, *expected));
    // Without this check the comparison above would also pass if neither the step nor the direct
    // call changed anything.
    EXPECT_FALSE(testing_support::SamePixels(result, input));

    // The same chain given as step lines takes the same path.
    const std::string output2 = Path("out2.png");
    ASSERT_EQ(Run({photo, "--lines", Lines(blur + "\n"), output2}), 0) << err_.str();
    TBitmap result2;
    ASSERT_TRUE(platform::DecodeImageFile(output2, result2));
    EXPECT_TRUE(testing_support::SamePixels(result2, result));
    EXPECT_EQ(chainrun::DisplayName(preset), "Soft Blur");
}

TEST_F(ChainRunTest, MissingTextureFailsWithTheMessage)
{
    // The step copies the picture first and only then asks for the texture, so the failure comes
    // from inside a running step and not from reading the arguments.
    registry_.Add("Load Missing", [](chain::TStepRun& r) {
        r.RefreshFilter();
        r.CopySourceToDest();
        TBitmap texture;
        r.LoadImage(chain::SetFileName("NoSuchTexture"), texture);
    });
    EXPECT_EQ(Run({"--tools", Path("tools"), Picture(), "--lines", Lines("Load Missing=Variant=1\n"), Path("o.png")}),
              1);
    // The search text begins at the file name, so the folder printed before it does not matter.
    // The .jpg ending is not in the step's own text, and the CR LF pair is part of the expected
    // message.
    EXPECT_NE(err_.str().find("NoSuchTexture.jpg'.\r\nThis file is not found."), std::string::npos) << err_.str();
}

TEST_F(ChainRunTest, AStepWithoutAnAdapterIsSkippedWithAWarning)
{
    registry_.Add("Invert Test", [](chain::TStepRun& r) {
        r.CopySourceToDest();
        // The XOR flips the 24 colour bits and leaves the alpha byte alone: 0xFF102030 becomes
        // 0xFFEFDFCF.
        for (int y = 0; y < r.FDest->Height(); ++y)
            for (int x = 0; x < r.FDest->Width(); ++x) r.FDest->SetPixel(x, y, r.FDest->Pixel(x, y) ^ 0x00FFFFFFu);
    });
    const std::string picture = Picture();
    const std::string output = Path("o.png");
    // An unknown step stands on each side of the known one, one of them in quotes. Status 0 shows
    // that a skipped step does not count as a failure.
    EXPECT_EQ(Run({picture, "--lines", Lines("\"Not A Step=Variant=1\"\nInvert Test=\nOther Unknown=\n"), output}), 0)
        << err_.str();
    EXPECT_NE(err_.str().find("warning: no step \"Not A Step\"; skipped"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("warning: no step \"Other Unknown\"; skipped"), std::string::npos) << err_.str();
    // The known step ran between the two skipped ones.
    TBitmap in, out;
    ASSERT_TRUE(platform::DecodeImageFile(picture, in));
    ASSERT_TRUE(platform::DecodeImageFile(output, out));
    // A second run of the same XOR would bring the original value back, so this also rules out the
    // step being applied twice.
    EXPECT_EQ(out.Pixel(3, 2), in.Pixel(3, 2) ^ 0x00FFFFFFu);
}

// The run-time library's generator is seeded from the clock as the program
// does, so two runs of a random step differ; --seed N repeats a run.
TEST_F(ChainRunTest, RandomStepsDifferFromRunToRunUnlessSeeded)
{
    registry_.Add("Noise Test", [](chain::TStepRun& r) {
        r.CopySourceToDest();
        // Pixels are drawn in a fixed order on one thread, so equal seeds give each pixel the same
        // number. Random(0x1000000) stays below 2^24 and cannot spill into the opaque alpha.
        for (int y = 0; y < r.FDest->Height(); ++y)
            for (int x = 0; x < r.FDest->Width(); ++x)
                r.FDest->SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(platform::rtl::Random(0x1000000)));
    });
    const std::string picture = Picture();
    const std::string steps = Lines("Noise Test=Variant=1\n");
    const auto run = [&](std::vector<std::string> extra, const std::string& name) {
        std::vector<std::string> args = extra;
        // The extra options go in front of the picture, so --seed is tested as a leading argument.
        for (const std::string& a : {picture, std::string("--lines"), steps, Path(name)}) args.push_back(a);
        EXPECT_EQ(Run(args), 0) << err_.str();
        TBitmap b;
        EXPECT_TRUE(platform::DecodeImageFile(Path(name), b));
        return b;
    };
    const TBitmap a = run({}, "a.png");
    // Lets the clock move on, so that two seeds taken from it do not fall on the same tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const TBitmap b = run({}, "b.png");
    EXPECT_FALSE(testing_support::SamePixels(a, b));
    const TBitmap s1 = run({"--seed", "4242"}, "s1.png");
    const TBitmap s2 = run({"--seed", "4242"}, "s2.png");
    const TBitmap s3 = run({"--seed", "4243"}, "s3.png");
    EXPECT_TRUE(testing_support::SamePixels(s1, s2));
    EXPECT_FALSE(testing_support::SamePixels(s1, s3));
    // Refused are a negative number, 2^32 (one more than 32 bits hold), digits followed by a
    // letter, and no digits at all. Each is a usage error, status 2, and not a silent fallback to
    // the clock.
    for (const char* bad : {"-1", "4294967296", "12x", ""})
        EXPECT_EQ(Run({"--seed", bad, picture, "--lines", steps, Path("x.png")}), 2) << bad;
}

TEST_F(ChainRunTest, StepThatStopsTheRunFails)
{
    registry_.Add("Needs Pack", [](chain::TStepRun& r) {
        r.CopySourceToDest();
        r.StopForDownload();
    });
    // Status 1, the same as for a missing texture: the arguments were good and the step ended the
    // run.
    EXPECT_EQ(Run({Picture(), "--lines", Lines("Needs Pack=Variant=1\n"), Path("o.png")}), 1);
    EXPECT_NE(err_.str().find("download requested: Download Texture Pack"), std::string::npos) << err_.str();
}

TEST_F(ChainRunTest, BadInputAndUsage)
{
    EXPECT_EQ(Run({}), 2);
    // The lines file exists here, so only the missing picture can cause the 2; the next call turns
    // this round with a good picture and a missing preset.
    EXPECT_EQ(Run({Path("none.png"), "--lines", Lines("QX=null\n"), Path("o.png")}), 2);
    EXPECT_EQ(Run({Picture(), Path("none.vrx"), Path("o.png")}), 2);
    // The same lines that accompanied the missing picture succeed with a good one, so a chain with
    // nothing to run is not an error.
    EXPECT_EQ(Run({Picture(), "--lines", Lines("QX=null\n"), Path("o.png")}), 0);
}

}  // namespace
