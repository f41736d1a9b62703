// The step line codec over the controls model: encoding, decoding, the
// variant, and damaged lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <locale>

#include "chain/chain_model.h"
#include "chain/painter_lists.h"
#include "chain/random_state.h"
#include "chain/step_line.h"
#include "filters/noise.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "support/params_folder.h"

namespace {

using chain::EStepLineError;
using chain::TControl;
using chain::TControlKind;
using chain::TControls;
using chain::TStepCodec;
using chain::TWriter;

// Drives one codec over one controls model in both directions: Encode turns the controls' current
// values into a step line, and MacroToFilter writes a line's items back into the controls by name.
// Its second argument decides whether the line's variant is taken too, which also reseeds Rnd and
// redraws the noise tables and key. A connected handler logs the name and writer of each change,
// so tests can tell a decoded write from a user's. Decoding has to be all or nothing: a damaged
// line raises EStepLineError before a control, the variant or the seed has moved.
class StepLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pixel::ResetServices();
        // The seed is global to the process, so a fixed start keeps one test's draws from leaking
        // into the next.
        pixel::Rnd::RandSeed = 77;
        handler = controls.Connect([this](const TControl& c, TWriter w) { changes.emplace_back(c.Name, w); });
    }
    // The handler writes into changes, which is declared after controls and so destroyed before
    // it; disconnecting here keeps a late notification from reaching a dead vector.
    void TearDown() override { controls.Disconnect(handler); }

    // Encodes whatever the controls hold at the moment of the call, so values must be set first.
    // The variant stays in the codec afterwards, which tests reading VariantX have to reckon with.
    std::string Encode(const std::string& filter, int variant)
    {
        codec.SelectFilter(filter);
        codec.VariantX = variant;
        return codec.FilterToMacro();
    }

    // Every value of every control, to tell that nothing changed.
    std::vector<TControl> Snapshot() const { return controls.All(); }
    // Compares position by position, lengths included, with exact equality for numbers. Names and
    // item lists are not compared, so both sides must come from the same model in the same order.
    static bool Same(const std::vector<TControl>& a, const std::vector<TControl>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TControl& x, const TControl& y) {
            return x.Value == y.Value && x.Checked == y.Checked && x.Color == y.Color && x.ItemIndex == y.ItemIndex &&
                   x.GradientText == y.GradientText;
        });
    }

    TControls controls;
    // Built over controls, so it must stay declared after it.
    TStepCodec codec{controls};
    std::vector<std::pair<std::string, TWriter>> changes;
    int handler = 0;
};

TEST_F(StepLineTest, EncodesThePageInFilterMacroOrder)
{
    controls.SetValue("Slider11", 45, TWriter::User);
    controls.SetValue("Slider18", 14, TWriter::User);
    // An empty item separates the parameters from the variant, hence the two commas.
    EXPECT_EQ(Encode("Gain", 1667), "Gain=Slider11=45,Slider18=14,,Variant=1667");

    controls.SetValue("Slider143", 65, TWriter::User);
    // Only Slider143 was set here; the other controls of the page are written too, with their
    // default values.
    EXPECT_EQ(Encode("Mix From Buffer#1", 1667),
              "Mix From Buffer#1=Slider140=10,Slider141=100,Slider142=135,Slider143=65,CheckBox27=0,,Variant=1667");

    controls.SelectItem("cbBlendMode1", "Soft Light", TWriter::User);
    // A list's choice is stored as its text, with the quotes around the whole item, name included,
    // not just around the value.
    EXPECT_EQ(Encode("From Buffer#1", 1667), "From Buffer#1=Slider92=100,\"cbBlendMode1=Soft Light\",,Variant=1667");

    // Colours are written as unsigned decimals with their alpha: 4278190080 is 0xFF000000 and
    // 4294967295 is 0xFFFFFFFF.
    EXPECT_EQ(Encode("Threshold", 5), "Threshold=Slider20=128,Slider21=128,cb1=4278190080,cb2=4294967295,,Variant=5");
    EXPECT_EQ(Encode("Grain", 0), "Grain=Slider10=10,RadioButton11=0,RadioButton10=1,CheckBox1=0,,Variant=0");
    // With no step selected the result is an empty string, not a line with an empty name and a
    // variant.
    codec.FilterName.clear();
    EXPECT_EQ(codec.FilterToMacro(), "");
}

