/*
 * Checks the text form of a gradient, the ramp bitmap painted from it, and the recolouring of
 * pictures through that ramp. StringToGradient fills the global Gradient, an editor (the given one
 * or the hidden Form1GradientEdit1) and Ramp; GradientToString turns an editor back into text.
 * GoReColor paints the ramp from an editor's gradient, then replaces each pixel's colour by the
 * ramp column its grey level selects. Gradient, Ramp and the hidden editor are global, so the
 * fixture sets up a known state before each test. Refused text must leave all of them untouched.
 */
#include "pixel/gradient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/stop_trigger.h"

namespace {

using pixel::Form1GradientEdit1;
using pixel::Gradient;
using pixel::GradientToString;
using pixel::Ramp;
using pixel::StringToGradient;
using platform::EConvertError;
using platform::TAlphaColor;
using platform::TBitmap;
using platform::TGradient;
using platform::TGradientEdit;

// Multiplying by 0x010101 copies v into all three channels, so v has to lie in 0..255. Grey(13) is
// 0xFF0D0D0D.
constexpr TAlphaColor Grey(int v) { return 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u; }

// Gradient, Ramp and the service hooks outlive a single test, so they are prepared before each
// one, and the gradient is cleared again afterwards. Each test starts with a new ramp of 256 x 5
// pixels, the size that StringToGradient makes by itself when there is none.
class GradientText : public ::testing::Test {
protected:
    void SetUp() override
    {
        pixel::ResetServices();
        Gradient.Clear();
        Ramp = platform::MakeBitmap(256, 5);
    }
    void TearDown() override
    {
        pixel::ResetServices();
        Gradient.Clear();
    }
};

TEST_F(GradientText, BlackToWhiteReadsAndWritesBackTheSameText)
{
    // Colours are eight hex digits with alpha first, offsets four hex digits in ten-thousandths:
    // $2710 is 10000, which stands for 1.0.
    const std::string text = "$FF000000$FFFFFFFF,$0000$2710";
    TGradientEdit editor;
    int updates = 0;
    editor.OnUpdate = [&] { ++updates; };
    StringToGradient(text, &editor);

    ASSERT_EQ(Gradient.Count(), 2);  // offset 1 already: no end stop added
    EXPECT_EQ(Gradient.Points[0].Color, 0xFF000000u);
    EXPECT_EQ(Gradient.Points[1].Offset, 1.0);
    EXPECT_EQ(editor.Gradient, Gradient);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Form1GradientEdit1.Gradient.Count(), 0);  // a given editor: the hidden one is left alone
    EXPECT_EQ(GradientToString(editor), text);
    // Column x sits at position x / 255, so a ramp from black to white has grey level x there.
    for (int x = 0; x < 256; ++x) ASSERT_EQ(Ramp->Pixel(x, 2), Grey(x)) << x;
}

TEST_F(GradientText, ReaderAcceptsLowerCaseAndWithoutEditorFillsTheHiddenEditor)
{
    StringToGradient("$ff000000$ffffffff,$0000$2710");
    EXPECT_EQ(Form1GradientEdit1.Gradient, Gradient);
    // The writer uses capitals whatever case was read.
    EXPECT_EQ(GradientToString(Form1GradientEdit1), "$FF000000$FFFFFFFF,$0000$2710");
}

TEST_F(GradientText, EndStopWrapsBackToTheFirstColour)
{
    // $1388 is 5000, or 0.5. As the last offset is below 1, a stop with the first colour is added
    // at 1.
    StringToGradient("$FFFF0000$FF0000FF,$0000$1388");  // red at 0, blue at 0.5
    ASSERT_EQ(Gradient.Count(), 3);
    EXPECT_EQ(Gradient.Points[2].Color, 0xFFFF0000u);
    EXPECT_EQ(Gradient.Points[2].Offset, 1.0);
    EXPECT_EQ(Ramp->Pixel(0, 2), 0xFFFF0000u);
    // Position 127 / 255 is 0.498, which is 0.996 of the way from 0 to 0.5: red 255 x 0.004 = 1
    // and blue 254. Column 128 lies just as far past the blue stop, hence the same colour.
    EXPECT_EQ(Ramp->Pixel(127, 2), 0xFF0100FEu);  // just before 0.5: red fading into blue
    EXPECT_EQ(Ramp->Pixel(128, 2), 0xFF0100FEu);  // just after: blue turning back to red
    EXPECT_EQ(Ramp->Pixel(64, 2), 0xFF7F0080u);
    EXPECT_EQ(Ramp->Pixel(255, 2), 0xFFFF0000u);
    EXPECT_EQ(GradientToString(Form1GradientEdit1), "$FFFF0000$FF0000FF$FFFF0000,$0000$1388$2710");
}

