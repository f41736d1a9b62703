// Properties every registered step keeps, as one table over the registry:
// run on a small picture with the catalogue defaults, a step leaves its
// input (FSource, FSource2) unchanged, gives the documented size and gives
// the same pixels twice from the same seed; a stop requested at its first
// yield ends it promptly.
//
// The step names come from the registry itself, so a new family is covered
// the moment it is registered. A step that breaks a property for a reason of
// its own is a row of an exceptions table below, with the reason; a family
// adds its rows there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "chain/step_run.h"
#include "pixel/services.h"
#include "step_fixture.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"

namespace {

using platform::TBitmap;
using testing_support::SamePixels;

// Steps that draw from the run-time library's generator, which no step line
// seeds: two runs of one line differ. With that generator seeded alike they
// repeat.
struct TNotReplaying {
    const char* Step;
    const char* Reason;
};
const std::vector<TNotReplaying> kNotReplaying = {
    {"Spray", "every pixel's offset comes from the run-time library's generator"},
    {"Painting 1", "its spray comes from the run-time library's generator"},
};

// Steps not run by this table at all (data files, a GPU context, a download).
// ("Shader" runs: with no shader listed it passes its input on.)
struct TNotRunHere {
    const char* Step;
    const char* Reason;
};
const std::vector<TNotRunHere> kNotRunHere = {
    {"Brush Stroke Texture", "without its downloaded pack it stops the run and asks for the download; "
                             "texture_pack_steps_test.cpp runs it over a fixture pack"},
    {"Brush Stroke Texture 2", "without its downloaded pack it stops the run and asks for the download; "
                               "texture_pack_steps_test.cpp runs it over a fixture pack"},
    {"Watercolor Pattern", "without its downloaded pack it stops the run and asks for the download; "
                           "texture_pack_steps_test.cpp runs it over a fixture pack"},
};

// Steps whose documented size is not the input's.
struct TOtherSize {
    const char* Step;
    int Width, Height;  // for the 48 x 32 input of this table
    const char* Reason;
};
const std::vector<TOtherSize> kOtherSize = {};

// The most yields a step may make once a stop was requested at its first
// yield: the stopped pass's own yield, and one more by a step that yields
// again on its way out.
constexpr int kPromptYields = 2;
struct TSlowStop {
    const char* Step;
    int Yields;
    const char* Reason;
};
const std::vector<TSlowStop> kSlowStop = {
    {"Art Fragmentation", 4, "its levels adjustment makes one pass per channel, each yielding once before it stops"},
    {"Watercolor Frame", 7,
     "no stop test of its own: the seamless texture yields twice, each of the five layers' refraction passes once"},
    {"Levels Adjustment", 4, "one levels pass per channel (value, red, green, blue), each yielding once before it "
                             "sees the stop"},
    {"Mean Shift", 6, "the mean-shift routines yield six times per row before they test the stop"},
    {"Pencil Sketch", 3, "its grey, inversion and dodge passes each yield once before they see the stop"},
};

template <typename TRow>
const TRow* Row(const std::vector<TRow>& table, const std::string& step)
{
    const auto it = std::find_if(table.begin(), table.end(), [&](const TRow& r) { return step == r.Step; });
    return it == table.end() ? nullptr : &*it;
}

class StepPropertiesTest : public testing_support::StepFixture {
protected:
    void SetUp() override
    {
        StepFixture::SetUp();
        UsePicture(Picture(48, 32));
        // A preview crop of a larger picture: sizes scaled by 440 / 2200.
        EditSize(660, 440);
        // The built-in textures the build draws (read by the texture steps).
        savedTools_ = chain::ToolsPath;
        chain::ToolsPath = std::filesystem::path(SOLVENDRA_TEXTURES_DIR).parent_path().parent_path().string() + "/";
    }
    void TearDown() override
    {
        chain::ToolsPath = savedTools_;
        StepFixture::TearDown();
    }
    std::string savedTools_;
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> names;
        for (const std::string& name : registry_.Names())
            if (!Row(kNotRunHere, name)) names.push_back(name);
        return names;
    }
};