TEST_F(StepLineTest, PagesWithoutParametersCarryOnlyTheVariant)
{
    // Without parameters the empty item goes as well: the variant follows the first "=" directly.
    EXPECT_EQ(Encode("Swizzle", 12), "Swizzle=Variant=12");
    EXPECT_EQ(Encode("Plasma", 9999), "Plasma=Variant=9999");
    EXPECT_EQ(Encode("Copy to Buffer#2", 2131), "Copy to Buffer#2=Variant=2131");
    EXPECT_EQ(Encode("Flip Vertical", 0), "Flip Vertical=Variant=0");
}

// Moves every control of a page away from its default, in a way each kind
// reads back exactly.
void ChangePage(TControls& controls, const chain::TPageDef& page)
{
    for (const chain::TControlDef& def : page.Controls) {
        // A reference to the live control, so the values read below include what earlier rounds of
        // this loop changed.
        const TControl& c = controls.At(def.Name);
        switch (c.Kind) {
            case TControlKind::TrackBar:
            case TControlKind::SpinBox:
                // The ends of the range are used because a value between them may be rounded on
                // reading back, as 60 becomes 50 on "Slider65".
                controls.SetValue(c.Name, c.Value == c.Max ? c.Min : c.Max, TWriter::User);
                break;
            case TControlKind::CheckBox:
            case TControlKind::PreviewBox:
                controls.SetChecked(c.Name, !c.Checked, TWriter::User);
                break;
            case TControlKind::RadioButton:
                if (!c.Checked) controls.SetChecked(c.Name, true, TWriter::User);  // the last unchecked one wins
                break;
            case TControlKind::ColorButton:
                // Adding 0x123456 changes the low 24 bits whatever the colour was, and the OR
                // repairs an alpha hit by the carry: 0xFFFFFFFF wraps to 0x00123455 and becomes
                // 0xFF123455. An alpha of 0 would not survive, since decoding makes such a colour
                // opaque.
                controls.SetColor(c.Name, 0xFF000000u | (c.Color + 0x123456u), TWriter::User);
                break;
            case TControlKind::List:
            case TControlKind::BrushPicker:
                // An empty list would get -1, no choice at all, so lists filled at run time need
                // their items before this is called.
                controls.SetItemIndex(c.Name, static_cast<int>(c.Items.size()) - 1, TWriter::User);
                break;
            case TControlKind::GradientEditor:
                controls.SetGradientText(c.Name, "$FF102030$FFFFFFFF$FF00FF00,$0000$1388$2710", TWriter::User);
                break;
        }
    }
}

