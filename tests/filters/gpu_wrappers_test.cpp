/*
 * Runs wrappers around GPU filters on noise pictures and compares them with the framework filters
 * they stand for. A table pairs a wrapper call with the filter's name and the values that must
 * have reached it. A wrapper takes a shared pointer by reference and puts a new bitmap into it,
 * leaving the old bitmap as it was. Afterwards pixel::Filter still holds the filter that ran,
 * which is how the tests read the values back; the next wrapper call replaces it, so they have to
 * be read before that.
 */
#include "filters/gpu_wrappers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pixel/alpha.h"
#include "platform/gpu/gpu_filters.h"
#include "platform/hooks.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using platform::MakeBitmap;
using platform::TBitmap;
using platform::TBitmapPtr;
using platform::TPointF;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class GpuWrappers : public testing_support::FreshServices {};

// One table row. The expected values are those the filter must hold after any scaling in the
// wrapper, so they can differ from the arguments in call.
struct Wrapper {
    const char* filter;                                 // the framework filter's name
    std::function<void(TBitmapPtr&)> call;              // the wrapper with some arguments
    std::vector<std::pair<const char*, float>> floats;  // values it must have set
    TPointF centre{0.0f, 0.0f};                         // "Center", when the filter has one
};

// At file scope because the table's lambdas capture nothing and still pass it on. Its 7 x 9 size
// differs from the 13 x 11 pictures it is blended with.
TBitmapPtr target = std::make_shared<TBitmap>(NoiseBitmap(7, 9, 99));

const std::vector<Wrapper>& Wrappers()
{
    // Built once, on the first call. GaussianBlurMax gets true here, since false would put the old
    // alpha back and the result would no longer equal the bare filter's output. BandedSwirl
    // divides its aspect by 100, so 100 arrives as 1.0, and Bands does the same with its
    // intensity, so 30 arrives as 0.3. Wave's Time of 0 has no argument behind it.
    static const std::vector<Wrapper> table = {
        {"GaussianBlur", [](TBitmapPtr& b) { filters::GaussianBlurMax(b, 10.0f, true); }, {{"BlurAmount", 10.0f}}},
        {"Emboss", [](TBitmapPtr& b) { filters::Emboss(b, 3.0f, 4.0f); }, {{"Amount", 3.0f}, {"Width", 4.0f}}},
        {"BoxBlur", [](TBitmapPtr& b) { filters::BoxBlur(b, 1.5f); }, {{"BlurAmount", 1.5f}}},
        {"RadialBlur",
         [](TBitmapPtr& b) { filters::RadialBlur(b, 12.0f, -200.0f, 4.5f); },
         {{"BlurAmount", 12.0f}},
         {-200.0f, 4.5f}},
        {"PaperSketch", [](TBitmapPtr& b) { filters::PaperSketch(b, 2.5f); }, {{"brushSize", 2.5f}}},
        {"PencilStroke", [](TBitmapPtr& b) { filters::PencilStroke(b, 7.0f); }, {{"brushSize", 7.0f}}},
        {"Toon", [](TBitmapPtr& b) { filters::Toon(b, 6.0f); }, {{"Levels", 6.0f}}},
        {"Wave", [](TBitmapPtr& b) { filters::Wave(b, 120.0f); }, {{"WaveSize", 120.0f}, {"Time", 0.0f}}},
        {"BandedSwirl",
         [](TBitmapPtr& b) { filters::BandedSwirl(b, 5.0f, -30.0f, 100.0f, 3.0f, 4.0f); },
         {{"Bands", 5.0f}, {"Strength", -30.0f}, {"AspectRatio", 1.0f}},
         {3.0f, 4.0f}},
        {"Bands",
         [](TBitmapPtr& b) { filters::Bands(b, 40.0f, 30.0f); },
         {{"BandDensity", 40.0f}, {"BandIntensity", static_cast<float>(30.0 / 100.0)}}},
        {"Ripple",
         [](TBitmapPtr& b) { filters::Ripple2(b, 0.5f, 20.0f, -3.0f, 1.0f, 6.0f, 2.0f); },
         {{"Amplitude", 0.5f}, {"Frequency", 20.0f}, {"Phase", -3.0f}, {"AspectRatio", 1.0f}},
         {6.0f, 2.0f}},
        {"CrumpleTransition",
         [](TBitmapPtr& b) { filters::Crumple(b, target, 40.0f, 0.375f); },
         {{"Progress", 40.0f}, {"RandomSeed", 0.375f}}},
        {"WiggleTransition",
         [](TBitmapPtr& b) { filters::Wiggle(b, target, 60.0f, 0.5f); },
         {{"Progress", 60.0f}, {"RandomSeed", 0.5f}}},
    };
    return table;
}

