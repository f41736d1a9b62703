// The catalogue: the generated "FilterMacro" table, the filter list and the
// brush-stroke catalogues.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "chain/catalogue.h"
#include "chain/painter_lists.h"

namespace {

using chain::TCatalogue;

// The table "FilterMacro" as the editor must carry it, one line per page.
constexpr const char* kFilterMacro = R"TABLE(Outline=Slider1,
Drawing=Slider2,Slider3,
Painting 1=Slider4,Slider5,
Gaussian Blur=Slider6,CheckBox47,
Mosaic=Slider7,
Spray=Slider8,
Swizzle=
Grain=Slider10,RadioButton11,RadioButton10,CheckBox1,
Gain=Slider11,Slider18,
Channels Mixer=Slider12,Slider13,Slider14,Slider15,Slider16,Slider17,
Posterize=Slider19,
Threshold=Slider20,Slider21,cb1,cb2,
Stamp=Slider22,Slider23,cb3,cb4,Slider24,
Maximum=Slider25,
Minimum=Slider26,
Despeckle=Slider27,
Hatching=Slider28,Slider29,Slider30,Slider31,
Crosshatch=Slider32,Slider33,Slider34,
Squared=Slider35,Slider36,Slider37,
Circle=Slider38,Slider39,Slider40,
Oil Paint=Slider41,Slider42,
Kaleido scope=Slider43,Slider44,Slider45,Slider46,Slider47,Slider48,CheckBox8,
Marble=Slider49,Slider50,CheckBox9,
Polar=Slider51,CheckBox10,
Ripple=Slider52,Slider53,Slider54,Slider55,Slider56,CheckBox11,
Rotate=Slider57,
Shear=Slider58,Slider59,Slider60,Slider61,
Glowing Edges=Slider62,
Glass=Slider63,Slider64,Slider65,cbg,CheckBox2,CheckBox12,
Crystallize=Slider66,Slider67,Slider68,Slider69,Slider70,CheckBox3,cb5,
Pointillize=Slider71,Slider72,Slider73,Slider74,Slider75,CheckBox4,cb6,Slider126,
Brick=Slider76,Slider77,Slider78,Slider79,CheckBox5,
Painting 2=Slider81,
Water Paint=Slider82,
Trace Contour=Slider83,Slider84,cb34,Slider85,
Halftone=Slider86,Slider87,cbh,CheckBox14,CheckBox15,
Glint=Slider88,Slider89,cb36b,cb36e,Slider90,Slider91,cb36m1,cb36m2,
AddLayer=Slider92,cbBlendMode1,
Cellular=Slider93,Slider95,cb37b,cb37e,Slider96,Slider97,cb37m1,cb37m2,Slider98,Slider99,Slider127,Slider94,CheckBox16,CheckBox17,GradientEditor1,
Fractal=Slider100,Slider102,Slider103,Slider106,Slider105,Slider104,Slider101,CheckBox18,CheckBox19,GradientEditor2,
Caustics=Slider107,Slider108,Slider109,Slider110,Slider111,CheckBox20,cb38,Slider112,Slider113,
Brushed Metal=Slider114,Slider115,cb39,Slider116,CheckBox21,
Wood=Slider117,Slider119,Slider120,Slider122,Slider123,Slider121,Slider118,CheckBox22,CheckBox23,GradientEditor3,
Nul=
Painting 3=Slider124,Slider125,cb40,
Colors Change=GradientEditor4,
Watercolor Painting=Slider128,Slider129,Slider130,Slider131,Slider134,Slider136,RadioButton1,RadioButton2,RadioButton3,
Perlin Noise=Slider132,Slider133,CheckBox24,CheckBox25,
Draw Edges=Slider135,
Tones Change=Slider137,
Painting 4=Slider138,
Quantize Colors=Slider139,
MixBuffer=Slider140,Slider141,Slider142,Slider143,CheckBox27,
Equalize Brightness=Slider144,Slider145,
Refraction=Slider146,cbr,CheckBox28,CheckBox29,
Texture=Slider147,Slider148,Slider149,Slider150,Slider151,
Levels Adjustment=Slider152,Slider153,Slider154,Slider155,
Art Fragmentation=Slider156,Slider158,Slider160,Slider162,CheckBox30,cb57,Slider159,CheckBox32,CheckBox31,cbaf,Slider157,Slider161,
Mean Shift=Slider163,Slider164,Slider165,
Plasma=
Painterly=Slider166,Slider168,Slider170,Slider172,CheckBox36,cb60,Slider167,Slider173,Slider169,Slider171,Slider174,Slider176,Slider178,Slider180,CheckBox33,Slider175,Slider177,Slider179,
Pencil Sketch=Slider181,Slider182,
Unsharp Mask 2=Slider183,Slider184,Slider185,
Motion Blur=Slider186,Slider187,
Median=Slider188,
Watercolor Frame=Slider189,Slider190,Slider191,CheckBox34,cb65,CheckBox35,cbwf,CheckBox6,CheckBox42,
Chroma From Texture=Slider193,Slider194,Slider195,CheckBox38,CheckBox37,cbct,Slider196,Slider197,Slider198,Slider202,Slider199,Slider200,Slider201,
Brush Stroke Texture=Slider192,cbbs,
Oil Painting 2=Slider203,Slider204,
Linear Auto Level=Slider205,Slider206,
Mosaic 2=Slider207,Slider208,
Box Blur=Slider209,
Radial Blur=TrackBar1,TrackBar2,TrackBar3,
PaperSketch=TrackBar4,
PencilStroke=TrackBar5,
Toon=TrackBar6,
BandedSwirl=TrackBar7,TrackBar8,TrackBar9,TrackBar10,TrackBar11,
Bands=TrackBar12,TrackBar13,
Ripple 2=TrackBar14,TrackBar15,TrackBar16,TrackBar17,TrackBar18,TrackBar19,
Wave=TrackBar20,
Crumple=TrackBar21,cbc,
Wiggle=TrackBar22,cbw,
Bokeh Effect=TrackBar23,TrackBar24,TrackBar25,TrackBar26,TrackBar27,CheckBox7,TrackBar28,TrackBar38,TrackBar39,
Fill Color=cb66,CheckBox13,
MakeSeamless=TrackBar29,TrackBar30,
RemixColors=TrackBar31,TrackBar32,TrackBar33,TrackBar35,TrackBar36,TrackBar37,
Brush Stroke Texture 2=TrackBar34,cbbs2,
ReplaceColors=SliderSaturation,SliderLightness,SliderTolerance,SliderAlpha,cb67,cb68,
Emboss=TrackBar40,TrackBar41,
GradientSweep=GradientEditor5,TrackBar46,TrackBar47,
CommonColor=cbcc,
Fractal Noise=TrackBar42,TrackBar43,TrackBar44,TrackBar45,
Shader=cbsh,SpinBox1,CheckBox41,
ChromaKey=TrackBar48,TrackBar49,TrackBar50,TrackBar51,cb69,CheckBox26,CheckBox39,CheckBox40,
ApplyMask=cbam,
Pattern=TrackBar52,cbbmwp,TrackBar53,TrackBar54,cbwp,
Texture AI=TrackBar55,cbbtai,CheckBox43,
Bokeh Effect 2=TrackBar56,TrackBar57,TrackBar58,TrackBar59,TrackBar60,TrackBar61,TrackBar62,TrackBar63,CheckBox46,CheckBox48,TrackBar64,TrackBar65,TrackBar66,TrackBar67,cb97bc,cb97fc,cb97,CheckBox44,CheckBox45,AutoPreview,)TABLE";

