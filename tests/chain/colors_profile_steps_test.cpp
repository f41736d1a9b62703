// "Colors Profile": the profile list, "None" as the identity bit for bit,
// "Invert" as 255 - c, alpha kept by every profile, a double-precision
// oracle for the matrices, no file in the temporary folder, and one thread
// against many.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "chain/executor.h"
#include "chain/steps/colors_profile_steps.h"
#include "chain/steps/steps.h"
#include "pixel/services.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"

namespace {

using chain::TRunMode;
using chain::TWriter;
using chain::steps::ColorProfiles;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::SamePixels;

// Every value of every channel, in all four channels, with varied partners.
TBitmap AllValues()
{
    // The column number v is the alpha, and green runs against it as 255 - v. Column 0 is
    // therefore fully clear with green 255, so the tests also demand that colour under zero alpha
    // survives.
    TBitmap b(256, 4);
    for (int y = 0; y < 4; ++y)
        for (uint32_t v = 0; v < 256; ++v) {
            // 97 is odd, so v * 97 modulo 256 meets each value once along a row. The y * 61 term
            // shifts the sequence from row to row: at v = 1 red is 97 in row 0 and 158 in row 1.
            const uint32_t w = (v * 97 + static_cast<uint32_t>(y) * 61) & 0xFF;
            b.SetPixel(static_cast<int>(v), y, v << 24 | w << 16 | ((255 - v) << 8) | ((v ^ w) & 0xFF));
        }
    return b;
}

// Runs the step the way a chain does: an item is chosen in the list, a run is made, and the
// registered adapter is called with it. A test then compares the engine's destination with values
// worked out from the same source picture.
class ColorsProfileStepsTest : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        // The order matters: the base class is set up first, the steps are registered, and engine_
        // is touched only after Make().
        EngineFixture::SetUp();
        chain::steps::RegisterAllSteps(registry_);
        Make();
        chain::steps::InitCommonColor(engine_->Controls);
        SetPicture(AllValues());
    }
    // All three source bitmaps get the same picture, so the expected result does not depend on
    // which of them a step reads.
    void SetPicture(const TBitmap& picture)
    {
        *engine_->Internals().FSourceEdit = picture;
        *engine_->Internals().FSource = picture;
        *engine_->Internals().FSource2 = picture;
    }
    // Each call starts again from the source pictures and not from the last result, so profiles
    // can be tried one after another. The name has to be one of the list's items; the test of an
    // unknown name runs the step by hand instead.
    TBitmap Profile(const std::string& name)
    {
        engine_->Controls.SelectItem("cbcc", name, TWriter::Program);
        auto run = engine_->StepRun(TRunMode::Apply, "Colors Profile");
        (*registry_.Find("Colors Profile"))(run);
        return *engine_->Internals().FDest();
    }
};

TEST_F(ColorsProfileStepsTest, ListHoldsTheThirtyOneProfilesWithNoneChosen)
{
    const chain::TControl& list = engine_->Controls.At("cbcc");
    // Fatal, because the checks below index up to item 30 and would read past the end of a shorter
    // list.
    ASSERT_EQ(list.Items.size(), 31u);
    EXPECT_EQ(list.ItemIndex, 0);
    EXPECT_EQ(list.Items[0], "None");
    EXPECT_EQ(list.Items[19], "Sepia");
    EXPECT_EQ(list.Items[29], "Luminance to Alpha");
    EXPECT_EQ(list.Items[30], "Invert");
}

TEST_F(ColorsProfileStepsTest, NoneIsTheIdentityAndInvertTheNegative)
{
    EXPECT_TRUE(SamePixels(Profile("None"), AllValues()));
    const TBitmap inverted = Profile("Invert");
    const TBitmap source = AllValues();
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            const TAlphaColor c = source.Pixel(x, y);
            // Worked example: 0x80102030 must become 0x80EFDFCF, with each colour byte c turned
            // into 255 - c and the alpha byte as it was.
            ASSERT_EQ(inverted.Pixel(x, y), (c & 0xFF000000u) | (~c & 0x00FFFFFFu)) << x << "," << y;
        }
    // A line naming no profile of the list leaves none chosen: "None".
    engine_->Codec.MacroToFilter("Colors Profile=\"cbcc=Not a profile\",,Variant=3", false);
    // The last profile chosen was "Invert". Had the line left that choice in place, the step would
    // return the negative, so the index is checked before the run.
    ASSERT_EQ(engine_->Controls.ItemIndex("cbcc"), -1);
    // Profile() is no use here, since it would choose an item and undo the -1.
    auto run = engine_->StepRun(TRunMode::Apply, "Colors Profile");
    (*registry_.Find("Colors Profile"))(run);
    EXPECT_TRUE(SamePixels(*engine_->Internals().FDest(), AllValues()));
}