TEST_F(GradientText, ExtraColoursBeyondTheOffsetsAreIgnored)
{
    // A colour text is only read for a stop, so an extra one is never looked at.
    for (const char* text : {"$FF000000$FFFFFFFF$FF00FF00,$0000$2710", "$FF000000$FFFFFFFF$FFGGHHII,$0000$2710"}) {
        // The second text has an extra colour that is not even hexadecimal, and it passes all the
        // same. The opposite case, more offsets than colours, is refused.
        StringToGradient(text);
        ASSERT_EQ(Gradient.Count(), 2) << text;
        EXPECT_EQ(Gradient.Points[1].Color, 0xFFFFFFFFu) << text;
    }
}

TEST_F(GradientText, FiftyOneStopsAreAccepted)
{
    std::string colours, offsets;
    // The last offset is 50 x 100 = 5000, which is 0.5, so the reader adds its end stop. The limit
    // of 51 holds for the stops in the text and not for the finished gradient.
    for (int k = 0; k < 51; ++k) {
        char b[16];
        std::snprintf(b, sizeof b, "$FF0000%02X", k);
        colours += b;
        std::snprintf(b, sizeof b, "$%04X", k * 100);
        offsets += b;
    }
    StringToGradient(colours + "," + offsets);
    EXPECT_EQ(Gradient.Count(), 52);  // last offset 1.0 is not 1: the end stop comes on top
}

// 51 stops ending at 0.5 read as 52; written back, the text holds the 51 and
// reads back to the same 52 stops.
TEST_F(GradientText, WhatTheWriterWritesTheReaderReads)
{
    std::string colours, offsets;
    for (int k = 0; k < 51; ++k) {
        char b[16];
        // 50 x 5 = 250 still fits the two digits, so every stop has a colour of its own.
        std::snprintf(b, sizeof b, "$FF%02X0000", k * 5);
        colours += b;
        std::snprintf(b, sizeof b, "$%04X", k * 100);
        offsets += b;
    }
    const std::string text = colours + "," + offsets;
    TGradientEdit first;
    StringToGradient(text, &first);
    ASSERT_EQ(first.Gradient.Count(), 52);
    // The writer leaves out the 52nd stop, since the reader refuses more than 51. Nothing is lost:
    // that stop is the first colour at offset 1, which the reader adds again.
    const std::string written = GradientToString(first);
    EXPECT_EQ(written, text);
    TGradientEdit second;
    ASSERT_NO_THROW(StringToGradient(written, &second));
    EXPECT_EQ(second.Gradient, first.Gradient);
}