// Cuts text at each sep and keeps the empty pieces. The piece after the last separator is always
// added, so "a\nb\n" gives "a", "b" and "", and an empty text gives one empty string. sep must not
// be empty: find would then match at start again and again and the loop would never end.
std::vector<std::string> Lines(const std::string& text, const std::string& sep = "\n")
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(sep, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        // Steps over the whole separator, which is two characters for CR LF, so that no part of it
        // leads the next piece.
        start = end + sep.size();
    }
}

TEST(FilterMacro, GeneratedTableEqualsTheReferenceTable)
{
    // The raw string opens right before "Outline" and closes right after the last comma. A line
    // break at either end would add an empty line here and make the sizes differ.
    const std::vector<std::string> expected = Lines(kFilterMacro);
    const std::vector<std::string>& generated = chain::FilterMacro();
    // Both sizes are asserted before the loop, since it indexes the two lists together. The
    // position in the list is the page number, counted from 0, so a new page changes this count,
    // the reference table and the page count in the catalogue test below.
    ASSERT_EQ(generated.size(), 98u);
    ASSERT_EQ(expected.size(), generated.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(generated[i], expected[i]) << "page " << i;
}

TEST(FilterMacro, ValueLookupByPageText)
{
    EXPECT_EQ(chain::FilterMacroValue("Gain"), "Slider11,Slider18,");
    EXPECT_EQ(chain::FilterMacroValue("gain"), "Slider11,Slider18,");  // keys ignore case
    // A page without controls and a page that does not exist both give an empty string, so a
    // caller cannot tell them apart by the value.
    EXPECT_EQ(chain::FilterMacroValue("Nul"), "");
    EXPECT_EQ(chain::FilterMacroValue("No such page"), "");
}

TEST(Catalogue, PagesStepsAndControls)
{
    const TCatalogue& cat = TCatalogue::BuiltIn();
    ASSERT_EQ(cat.Pages().size(), 98u);
    EXPECT_EQ(cat.ControlCount(), 383u);
    // Page numbers are the line positions in the reference table, counted from 0: Outline is 0,
    // Drawing 1, Painting 1 is 2 and Gaussian Blur 3. Several steps can share a page, and a step
    // need not bear its page's name: "Strands" is on page 31, whose line is Brick, and the buffer
    // copies are on page 43, Nul.
    EXPECT_EQ(cat.PageOfStep("Gaussian Blur 2"), 3);
    EXPECT_EQ(cat.PageOfStep("Strands"), 31);
    EXPECT_EQ(cat.PageOfStep("Copy to Buffer#3"), 43);
    EXPECT_EQ(cat.PageOfStep("Bokeh Effect 2"), 97);
    // Unlike FilterMacroValue, which finds "gain", this lookup reports a name in the wrong case as
    // unknown, with -1.
    EXPECT_EQ(cat.PageOfStep("gain"), -1);  // step names are matched exactly
    EXPECT_EQ(cat.PageOfStep("Emboss"), 88);

    const chain::TControlDef* scaling = cat.Control("Slider65");
    // Control gives a null pointer for a name it does not know, as the last check of this test
    // shows. The assertion leaves the test before the pointer is used.
    ASSERT_NE(scaling, nullptr);
    EXPECT_EQ(scaling->Page, 28);
    EXPECT_EQ(scaling->Min, 50);
    EXPECT_EQ(scaling->Max, 200);
    EXPECT_EQ(scaling->Step, 25);
    EXPECT_EQ(scaling->Default, 100);
    EXPECT_EQ(scaling->Caption, "Scaling : %");

    const chain::TControlDef* glass = cat.Control("cbg");
    ASSERT_NE(glass, nullptr);
    ASSERT_EQ(glass->Items.size(), 24u);
    EXPECT_EQ(glass->Items.front(), "Image Source");
    EXPECT_EQ(glass->Items.back(), "Glass022");

    EXPECT_EQ(cat.Control("cbwp")->Items.size(), 44u);
    EXPECT_EQ(cat.Control("cbh")->Items.size(), 24u);
    EXPECT_EQ(cat.Control("cb97")->DefaultColor, 0xFF213074u);
    EXPECT_EQ(cat.Control("RadioButton2")->Group, "WP");
    // Five values stand before the comma and five after it. The second group rises from 0 to
    // $2710, which is 10000.
    EXPECT_EQ(cat.Control("GradientEditor3")->DefaultGradient,
              "$FF320800$FF6B4000$FF844F00$FFA16000$FFB28200,$0000$0FC6$13A3$1D4C$2710");
    EXPECT_EQ(cat.Control("cbbtai")->ItemSource, chain::TItemSource::BlendModesWithoutNormal);
    EXPECT_EQ(cat.Control("AutoPreview")->Kind, chain::TControlKind::PreviewBox);
    EXPECT_EQ(cat.Control("Button10"), nullptr);
}

TEST(Catalogue, EveryNameAnnouncesItsKind)
{
    for (const chain::TPageDef& page : TCatalogue::BuiltIn().Pages())
        for (const chain::TControlDef& c : page.Controls) {
            // kind has no value until KindOfName fills it in. The assertion on the result
            // therefore has to come before the comparison, and it ends the test at the first name
            // that is not recognised.
            chain::TControlKind kind;
            ASSERT_TRUE(chain::KindOfName(c.Name, kind)) << c.Name;
            EXPECT_EQ(kind, c.Kind) << c.Name;
        }
}

TEST(Catalogue, MalformedCatalogueIsReported)
{
    // The label names the rule that the text breaks. For example, the only page of "pages out of
    // order" has index 1 at position 0, "step twice" puts S on two pages, and the default of 11
    // lies above the maximum of 10.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"not json", "{"},
        {"no pages", R"({"x": []})"},
        {"pages out of order", R"({"pages": [{"index": 1, "text": "A", "steps": [], "controls": []}]})"},
        {"kind against name",
         R"({"pages": [{"index": 0, "text": "A", "steps": [], "controls": [{"name": "Slider1", "kind": "checkbox", "default": 0}]}]})"},
        {"name twice",
         R"({"pages": [{"index": 0, "text": "A", "steps": [], "controls": [
              {"name": "CheckBox1", "kind": "checkbox", "default": 0},
              {"name": "CheckBox1", "kind": "checkbox", "default": 1}]}]})"},
        {"step twice",
         R"({"pages": [{"index": 0, "text": "A", "steps": ["S"], "controls": []},
                       {"index": 1, "text": "B", "steps": ["S"], "controls": []}]})"},
        {"default out of range",
         R"({"pages": [{"index": 0, "text": "A", "steps": [], "controls": [
              {"name": "Slider1", "kind": "trackbar", "min": 0, "max": 10, "default": 11}]}]})"},
        {"bad colour",
         R"({"pages": [{"index": 0, "text": "A", "steps": [], "controls": [
              {"name": "cb1", "kind": "colour", "default": "#FF000000"}]}]})"},
    };
    // Parse has to throw ECatalogueError itself or a type derived from it; another exception, such
    // as one from a JSON reader, fails the case as well. The label tells which case failed.
    for (const auto& [what, json] : cases) EXPECT_THROW(TCatalogue::Parse(json), chain::ECatalogueError) << what;
}