TEST_F(ColorsProfileStepsTest, EveryProfileKeepsAlphaAndFollowsItsMatrix)
{
    const TBitmap source = AllValues();
    for (const auto& profile : ColorProfiles) {
        SCOPED_TRACE(profile.Name);
        const TBitmap result = Profile(std::string(profile.Name));
        // The matrix is stored row by row, five numbers to a row: weights for red, green, blue and
        // alpha, then an offset. The offset of row 1 is thus m[9]. The fourth row is not compared,
        // because the step keeps the source's alpha.
        const auto& m = profile.Matrix;
        for (int y = 0; y < source.Height(); ++y)
            for (int x = 0; x < source.Width(); ++x) {
                const TAlphaColor c = source.Pixel(x, y), r = result.Pixel(x, y);
                ASSERT_EQ(r >> 24, c >> 24);
                // The oracle: the matrix in double precision on straight 0..1
                // components; the 8-bit result may differ by one at a half.
                const double in[4] = {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                      (c >> 24) / 255.0};
                for (int row = 0; row < 3; ++row) {
                    double v = m[row * 5 + 4];
                    for (int k = 0; k < 4; ++k) v += static_cast<double>(m[row * 5 + k]) * in[k];
                    // Clamping comes before rounding, so a sum of 1.2 gives 255 and a negative one
                    // 0. A sum of 0.5 gives 127.5, which rounds to 128; the 8-bit path may land on
                    // 127 there.
                    const double expected = std::round(std::clamp(v, 0.0, 1.0) * 255.0);
                    // Rows 0, 1 and 2 need shifts of 16, 8 and 0, which pick red, green and blue.
                    const double got = (r >> (16 - 8 * row)) & 0xFF;
                    ASSERT_LE(std::abs(got - expected), 1.0) << x << "," << y << " row " << row;
                }
            }
    }
    // Luminance to Alpha: black with the alpha from before the step.
    const TBitmap luminance = Profile("Luminance to Alpha");
    // The alpha that the matrix computes is dropped. What remains is black under the source's own
    // alpha, which in this row covers 0 to 255.
    for (int x = 0; x < 256; ++x) EXPECT_EQ(luminance.Pixel(x, 1), source.Pixel(x, 1) & 0xFF000000u);
}

TEST_F(ColorsProfileStepsTest, ProfilesGiveTheColourFilterPixelsExactly)
{
    // The step's tables against the 2D library's colour filter pixel by pixel.
    const TBitmap source = testing_support::NoiseBitmap(256, 64, 29);
    for (const auto& profile : ColorProfiles) {
        SCOPED_TRACE(profile.Name);
        TBitmap result = source;
        // Works in place, so each profile needs its own fresh copy of the noise.
        chain::steps::ApplyColorProfile(result, profile.Matrix);
        const auto filter = platform::sk::MakeColorMatrixFilter(profile.Matrix);
        for (int y = 0; y < source.Height(); ++y)
            for (int x = 0; x < source.Width(); ++x) {
                const TAlphaColor c = source.Pixel(x, y);
                // The filter's colour is joined with the source's alpha, as in the step. Unlike
                // the double-precision test, this one allows no difference of one.
                ASSERT_EQ(result.Pixel(x, y), (filter->Apply(c) & 0x00FFFFFFu) | (c & 0xFF000000u)) << x << "," << y;
            }
    }
}

TEST_F(ColorsProfileStepsTest, NothingIsWrittenToTheTemporaryFolder)
{
    const std::filesystem::path tmp = std::filesystem::temp_directory_path() / "tmp.bmp";
    std::error_code ec;
    // A tmp.bmp left by some other program is allowed. The test records whether it exists and when
    // it was written, and asks only that the step changes neither. The error-code forms keep a
    // file system error from throwing.
    const bool existed = std::filesystem::exists(tmp, ec);
    const auto before = existed ? std::filesystem::last_write_time(tmp, ec) : std::filesystem::file_time_type{};
    Profile("Sepia");
    EXPECT_EQ(std::filesystem::exists(tmp, ec), existed);
    if (existed) {
        EXPECT_EQ(std::filesystem::last_write_time(tmp, ec), before);
    }
}

TEST_F(ColorsProfileStepsTest, OneThreadEqualsMany)
{
    // The 90 rows give eight workers more to share out than the four rows of the default picture.
    SetPicture(testing_support::NoiseBitmap(300, 90, 17));
    const int workers = platform::WorkerCount();
    platform::SetWorkerCount(1);
    const TBitmap one = Profile("Technicolor");
    platform::SetWorkerCount(8);
    const TBitmap many = Profile("Technicolor");
    // The worker count is process-wide, so it is put back before the comparison and later tests
    // see the value they started with.
    platform::SetWorkerCount(workers);
    EXPECT_TRUE(SamePixels(one, many));
}

TEST_F(ColorsProfileStepsTest, PendingStopLeavesTheSourceCopy)
{
    // The stop is already pending when the step begins. The expected result is the complete
    // unchanged picture, neither an empty bitmap nor a partly inverted one.
    pixel::FlagEnd = 1;
    EXPECT_TRUE(SamePixels(Profile("Invert"), AllValues()));
}

}  // namespace
