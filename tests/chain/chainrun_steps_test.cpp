// tools/chainrun over multi-step presets that together cover the toolbox,
// colour and point, smear and bokeh, and geometric steps: over a real photo
// reduced to 512 pixels and over a small picture with transparency, each
// preset runs to its end (exit 0), keeps the picture's size and changes it.
// The per-step properties are the registry table's (step_properties_test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chain/steps/steps.h"
#include "pixel/resize.h"
#include "platform/files/image_codec.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "chainrun_fixture.h"
#include "tools/chainrun.h"

namespace {

namespace fs = std::filesystem;
using platform::TBitmap;

struct TPreset {
    const char* Name;
    const char* Lines;
};

// Step lines as presets hold them: a few values each, the rest at the
// page's defaults; a variant per line.
const TPreset kPresets[] = {
    {"sketch and mosaic",
     "Outline=Slider1=20,,Variant=11\n"
     "Drawing=Slider2=15,Slider3=40,,Variant=12\n"
     "Painting 1=Slider4=40,Slider5=20,,Variant=13\n"
     "Mosaic=Slider7=20,,Variant=14\n"
     "Mosaic 2=Slider207=10,Slider208=200,,Variant=15\n"
     "Spray=Slider8=30,,Variant=16\n"},
    {"kernels and seamless tile",
     "Color Emboss 2=Variant=21\n"
     "Edge Emboss 2=Variant=22\n"
     "High Pass=Variant=23\n"
     "High Pass 2=Variant=24\n"
     "Make Seamless=TrackBar29=20,TrackBar30=40,,Variant=25\n"},
    {"colour and point",
     "Grain=Slider10=10,RadioButton11=0,RadioButton10=1,CheckBox1=0,,Variant=31\n"
     "Gain=Slider11=60,Slider18=40,,Variant=32\n"
     "Channels Mixer=Slider12=100,Slider13=150,Slider14=90,Slider15=128,Slider16=200,Slider17=60,,Variant=33\n"
     "Posterize=Slider19=5,,Variant=34\n"
     "Threshold=Slider20=40,Slider21=220,cb1=4278190080,cb2=4294967295,,Variant=35\n"
     "Stamp=Slider22=10,Slider23=50,cb3=4278190335,cb4=4294967040,Slider24=30,,Variant=36\n"},
    {"neighbourhood",
     "Maximum=Slider25=2,,Variant=41\n"
     "Minimum=Slider26=1,,Variant=42\n"
     "Despeckle=Slider27=3,,Variant=43\n"
     "Oil Paint=Slider41=3,Slider42=60,,Variant=44\n"},
    {"smear and bokeh",
     "Hatching=Slider28=40,Slider29=12,Slider30=50,Slider31=30,,Variant=51\n"
     "Crosshatch=Slider32=30,Slider33=9,Slider34=50,,Variant=52\n"
     "Squared=Slider35=20,Slider36=9,Slider37=60,,Variant=53\n"
     "Circle=Slider38=20,Slider39=9,Slider40=60,,Variant=54\n"
     "Bokeh Effect=TrackBar23=40,TrackBar24=5,TrackBar25=50,TrackBar26=10,TrackBar27=60,CheckBox7=0,TrackBar28=10,"
     "TrackBar38=6,TrackBar39=-90,,Variant=55\n"
     "Bokeh Effect 2=TrackBar56=60,TrackBar57=5,TrackBar59=10,TrackBar64=80,,Variant=56\n"},
    {"geometric",
     "Kaleido scope=Slider43=50,Slider44=50,Slider45=10,Slider46=0,Slider47=0,Slider48=6,CheckBox8=1,,Variant=61\n"
     "Marble=Slider49=20,Slider50=3,CheckBox9=1,,Variant=62\n"
     "Polar=Slider51=2,CheckBox10=1,,Variant=63\n"
     "Ripple=Slider52=10,Slider53=10,Slider54=10,Slider55=10,Slider56=2,CheckBox11=0,,Variant=64\n"
     "Rotate=Slider57=15,,Variant=65\n"
     "Shear=Slider58=10,Slider59=5,Slider60=10,Slider61=10,,Variant=66\n"
     "Glowing Edges=Slider62=150,,Variant=67\n"},
    {"flat fill with grain",
     "Fill Color=cb66=4294934352,CheckBox13=0,,Variant=71\n"
     "Grain=Slider10=20,RadioButton11=0,RadioButton10=1,CheckBox1=1,,Variant=72\n"},
};

class ChainRunStepsTest : public chainrun_test::ChainRunFixture {
protected:
    ChainRunStepsTest() : ChainRunFixture("chainrun_steps_test") {}

    // Runs every preset over the picture file.
    void RunPresets(const std::string& picture)
    {
        TBitmap input;
        ASSERT_TRUE(platform::DecodeImageFile(picture, input));
        int n = 0;
        for (const TPreset& preset : kPresets) {
            SCOPED_TRACE(preset.Name);
            const std::string lines = Path("steps" + std::to_string(n) + ".txt");
            const std::string output = Path("out" + std::to_string(n++) + ".png");
            std::ofstream(lines) << preset.Lines;
            ASSERT_NO_FATAL_FAILURE(ExpectRunChangesPicture({picture, "--lines", lines, output}, input));
        }
    }
};

TEST_F(ChainRunStepsTest, PresetsOverARealPhotoReducedTo512)
{
    const std::string photo = chainrun_test::TestPhoto("coffee.png");
    if (photo.empty()) GTEST_SKIP() << "python3-skimage could not be fetched";
    std::string reduced;
    ASSERT_NO_FATAL_FAILURE(WriteReducedTo512Wide(photo, "coffee512.png", reduced));
    RunPresets(reduced);
}

TEST_F(ChainRunStepsTest, PresetsOverASmallPictureWithTransparency)
{
    // Colour ramps with an alpha that runs from clear at the top to opaque at
    // the bottom, one fully clear corner.
    TBitmap picture(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t alpha = x < 8 && y < 8 ? 0u : static_cast<uint32_t>(y * 255 / 47);
            picture.SetPixel(x, y, (alpha << 24) | (static_cast<uint32_t>(x * 4) << 16) |
                                       (static_cast<uint32_t>(y * 5) << 8) | static_cast<uint32_t>((x * y) & 0xFF));
        }
    RunPresets(WritePicture(picture, "transparent.png"));
}

}  // namespace