TEST_F(StepLineTest, EveryPageRoundTrips)
{
    // Gives these two lists items to choose from; a choice is stored by text and can only be found
    // again if the list holds that text.
    controls.SetItems("cbcc", {"Warm", "Cold", "Sepia"}, 0);
    controls.SetItems("cbsh", {"Waves", "Tunnel"}, 0);
    for (const chain::TPageDef& page : controls.Catalogue().Pages()) {
        // A step of the page; for a page with a gradient, one that keeps it.
        std::string step = page.Steps.front();
        // Other steps of such a page write the gradient as empty, and it could then not read back.
        for (const std::string& s : page.Steps)
            if (chain::IsGradientStep(s)) step = s;
        controls.ResetDefaults(TWriter::Program);
        ChangePage(controls, page);
        // A copy, taken before the reset below, to compare the decoded controls with.
        const std::vector<TControl> changed = Snapshot();
        const std::string line = Encode(step, 4321);

        // Back to the defaults and to variant 0, so that whatever matches afterwards can only have
        // come from the line.
        controls.ResetDefaults(TWriter::Program);
        codec.VariantX = 0;
        codec.MacroToFilter(line, true);
        EXPECT_EQ(codec.VariantX, 4321) << line;
        codec.SelectFilter(step);
        // The second encoding uses the variant just decoded, so equal text covers the values,
        // their order and the variant together.
        EXPECT_EQ(codec.FilterToMacro(), line);
        // Every control of the page reads back, the preview box included.
        for (const chain::TControlDef& def : page.Controls) {
            const TControl& now = controls.At(def.Name);
            // Both the page's names and the snapshot come from the same model, so the search finds
            // an entry and the result can be dereferenced.
            const auto before =
                std::find_if(changed.begin(), changed.end(), [&](const TControl& c) { return c.Name == def.Name; });
            EXPECT_TRUE(Same({*before}, {now})) << def.Name << " in " << line;
        }
    }
}

TEST_F(StepLineTest, GradientGoesWithTheStepBeingEncoded)
{
    const std::string gradient = "$FFFFF3E6$FF949494$FF000000,$0000$22A9$2710";
    controls.SetGradientText("GradientEditor4", gradient, TWriter::User);
    // The gradient is written without quotes although it holds a comma between its colours and its
    // offsets; the decoder has to join the two halves again.
    EXPECT_EQ(Encode("Colors Change", 8711), "Colors Change=GradientEditor4=" + gradient + ",,Variant=8711");

    controls.SetGradientText("GradientEditor1", gradient, TWriter::User);
    const std::string cellular = Encode("Cellular", 3);
    // "Cellular" and "Cellular 2" both carry GradientEditor1, but only the second writes its
    // content: the step's name decides, not the control. The empty gradient leaves three commas
    // before the variant where a filled one leaves two.
    EXPECT_NE(cellular.find(",GradientEditor1=,,,Variant=3"), std::string::npos) << cellular;
    EXPECT_NE(Encode("Cellular 2", 3).find("GradientEditor1=" + gradient + ",,"), std::string::npos);

    // A "Cellular" line leaves the editor's gradient as it is.
    controls.SetGradientText("GradientEditor1", "$FF000000$FFFFFFFF,$0000$2710", TWriter::User);
    // An empty gradient is skipped without an error, unlike a malformed one, which raises.
    codec.MacroToFilter(cellular, false);
    EXPECT_EQ(controls.GradientText("GradientEditor1"), "$FF000000$FFFFFFFF,$0000$2710");

    codec.MacroToFilter("Colors Change=GradientEditor4=$FF000000$FFFFFFFF,$0000$2710,,Variant=8711", false);
    EXPECT_EQ(controls.GradientText("GradientEditor4"), "$FF000000$FFFFFFFF,$0000$2710");
}

TEST_F(StepLineTest, ChainModelKeepsAGradientStepOnNew)
{
    // The chain model keeps its undo files under the settings folder.
    const testing_support::ParamsFolder folder("step_line_test");

    // Declared after the folder, so the model is destroyed while the folder object still exists.
    chain::TChainModel model;
    // Must come before the click: the new item's line is made by the codec from the selected step
    // and the controls.
    codec.BindChainHost(model.Host);
    const std::string gradient = "$FFFFF3E6$FF949494$FF000000,$0000$22A9$2710";
    codec.SelectFilter("Colors Change");
    controls.SetGradientText("GradientEditor4", gradient, TWriter::User);
    codec.VariantX = 10;
    model.btnNewClick();
    ASSERT_EQ(model.Items.size(), 1u);
    EXPECT_EQ(model.Items[0].TagString, "Colors Change=GradientEditor4=" + gradient + ",,Variant=10");
}