TEST_F(GpuWrappers, EachReplacesTheVariableThroughItsNamedFilter)
{
    for (const auto& w : Wrappers()) {
        SCOPED_TRACE(w.filter);
        std::vector<int> pauses;
        // Set anew for each row, because the hook refers to this round's pauses vector, which is
        // gone when the round ends.
        platform::Pause = [&](int ms) { pauses.push_back(ms); };
        const auto original = std::make_shared<TBitmap>(NoiseBitmap(13, 11, 3));
        const TBitmap before(*original);
        const TBitmap targetBefore(*target);
        const TBitmapPtr keep = target;
        // original goes on owning the first bitmap, so a new one cannot land at the same address
        // and the pointer comparison below means something.
        TBitmapPtr bitmap = original;
        w.call(bitmap);
        ASSERT_TRUE(bitmap);
        EXPECT_NE(bitmap.get(), original.get());
        EXPECT_EQ(bitmap->Width(), 13);
        EXPECT_EQ(bitmap->Height(), 11);
        EXPECT_TRUE(SamePixels(*original, before));  // the previous bitmap is left as it was
        EXPECT_EQ(target.get(), keep.get());         // the target variable and pixels too
        EXPECT_TRUE(SamePixels(*target, targetBefore));
        EXPECT_EQ(pauses, std::vector<int>{200});

        ASSERT_TRUE(pixel::Filter);
        EXPECT_EQ(pixel::Filter->Name(), w.filter);
        // The floats are compared exactly, so the table has to form them as the wrapper does: 30.0
        // / 100.0 in double first, then the cast.
        for (const auto& [name, value] : w.floats) EXPECT_EQ(pixel::Filter->ValueAsFloat(name), value) << name;
        if (pixel::Filter->HasValue("Center")) {
            EXPECT_EQ(pixel::Filter->ValueAsPoint("Center"), w.centre);
        }
        if (pixel::Filter->HasValue("Target")) {
            EXPECT_EQ(pixel::Filter->ValueAsBitmap("Target").get(), target.get());
        }
        EXPECT_FALSE(pixel::Filter->ValueAsBitmap("Input"));  // the private copy is let go of

        // The wrapper gives what the filter gives for the same values.
        auto direct = platform::TFilterManager::FilterByName(w.filter);
        for (const auto& [name, value] : w.floats) direct->SetValueAsFloat(name, value);
        if (direct->HasValue("Center")) direct->SetValueAsPoint("Center", w.centre);
        if (direct->HasValue("Target")) direct->SetValueAsBitmap("Target", target);
        direct->SetValueAsBitmap("Input", original);
        EXPECT_TRUE(SamePixels(*direct->ValueAsBitmap("output"), *bitmap));
    }
}

TEST_F(GpuWrappers, NullVariableStaysNullAndNothingRuns)
{
    int pauses = 0;
    platform::Pause = [&](int) { ++pauses; };
    // Cleared first, so that finding it still null at the end shows that no wrapper in the table
    // set a filter.
    pixel::Filter = nullptr;
    for (const auto& w : Wrappers()) {
        SCOPED_TRACE(w.filter);
        TBitmapPtr bitmap;
        w.call(bitmap);
        EXPECT_FALSE(bitmap);
    }
    EXPECT_EQ(pauses, 0);
    EXPECT_FALSE(pixel::Filter);
}