// The filter list as the editor reads it: sections in order, "name=number".
struct TFilterEntry {
    // The header's text without its brackets; it stays empty for entries that come before the
    // first header.
    std::string Section;
    // Kept as written in the list, with any '*' and '@' markers; a test that looks the step up has
    // to remove them first.
    std::string Name;
    // Either the page itself or, above 1000, a number with the page in its thousands. The tests
    // below do not look for a page when it is -1.
    int Number;
};

// Returns the entries in file order and appends each header to sections, which must not be null
// and is not cleared first.
std::vector<TFilterEntry> ParseFilterList(std::vector<std::string>* sections)
{
    std::vector<TFilterEntry> entries;
    std::string section;
    // Splitting at CR LF leaves no CR at the end of a line. The header step relies on this,
    // because it drops exactly one character at each end.
    for (const std::string& line : Lines(chain::FilterListText(), "\r\n")) {
        // Must come before front(), which may not be called on an empty string. It also drops the
        // empty piece that Lines adds when the text ends with a line break.
        if (line.empty()) continue;
        if (line.front() == '[') {
            // "[/Source]" has 9 characters, so 7 are taken from position 1, giving "/Source".
            section = line.substr(1, line.size() - 2);
            sections->push_back(section);
            continue;
        }
        // The last '=' divides the line, so a name may itself contain one. Without any '=', eq + 1
        // wraps round to 0 and stoi gets the whole line, which throws unless it begins with a
        // number.
        const size_t eq = line.rfind('=');
        entries.push_back({section, line.substr(0, eq), std::stoi(line.substr(eq + 1))});
    }
    return entries;
}