TEST_F(StepLineTest, TreeClickChecksAspectAndBlurAlphaBeforeDecoding)
{
    const testing_support::ParamsFolder folder("step_line_click_test");

    chain::TChainModel model;
    codec.BindChainHost(model.Host);
    // The third line has a value that is not a number ("4x"), for the failing click at the end.
    model.SourceList = {"Gaussian Blur=Slider6=20,Variant=3", "Texture AI=TrackBar55=40,CheckBox43=0,Variant=4",
                        "Gaussian Blur 2=Slider6=4x,Variant=5", "QX=null"};
    model.InitEditTree();

    // A line that does not carry the boxes gets them checked.
    controls.SetChecked("CheckBox43", false, TWriter::User);
    controls.SetChecked("CheckBox47", false, TWriter::User);
    // Drops the User writes just made, which would fail the check that the click writes only as
    // Program.
    changes.clear();
    model.ClickItem(0);
    EXPECT_EQ(controls.Value("Slider6"), 20);
    EXPECT_TRUE(controls.Checked("CheckBox43"));
    EXPECT_TRUE(controls.Checked("CheckBox47"));
    for (const auto& [name, writer] : changes) EXPECT_EQ(writer, TWriter::Program) << name;

    // A line that carries one keeps its own value.
    model.ClickItem(1);
    // The line says CheckBox43=0, and this only holds if the box is checked first and the line
    // applied over it; in the reverse order it would end up checked. CheckBox47 is not in the line
    // and stays checked.
    EXPECT_FALSE(controls.Checked("CheckBox43"));
    EXPECT_TRUE(controls.Checked("CheckBox47"));

    // A damaged line leaves both boxes as they were.
    controls.SetChecked("CheckBox47", false, TWriter::User);
    // Both boxes are unchecked at this point, so a check made before the damage was noticed would
    // show. Slider6 still has the 20 of the first click.
    EXPECT_THROW(model.ClickItem(2), EStepLineError);
    EXPECT_FALSE(controls.Checked("CheckBox43"));
    EXPECT_FALSE(controls.Checked("CheckBox47"));
    EXPECT_EQ(controls.Value("Slider6"), 20);
}

TEST_F(StepLineTest, DecodesValuesByControlKind)
{
    codec.MacroToFilter("Cellular=cb37e=16711680,Slider93=35,CheckBox16=1,Variant=1", false);
    // 16711680 is 0x00FF0000, red with an alpha of 0.
    EXPECT_EQ(controls.Color("cb37e"), 0xFFFF0000u);  // no alpha given: opaque
    EXPECT_EQ(controls.Value("Slider93"), 35);
    EXPECT_TRUE(controls.Checked("CheckBox16"));
    codec.MacroToFilter("Fill Color=cb66=4278190080,Variant=1", false);
    EXPECT_EQ(controls.Color("cb66"), 0xFF000000u);
    codec.MacroToFilter("Fill Color=cb66=-1,Variant=1", false);  // low 32 bits of the 64-bit value
    EXPECT_EQ(controls.Color("cb66"), 0xFFFFFFFFu);

    // The empty item in front of the quoted one is passed over.
    codec.MacroToFilter("Chroma From Texture=,\"cbct=From Buffer#1\",Variant=2", false);
    EXPECT_EQ(controls.ItemIndex("cbct"), 1);
    codec.MacroToFilter("Chroma From Texture=,\"cbct=from buffer#1\",Variant=2", false);
    // Item texts are matched with their case. A text that is not found clears the choice to -1;
    // the earlier index 1 is not kept.
    EXPECT_EQ(controls.ItemIndex("cbct"), -1);
    codec.MacroToFilter("Glass=\"cbg=Glass099\",Variant=2", false);
    EXPECT_EQ(controls.ItemIndex("cbg"), -1);

    // Shipped order, other pages' names, unknown names: applied by name.
    codec.MacroToFilter("From Buffer#1=,\"cbBlendMode1=Soft Light\",Slider92=90,Slider1=33,Nothing=4,Variant=1667",
                        false);
    EXPECT_EQ(controls.ItemText("cbBlendMode1"), "Soft Light");
    EXPECT_EQ(controls.Value("Slider92"), 90);
    EXPECT_EQ(controls.Value("Slider1"), 33);

    // The first item of a name wins.
    codec.MacroToFilter("Gain=Slider11=10,Slider11=90,Variant=1", false);
    EXPECT_EQ(controls.Value("Slider11"), 10);

    // Rounded and clamped as the track bar does.
    codec.MacroToFilter("Glass=Slider65=60,Slider63=500,Variant=1", false);
    // The results fit the nearest multiple of 25: 60 is 10 away from 50 and 15 from 75, while 63
    // below is 12 away from 75 and 13 from 50. The 500 is cut to the bar's maximum of 100.
    EXPECT_EQ(controls.Value("Slider65"), 50);
    EXPECT_EQ(controls.Value("Slider63"), 100);
    codec.MacroToFilter("Glass=Slider65=63,Variant=1", false);
    EXPECT_EQ(controls.Value("Slider65"), 75);
    codec.MacroToFilter("Shader=SpinBox1=12.5,Variant=1", false);
    // A spin box keeps its fraction, where the track bar above was rounded.
    EXPECT_EQ(controls.Value("SpinBox1"), 12.5);

    // A line without "=" has no parameters.
    const auto before = Snapshot();
    codec.MacroToFilter("Plasma", true);
    EXPECT_TRUE(Same(before, Snapshot()));
}

