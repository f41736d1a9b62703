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
#include <algorithm>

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
#include "platform/thread_pool.h"

namespace chain::steps {

namespace {

using platform::TAlphaColor;

// The grey frame (one byte per pixel, the bitmap's width and height) into
// the bitmap's pixels, opaque.
void WriteFrame(TBitmap& bitmap, const std::vector<uint8_t>& frame)
{
    const int w = bitmap.Width();
    for (int y = 0; y < bitmap.Height(); ++y) {
        TAlphaColor* d = bitmap.ScanLine(y);
        const uint8_t* g = frame.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) d[x] = 0xFF000000u | g[x] * 0x010101u;
    }
}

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
    if (run.FSource->IsEmpty()) {
        run.CopySourceToDest();
        return;
    }
    const TBitmap& source = *run.FSource;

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
    // The previous result is not read: its memory is given back while the
    // texture is made.
    run.FDest = platform::MakeBitmap();

    std::vector<uint8_t> frame;
    int pitch = 0;
    {
        // The seamless texture, at the step's size, from the input or a
        // buffer; the layers need only its values for the refraction.
        std::vector<uint16_t> texture;
        {
            TBitmap seamless;
            const TBitmapPtr* b = index > 0 && buffer != 0 ? run.Layers.Buffer(buffer) : nullptr;
            if (b && *b && !(*b)->IsEmpty()) {
                TBitmap fitted = **b;
                FitToSize(fitted, W, H);
                pixel::MakeSeamless(fitted, seamless, 20, 20);
            } else {
                pixel::MakeSeamless(source, seamless, 20, 20);
            }
            texture = filters::RefractionValues(seamless);
        }
        const int32_t tw = W, th = H;  // the texture's size: the step's

        // The step's result starts black (opaque), with the input's layout.
        // Outside mask mode its pixels hold each layer while it is drawn.
        run.CopySourceToDest();
        run.FDest->Clear(0xFF000000u);
        pitch = run.FDest->Pitch();
        // The frame: every layer blended over opaque black keeps alpha 255
        // and three equal channels (the layers are grey and Normal treats the
        // channels alike), so one byte per pixel holds it.
        frame.assign(static_cast<size_t>(W) * H, 0);

        TBitmap& dest = *run.FDest;
        if (maskMode) {
            if (!run.Engine.TmpAlpha) run.Engine.TmpAlpha = platform::MakeBitmap();
            TBitmap& tmpAlpha = *run.Engine.TmpAlpha;
            tmpAlpha = dest;
            tmpAlpha.Clear(0xFFFFFFFFu);
            pixel::IntensityToAlpha(dest, tmpAlpha);
        }

        // In mask mode the layer is a bitmap of its own; otherwise it is drawn
        // in FDest's pixels.
        TBitmap maskLayer;
        TBitmap& l = maskMode ? maskLayer : dest;
        for (int64_t k = 1; k <= layers; ++k) {
            const double r1 = pixel::Rnd::Random();
            const double r2 = pixel::Rnd::Random();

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

            filters::RefractionFilterRolled(l,
                                            {.values = texture,
                                             .mapWidth = tw,
                                             .mapHeight = th,
                                             .dx = WatercolorFrameShift(tw, r1),
                                             .dy = WatercolorFrameShift(th, r2)},
                                            {.edgeAction = filters::transforms::ZERO, .amount = refraction});

            const TAlphaColor opacity = k == 1 ? 255u : 50u;
            platform::ParallelFor(0, std::min(H, l.Height()), [&](int y) {
                uint8_t* d = frame.data() + static_cast<size_t>(y) * W;
                const TAlphaColor* m = l.ScanLine(y);
                for (int x = 0; x < W && x < l.Width(); ++x) {
                    TAlphaColor b = 0xFF000000u | d[x] * 0x010101u;
                    pixel::TBlendMode::NormalBlend(m[x], b, opacity);
                    d[x] = static_cast<uint8_t>(b & 0xFFu);
                }
            });
            pixel::CleanRows(W, pitch, H, [&](int y) { return frame.data() + static_cast<size_t>(y) * W; });
        }
    }

    // The frame into FDest, unless it only limits the picture's alpha.
    if (!intoAlpha) {
        WriteFrame(*run.FDest, frame);
        return;
    }

    // The frame limits the alpha of the input or of the edited picture. FDest
    // (the last layer) is given back before that picture is copied.
    run.FDest = platform::MakeBitmap();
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
    TBitmap& target = *run.FDest;
    if (pitch == 4 * W && target.Pitch() == 4 * target.Width()) {
        // Unpadded rows: MergeAlpha with the frame as the grey mask, pixel by
        // pixel over the area the two have in common.
        for (int y = 0; y < H && y < target.Height(); ++y) {
            TAlphaColor* t = target.ScanLine(y);
            const uint8_t* limit = frame.data() + static_cast<size_t>(y) * W;
            for (int x = 0; x < W && x < target.Width(); ++x)
                if (limit[x] < pixel::AlphaComponent(t[x])) t[x] = pixel::SetAlpha(t[x], limit[x]);
        }
    } else {
        // Padded rows: the mask as a bitmap with the input's layout.
        TBitmap mask = TBitmap::WithPitch(W, H, pitch);
        mask.Clear(0xFF000000u);
        WriteFrame(mask, frame);
        pixel::MergeAlpha(mask, target);
    }
    pixel::CleanBitmap(target);
    run.Layers.ClearBase(paper);
}

void RegisterWatercolorFrameStep(TStepRegistry& r) { r.Add("Watercolor Frame", ExeWatercolorFrame); }

}  // namespace chain::steps
