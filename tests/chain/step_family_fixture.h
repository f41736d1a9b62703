// The step fixture (step_fixture.h) for the cellular, painting, generator
// and single-call families: a picture with smooth and noisy halves and
// transparent parts as the step's input, the noise tables built as a line's
// variant builds them, conversion tables whose rows set any kind of control,
// a filter called directly on a copy of the input with Step's seeds, and a
// stop requested on a chosen yield.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "chain/random_state.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "platform/rtl_random.h"
#include "step_fixture.h"

namespace testing_support {

// A control value as a step line would set it: a track bar's value, a check
// box or radio button (0 or 1), a colour, a list's item index.
struct TSetting {
    const char* Name;
    double Value;
};

inline void Apply(chain::TControls& controls, const std::vector<TSetting>& settings)
{
    using chain::TControlKind;
    for (const TSetting& s : settings) {
        switch (controls.At(s.Name).Kind) {
            case TControlKind::CheckBox:
            case TControlKind::RadioButton:
            case TControlKind::PreviewBox:
                controls.SetChecked(s.Name, s.Value != 0, chain::TWriter::Program);
                break;
            case TControlKind::ColorButton:
                controls.SetColor(s.Name, static_cast<platform::TAlphaColor>(s.Value), chain::TWriter::Program);
                break;
            case TControlKind::List:
            case TControlKind::BrushPicker:
                controls.SetItemIndex(s.Name, static_cast<int>(s.Value), chain::TWriter::Program);
                break;
            default:
                controls.SetValue(s.Name, s.Value, chain::TWriter::Program);
                break;
        }
    }
}

// One row of a conversion table: the step, the control values its line
// carries, and the filter call with the arguments worked out by hand.
struct TConversionRow {
    const char* Step;
    const char* Case;
    std::vector<TSetting> Settings;
    std::function<void(TBitmap& source, platform::TBitmapPtr& dest)> Direct;
};

class StepFamilyTest : public StepFixture {
protected:
    static constexpr int kWidth = 24;
    static constexpr int kHeight = 18;
    int yields_ = 0;

    void SetUp() override
    {
        StepFixture::SetUp();
        // The noise tables and the cellular key, as a step line's variant
        // makes them.
        pixel::Rnd::RandSeed = 2024;
        chain::InitRandom();
        TBitmap picture = NoiseBitmap(kWidth, kHeight, 17);
        // Smooth enough in places for the neighbourhood filters to matter,
        // opaque except for a transparent corner and a half-transparent row.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t p = picture.Pixel(x, y) | 0xFF000000u;
                if (x < kWidth / 2) p = (p & 0xFF000000u) | ((x * 10u) << 16) | ((y * 12u) << 8) | 0x40u;
                if (x < 3 && y < 3) p &= 0x00FFFFFFu;
                if (y == 5) p = (p & 0x00FFFFFFu) | 0x80000000u;
                picture.SetPixel(x, y, p);
            }
        UsePicture(picture);
    }
    // A filter called directly: `call` gets the input and a copy of it as
    // the destination, after Rnd was seeded as Step seeds it.
    TBitmap Direct(const std::function<void(TBitmap& source, platform::TBitmapPtr& dest)>& call, uint32_t seed = 99)
    {
        TBitmap source = *engine_->Internals().FSource;
        auto dest = std::make_shared<TBitmap>(source);
        pixel::Rnd::RandSeed = seed;
        platform::rtl::RandSeed = seed;
        call(source, dest);
        return *dest;
    }
    chain::TControls& Controls() { return engine_->Controls; }
    // Runs each row's step after setting its controls (on top of the
    // catalogue defaults) and compares with its direct call, bit for bit.
    void CheckConversions(const std::vector<TConversionRow>& rows, chain::TRunMode mode = chain::TRunMode::Preview)
    {
        for (const TConversionRow& row : rows) {
            SCOPED_TRACE(std::string(row.Step) + ": " + row.Case);
            engine_->Controls.ResetDefaults(chain::TWriter::Program);
            Apply(engine_->Controls, row.Settings);
            const TBitmap expected = Direct(row.Direct);
            const TBitmap actual = Step(row.Step, 99, mode);
            EXPECT_TRUE(SamePixels(actual, expected));
        }
    }
    // Yields are counted from now; the n-th requests a stop (0: never).
    // Clears an earlier stop request.
    void StopOnYield(int n)
    {
        yields_ = 0;
        pixel::FlagEnd = 0;
        pixel::ApplicationProcessMessages = [this, n] {
            ++yields_;
            if (n > 0 && yields_ >= n) pixel::FlagEnd = 1;
        };
    }
    int Yields() const { return yields_; }
};

}  // namespace testing_support