TEST(FilterList, SectionsEntriesAndMarkers)
{
    const std::string& text = chain::FilterListText();
    // The first LF must directly follow the first CR. A text without line breaks fails too, as
    // npos is then compared with npos + 1, which is 0.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // lines end with CR LF
    EXPECT_EQ(text.substr(0, 11), "[/Source]\r\n");

    std::vector<std::string> sections;
    const std::vector<TFilterEntry> entries = ParseFilterList(&sections);
    EXPECT_EQ(sections.size(), 19u);
    EXPECT_EQ(sections.back(), "xxxxxx");
    EXPECT_EQ(entries.size(), 155u);
    int listed = 0, pictures = 0;
    for (const TFilterEntry& e : entries) {
        // The filter runs before both counters, so pictures is a part of listed: of the 134
        // entries left, 33 have a name beginning with '@'.
        if (e.Number == -1 || e.Name.find('*') != std::string::npos || e.Name == "Swizzle") continue;
        ++listed;
        if (e.Name.front() == '@') ++pictures;
    }
    EXPECT_EQ(listed, 134);
    EXPECT_EQ(pictures, 33);
}

// Checks both directions: an entry with a page must name a step that the catalogue has on that
// page, and each catalogue step must appear in the list. Entries marked '*' and Swizzle, left out
// of the counts above, take part here.
TEST(FilterList, PagesAgreeWithTheCatalogue)
{
    const TCatalogue& cat = TCatalogue::BuiltIn();
    std::vector<std::string> sections;
    std::set<std::string> offered;
    for (const TFilterEntry& e : ParseFilterList(&sections)) {
        if (e.Number == -1) continue;
        std::string name = e.Name;
        std::erase(name, '*');
        std::erase(name, '@');
        // An entry numbered 31002 would belong to page 31, as the integer division drops the rest,
        // while 31 or 1000 is taken as it stands.
        const int page = e.Number > 1000 ? e.Number / 1000 : e.Number;
        EXPECT_EQ(cat.PageOfStep(name), page) << name;
        offered.insert(name);
    }
    for (const chain::TPageDef& page : cat.Pages())
        for (const std::string& step : page.Steps) EXPECT_TRUE(offered.count(step)) << step;
}

