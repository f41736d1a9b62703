#include "pixel/levels.h"

#include <gtest/gtest.h>

#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/stop_trigger.h"

namespace {

using testing_support::NoiseBitmap;
using testing_support::SamePixels;

using pixel::Color32;
using pixel::LevelsAdjustment;
using platform::TAlphaColor;
using platform::TBitmap;

class Levels : public testing_support::FreshServices {};

// 256 x 1: pixel v has red = green = blue = v and an alpha that varies.
TBitmap Ladder()
{
    TBitmap b(256, 1);
    for (int v = 0; v < 256; ++v) b.SetPixel(v, 0, Color32(v, v, v, (v * 7) & 255));
    return b;
}

TEST_F(Levels, AdjustmentTurnsSliderValuesIntoGammas)
{
    struct Case {
        float x, gamma;
    };
    const Case cases[] = {{-100, 0.01f}, {-30, 0.71f}, {-1, 1.0f}, {0, 0.0f}, {10, 1.0f}, {20, 2.0f}, {100, 10.0f}};
    for (const auto& c : cases) EXPECT_EQ(pixel::Adjustment(c.x), c.gamma) << c.x;
}

// An identity curve still adds 0.5 before rounding to even: even values stay,
// odd values move one up, 255 stays.
TEST_F(Levels, IdentityCurveMovesOddValuesUp)
{
    const float identities[][4] = {{0, 0, 0, 0}, {-1, -1, -1, -1}, {10, 10, 10, 10}, {0, -1, 10, 0}};
    for (const auto& p : identities) {
        TBitmap b = Ladder();
        LevelsAdjustment(b, p[0], p[1], p[2], p[3]);
        for (int v = 0; v < 256; ++v) {
            const int want = v == 255 ? 255 : (v % 2 == 0 ? v : v + 1);
            ASSERT_EQ(b.Pixel(v, 0), Color32(want, want, want, (v * 7) & 255)) << v << " with " << p[0] << "," << p[1];
        }
    }
}

TEST_F(Levels, GammaExamples)
{
    struct Case {
        float value, red;
        int in, out;
    };
    const Case cases[] = {
        {-100, 0, 128, 0}, {-100, 0, 250, 36}, {-100, 0, 254, 173},  // value gamma 0.01
        {100, 0, 16, 194}, {100, 0, 64, 223},                        // value gamma 10
        {0, 20, 64, 128},  {0, 20, 128, 181},                        // red gamma 2 only
    };
    for (const auto& c : cases) {
        TBitmap b(1, 1);
        b.SetPixel(0, 0, Color32(c.in, c.in, c.in, 255));
        LevelsAdjustment(b, c.value, c.red, 0, 0);
        const TAlphaColor p = b.Pixel(0, 0);
        EXPECT_EQ(pixel::RedComponent(p), c.out) << c.value << "/" << c.red << " at " << c.in;
        if (c.red != 0) {
            EXPECT_EQ(pixel::GreenComponent(p), c.in % 2 ? c.in + 1 : c.in);  // green untouched
        }
    }
}

TEST_F(Levels, AlphaIsNeverChanged)
{
    TBitmap b = NoiseBitmap(40, 30, 12345);
    const TBitmap before = b;
    LevelsAdjustment(b, -30, 10, -10, 10);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(b.Pixel(x, y) >> 24, before.Pixel(x, y) >> 24);
    TBitmap clear(3, 3);
    clear.Clear(0x00808080);
    LevelsAdjustment(clear, 100, 100, 100, 100);
    EXPECT_EQ(clear.Pixel(1, 1) >> 24, 0u);
}

TEST_F(Levels, EmptyBitmapIsLeftAlone)
{
    int yields = 0;
    pixel::ApplicationProcessMessages = [&] { ++yields; };
    TBitmap none;
    LevelsAdjustment(none, 50, 50, 50, 50);
    TBitmap flat(0, 5);
    LevelsAdjustment(flat, 50, 50, 50, 50);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(flat.Height(), 5);
    EXPECT_EQ(yields, 0);
}

TEST_F(Levels, StopDuringTheLastRenderingKeepsTheRowsAbove)
{
    const TBitmap original = NoiseBitmap(9, 6, 12345);
    TBitmap full = original;
    LevelsAdjustment(full, -30, 20, -10, 40);
    TBitmap threeRenderings = original;  // blue gamma 1 changes nothing the third rendering did not
    LevelsAdjustment(threeRenderings, -30, 20, -10, -1);

    TBitmap b = original;
    {
        testing_support::StopTrigger stop(3 * 6 + 3);  // rows 0 and 1 of the fourth rendering
        LevelsAdjustment(b, -30, 20, -10, 40);
        EXPECT_EQ(stop.Yields(), 21);
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(b.Pixel(x, y), y < 2 ? full.Pixel(x, y) : threeRenderings.Pixel(x, y)) << x << "," << y;
}

TEST_F(Levels, StopDuringTheFirstRenderingEndsEveryRenderingAtItsFirstRow)
{
    const TBitmap original = NoiseBitmap(9, 6, 12345);
    TBitmap valueOnly = original;
    LevelsAdjustment(valueOnly, -60, -1, -1, -1);

    TBitmap b = original;
    {
        testing_support::StopTrigger stop(3);
        LevelsAdjustment(b, -60, 20, -10, 40);
        EXPECT_EQ(stop.Yields(), 3 + 3);  // the three later renderings yield once each
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(b.Pixel(x, y), y < 2 ? valueOnly.Pixel(x, y) : original.Pixel(x, y)) << x << "," << y;
    EXPECT_FALSE(pixel::DstData.IsMapped());
}

TEST_F(Levels, PaddedRowsKeepTheirPadding)
{
    TBitmap b = TBitmap::WithPitch(3, 2, 20);
    b.Clear(0x11111111);  // padding slots too
    b.SetPixel(0, 0, 0xFF010101);
    LevelsAdjustment(b, 0, 0, 0, 0);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF020202u);
    EXPECT_EQ(b.ScanLine(0)[3], 0x11111111u);
    EXPECT_EQ(b.ScanLine(1)[4], 0x11111111u);
}

TEST_F(Levels, CurveLeavesTheValueCurveOffTheAlphaTable)
{
    pixel::TLevels levels;
    levels.f_gamma[0] = 2.0;
    EXPECT_EQ(levels.levels_lut_func(4, 3, 0.5), 0.5);  // colour-plus-alpha: last table
    EXPECT_NE(levels.levels_lut_func(4, 0, 0.5), 0.5);  // red table gets the value curve
    EXPECT_EQ(levels.levels_lut_func(2, 1, 0.5), 0.5);  // grey-plus-alpha: last table
    EXPECT_NE(levels.levels_lut_func(2, 0, 0.5), 0.5);
    EXPECT_THROW(levels.levels_lut_func(5, 4, 0.5), std::out_of_range);
}

TEST_F(Levels, CurveInputAndOutputPoints)
{
    pixel::TLevels levels;
    levels.f_low_input[1] = 50;
    levels.f_high_input[1] = 150;
    levels.f_low_output[1] = 200;  // reversed output range
    levels.f_high_output[1] = 100;
    // 100/255 -> (100 - 50) / 100 = 0.5 -> 200 - 0.5 x 100 = 150 -> /255; the value curve is identity.
    EXPECT_NEAR(levels.levels_lut_func(3, 0, 100 / 255.0) * 255, 150.0, 1e-9);
    // Below the black point the curve goes on below 0 (no clamping): -0.5 -> 250.
    EXPECT_NEAR(levels.levels_lut_func(3, 0, 0.0) * 255, 250.0, 1e-9);
}

TEST_F(Levels, TransfersClampAndRound)
{
    pixel::TLevels levels;
    levels.f_low_input[2] = 100;
    levels.f_high_input[2] = 200;
    levels.levels_calculate_transfers();
    EXPECT_EQ(levels.f_input[2][50], 0);
    EXPECT_EQ(levels.f_input[2][150], 128);  // 127.5 + 0.5 = 128
    EXPECT_EQ(levels.f_input[2][250], 255);
    EXPECT_EQ(levels.f_input[0][1], 2);  // identity moves odd values up here too
}

TEST_F(Levels, GreyPickerChangesNothingOnDegenerateColours)
{
    TBitmap src(1, 1);
    pixel::TVRQLevelsTool32 tool(src);
    tool.SetActivePicker(pixel::TLevelsActivePicker::lapGray);
    tool.f_Levels->f_low_input[1] = 40;
    const auto gammas = tool.f_Levels->f_gamma;
    tool.VRQ_levels_tool_color_picked(0xFF000000);  // lightness 0: no channel changes
    EXPECT_EQ(tool.f_Levels->f_gamma, gammas);
    tool.VRQ_levels_tool_color_picked(Color32(40, 200, 200));  // red at its black point
    EXPECT_EQ(tool.f_Levels->f_gamma[1], gammas[1]);
    tool.VRQ_levels_tool_color_picked(Color32(30, 90, 90));  // red below it
    EXPECT_EQ(tool.f_Levels->f_gamma[1], gammas[1]);
    EXPECT_NE(tool.f_Levels->f_gamma[2], gammas[2]);  // green was picked normally
}

TEST_F(Levels, BlackAndWhitePickersSetTheInputPoints)
{
    TBitmap src(1, 1);
    pixel::TVRQLevelsTool32 tool(src);
    tool.f_Levels->f_low_input[0] = 77;
    tool.SetActivePicker(pixel::TLevelsActivePicker::lapBlack);
    tool.VRQ_levels_tool_color_picked(Color32(10, 20, 30));
    EXPECT_EQ(tool.f_Levels->f_low_input[0], 0);
    EXPECT_EQ(tool.f_Levels->f_low_input[1], 10);
    EXPECT_EQ(tool.f_Levels->f_low_input[2], 20);
    EXPECT_EQ(tool.f_Levels->f_low_input[3], 30);
    tool.SetActivePicker(pixel::TLevelsActivePicker::lapWhite);
    tool.VRQ_levels_tool_color_picked(Color32(210, 220, 230));
    EXPECT_EQ(tool.f_Levels->f_high_input[3], 230);
    EXPECT_EQ(pixel::TLevels::levels_input_from_color(0, Color32(10, 220, 30)), 220);
    EXPECT_EQ(pixel::TLevels::levels_input_from_color(5, Color32(10, 220, 30)), 10);
    EXPECT_EQ(pixel::TLevels::levels_input_from_color(4, Color32(10, 220, 30, 99)), 99);
}

TEST_F(Levels, PowerFollowsTheRunTimeLibrary)
{
    using pixel::levels::Power;
    EXPECT_EQ(Power(0.0, 0.0), 1.0);
    EXPECT_EQ(Power(0.0, 3.5), 0.0);
    EXPECT_EQ(Power(0.3, 2.0), 0.3 * 0.3);
    EXPECT_EQ(Power(2.0, -2.0), 0.25);
    EXPECT_EQ(Power(0.25, 0.5), std::exp(0.5 * std::log(0.25)));
}

// A whole exponent multiplies the factors out one at a time, left to right.
// Value -76 is gamma 0.25 (exponent 4), colour 40 is gamma 4 (exponent
// 0.25, through exp and ln). Grey g goes through the colour curve to
// c = exp(0.25 ln(g / 255)), then through the value curve to c^4 x 255 + 0.5,
// which lands on a tie or next to one: ((c c) c) c and (c c)(c c) fall on
// opposite sides of it.
TEST_F(Levels, WholePowerIsRepeatedMultiplication)
{
    struct Case {
        int grey, want;
        const char* working;
    };
    const Case cases[] = {
        {7, 8, "((c c) c) c x 255 + 0.5 = 7.5 exactly: ties to even 8 (squaring: 7.4999999999999991 -> 7)"},
        {15, 15, "15.499999999999998 -> 15 (squaring: 15.5 -> 16)"},
        {44, 45, "44.500000000000007 -> 45 (squaring: 44.5 -> 44)"},
        {58, 58, "58.5 -> 58 (squaring: 58.500000000000007 -> 59)"},
        {75, 76, "75.5 -> 76 (squaring: 75.499999999999986 -> 75)"},
        {0, 0, "0 stays 0"},
        {255, 255, "1 stays 1: 255.5 clamped to 255"},
    };
    for (const Case& c : cases) {
        TBitmap b(1, 1);
        b.SetPixel(0, 0, Color32(c.grey, c.grey, c.grey, 255));
        LevelsAdjustment(b, -76, 40, 40, 40);
        EXPECT_EQ(b.Pixel(0, 0), Color32(c.want, c.want, c.want, 255)) << c.grey << ": " << c.working;
    }
    using pixel::levels::Power;
    const double v = 0.1;
    EXPECT_EQ(Power(v, 4.0), ((v * v) * v) * v);
    EXPECT_EQ(Power(v, -3.0), 1.0 / ((v * v) * v));
    // A huge whole exponent still ends at once.
    EXPECT_EQ(Power(0.5, 2147483647.0), 0.0);
    EXPECT_EQ(Power(1.0, 2147483647.0), 1.0);
}

TEST_F(Levels, ToolRendersFromItsOwnCopy)
{
    TBitmap b = Ladder();
    pixel::TVRQLevelsTool32 tool(b);
    tool.SetChannel(0);
    tool.Set_Levels_Gamma(2.0);
    tool.VRQ_levels_tool_map(b);
    tool.VRQ_levels_tool_map(b);  // twice: does not accumulate
    TBitmap once = Ladder();
    LevelsAdjustment(once, 20, -1, -1, -1);
    EXPECT_TRUE(SamePixels(b, once));
    TBitmap other;
    tool.VRQ_levels_tool_map(other);  // a destination of another size takes the source's
    EXPECT_EQ(other.Width(), 256);
}

}  // namespace
