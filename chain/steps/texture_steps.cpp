// Steps over the built-in textures of the data folder (Data/Textures):
//
// - the twenty relief steps ("Brick", "Puzzle", "Canvas 1"...), each naming
//   one JPEG and sharing the page "Brick" and the routine ExeTexture: the
//   texture is stretched over the edited picture, embossed, tiled factor x
//   (11 - size) times (factor 4 for the files TextureList names, as a
//   substring, else 1), cropped to the preview like the picture itself, and
//   modulates the picture's brightness (MapTexture2). The tiled texture is
//   brought to exactly the step's size first, so no size of picture leaves
//   the texture short of it. A texture that is missing or does not decode is
//   reported once and the previous result stands in for it.
// - "Glass": the picture displaced by a blurred height texture: the step's
//   input ("Image Source", also when no item is chosen), a buffer, or one of
//   the glass maps "Glass002".."Glass022" scaled by "Scaling". The step
//   enables "Scaling" (Slider65, Label69) for a texture and disables it for
//   the input (view state only). A glass map that cannot be loaded is
//   reported once and the picture passes unchanged.
// - "Halftone": a halftone screen through the mask "Halftone1".."Halftone24"
//   scaled by "Scaling"; with no item chosen, or a mask that cannot be loaded
//   (reported once), the picture passes unchanged.
#include <string>

#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/geometric_transforms.h"
#include "filters/halftone.h"
#include "pixel/alpha.h"
#include "pixel/convolution.h"
#include "pixel/grey_keying.h"
#include "pixel/pixel_core.h"
#include "pixel/rectangles.h"
#include "pixel/resize.h"
#include "pixel/texture_mapping.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

uint16_t Word(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

}  // namespace

// The tiling factor of a texture file: 4 when TextureList holds its name (as
// a substring of the comma text), else 1.
int TextureTiling(const std::string& textureList, const std::string& fileName)
{
    return !fileName.empty() && textureList.find(fileName) != std::string::npos ? 4 : 1;
}

void ExeTexture(TStepRun& run, const std::string& fileName)
{
    const double relief = Value(run, "Slider77");
    const double intensity = Value(run, "Slider79");
    const int64_t direction = platform::Round(Value(run, "Slider78"));
    const int64_t size = platform::Round(Value(run, "Slider76"));
    const bool invert = run.Controls.Checked("CheckBox5");
    run.RefreshFilter();

    // The texture; when it cannot be loaded, the previous result stands in.
    TBitmapPtr texture = std::make_shared<TBitmap>();
    if (!run.LoadImage(SetFileName(fileName), *texture)) {
        if (run.FDest) *texture = *run.FDest;
    }
    // The previous result is read no more (the step's result is made from
    // the input): its pixels are not held through the step.
    run.FDest = platform::MakeBitmap();
    if (run.YieldStopped()) {
        run.CopySourceToDest();
        return;
    }

    // Over the whole edited picture.
    const TBitmap& edit = *run.FSourceEdit;
    if (!texture->IsEmpty() && !edit.IsEmpty())
        pixel::ResizeB(*texture, F(static_cast<double>(edit.Width()) / texture->Width()),
                       F(static_cast<double>(edit.Height()) / texture->Height()));
    pixel::EdgeEmbossLess2(*texture, Word(platform::Round(relief / 100.0 * 200.0)), Word(direction));
    if (invert) pixel::Negative(texture);

    // Tiled, at the texture's own size.
    const int64_t n = TextureTiling(run.Engine.TextureList, fileName) * (11 - size);
    {
        const TBitmap scratch = *texture;
        pixel::Spread(scratch, *texture, static_cast<int32_t>(n), static_cast<int32_t>(n), 0, 0);
    }

    // The preview shows the crop of the texture, at the final picture's scale.
    const TPreviewGeometry& g = run.Geometry;
    if ((edit.Width() > g.PreviewSize || edit.Height() > g.PreviewSize) && !run.WholePicture() && g.PW > 0 &&
        g.PH > 0) {
        TBitmap crop(g.PW, g.PH);
        pixel::CopyRect(crop, *texture, BoundsRect(crop), g.ValueSourceRect);
        *texture = std::move(crop);
    }

    // Exactly the picture's size, so the mapping covers every pixel.
    FitToSize(*texture, run.FSource->Width(), run.FSource->Height());

    const double r = relief < 25.0 ? 25.0 : relief;
    const float corrected = F(intensity + intensity * (intensity / (r * -4.5)));
    auto picture = std::make_shared<TBitmap>(*run.FSource);
    if (run.YieldStopped()) {
        run.FDest = picture;
        return;
    }
    pixel::MapTexture2(*picture, *texture, static_cast<float>(platform::Round(corrected / 100.0 * 50.0)));
    run.FDest = picture;
}

#define SOLVENDRA_TEXTURE_STEP(n, file) \
    void ExeTexture##n(TStepRun& run) { ExeTexture(run, file); }