TEST_F(StepLineTest, WholeQuotedLinesDecodeLikeTheirContent)
{
    codec.MacroToFilter("\"Gain=Slider11=45,Slider18=14,,Variant=1667\"", true);
    EXPECT_EQ(controls.Value("Slider11"), 45);
    EXPECT_EQ(controls.Value("Slider18"), 14);
    EXPECT_EQ(codec.VariantX, 1667);
    codec.MacroToFilter("\"Copy to Buffer#2=,Variant=2131\"", true);
    EXPECT_EQ(codec.VariantX, 2131);
    // Both the surrounding quotes and the leading asterisk are dropped before the step name is
    // read.
    codec.MacroToFilter("\"*Gain=Slider18=30,Slider11=55,Variant=8711\"", true);
    EXPECT_EQ(controls.Value("Slider11"), 55);
    EXPECT_EQ(codec.VariantX, 8711);

    EXPECT_EQ(chain::StepNameOfLine("\"*Gain=Slider18=30\""), "Gain");
    // The name ends at the first "=", so a "#" and spaces belong to it.
    EXPECT_EQ(chain::StepNameOfLine("Copy to Buffer#2=,Variant=2131"), "Copy to Buffer#2");
    EXPECT_EQ(chain::StepNameOfLine("Plasma"), "Plasma");
}

TEST_F(StepLineTest, VariantSeedsRndAndRedrawsTheRandomKey)
{
    codec.MacroToFilter("Gain=Slider11=45,Variant=1234", true);
    EXPECT_EQ(codec.VariantX, 1234);
    // The key and the seed's end position are saved before the same draws are repeated by hand
    // below.
    const int32_t key = filters::noise::KRandom;
    const int64_t seedAfter = pixel::Rnd::RandSeed;

    pixel::Rnd::RandSeed = 1234;
    EXPECT_EQ(pixel::Rnd::Random(50), key);  // the key is the first draw after the seed
    // Seeded again because the single draw above moved the generator, and InitRandom has to start
    // from the same point as the decoder did.
    pixel::Rnd::RandSeed = 1234;
    chain::InitRandom();
    EXPECT_EQ(filters::noise::KRandom, key);
    EXPECT_EQ(pixel::Rnd::RandSeed, seedAfter);  // and the noise tables drew the same numbers

    // The variation factor scales the seed.
    codec.VariationX = 500;
    codec.MacroToFilter("Gain=Variant=1235", true);
    const int64_t half = pixel::Rnd::RandSeed;
    pixel::Rnd::RandSeed = 618;  // Round(617.5), ties to even
    chain::InitRandom();
    EXPECT_EQ(pixel::Rnd::RandSeed, half);
}

