// "Watercolor Frame": a grey mask (white inside a frame, black outside) with
// rough, washed edges, made of several layers of a white rectangle (or, in
// mask mode, of the picture's alpha) each refracted by a randomly rolled,
// seamless texture of the picture or of a buffer. With "Draw into Alpha
// Channel" the mask becomes the alpha of the picture (the step's input, or
// the edited picture as it was before the chain) and the base picture is
// filled with the paper colour.
//
// The roughness insets the left and top edges only. The texture source is
// the input for "Image Source" and for a list with no chosen item; a buffer
// is brought to the step's size. Each layer's shift is Round(side / r) for a
// draw r of Rnd, narrowed to 32 bits as an integer assignment does; a draw of
// exactly 0 gives a shift of 0. The texture is rolled in place. A rectangle
// whose left edge passes its right (a narrow picture with much roughness)
// leaves the layer black. Two draws per layer, so a step line replays its
// frame.
#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/geometric_transforms.h"
#include "pixel/alpha.h"
#include "pixel/blend_modes.h"
#include "pixel/grey_keying.h"
#include "pixel/pixel_core.h"
#include "pixel/random.h"
#include "pixel/rectangles.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

using platform::TAlphaColor;

}  // namespace

// The shift of one layer for a side and a draw in [0, 1).
int32_t WatercolorFrameShift(int32_t side, double draw)
{
    if (draw == 0.0) return 0;
    return platform::Round32(side / draw);
}

void ExeWatercolorFrame(TStepRun& run)
{
    TControls& c = run.Controls;
    const bool maskMode = c.Checked("CheckBox42");
    run.Engine.FlagAlpha = maskMode;
    run.CopySourceToDest();
    const TBitmap& source = *run.FSource;
    if (source.IsEmpty()) return;
    run.FDest->Clear(0xFF000000u);

    const int32_t W = source.Width(), H = source.Height();
    const int32_t M = W > H ? W : H;
    const double widthPercent = c.Value("Slider190");
    const double roughness = c.Value("Slider191");
    const float rough = F(roughness / 35.0 * 50.0 * 2.0);
    const float roughPx = M > 0 ? F(rough / (3000.0 / M)) : 0.0f;
    const auto left = static_cast<int32_t>(platform::Round(W * widthPercent / 100.0 + roughPx));
    const auto top = static_cast<int32_t>(platform::Round(H * widthPercent / 100.0 + roughPx));
    const auto right = static_cast<int32_t>(platform::Round(W - W * widthPercent / 100.0));
    const auto bottom = static_cast<int32_t>(platform::Round(H - H * widthPercent / 100.0));
    const int64_t layers = platform::Round(c.Value("Slider189"));
    const float refraction = M > 0 ? F((roughness / 100.0) / (3000.0 / M)) : 0.0f;
    const TAlphaColor paper = c.Checked("CheckBox6") ? 0u : c.Color("cb65");
    const bool intoAlpha = c.Checked("CheckBox34");
    const bool original = c.Checked("CheckBox35");
    const int index = c.ItemIndex("cbwf");
    const int buffer = BufferNumber(c.ItemText("cbwf"));
    run.RefreshFilter();

    // The layers; their texture and working bitmaps are freed at the end of
    // this block, before the alpha is drawn.
    {
        // The texture source, at the step's size.
        auto t = std::make_shared<TBitmap>(source);
        if (index > 0 && buffer != 0) {
            const TBitmapPtr& b = *run.Layers.Buffer(buffer);
            if (b && !b->IsEmpty()) {
                *t = *b;
                FitToSize(*t, W, H);
            }
        }
        TBitmap l = *t;
        pixel::MakeSeamless(l, *t, 20, 20);
        const TBitmap s = *t;

        TBitmap& dest = *run.FDest;
        if (maskMode) {
            if (!run.Engine.TmpAlpha) run.Engine.TmpAlpha = platform::MakeBitmap();
            TBitmap& tmpAlpha = *run.Engine.TmpAlpha;
            tmpAlpha = dest;
            tmpAlpha.Clear(0xFFFFFFFFu);
            pixel::IntensityToAlpha(dest, tmpAlpha);
        }

        for (int64_t k = 1; k <= layers; ++k) {
            *t = s;
            const double r1 = pixel::Rnd::Random();
            const double r2 = pixel::Rnd::Random();
            pixel::RollEx(*t, nullptr, WatercolorFrameShift(t->Width(), r1), WatercolorFrameShift(t->Height(), r2));

            if (maskMode) {
                pixel::AlphaToGrayscale(l, source);
                const platform::TRectF rect(F(dest.Width() / 2.0 - l.Width() / 2.0 + 0.9 * left),
                                            F(dest.Height() / 2.0 - l.Height() / 2.0 + 0.9 * top),
                                            static_cast<float>(l.Width()), static_cast<float>(l.Height()));
                TBitmap canvas(dest.Width(), dest.Height());  // cleared to transparent
                pixel::CopyRect(canvas, l, rect, BoundsRect(l));
                l = std::move(canvas);
            } else {
                l = source;
                FillRect(l, left, top, right, bottom, 0xFF000000u, 0xFFFFFFFFu);
            }

            filters::RefractionFilter(l, l, *t, 0, refraction);

            const TAlphaColor opacity = k == 1 ? 255u : 50u;
            for (int y = 0; y < dest.Height() && y < l.Height(); ++y) {
                TAlphaColor* d = dest.ScanLine(y);
                const TAlphaColor* m = l.ScanLine(y);
                for (int x = 0; x < dest.Width() && x < l.Width(); ++x)
                    pixel::TBlendMode::NormalBlend(m[x], d[x], opacity);
            }
            pixel::CleanBitmap(dest);
        }
    }

    if (!intoAlpha) return;

    // FDest is replaced below: its pixels become the mask unless another
    // holder shares them.
    const TBitmap mask = run.FDest.use_count() == 1 ? std::move(*run.FDest) : *run.FDest;
    const TBitmap& edit = *run.FSourceEdit;
    const TPreviewGeometry& g = run.Geometry;
    if (!original) {
        run.FDest = std::make_shared<TBitmap>(source);
    } else if ((edit.Width() <= g.PreviewSize && edit.Height() <= g.PreviewSize) || run.WholePicture() || g.PW <= 0 ||
               g.PH <= 0) {
        run.FDest = std::make_shared<TBitmap>(edit);
    } else {
        auto crop = std::make_shared<TBitmap>(g.PW, g.PH);
        pixel::CopyRect(*crop, edit, BoundsRect(*crop), g.ValueSourceRect);
        run.FDest = crop;
    }
    pixel::MergeAlpha(mask, *run.FDest);
    pixel::CleanBitmap(*run.FDest);
    run.Layers.ClearBase(paper);
}

void RegisterWatercolorFrameStep(TStepRegistry& r) { r.Add("Watercolor Frame", ExeWatercolorFrame); }

}  // namespace chain::steps
