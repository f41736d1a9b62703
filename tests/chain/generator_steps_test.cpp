// The generator steps: their conversions against the generators called
// directly with arguments worked out by hand (the documented edge values among
// them), sizes that do not follow the picture, and a Brownian motion with
// lacunarity 0, whose octaves after the first add nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/brushed_metal.h"
#include "filters/caustics.h"
#include "filters/fbm_texture.h"
#include "filters/noise.h"
#include "filters/wood.h"
#include "pixel/pixel_core.h"
#include "step_family_fixture.h"

namespace {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapPtr;
using testing_support::SamePixels;
using testing_support::TConversionRow;

const char* const kGradient2 = "$FFC75F00$FF0000F0$FFFFFFFF$FF1C92FF,$0000$0F37$12E2$17D9";
const char* const kGradient3 = "$FF320800$FF6B4000$FF844F00$FFA16000$FFB28200,$0000$0FC6$13A3$1D4C$2710";

// The generators with the given parameters (the steps' gradients), then CleanBitmap.
auto Fbm(filters::fbm::TFbmParams params)
{
    params.gradientText = kGradient2;
    return [=](TBitmap&, TBitmapPtr& dest) {
        filters::FBMFilter(*dest, params);
        pixel::CleanBitmap(*dest);
    };
}

auto Caustics(const filters::TCausticsParams& params)
{
    return [=](TBitmap&, TBitmapPtr& dest) {
        filters::CausticsFilter(*dest, params);
        pixel::CleanBitmap(*dest);
    };
}

auto Metal(int32_t radius, float amount, TAlphaColor colour, float shine, bool monochrome)
{
    return [=](TBitmap& source, TBitmapPtr& dest) {
        filters::BrushedMetalFilter(source, *dest, radius, amount, colour, shine, monochrome);
        pixel::CleanBitmap(*dest);
    };
}

auto Wood(filters::TWoodParams params)
{
    params.gradientText = kGradient3;
    return [=](TBitmap&, TBitmapPtr& dest) {
        filters::WoodFilter(*dest, params);
        pixel::CleanBitmap(*dest);
    };
}

constexpr float kHalfPi = 1.5707964f;

class GeneratorStepsTest : public testing_support::StepFamilyTest {};

TEST_F(GeneratorStepsTest, ConversionsAgainstTheGenerators)
{
    const std::vector<TConversionRow> rows = {
        // Octaves 100 % -> 4; stretch 0 -> -0.99; lacunarity 200 % -> 2.
        {"Brownian Motion", "defaults", {},
         Fbm({.basis = 1, .scale = 30.0f, .stretch = -0.99f, .angle = 0.0f, .H = 1.0f, .octaves = 4.0f,
              .lacunarity = 2.0f, .monochrome = false, .transparent = false})},
        {"Brownian Motion", "octaves 30 -> 1.2, stretch 100, angle 90, mode 5, H 50, lacunarity 150",
         {{"Slider104", 30}, {"Slider105", 100}, {"Slider101", 90}, {"Slider106", 5}, {"Slider103", 50},
          {"Slider102", 150}, {"Slider100", 7}},
         Fbm({.basis = 5, .scale = 7.0f, .stretch = 0.01f, .angle = kHalfPi, .H = 0.5f, .octaves = 1.2f,
              .lacunarity = 1.5f, .monochrome = false, .transparent = false})},
        {"Brownian Motion", "monochrome, transparent, mode 3, scale 200, H 0",
         {{"CheckBox18", 1}, {"CheckBox19", 1}, {"Slider106", 3}, {"Slider100", 200}, {"Slider103", 0}},
         Fbm({.basis = 3, .scale = 200.0f, .stretch = -0.99f, .angle = 0.0f, .H = 0.0f, .octaves = 4.0f,
              .lacunarity = 2.0f, .monochrome = true, .transparent = true})},
        {"Brownian Motion", "lacunarity 0 with H 2", {{"Slider102", 0}, {"Slider103", 200}},
         Fbm({.basis = 1, .scale = 30.0f, .stretch = -0.99f, .angle = 0.0f, .H = 2.0f, .octaves = 4.0f,
              .lacunarity = 0.0f, .monochrome = false, .transparent = false})},
        // The page's defaults are the parameters' defaults. Time 50 -> 5;
        // brightness rounded; focus 100 % -> 1.
        {"Caustics", "defaults", {}, Caustics({})},
        {"Caustics", "time 50, dispersion 30, focus 40, chaos 8, samples 1, brightness 40, transparent",
         {{"Slider111", 50}, {"Slider109", 30}, {"Slider112", 40}, {"Slider113", 8}, {"Slider110", 1},
          {"Slider108", 40}, {"CheckBox20", 1}, {"Slider107", 300}},
         Caustics({.scale = 300.0f, .brightness = 40, .amount = 0.4f, .turbulence = 8.0f, .dispersion = 0.3f,
                   .time = 5.0f, .samples = 1, .background = 0xFF799FFFu, .transparent = true})},
        {"Caustics", "brightness 0, background", {{"Slider108", 0}, {"cb38", 0xFF102030u}},
         Caustics({.scale = 30.0f, .brightness = 0, .amount = 1.0f, .turbulence = 0.0f, .dispersion = 0.0f,
                   .time = 0.0f, .samples = 10, .background = 0xFF102030u, .transparent = false})},
        {"Brushed Metal", "defaults", {}, Metal(30, 0.8f, 0xFF888888u, 0.5f, false)},
        {"Brushed Metal", "blur 0, amount 100, shine 0, monochrome",
         {{"Slider114", 0}, {"Slider115", 100}, {"Slider116", 0}, {"CheckBox21", 1}, {"cb39", 0xFF4080C0u}},
         Metal(0, 1.0f, 0xFF4080C0u, 0.0f, true)},
        // The page's defaults are the parameters' defaults (angle 90 -> pi / 2;
        // stretch 10 % -> 0.1).
        {"Wood", "defaults", {}, Wood({})},
        {"Wood", "angle 270, stretch 50, rings 0, turbulence 100, fibres 0, gain 0, monochrome, transparent",
         {{"Slider118", 270}, {"Slider123", 50}, {"Slider120", 0}, {"Slider119", 100}, {"Slider121", 0},
          {"Slider122", 0}, {"CheckBox22", 1}, {"CheckBox23", 1}, {"Slider117", 1}},
         Wood({.scale = 1.0f, .stretch = 0.5f, .angle = 4.712389f, .rings = 0.0f, .turbulence = 1.0f, .fibres = 0.0f,
               .gain = 0.0f, .monochrome = true, .transparent = true})},
    };
    CheckConversions(rows);
}

TEST_F(GeneratorStepsTest, SizesDoNotFollowThePicture)
{
    for (const char* name : {"Brownian Motion", "Caustics", "Brushed Metal", "Wood"}) {
        SCOPED_TRACE(name);
        *engine_->Internals().FSourceEdit = *engine_->Internals().FSource;
        const TBitmap small = Step(name);
        *engine_->Internals().FSourceEdit = TBitmap(4400, 3000);
        EXPECT_TRUE(SamePixels(Step(name), small));
    }
}

TEST_F(GeneratorStepsTest, BrownianMotionWithLacunarity0AddsNothingAfterTheFirstOctave)
{
    // Octaves of frequency 0 add nothing: four octaves give the picture of one.
    Set("Slider102", 0);
    Set("Slider103", 100);
    Set("Slider104", 30);
    const TBitmap one = Step("Brownian Motion");
    Set("Slider104", 100);
    const TBitmap four = Step("Brownian Motion");
    EXPECT_TRUE(SamePixels(four, one));
    // The picture is a texture, not a flat colour.
    bool varies = false;
    for (int y = 0; y < four.Height() && !varies; ++y)
        for (int x = 0; x < four.Width(); ++x) varies = varies || four.Pixel(x, y) != four.Pixel(0, 0);
    EXPECT_TRUE(varies);
    // With a lacunarity of 2 the further octaves do change it.
    Set("Slider102", 200);
    EXPECT_FALSE(SamePixels(Step("Brownian Motion"), one));
}

TEST_F(GeneratorStepsTest, NoiseStepsCalledOnTheirOwnBuildTheTablesFirst)
{
    // No step line has built the noise tables: the step builds them without
    // moving Rnd, so its own draws (caustics draw from Rnd) are those of a
    // run with the tables in place.
    for (const char* name : {"Caustics", "Wood", "Brownian Motion", "Texture", "Crystallize"}) {
        SCOPED_TRACE(name);
        filters::noise::p.clear();
        filters::noise::g1.clear();
        filters::noise::g2.clear();
        filters::noise::g3.clear();
        filters::noise::impulseTabFlag = false;
        Set("Slider70", 3);  // crystallize on the hexagonal grid, jittered by noise2
        const TBitmap first = Step(name);
        EXPECT_FALSE(filters::noise::p.empty());
        EXPECT_TRUE(SamePixels(Step(name), first));
    }
}

}  // namespace