TEST_F(StepLineTest, WithoutTheVariantRndIsLeftAlone)
{
    // Marker values for the codec's variant, the seed and the key; taking the line's variant would
    // replace the first with 1234 and reseed the generator.
    codec.VariantX = 42;
    pixel::Rnd::RandSeed = 99;
    filters::noise::KRandom = 7;
    codec.MacroToFilter("Gain=Slider11=45,Variant=1234", false);
    EXPECT_EQ(codec.VariantX, 42);
    EXPECT_EQ(pixel::Rnd::RandSeed, 99);
    EXPECT_EQ(filters::noise::KRandom, 7);
    // and a variant that is not a number does not matter then
    codec.MacroToFilter("Gain=Slider11=46,Variant=x", false);
    EXPECT_EQ(controls.Value("Slider11"), 46);
}

TEST_F(StepLineTest, ApplyingALineNeverRequestsARun)
{
    codec.MacroToFilter(
        "Watercolor Painting=Slider128=5,Slider136=70,RadioButton1=0,RadioButton2=1,RadioButton3=0,,Variant=3", true);
    EXPECT_TRUE(controls.Checked("RadioButton2"));
    EXPECT_FALSE(controls.Checked("RadioButton1"));
    codec.MacroToFilter("Bokeh Effect 2=TrackBar56=100,CheckBox45=1,AutoPreview=0,,Variant=4", true);
    EXPECT_FALSE(controls.Checked("AutoPreview"));
    codec.MacroToFilter("Bokeh Effect 2=AutoPreview=1,,Variant=4", true);
    EXPECT_TRUE(controls.Checked("AutoPreview"));
    // Without a recorded change the loop below would pass having checked nothing.
    ASSERT_FALSE(changes.empty());
    for (const auto& [name, writer] : changes) EXPECT_FALSE(TControls::MayRequestRun(writer)) << name;
    // The mark for writing by program must be taken back once a line has been applied.
    EXPECT_FALSE(controls.ProgramWriting());
}

TEST_F(StepLineTest, NulInALineKeepsTheWholeReason)
{
    using namespace std::string_literals;
    struct Case {
        std::string line;
        const char* reason;  // the end of the message
    };
    // The s suffix keeps the text behind the NUL, which a plain C string would lose. The literals
    // are split after \0 because "\05" would be read as one octal escape. In the expected reasons
    // the NUL appears as a backslash and a 0, followed by the 5 or 2.
    const Case cases[] = {
        {"Gain=Slider11=4\0"s "5,Slider18=14,,Variant=1", "Slider11: '4\\05' holds a NUL character"},
        {"Gain=Slider11=45,Variant=1\0"s "2", "variant: '1\\02' holds a NUL character"},
        {"Gain=\"Slider11=4\0"s "5", "'\"Slider11=4\\05' holds a NUL character"},
    };
    for (const Case& c : cases) {
        try {
            codec.MacroToFilter(c.line, true);
            ADD_FAILURE() << "no error for " << c.reason;
        } catch (const EStepLineError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find('\0'), std::string::npos);
            // Comparing the end shows that the reason was not cut off at the NUL. The size is
            // tested first: for a shorter message the subtraction would wrap around and compare
            // would throw.
            EXPECT_TRUE(message.size() >= std::strlen(c.reason) &&
                        message.compare(message.size() - std::strlen(c.reason), std::string::npos, c.reason) == 0)
                << message;
            EXPECT_NE(message.find("Step line \"Gain="), std::string::npos) << message;
        }
    }
}

