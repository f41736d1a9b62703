// Buffer, layer and image-source steps: a chain keeps intermediate pictures
// in three buffers and builds a picture in layers (chain/layers.h).
//
// - "Copy to Buffer#n": the picture passes unchanged; buffer n keeps a copy.
// - "From Image Source" / "From Buffer#n": a new layer (opacity "Opacity : %",
//   mode "Blend Mode :"; a list with no chosen item blends as Normal) that
//   starts as the current picture or buffer n (the input when the buffer is
//   empty); the executor routes the following results into it.
// - "Mix From Buffer#n": the picture shaded by an embossed relief made of
//   buffer n (the input when empty), tiled (11 - size) times.
// - "Merge All": the layers composited over the base picture (the input
//   when there is none, outside a run). A stop
//   requested meanwhile does not cut the composite short (the stop is masked
//   during this flatten, as during the run's final one); the run then ends
//   after the step.
// - "Flip Horizontal" / "Flip Vertical": the picture mirrored.
#include <algorithm>
#include <utility>

#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "pixel/convolution.h"
#include "pixel/grey_keying.h"
#include "pixel/resize.h"
#include "pixel/texture_mapping.h"
#include "platform/numeric.h"
#include "platform/thread_pool.h"

namespace chain::steps {

namespace {

uint16_t Word(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

// A copy of buffer n, or of the step's input when that buffer is empty.
TBitmapPtr BufferOrInput(TStepRun& run, int n)
{
    const TBitmapPtr& buffer = *run.Layers.Buffer(n);
    if (buffer && !buffer->IsEmpty()) return std::make_shared<TBitmap>(*buffer);
    return std::make_shared<TBitmap>(*run.FSource);
}

// The new layer of "From Image Source" and "From Buffer#n"; FDest holds its
// first picture.
void AddLayer(TStepRun& run)
{
    const double opacity = run.Controls.Value("Slider92");
    const int mode = run.Controls.ItemIndex("cbBlendMode1");
    TBitmapLayer& layer = run.Layers.AddBitmapLayer();
    layer.MasterAlpha = static_cast<int32_t>(platform::Round(255.0 * opacity / 100.0));
    layer.BlendMode = mode < 0 ? 0 : mode;  // no chosen item: Normal
    run.RefreshFilter();
}

void CopyToBuffer(TStepRun& run, int n)
{
    run.CopySourceToDest();
    // The buffer shares the result's pixels: buffers are only read (copied
    // by the steps that use them), and no step writes its previous result
    // in place.
    *run.Layers.Buffer(n) = run.FDest;
    run.RefreshFilter();
}

void FromBuffer(TStepRun& run, int n)
{
    run.FDest = BufferOrInput(run, n);
    AddLayer(run);
}

}  // namespace

// Mirrors left to right, or top to bottom. Each row (each pair of rows) is
// its own work, so they go to the workers.
void FlipHorizontal(TBitmap& bitmap)
{
    platform::ParallelFor(0, bitmap.Height(), [&bitmap](int y) {
        platform::TAlphaColor* row = bitmap.ScanLine(y);
        std::reverse(row, row + bitmap.Width());
    });
}

void FlipVertical(TBitmap& bitmap)
{
    const int w = bitmap.Width(), h = bitmap.Height();
    platform::ParallelFor(0, h / 2, [&bitmap, w, h](int top) {
        std::swap_ranges(bitmap.ScanLine(top), bitmap.ScanLine(top) + w, bitmap.ScanLine(h - 1 - top));
    });
}

void ExeFromImageSource(TStepRun& run)
{
    run.CopySourceToDest();
    AddLayer(run);
}

void ExeCopyToBuffer1(TStepRun& run) { CopyToBuffer(run, 1); }
void ExeCopyToBuffer2(TStepRun& run) { CopyToBuffer(run, 2); }
void ExeCopyToBuffer3(TStepRun& run) { CopyToBuffer(run, 3); }
void ExeFromBuffer1(TStepRun& run) { FromBuffer(run, 1); }
void ExeFromBuffer2(TStepRun& run) { FromBuffer(run, 2); }
void ExeFromBuffer3(TStepRun& run) { FromBuffer(run, 3); }

void ExeMergeAll(TStepRun& run)
{
    run.CopySourceToDest();
    // Outside a run the base picture can be empty: the input stands in.
    TBitmapPtr& base = run.Layers.Base();
    if (!base || base->IsEmpty()) base = std::make_shared<TBitmap>(*run.FSource);
    run.Layers.FlattenLayers(*run.FDest, true);
}

void ExeFlipHorizontal(TStepRun& run)
{
    run.RefreshFilter();
    run.CopySourceToDest();
    FlipHorizontal(*run.FDest);
}

void ExeFlipVertical(TStepRun& run)
{
    run.RefreshFilter();
    run.CopySourceToDest();
    FlipVertical(*run.FDest);
}

void ExeTextureFromBuffer(TStepRun& run, uint8_t n)
{
    double relief = run.Controls.Value("Slider141");
    float intensity = F(run.Controls.Value("Slider143"));
    const int64_t direction = platform::Round(run.Controls.Value("Slider142"));
    const int64_t size = platform::Round(run.Controls.Value("Slider140"));
    const bool invert = run.Controls.Checked("CheckBox27");
    run.RefreshFilter();

    // FDest is made at the input's size just before the spread, which reads
    // only its size: no copy of the input is held through the relief.
    run.FDest = platform::MakeBitmap();
    TBitmapPtr map = BufferOrInput(run, n);
    const TBitmap& source = *run.FSource;
    if (!map->IsEmpty())
        pixel::ResizeB(*map, F(static_cast<double>(source.Width()) / map->Width()),
                       F(static_cast<double>(source.Height()) / map->Height()));
    pixel::EdgeEmbossLess2(*map, Word(platform::Round(200.0 * relief / 100.0)), Word(direction));
    // Stopped: the shading would stop at once and leave the input.
    if (run.Stopped()) {
        run.CopySourceToDest();
        return;
    }
    if (invert) pixel::Negative(map);
    const auto count = static_cast<int32_t>(11 - size);
    run.FDest = std::make_shared<TBitmap>(source.Width(), source.Height());
    // Spread frees the relief once read (a single tile takes its pixels);
    // map takes a copy of the input next.
    pixel::Spread(std::move(*map), *run.FDest, count, count, 0, 0);
    // The relief covers the picture exactly (Spread keeps FDest's size).
    FitToSize(*run.FDest, source.Width(), source.Height());

    *map = source;
    if (relief < 25.0) relief = 25.0;
    intensity = F(intensity - intensity * (intensity / (4.5 * relief)));
    pixel::MapTexture2(*map, *run.FDest, static_cast<float>(platform::Round(50.0 * intensity / 100.0)));
    run.FDest = map;
}

void ExeMixFromBuffer1(TStepRun& run) { ExeTextureFromBuffer(run, 1); }
void ExeMixFromBuffer2(TStepRun& run) { ExeTextureFromBuffer(run, 2); }
void ExeMixFromBuffer3(TStepRun& run) { ExeTextureFromBuffer(run, 3); }

void RegisterBufferLayerSteps(TStepRegistry& r)
{
    r.Add("From Image Source", ExeFromImageSource);
    r.Add("Copy to Buffer#1", ExeCopyToBuffer1);
    r.Add("Copy to Buffer#2", ExeCopyToBuffer2);
    r.Add("Copy to Buffer#3", ExeCopyToBuffer3);
    r.Add("From Buffer#1", ExeFromBuffer1);
    r.Add("From Buffer#2", ExeFromBuffer2);
    r.Add("From Buffer#3", ExeFromBuffer3);
    r.Add("Mix From Buffer#1", ExeMixFromBuffer1);
    r.Add("Mix From Buffer#2", ExeMixFromBuffer2);
    r.Add("Mix From Buffer#3", ExeMixFromBuffer3);
    r.Add("Merge All", ExeMergeAll);
    r.Add("Flip Horizontal", ExeFlipHorizontal);
    r.Add("Flip Vertical", ExeFlipVertical);
}

}  // namespace chain::steps
