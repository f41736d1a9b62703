// The context a step adapter works in. The executor makes one per run and
// hands it to each adapter as `void ExeX(TStepRun&)`.
//
// An adapter reads its parameters from Controls by name, then RefreshFilter,
// then turns FSource (or FSource2) into FDest: FDest may be made to designate
// a new bitmap (the GPU-filter wrappers do). The bitmap FDest designates on
// entry is the previous result and may be shared: never write into it; make
// FDest a copy first (CopySourceToDest) or a new bitmap. It polls Stopped() after every
// Yield and returns at once when a stop was requested. Buffers and layers are
// in Layers, the preview crop in Geometry; Engine gives the run flags and the
// engine state (chain/engine_state.h) later adapters need (FlagBokeh, CodeTPack, TextureList...).
// Errors an adapter raises end the run; the executor reports them with the
// step's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chain/controls.h"
#include "chain/engine_host.h"
#include "chain/engine_state.h"
#include "chain/layers.h"
#include "chain/preview_geometry.h"
#include "platform/bitmap.h"

namespace chain {

struct TStepRun {
    TEngineState& Engine;
    TControls& Controls;
    TBitmapPtr& FSource;
    TBitmapPtr& FSource2;
    TBitmapPtr& FSourceEdit;
    TBitmapPtr& FDest;
    TLayers& Layers;
    TBitmapPtr& Tmp;
    TPreviewGeometry& Geometry;
    TRunMode Mode;
    TEngineHost& Host;
    std::string StepName;  // the running step's name

    bool Submission() const { return Mode == TRunMode::Submission; }
    bool WholePicture() const { return Mode != TRunMode::Preview; }  // FlagOutEdit

    // The selected step's values back into the controls (the executor's
    // RefreshFilter).
    void RefreshFilter();
    // A stop was requested (FlagEnd).
    bool Stopped() const;
    // Lets messages run once (ApplicationProcessMessages); true when a stop
    // was requested.
    bool YieldStopped();
    // FDest := a copy of FSource (FDest's own memory is reused when no one
    // else holds it).
    void CopySourceToDest();
    // FSource2: a copy of the step's input, made at the first call of the
    // step (steps read it before they change FSource).
    TBitmap& Source2();
    // A texture pack or a texture is missing: the run ends after this step
    // (FlagEnd and FlagStop) and the host opens the download page.
    void StopForDownload();

    // Size parameters scaled to the edited picture (see the free functions).
    float SetValue(float value) const;
    float SetValue10e(float value) const;
    int32_t SetValue100(float value) const;
    // Decodes a texture file into the bitmap; a file that is missing or
    // cannot be decoded is reported to the user and leaves the bitmap as it
    // was. True when loaded.
    bool LoadImage(const std::string& path, TBitmap& bitmap);
};

// The data folder (ToolsPath of the application), ending with a separator.
extern std::string ToolsPath;

// value x (min side of sourceEdit / 2200) in double, as a float; unchanged in
// a submission run. SetValue10e uses 220.
float SetValue(const TBitmap& sourceEdit, bool submission, float value);
float SetValue10e(const TBitmap& sourceEdit, bool submission, float value);
// Round(min side x value / 100 / 2), in every run mode.
int32_t SetValue100(const TBitmap& sourceEdit, float value);
// Round(min side of the bitmap x fraction).
int32_t CalcBorderSize(const TBitmap& bitmap, float fraction);

// A file name without folder: not empty, not "." or "..", no "/" or "\",
// no control character.
bool IsPlainFileName(std::string_view name);
// ToolsPath + "Data/Textures/" + name (the built-in textures of the editor).
std::string GetTexturePath(const std::string& name);
// GetTexturePath with the extension replaced by (or given) ".jpg"; empty
// for a name that is not a plain file name.
std::string SetFileName(const std::string& name);
// The message LoadImage shows for a texture it cannot load.
std::string TextureNotFoundMessage(const std::string& path);

// Clears the whole bitmap to background, then fills (x1, y1)-(x2, y2) with
// fill at full opacity, drawn over the cleared pixels. An empty bitmap or a
// reversed rectangle leaves only the clear.
void FillRect(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, platform::TAlphaColor background,
              platform::TAlphaColor fill);

}  // namespace chain