TEST_F(StepLineTest, PreviewBoxIsWrittenAsACheckBox)
{
    controls.SetChecked("AutoPreview", false, TWriter::User);
    const std::string line = Encode("Bokeh Effect 2", 4);
    EXPECT_NE(line.find(",CheckBox45=0,AutoPreview=0,,Variant=4"), std::string::npos) << line;
    // Re-encoding after decoding (what a run does to the current step) keeps it.
    controls.SetChecked("AutoPreview", true, TWriter::User);
    codec.MacroToFilter(line, true);
    EXPECT_FALSE(controls.Checked("AutoPreview"));
    EXPECT_EQ(Encode("Bokeh Effect 2", 4), line);
}

TEST_F(StepLineTest, DamagedLinesRaiseAndChangeNothing)
{
    // Each line breaks one rule of the form: numbers must be finite plain decimals, boxes 0 or 1,
    // colours whole decimals, quotes closed. 1e999 exceeds a double, and 99999999999 exceeds a
    // 32-bit integer.
    const std::vector<std::string> damaged = {
        "Colors Change=GradientEditor4=$FF000000$FFFFFFFF",                 // gradient as the last item
        "Colors Change=Slider1=3,GradientEditor4=$FF000000,$00,Variant=1",  // not gradient text
        "Colors Change=GradientEditor4=$FF000000,$0000$2710,Variant=1",     // more offsets than colours
        "Gain=Slider11=45,Slider18=abc,Variant=1",                          // earlier values are not applied either
        "Gain=Slider11=0x10,Variant=1",
        "Gain=Slider11=1,5,Variant=1,Slider18=1;5",
        "Gain=Slider11=NaN,Variant=1",
        "Gain=Slider11=inf,Variant=1",
        "Gain=Slider11=1e999,Variant=1",
        "Gain=Slider11=,Variant=1",
        "Grain=CheckBox1=yes,Variant=1",
        "Grain=RadioButton10=1.0,Variant=1",
        "Threshold=cb1=$FF0000FF,Variant=1",
        "Threshold=cb1=4.5,Variant=1",
        "Glass=Slider63=5,\"cbg=Glass002,Variant=1",  // quote left open
        "Glass=\"cbg=Glass002\"x,Variant=1",          // text after a closing quote
        "\"Gain=Slider11=45,Variant=1",               // whole-line quote left open
        "Gain=Slider11=45,Variant=12x",
        "Gain=Slider11=45,Variant=99999999999",
    };
    const std::string sentinel = "Gain=Slider11=45,Slider18=14,,Variant=1667";
    // Puts the variant and the seed in a known state that the refused lines must leave alone.
    codec.MacroToFilter(sentinel, true);
    changes.clear();
    const int64_t seed = pixel::Rnd::RandSeed;
    for (const std::string& line : damaged) {
        const auto before = Snapshot();
        try {
            codec.MacroToFilter(line, true);
            ADD_FAILURE() << "accepted: " << line;
        } catch (const EStepLineError& e) {
            // The message has to quote the line, at least its first 20 characters, so that a user
            // can find it in a chain.
            EXPECT_NE(std::string(e.what()).find(line.substr(0, 20)), std::string::npos) << e.what();
        }
        EXPECT_TRUE(Same(before, Snapshot())) << line;
        EXPECT_EQ(codec.VariantX, 1667) << line;
        EXPECT_EQ(pixel::Rnd::RandSeed, seed) << line;
    }
    // Stronger than comparing snapshots: not even a write that was later undone may have been
    // announced. The decoder therefore has to check the whole line before it applies the first
    // item.
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(controls.ProgramWriting());
}