TEST_F(GradientText, GenColorMapWritesSingleOffsetsAsFourDigits)
{
    pixel::GenColorMap(0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF);
    ASSERT_EQ(Gradient.Count(), 4);
    EXPECT_EQ(Form1GradientEdit1.Gradient, Gradient);
    // $0CE4 is 3300 and $19C8 is 6600, so the inner colours sit at 0.33 and 0.66. The last one is
    // at 1, so no end stop follows.
    EXPECT_EQ(GradientToString(Form1GradientEdit1), "$FF000000$FFFF0000$FF00FF00$FFFFFFFF,$0000$0CE4$19C8$2710");
    EXPECT_EQ(Ramp->Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(Ramp->Pixel(255, 4), 0xFFFFFFFFu);
}

// This text does not read back: the reader raises an error on a lone comma.
TEST_F(GradientText, EmptyGradientIsWrittenAsAComma) { EXPECT_EQ(GradientToString(TGradientEdit{}), ","); }

TEST_F(GradientText, EmptyTextChangesNothing)
{
    StringToGradient("$FF000000$FFFFFFFF,$0000$2710");
    const TGradient before = Gradient;
    const TBitmap ramp = *Ramp;
    // Empty text is no error, unlike the damaged texts below; the call returns without touching
    // the gradient or the ramp.
    StringToGradient("");
    EXPECT_EQ(Gradient, before);
    // Comparing one block of 256 x 5 pixels of 4 bytes relies on ramp rows without padding.
    EXPECT_EQ(std::memcmp(ramp.Bits(), Ramp->Bits(), 256 * 5 * 4), 0);
}

// A damaged or hostile text raises the conversion error, always ends, and
// leaves the working gradient, the ramp and every editor as they were.
TEST_F(GradientText, DamagedTextRaisesAndChangesNothing)
{
    // Extra colours are ignored only up to the limit: 52 of them are refused even with a single
    // offset.
    std::string tooManyColours;
    for (int k = 0; k < 52; ++k) tooManyColours += "$FF000000";
    std::string tooManyOffsets;
    for (int k = 0; k < 51; ++k) tooManyOffsets += "$FF000000";
    tooManyOffsets += ",";
    for (int k = 0; k < 52; ++k) tooManyOffsets += "$0000";

    // The NUL case needs its explicit length of 15, because a plain C string would end at the NUL.
    // Its literal is split so that the following 0 is not taken as part of the escape.
    const std::string damaged[] = {
        ",",                               // no stops at all
        "$FF000000,",                      // ends at the comma
        "$FF000000x$FFFFFFFF,$0000$2710",  // stray character among the colours
        "x",                               // only a stray character
        std::string(5000, 'A'),            // long garbage
        "$FF000000$FFFFFFFF$0000$2710",    // missing comma
        "$FF000000$FFFFFFFF",              // no comma, no offsets
        "$FF000000$FFFFFFFF,$0000 $2710",  // blank among the offsets
        "$FF000000$FFFFFFFF,$0000$2710,",  // second comma
        "$FF000000$FFFFFFFF,$0000$",       // "$" at the end
        "$FF000000$FFFFFFFF,$0000$27",     // short offset
        "$FF00,$0000",                     // short colour
        "$GG000000,$0000",                 // not hexadecimal
        "$FF000000,$00X0",                 // not hexadecimal offset
        "$FF000000,$0000$2710",            // more offsets than colours
        tooManyColours + ",$0000",         // more than 51 colours
        tooManyOffsets,                    // more than 51 offsets
        std::string("$FF000000,$00\0"
                    "0",
                    15),  // a NUL byte
    };

    // The working gradient and the given editor start with different contents, so a mix-up between
    // them would show as well as an overwrite.
    StringToGradient("$FFFF0000$FF0000FF,$0000$2710");
    TGradientEdit editor;
    editor.Gradient.Add(0xFF123456, 0.5);
    const TGradient working = Gradient;
    const TGradient hidden = Form1GradientEdit1.Gradient;
    const TGradient given = editor.Gradient;
    const TBitmap ramp = *Ramp;

    for (const auto& text : damaged) {
        // Both forms are tried, with a given editor and with the hidden one. The message is cut to
        // 40 characters because one text is 5000 long.
        EXPECT_THROW(StringToGradient(text, &editor), EConvertError) << text.substr(0, 40);
        EXPECT_THROW(StringToGradient(text), EConvertError) << text.substr(0, 40);
        EXPECT_EQ(Gradient, working);
        EXPECT_EQ(Form1GradientEdit1.Gradient, hidden);
        EXPECT_EQ(editor.Gradient, given);
        EXPECT_EQ(std::memcmp(ramp.Bits(), Ramp->Bits(), 256 * 5 * 4), 0);
    }
}

TEST_F(GradientText, RampIsMadeWhenTheApplicationHasNone)
{
    Ramp.reset();
    StringToGradient("$FF000000$FFFFFFFF,$0000$2710");
    ASSERT_TRUE(Ramp);
    EXPECT_EQ(Ramp->Width(), 256);
    EXPECT_EQ(Ramp->Height(), 5);
}

TEST_F(GradientText, ColourLookUpClampsToColumns13To243OfRowTwo)
{
    // Red holds the column and green the row, so the colour returned tells which ramp pixel was
    // read. The lookup must replace alpha 7 by 255.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 256; ++x) Ramp->SetPixel(x, y, pixel::Color32(x, y, 0, 7));  // alpha 7
    // The lookup takes only a position and reads the ramp through RampData, so the ramp has to
    // stay mapped while it is used.
    pixel::ScopedMap mapped(*Ramp, pixel::RampData);
    struct Case {
        float x;
        int column;
    };
    // The position is held within 0.05..0.95 and multiplied by 256: 12.8 rounds to 13 and 243.2 to
    // 243.
    const Case cases[] = {{0.0f, 13}, {0.05f, 13}, {-3.0f, 13}, {0.5f, 128}, {0.95f, 243}, {1.0f, 243}, {7.0f, 243}};
    for (const auto& c : cases) EXPECT_EQ(pixel::colormap_getColor2(c.x), pixel::Color32(c.column, 2, 0, 255)) << c.x;
}

// Adds an editor with a gradient from black to white. Its ramp has grey level c in column c, so a
// recoloured pixel shows directly which column was chosen. The base SetUp has to run first, as it
// provides the ramp.
class GoReColorTest : public GradientText {
protected:
    TGradientEdit blackToWhite;
    void SetUp() override
    {
        GradientText::SetUp();
        blackToWhite.Gradient.Add(0xFF000000, 0);
        blackToWhite.Gradient.Add(0xFFFFFFFF, 1);
    }
};

TEST_F(GoReColorTest, GreyLevelsLandOnTheExpectedColumnsAndAlphaIsKept)
{
    TBitmap b(5, 1);
    b.SetPixel(0, 0, 0xFF000000);                          // grey 0: position 0.04 -> 0.05 -> column 13
    // 1.1 x 211 / 256 + 0.04 = 0.9466, and times 256 that is 242.3. One level more gives 0.9509,
    // which is held at 0.95.
    b.SetPixel(1, 0, pixel::Color32(211, 211, 211, 200));  // column 242
    b.SetPixel(2, 0, pixel::Color32(212, 212, 212, 255));  // column 243
    b.SetPixel(3, 0, 0x00FFFFFF);                          // white, transparent: column 243, alpha 0
    b.SetPixel(4, 0, pixel::Color32(30, 60, 90, 90));      // grey 60: 1.1 x 60/256 + 0.04 -> column 76
    pixel::GoReColor(b, blackToWhite);
    EXPECT_EQ(b.Pixel(0, 0), Grey(13));
    EXPECT_EQ(b.Pixel(1, 0), (Grey(242) & 0xFFFFFF) | 200u << 24);
    EXPECT_EQ(b.Pixel(2, 0), Grey(243));
    EXPECT_EQ(b.Pixel(3, 0), Grey(243) & 0xFFFFFF);
    EXPECT_EQ(b.Pixel(4, 0), (Grey(76) & 0xFFFFFF) | 90u << 24);
    EXPECT_FALSE(pixel::RampData.IsMapped());
    EXPECT_FALSE(pixel::DstData.IsMapped());
}

TEST_F(GoReColorTest, UsesTheGradientTheRefreshLeavesInTheEditor)
{
    // The hook runs inside GoReColor before the gradient is read. With the old gradient, level 128
    // would come out as grey 151; a single green stop colours the whole ramp green. The hook
    // captures this test object, so it must not be called after the test.
    pixel::RefreshFilter = [this] {
        blackToWhite.Gradient.Clear();
        blackToWhite.Gradient.Add(0xFF00FF00, 0);
    };
    TBitmap b(2, 2);
    b.Clear(0xFF808080);
    pixel::GoReColor(b, blackToWhite);
    EXPECT_EQ(b.Pixel(1, 1), 0xFF00FF00u);
}

TEST_F(GoReColorTest, StopInTheMiddleKeepsTheRowsDone)
{
    TBitmap b(4, 6);
    b.Clear(0xFF000000);
    // The yield comes before each row, so the third one stops the pass ahead of row 2. Both
    // mappings must be released on this early way out too.
    testing_support::StopTrigger stop(3);  // rows 0 and 1 done
    pixel::GoReColor(b, blackToWhite);
    EXPECT_EQ(stop.Yields(), 3);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Pixel(x, y), y < 2 ? Grey(13) : 0xFF000000u) << x << "," << y;
    EXPECT_FALSE(pixel::DstData.IsMapped());
    EXPECT_FALSE(pixel::RampData.IsMapped());
}

TEST_F(GoReColorTest, StopAlreadyRequestedRepaintsTheRampButNoPixel)
{
    TBitmap b(4, 3);
    b.Clear(0xFF000000);
    // Blanking the ramp first proves that the white found in column 255 was painted by this call.
    // The single yield shows that painting the ramp does not yield.
    Ramp->Clear(0);
    testing_support::StopTrigger stop(1);
    pixel::GoReColor(b, blackToWhite);
    EXPECT_EQ(stop.Yields(), 1);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(Ramp->Pixel(255, 2), 0xFFFFFFFFu);
}

}  // namespace