TEST_F(StepPropertiesTest, EveryStepKeepsItsSourceGivesItsSizeAndRepeats)
{
    const TBitmap source = Source();
    for (const std::string& name : Steps()) {
        SCOPED_TRACE(name);
        engine_->Controls.ResetDefaults(chain::TWriter::Program);
        const TBitmap first = Step(name, 1234);
        EXPECT_TRUE(SamePixels(*engine_->Internals().FSource, source));
        EXPECT_TRUE(SamePixels(*engine_->Internals().FSource2, source));
        const TOtherSize* other = Row(kOtherSize, name);
        EXPECT_EQ(first.Width(), other ? other->Width : source.Width());
        EXPECT_EQ(first.Height(), other ? other->Height : source.Height());

        // The same seeds give the same pixels.
        EXPECT_TRUE(SamePixels(Step(name, 1234), first));
        if (Row(kNotReplaying, name)) {
            // Rnd alike, the run-time library's generator not: they differ.
            pixel::Rnd::RandSeed = 1234;
            platform::rtl::RandSeed = 777;
            auto run = engine_->StepRun(chain::TRunMode::Preview, name);
            (*registry_.Find(name))(run);
            EXPECT_FALSE(SamePixels(*engine_->Internals().FDest(), first));
        }
    }
}

// The routing lets the last layer share the previous step's result (FDest
// on entry) instead of copying it, and an apply run hands that result over
// as the step's input: no step may write that bitmap in place. Each step
// gets a previous result that another holder shares, with pixels of its
// own, then one that is its input too, and must leave them as they were.
TEST_F(StepPropertiesTest, NoStepWritesThePreviousResultInPlace)
{
    const TBitmap previous = testing_support::OpaqueNoiseBitmap(48, 32, 77);
    for (const std::string& name : Steps())
        for (const chain::TRunMode mode : {chain::TRunMode::Preview, chain::TRunMode::Apply}) {
            SCOPED_TRACE(name);
            engine_->Controls.ResetDefaults(chain::TWriter::Program);
            const platform::TBitmapPtr held = std::make_shared<TBitmap>(previous);
            engine_->Internals().FDest() = held;
            Step(name, 99, mode);
            EXPECT_TRUE(SamePixels(*held, previous));
        }
    // As an apply run hands them over: the input is the previous result itself.
    const platform::TBitmapPtr input = engine_->Internals().FSource;
    const TBitmap source = *input;
    for (const std::string& name : Steps()) {
        SCOPED_TRACE(name);
        engine_->Controls.ResetDefaults(chain::TWriter::Program);
        engine_->Internals().FSource = input;
        engine_->Internals().FDest() = input;
        Step(name, 99, chain::TRunMode::Apply);
        EXPECT_TRUE(SamePixels(*input, source));
    }
}

TEST_F(StepPropertiesTest, AStopAtTheFirstYieldEndsEveryStepPromptly)
{
    for (const std::string& name : Steps()) {
        SCOPED_TRACE(name);
        engine_->Controls.ResetDefaults(chain::TWriter::Program);
        testing_support::StopTrigger stop(1);
        const TBitmap result = Step(name);
        const TSlowStop* slow = Row(kSlowStop, name);
        EXPECT_LE(stop.Yields(), slow ? slow->Yields : kPromptYields);
        EXPECT_FALSE(result.IsEmpty());
        EXPECT_TRUE(SamePixels(*engine_->Internals().FSource, Source()));
    }
}

TEST_F(StepPropertiesTest, ExceptionRowsNameRegisteredSteps)
{
    // A row names a registered step and says why.
    const auto registered = [&](const char* step) { return registry_.Find(step) != nullptr; };
    const auto reasoned = [](const auto& table) {
        return std::all_of(table.begin(), table.end(), [](const auto& r) { return *r.Reason != '\0'; });
    };
    EXPECT_TRUE(reasoned(kNotReplaying) && reasoned(kNotRunHere) && reasoned(kOtherSize) && reasoned(kSlowStop));
    for (const auto& r : kNotReplaying) EXPECT_TRUE(registered(r.Step)) << r.Step;
    for (const auto& r : kNotRunHere) EXPECT_TRUE(registered(r.Step)) << r.Step;
    for (const auto& r : kOtherSize) EXPECT_TRUE(registered(r.Step)) << r.Step;
    for (const auto& r : kSlowStop) EXPECT_TRUE(registered(r.Step)) << r.Step;
}

}  // namespace