TEST_F(StepLineTest, ListItemsWithCommasAndQuotesReadBackExactly)
{
    // Texts made of the line's own syntax: the item separator, quotes inside and alone, and an "="
    // that must not be taken for the one after the control's name.
    const std::vector<std::string> names = {"Warm, soft", "Say \"cheese\"", "\"", ",", "plain", "a=b"};
    controls.SetItems("cbsh", names, 0);
    for (size_t i = 0; i < names.size(); ++i) {
        controls.SetItemIndex("cbsh", static_cast<int>(i), TWriter::User);
        const std::string line = Encode("Shader", 1);
        // Clears the choice, so the index checked below can only come from the line.
        controls.SetItemIndex("cbsh", -1, TWriter::User);
        codec.MacroToFilter(line, false);
        EXPECT_EQ(controls.ItemIndex("cbsh"), static_cast<int>(i)) << line;
    }
    controls.SetItemIndex("cbsh", 1, TWriter::User);
    // A quote inside a quoted item is doubled, and the item's closing quote follows, which gives
    // three in a row after "cheese".
    EXPECT_EQ(Encode("Shader", 1), "Shader=\"cbsh=Say \"\"cheese\"\"\",SpinBox1=1000,CheckBox41=1,,Variant=1");
}

TEST_F(StepLineTest, BrushStrokePickersStoreTheWholeEntry)
{
    controls.SetItemIndex("cbbs", 5, TWriter::User);
    const std::string line = Encode("Brush Stroke Texture", 7);
    EXPECT_EQ(line,
              "Brush Stroke Texture=Slider192=100,\"cbbs=" + std::string(chain::PainterList[5]) + "\",,Variant=7");
    controls.SetItemIndex("cbbs", 0, TWriter::User);
    codec.MacroToFilter(line, false);
    EXPECT_EQ(controls.ItemIndex("cbbs"), 5);
    // An entry the catalogue does not hold leaves the choice as it is.
    codec.MacroToFilter("Brush Stroke Texture=\"cbbs=Unknown #1;Inspired by:;Nobody;ZZ9\",Variant=7", false);
    // This differs from lists such as "cbct" and "cbg", where an unknown text clears the choice to
    // -1.
    EXPECT_EQ(controls.ItemIndex("cbbs"), 5);

    controls.SetItemIndex("cbbs2", 3, TWriter::User);
    const std::string line2 = Encode("Brush Stroke Texture 2", 7);
    controls.SetItemIndex("cbbs2", 0, TWriter::User);
    codec.MacroToFilter(line2, false);
    EXPECT_EQ(controls.ItemText("cbbs2"), std::string(chain::PainterList2[3]));
}

// Number punctuation with a decimal comma, to stand for a locale that writes 12,75.
struct TCommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST_F(StepLineTest, FractionsUseAPointWhateverTheLocale)
{
    // The locale owns the facet and deletes it with its last user, so the new has no matching
    // delete here. The previous global locale is returned and kept for restoring.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new TCommaPunct));
    controls.SetValue("SpinBox1", 12.75, TWriter::User);
    const std::string line = Encode("Shader", 2);
    // Restored before the check, so that the comma does not reach later output or tests. In a line
    // a decimal comma would do harm, because commas separate the items.
    std::locale::global(saved);
    EXPECT_NE(line.find("SpinBox1=12.75,"), std::string::npos) << line;
}

TEST(GradientText, Form)
{
    // The form is one or more colours of "$" and eight hex digits, one comma, then offsets of "$"
    // and four hex digits. Letters may be of either case, and there must be at least as many
    // colours as offsets.
    EXPECT_TRUE(chain::IsGradientText("$FF000000$FFFFFFFF,$0000$2710"));
    EXPECT_TRUE(chain::IsGradientText("$ffc75f00,$0000"));
    EXPECT_TRUE(chain::IsGradientText("$FF000000$FFFFFFFF,$0000"));  // colours beyond the offsets are ignored
    // Among the refused texts are a missing half, a colour of seven digits, digits without "$", a
    // second comma and a letter that is not hexadecimal.
    for (const char* text : {"", ",", "$FF000000", "$FF000000,$00", "$FF00000,$0000", "FF000000,0000",
                             "$FF000000,$0000$2710", "$FF000000,$0000,$0000", "$FF000000,$000G"})
        EXPECT_FALSE(chain::IsGradientText(text)) << text;
}

}  // namespace
