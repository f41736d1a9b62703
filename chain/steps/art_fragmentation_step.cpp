// "Art Fragmentation": optionally alters the colours (overlay then screen of
// each pixel over itself), adjusts the levels, and frames the result with a
// border cut from a blurred picture: the picture after the levels ("Image
// Source", also when no item is chosen) or a buffer (that picture when the
// buffer is empty), brought to the step's size. Inside the border a stroke
// line of "Stroke : px" pixels, in "Stroke Color" or the border's inverted
// colours ("Auto Stroke"), and inside that the cut-out showing the picture.
//
// The cut-out loop includes the rows and columns size - bw, so the border
// keeps bw rows and columns at the top and left, bw - 1 at the bottom and
// right. A stop found at the start of a row of the colour, blend or frame
// passes ends the step with the partly processed picture.
#include <algorithm>

#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "pixel/alpha.h"
#include "pixel/blend_modes.h"
#include "pixel/levels.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"
#include "platform/thread_pool.h"

namespace chain::steps {

namespace {

using pixel::TBlendMode;
using platform::TAlphaColor;

// Rows of dest with the matching rows of over (same size); a stop found at
// the start of a row ends the pass and returns false, the rows before it
// done. Each pixel reads only itself and its partner, so bands of rows run on
// the workers (the yields stay on this thread, in row order).
template <typename TOp>
bool PairPass(TStepRun& run, TBitmap& dest, const TBitmap& over, TOp op)
{
    return pixel::PassRowsParallelWith(
        dest.Height(), [&run] { return run.YieldStopped(); },
        [&](int y) {
            TAlphaColor* d = dest.ScanLine(y);
            const TAlphaColor* s = over.ScanLine(y);
            for (int x = 0; x < dest.Width(); ++x) op(s[x], d[x]);
        });
}

}  // namespace

void ExeArtFragmentation(TStepRun& run)
{
    run.CopySourceToDest();
    TControls& c = run.Controls;
    const auto value = static_cast<float>(c.Value("Slider156"));
    const auto red = static_cast<float>(c.Value("Slider157"));
    const auto green = static_cast<float>(c.Value("Slider158"));
    const auto blue = static_cast<float>(c.Value("Slider159"));
    const auto border = static_cast<float>(c.Value("Slider160") / 100.0);
    const int64_t stroke = platform::Round(c.Value("Slider161") - 1.0);
    const double blur = c.Value("Slider162");
    const bool autoStroke = c.Checked("CheckBox30");
    const TAlphaColor strokeColor = c.Color("cb57");
    const bool alterColors = c.Checked("CheckBox31");
    const bool blendBorder = c.Checked("CheckBox32");
    const int index = c.ItemIndex("cbaf");
    const int buffer = BufferNumber(c.ItemText("cbaf"));
    run.RefreshFilter();

    TBitmap& dest = *run.FDest;
    const int64_t bw = CalcBorderSize(dest, border);

    if (alterColors) {
        // Each pixel over itself: the picture is its own partner.
        const bool done = PairPass(run, dest, dest, [](TAlphaColor s, TAlphaColor& d) {
            TBlendMode::OverlayBlend(s, d, 255);
            TBlendMode::ScreenBlend(s, d, 255);
        });
        pixel::CleanBitmap(dest);
        if (!done) return;
    }

    pixel::LevelsAdjustment(dest, value, red, green, blue);
    // Stopped: the frame would not be laid (its pass stops at its first row).
    if (run.Stopped()) return;

    // The border picture, at the step's size.
    TBitmapPtr frame;
    if (index > 0 && buffer != 0) {
        const TBitmapPtr& b = *run.Layers.Buffer(buffer);
        if (b && !b->IsEmpty()) frame = std::make_shared<TBitmap>(*b);
    }
    if (!frame) frame = std::make_shared<TBitmap>(dest);
    FitToSize(*frame, dest.Width(), dest.Height());
    if (blur != 0.0) pixel::GaussianBlur(frame, static_cast<float>(blur / 2.0), true);
    FitToSize(*frame, dest.Width(), dest.Height());

    if (blendBorder) {
        const bool done = PairPass(run, dest, *frame, [](TAlphaColor s, TAlphaColor& d) {
            TBlendMode::MultiplyBlend(s, d, 255);
            TBlendMode::SoftLightBlend(s, d, 255);
        });
        pixel::CleanBitmap(dest);
        if (!done) return;
    }

    // The cut-out and the stroke line.
    if (bw != 0) {
        TBitmap& f = *frame;
        const int64_t w = f.Width(), h = f.Height();
        // No yield inside: the rows are independent, cut on the workers.
        const int64_t rows = std::max<int64_t>(std::min(h - 1, h - bw) - bw + 1, 0);
        const auto cut = [&](int top, int bottom) {
            for (int64_t y = top; y < bottom; ++y) {
                TAlphaColor* row = f.ScanLine(static_cast<int>(y));
                for (int64_t x = bw; x <= w - bw && x < w; ++x) {
                    TAlphaColor& p = row[x];
                    if (y > bw + stroke && y < h - bw - stroke && x > bw + stroke && x < w - bw - stroke) {
                        p &= 0x00FFFFFFu;
                    } else if (autoStroke) {
                        p = (p & 0xFF000000u) | (~p & 0x00FFFFFFu);
                    } else {
                        p = strokeColor;
                    }
                }
            }
        };
        platform::ParallelForBlocks(static_cast<int>(bw), static_cast<int>(bw + rows), 64, cut);
        pixel::CleanBitmap(f);
    }

    PairPass(run, dest, *frame, [](TAlphaColor s, TAlphaColor& d) { TBlendMode::NormalBlend(s, d, 255); });
    pixel::CleanBitmap(dest);
}

void RegisterArtFragmentationStep(TStepRegistry& r) { r.Add("Art Fragmentation", ExeArtFragmentation); }

}  // namespace chain::steps