SOLVENDRA_TEXTURE_STEP(1, "emboss0002.jpg")
SOLVENDRA_TEXTURE_STEP(2, "Puzzle.jpg")
SOLVENDRA_TEXTURE_STEP(3, "emboss0003.jpg")
SOLVENDRA_TEXTURE_STEP(4, "emboss0004.jpg")
SOLVENDRA_TEXTURE_STEP(5, "emboss0005.jpg")
SOLVENDRA_TEXTURE_STEP(6, "emboss006.jpg")
SOLVENDRA_TEXTURE_STEP(7, "emboss009.jpg")
SOLVENDRA_TEXTURE_STEP(8, "emboss010.jpg")
SOLVENDRA_TEXTURE_STEP(9, "emboss011.jpg")
SOLVENDRA_TEXTURE_STEP(10, "emboss012.jpg")
SOLVENDRA_TEXTURE_STEP(11, "Feathers.jpg")
SOLVENDRA_TEXTURE_STEP(12, "Footprints.jpg")
SOLVENDRA_TEXTURE_STEP(13, "Frosted Glass.jpg")
SOLVENDRA_TEXTURE_STEP(14, "Glass007.jpg")
SOLVENDRA_TEXTURE_STEP(15, "Lines.jpg")
SOLVENDRA_TEXTURE_STEP(16, "Mountains 1.jpg")
SOLVENDRA_TEXTURE_STEP(17, "Rust Flakes.jpg")
SOLVENDRA_TEXTURE_STEP(18, "Snake Skin.jpg")
SOLVENDRA_TEXTURE_STEP(19, "Strands 1.jpg")
SOLVENDRA_TEXTURE_STEP(20, "Stucco 2.jpg")
#undef SOLVENDRA_TEXTURE_STEP

void ExeDisplace(TStepRun& run)
{
    const filters::TDisplaceParams params{
        .edgeAction = run.Controls.Checked("CheckBox12") ? filters::transforms::MCLAMP : filters::transforms::WRAP,
        .amount = F(Value(run, "Slider63") / 100.0),
    };
    const float blur = F(Value(run, "Slider64") / 100.0 * 10.0);
    const float scaling = F(Value(run, "Slider65") / 100.0);
    const int index = run.Controls.ItemIndex("cbg");
    const std::string item = run.Controls.ItemText("cbg");
    const bool invert = run.Controls.Checked("CheckBox2");

    run.CopySourceToDest();
    TBitmapPtr texture;
    if (index > 0) {
        run.Engine.SetControlEnabled("Slider65", true);
        run.Engine.SetControlEnabled("Label69", true);
        if (BufferNumber(item) != 0) {
            texture = ChooseSource(run, "cbg");
        } else {
            texture = std::make_shared<TBitmap>();
            // The picture passes unchanged (the message was shown).
            if (!run.LoadImage(SetFileName(item), *texture)) return;
        }
        pixel::ResizeB(*texture, scaling, scaling);
    } else {
        // "Image Source", and a list with no chosen item.
        // The input itself when only read (the blur hands back a picture of
        // its own); a copy to invert.
        const TBitmapPtr input = SecondInput(run);
        texture = invert ? std::make_shared<TBitmap>(*input) : input;
        run.Engine.SetControlEnabled("Slider65", false);
        run.Engine.SetControlEnabled("Label69", false);
    }
    if (invert) pixel::Negative(texture);

    if (run.YieldStopped()) return;
    pixel::GaussianBlur(texture, blur, true);
    if (run.YieldStopped()) return;
    filters::DisplaceFilter(*SecondInput(run), *run.FDest, *texture, params);
    pixel::CleanBitmap(*run.FDest);
}

void ExeHalftone(TStepRun& run)
{
    const float softness = F(Value(run, "Slider86") / 100.0);
    const float scaling = F(Value(run, "Slider87") / 100.0);
    const int index = run.Controls.ItemIndex("cbh");
    const std::string item = run.Controls.ItemText("cbh");
    const bool invert = run.Controls.Checked("CheckBox14");
    const bool monochrome = run.Controls.Checked("CheckBox15");

    run.CopySourceToDest();
    // No mask chosen, or none loaded: the picture passes unchanged.
    if (index < 0) return;
    TBitmap mask;
    if (!run.LoadImage(SetFileName(item), mask)) return;
    pixel::ResizeB(mask, scaling, scaling);
    filters::HalftoneFilter(*run.FSource, *run.FDest, mask, 0.0f, softness, invert, monochrome);
    pixel::CleanBitmap(*run.FDest);
}

void RegisterTextureSteps(TStepRegistry& r)
{
    r.Add("Brick", ExeTexture1);
    r.Add("Puzzle", ExeTexture2);
    r.Add("Bark", ExeTexture3);
    r.Add("Electronic", ExeTexture4);
    r.Add("Canvas 1", ExeTexture5);
    r.Add("Lines 1", ExeTexture6);
    r.Add("Lines 2", ExeTexture7);
    r.Add("Canvas 2", ExeTexture8);
    r.Add("Canvas 3", ExeTexture9);
    r.Add("Canvas 4", ExeTexture10);
    r.Add("Feathers", ExeTexture11);
    r.Add("Rough 4", ExeTexture12);
    r.Add("Frosted Glass", ExeTexture13);
    r.Add("Grid", ExeTexture14);
    r.Add("Lines 3", ExeTexture15);
    r.Add("Rough 1", ExeTexture16);
    r.Add("Rough 2", ExeTexture17);
    r.Add("Snake Skin", ExeTexture18);
    r.Add("Strands", ExeTexture19);
    r.Add("Rough 3", ExeTexture20);
    r.Add("Glass", ExeDisplace);
    r.Add("Halftone", ExeHalftone);
}

}  // namespace chain::steps
