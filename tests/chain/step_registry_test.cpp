// The step registry and the dispatch table, and the shared adapter helpers.
#include <gtest/gtest.h>

#include <set>

#include "chain/executor.h"
#include "chain/step_registry.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"

namespace {

using chain::TStepRegistry;
using chain::TStepRun;

// Checks the step registry, the dispatch table and the helpers that steps share. The registry
// tests each build a local registry, first filled by hand with one counting step, then filled by
// RegisterAllSteps and compared with the table name by name. The helper tests call the functions
// directly, one of them on an engine whose input and first buffer hold different colours.
TEST(StepRegistry, AddFindAndRefusals)
{
    TStepRegistry r;
    int calls = 0;
    r.Add("Emboss", [&](TStepRun&) { ++calls; });
    EXPECT_NE(r.Find("Emboss"), nullptr);
    // Names match exactly: another case, a trailing blank or a mere prefix finds nothing.
    EXPECT_EQ(r.Find("emboss"), nullptr);
    EXPECT_EQ(r.Find("Emboss "), nullptr);
    EXPECT_EQ(r.Find("Embos"), nullptr);
    EXPECT_THROW(r.Add("Emboss", [](TStepRun&) {}), chain::EStepRegistryError);
    EXPECT_THROW(r.Add("", [](TStepRun&) {}), chain::EStepRegistryError);
    EXPECT_THROW(r.Add("Toon", chain::TStepAdapter()), chain::EStepRegistryError);
    // The duplicate, the empty name and the empty adapter all throw, and the size of 1 shows that
    // a refused Add leaves no entry behind.
    EXPECT_EQ(r.Size(), 1u);
}

TEST(StepRegistry, DispatchTableWalk)
{
    const auto& table = chain::DispatchTable();
    EXPECT_EQ(table.size(), 135u);
    // A set drops duplicates, so the same 135 here means no name stands in the table twice.
    EXPECT_EQ(std::set<std::string_view>(table.begin(), table.end()).size(), 135u);

    TStepRegistry r;
    chain::steps::RegisterAllSteps(r);
    const auto missing = r.Unregistered();
    for (std::string_view name : table) {
        const bool registered = r.Find(name) != nullptr;
        const bool reported = std::find(missing.begin(), missing.end(), name) != missing.end();
        // Unequal flags mean exactly one is true: a name is either found or reported by
        // Unregistered. A step not yet built therefore passes and is only printed at the end.
        EXPECT_NE(registered, reported) << name;
    }
    EXPECT_TRUE(r.OutsideTable().empty());
    // The final-stage line and a switched-off name match nothing.
    EXPECT_FALSE(chain::InDispatchTable("QX"));
    EXPECT_FALSE(chain::InDispatchTable("*Emboss"));
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing) list += " \"" + m + "\"";
        std::printf("Steps not yet built (%zu):%s\n", missing.size(), list.c_str());
    }
}

class StepHelpersTest : public testing_support::EngineFixture {};

TEST_F(StepHelpersTest, ChooseSourceTakesTheBufferOrTheStepsInput)
{
    auto& e = Make();
    *e.Internals().FSource2 = testing_support::Filled(3, 3, 0xFF010101u);
    *e.Internals().Layers.ImageBuffer1 = testing_support::Filled(2, 2, 0xFF020202u);
    auto run = e.StepRun(chain::TRunMode::Preview, "Crumple");
    struct Case {
        int index;  // in "cbc": Image Source, From Buffer#1..#3; -1 none
        uint32_t want;
    };
    // Only index 1 reaches the filled buffer. No choice (-1), the image source (0) and buffer 2,
    // which this test leaves unfilled, all give the colour of FSource2.
    for (const Case& c : {Case{-1, 0xFF010101u}, Case{0, 0xFF010101u}, Case{1, 0xFF020202u}, Case{2, 0xFF010101u}}) {
        e.Controls.SetItemIndex("cbc", c.index, chain::TWriter::Program);
        const auto chosen = chain::steps::ChooseSource(run, "cbc");
        EXPECT_EQ(chosen->Pixel(0, 0), c.want) << c.index;
        EXPECT_NE(chosen.get(), e.Internals().FSource2.get());  // a copy
    }
}

TEST(StepHelpers, FitToSizeAndBufferNumbers)
{
    platform::TBitmap b = testing_support::Filled(4, 2, 0xFF00FF00u);
    chain::steps::FitToSize(b, 8, 6);
    EXPECT_EQ(b.Width(), 8);
    EXPECT_EQ(b.Height(), 6);
    // The last pixel of the 8 x 6 result has the colour, so the stretch reaches the far corner; an
    // empty bitmap below stays empty instead of growing to that size.
    EXPECT_EQ(b.Pixel(7, 5), 0xFF00FF00u);
    platform::TBitmap empty;
    chain::steps::FitToSize(empty, 8, 6);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(chain::steps::BufferNumber("From Buffer#3"), 3);
    EXPECT_EQ(chain::steps::BufferNumber("Image Source"), 0);
    EXPECT_EQ(chain::steps::BufferNumber(""), 0);
}

}  // namespace
