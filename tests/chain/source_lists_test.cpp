// The one rule for a source list with no chosen item (a step line naming an
// item the list does not hold leaves it at -1): the step's own input
// (FSource2), for every list of that kind, "cbr" of "Refraction" included;
// and a named buffer is used when it holds a picture.
#include <gtest/gtest.h>

#include "chain/steps/step_helpers.h"
#include "step_fixture.h"

namespace {

using testing_support::Filled;
using testing_support::SamePixels;

class SourceListsTest : public testing_support::StepFixture {};

TEST_F(SourceListsTest, NoItemChosenMeansTheStepsInput)
{
    *engine_->Internals().Layers.ImageBuffer3 = Filled(24, 16, 0xFF030303u);
    for (const char* list : {"cbr", "cbaf", "cbwf", "cbam", "cbct", "cbc", "cbw", "cbg"}) {
        SCOPED_TRACE(list);
        auto run = engine_->StepRun(chain::TRunMode::Preview, "Refraction");
        // A step line naming an item the list lacks.
        engine_->Controls.SelectItem(list, "From Buffer#9", chain::TWriter::Program);
        ASSERT_EQ(engine_->Controls.ItemIndex(list), -1);
        EXPECT_TRUE(SamePixels(*chain::steps::ChooseSource(run, list), *engine_->Internals().FSource2));

        engine_->Controls.SelectItem(list, "Image Source", chain::TWriter::Program);
        EXPECT_TRUE(SamePixels(*chain::steps::ChooseSource(run, list), *engine_->Internals().FSource2));
        engine_->Controls.SelectItem(list, "From Buffer#3", chain::TWriter::Program);
        if (engine_->Controls.ItemIndex(list) >= 0) {  // "cbg" has no third buffer
            EXPECT_TRUE(SamePixels(*chain::steps::ChooseSource(run, list), *engine_->Internals().Layers.ImageBuffer3));
        }
        // The chosen picture is a copy: the step may change it freely.
        EXPECT_NE(chain::steps::ChooseSource(run, list), engine_->Internals().FSource2);
    }
}

}  // namespace