TEST_F(GpuWrappers, EarlierResultsStayValidAfterLaterCalls)
{
    TBitmapPtr first = std::make_shared<TBitmap>(NoiseBitmap(8, 6, 4));
    filters::Toon(first, 4.0f);
    const TBitmap kept(*first);
    // Both variables share one bitmap from here on. The next calls replace only second, and the
    // pixels behind first have to survive although other filters have run since.
    TBitmapPtr second = first;
    filters::Emboss(second, 2.0f, 1.0f);
    filters::Wave(second, 30.0f);
    EXPECT_NE(second.get(), first.get());
    EXPECT_TRUE(SamePixels(*first, kept));
}

TEST_F(GpuWrappers, GaussianBlurMaxPutsBackTheAlphaUnlessItIsBlurred)
{
    // An opaque picture with a transparent hole.
    auto input = MakeBitmap(21, 21);
    // The hole covers 8 to 12 in both directions, 25 pixels of alpha 0 surrounded by alpha 255.
    // Red and blue grow by 12 per pixel and end at 240, so neither leaves its byte.
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            input->SetPixel(x, y,
                            (std::abs(x - 10) < 3 && std::abs(y - 10) < 3 ? 0x00000000u : 0xFF000000u) |
                                static_cast<uint32_t>(x * 12) << 16 | static_cast<uint32_t>(y * 12));
    TBitmapPtr kept = input;
    filters::GaussianBlurMax(kept, 10.0f, false);
    TBitmapPtr blurred = input;
    filters::GaussianBlurMax(blurred, 10.0f, true);
    int differentAlpha = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) {
            EXPECT_EQ(kept->Pixel(x, y) >> 24, input->Pixel(x, y) >> 24) << x << "," << y;
            if ((blurred->Pixel(x, y) >> 24) != (input->Pixel(x, y) >> 24)) ++differentAlpha;
        }
    // 10 / 0.133333 / 3 is a deviation of 25 pixels, wide enough to smear the hole away, so the
    // hole's 25 pixels alone can take the count above 20.
    EXPECT_GT(differentAlpha, 20);
    // The radius is passed unscaled: 10 means a standard deviation of
    // 10 / 0.133333 / 3 pixels, far wider than pixel::GaussianBlur's 10.
    TBitmapPtr narrow = input;
    pixel::GaussianBlur(narrow, 10.0f, true);
    EXPECT_FALSE(SamePixels(*narrow, *blurred));
}

TEST_F(GpuWrappers, AspectRatiosAreScaledAsEachWrapperSays)
{
    TBitmapPtr b = MakeBitmap(4, 4);
    filters::BandedSwirl(b, 1.0f, 1.0f, 37.0f, 0.0f, 0.0f);
    // BandedSwirl takes a percentage and Ripple2 the ratio itself: 37 arrives as 0.37, while 1.7
    // arrives unchanged.
    EXPECT_EQ(pixel::Filter->ValueAsFloat("AspectRatio"), static_cast<float>(37.0 / 100.0));
    filters::Ripple2(b, 1.0f, 1.0f, 0.0f, 1.7f, 0.0f, 0.0f);
    EXPECT_EQ(pixel::Filter->ValueAsFloat("AspectRatio"), 1.7f);
}

TEST_F(GpuWrappers, TransitionsTakeATargetOfAnotherSizeOrNone)
{
    for (auto* transition : {&filters::Crumple, &filters::Wiggle}) {
        TBitmapPtr bitmap = std::make_shared<TBitmap>(NoiseBitmap(12, 10, 5));
        // Wider and lower than the picture, so a result sized after the target would show in both
        // the width and the height.
        TBitmapPtr big = std::make_shared<TBitmap>(NoiseBitmap(40, 3, 6));
        const TBitmap bigBefore(*big);
        transition(bitmap, big, 100.0f, 0.5f);
        EXPECT_EQ(bitmap->Width(), 12);
        EXPECT_EQ(bitmap->Height(), 10);
        EXPECT_TRUE(SamePixels(*big, bigBefore));
        TBitmapPtr none;
        // bitmap holds the first transition's result by now. A null target has to be accepted, and
        // the variable must stay null.
        transition(bitmap, none, 50.0f, 0.5f);
        EXPECT_EQ(bitmap->Width(), 12);
        EXPECT_FALSE(none);
    }
}

}  // namespace
