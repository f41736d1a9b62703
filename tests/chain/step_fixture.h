// A fixture for step tests: an engine with every step registered, a small
// picture with partial alpha as the step's input (FSource and FSource2), and
// one call of an adapter the way the executor makes it. FSourceEdit, the
// whole edited picture whose smaller side scales the size parameters, can be
// given another size than the input (a preview crop of a larger picture).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "pixel/random.h"
#include "platform/rtl_random.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"

namespace testing_support {

// One row of a conversion table: the controls a step line sets, the edited
// picture's size and the run mode, and the filter calls the step must make,
// written with the hand-worked arguments. Direct works on a copy of the
// input (dest) and may read the step's input and its second copy; Rnd and
// the run-time library's generator are seeded alike before both.
struct TConversionCase {
    const char* What;
    const char* Step;
    std::vector<std::pair<const char*, double>> Values;
    std::vector<std::pair<const char*, bool>> Boxes;
    std::vector<std::pair<const char*, platform::TAlphaColor>> Colours;
    int EditWidth = 0, EditHeight = 0;  // 0: the input's own size
    chain::TRunMode Mode = chain::TRunMode::Preview;
    std::function<void(platform::TBitmapPtr& dest, const platform::TBitmap& source,
                       const platform::TBitmap& source2)>
        Direct;
    bool Changes = true;  // the result differs from the input
};

class StepFixture : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        chain::steps::RegisterAllSteps(registry_);
        Make();
        UsePicture(Picture(24, 16));
    }

    // Noise in all four channels, its first row nearly transparent, its
    // second fully opaque.
    static platform::TBitmap Picture(int width, int height, uint32_t seed = 7)
    {
        platform::TBitmap picture = NoiseBitmap(width, height, seed);
        for (int x = 0; x < width; ++x) {
            picture.SetPixel(x, 0, picture.Pixel(x, 0) & 0x30FFFFFFu);
            if (height > 1) picture.SetPixel(x, 1, picture.Pixel(x, 1) | 0xFF000000u);
        }
        return picture;
    }
    // The step's input; the edited picture is the input itself.
    void UsePicture(const platform::TBitmap& picture)
    {
        *engine_->Internals().FSource = picture;
        *engine_->Internals().FSource2 = picture;
        *engine_->Internals().FSourceEdit = picture;
    }
    // The edited picture's size (its pixels are never read by the steps).
    void EditSize(int width, int height) { engine_->Internals().FSourceEdit->SetSize(width, height); }

    // Runs one adapter on FSource as the executor would, with Rnd (and the
    // run-time library's generator) seeded.
    platform::TBitmap Step(const std::string& name, uint32_t seed = 99, chain::TRunMode mode = chain::TRunMode::Preview)
    {
        pixel::Rnd::RandSeed = seed;
        platform::rtl::RandSeed = seed;
        auto run = engine_->StepRun(mode, name);
        const chain::TStepAdapter* adapter = registry_.Find(name);
        if (adapter == nullptr) {
            ADD_FAILURE() << "no step \"" << name << "\"";
            return {};
        }
        (*adapter)(run);
        return *engine_->Internals().FDest();
    }
    // A copy of the input, for the direct calls.
    platform::TBitmapPtr Input() const { return std::make_shared<platform::TBitmap>(*engine_->Internals().FSource); }
    const platform::TBitmap& Source() const { return *engine_->Internals().FSource; }

    // Runs the step of one table row and its direct calls; they must agree
    // bit for bit.
    void CheckCase(const TConversionCase& c)
    {
        SCOPED_TRACE(std::string(c.Step) + ": " + c.What);
        engine_->Controls.ResetDefaults(chain::TWriter::Program);
        for (const auto& [name, value] : c.Values) Set(name, value);
        for (const auto& [name, checked] : c.Boxes) Check(name, checked);
        for (const auto& [name, colour] : c.Colours) Colour(name, colour);
        if (c.EditWidth > 0) {
            EditSize(c.EditWidth, c.EditHeight);
        } else {
            *engine_->Internals().FSourceEdit = *engine_->Internals().FSource;
        }
        const platform::TBitmap result = Step(c.Step, 99, c.Mode);
        pixel::Rnd::RandSeed = 99;
        platform::rtl::RandSeed = 99;
        platform::TBitmapPtr expected = Input();
        c.Direct(expected, *engine_->Internals().FSource, *engine_->Internals().FSource2);
        EXPECT_TRUE(SamePixels(result, *expected));
        EXPECT_EQ(SamePixels(result, *engine_->Internals().FSource), !c.Changes);
    }
    void CheckCases(const std::vector<TConversionCase>& cases)
    {
        for (const TConversionCase& c : cases) CheckCase(c);
    }

    void Set(const char* name, double value) { engine_->Controls.SetValue(name, value, chain::TWriter::Program); }
    void Check(const char* name, bool checked)
    {
        engine_->Controls.SetChecked(name, checked, chain::TWriter::Program);
    }
    void Colour(const char* name, platform::TAlphaColor c)
    {
        engine_->Controls.SetColor(name, c, chain::TWriter::Program);
    }
};

}  // namespace testing_support