TEST(PainterLists, FormatAndUniqueCodes)
{
    // Lives outside the lambda so that a code must be unique across both painter lists, whereas
    // the set of entries starts afresh for each list.
    std::set<std::string> codes;
    auto check = [&](const auto& list) {
        std::set<std::string> entries;
        for (std::string_view entry : list) {
            // Three semicolons make the four fields Title, Inspired, Source and Code.
            EXPECT_EQ(std::count(entry.begin(), entry.end(), ';'), 3) << entry;
            const chain::TPainterEntry e = chain::SplitPainterEntry(entry);
            EXPECT_NE(e.Title.find(" #"), std::string::npos) << entry;
            EXPECT_EQ(e.Inspired, "Inspired by:") << entry;
            EXPECT_FALSE(e.Source.empty()) << entry;
            EXPECT_FALSE(e.Code.empty()) << entry;
            // Entries travel in step lines as quoted items: no quote, no comma.
            EXPECT_EQ(entry.find_first_of("\","), std::string_view::npos) << entry;
            // insert reports false in second when the code is already there, so one statement both
            // records and checks it.
            EXPECT_TRUE(codes.insert(e.Code).second) << "code used twice: " << e.Code;
            EXPECT_TRUE(entries.insert(std::string(entry)).second) << entry;
        }
    };
    check(chain::PainterList);
    check(chain::PainterList2);
    EXPECT_TRUE(codes.count("MO4"));
    EXPECT_EQ(chain::SplitPainterEntry(chain::PainterList2[3]).Code, "MO4");
}

TEST(PainterLists, PackSplit)
{
    // The rows on each side of a change of pack: in list 1 the pack changes between rows 11 and 12
    // and between 23 and 24, in list 2 between 26 and 27 and between 47 and 48. Rows count from 0
    // in each list.
    const std::vector<std::tuple<int, int, std::string_view>> cases = {
        {1, 0, "TP22"}, {1, 11, "TP22"}, {1, 12, "TP23"}, {1, 23, "TP23"}, {1, 24, "TP24"}, {1, 38, "TP24"},
        {2, 0, "TP25"}, {2, 26, "TP25"}, {2, 27, "TP26"}, {2, 47, "TP26"}, {2, 48, "TP27"}, {2, 61, "TP27"},
    };
    for (const auto& [list, row, pack] : cases)
        EXPECT_EQ(list == 1 ? chain::PainterListPack(row) : chain::PainterList2Pack(row), pack)
            << "list " << list << " row " << row;
}

TEST(PainterLists, SplitToleratesMissingFields)
{
    const chain::TPainterEntry e = chain::SplitPainterEntry("Only title");
    EXPECT_EQ(e.Title, "Only title");
    EXPECT_TRUE(e.Code.empty());
    // The split ends at the third semicolon and Code takes all the rest, so a further semicolon
    // stays in it and nothing is lost.
    EXPECT_EQ(chain::SplitPainterEntry("a;b;c;d;e").Code, "d;e");
}

}  // namespace
