// The engine's own state: the working bitmaps, the run flags, the status
// texts and the counters, with their names from the executor's description.
// The executor keeps it private (it derives from it privately); the step
// adapters reach it through their context (TStepRun::Engine), as do tests,
// tools and benchmarks that prepare a run by hand (TExecutor::Internals).
// Windows never do: they read TExecutor::Status, read the run flags pixel
// declares (pixel::FlagEnd, FlagRun, FlagOutEdit, FlagPainterly,
// FlagRunPlasma) where they stand, and change either only through the
// executor's verbs (tests/layering_check.sh refuses app's writes).
#pragma once

#include <string>

#include "chain/layers.h"
#include "chain/preview_geometry.h"
#include "platform/bitmap.h"

namespace chain {

using platform::TBitmapPtr;

// The maximum of the main window's pass bar (ProgressBar1).
inline constexpr int kProgressBar1Max = 50;

class TEngineState {
public:
    virtual ~TEngineState() = default;

    // What adapters ask of the engine: the selected step's values back into
    // the controls, a step of the pass bar, a control's enabled state.
    virtual void RefreshFilter() = 0;
    virtual void ProgessBarStepUp() = 0;
    virtual void SetControlEnabled(const std::string& name, bool enabled) = 0;

    // Working bitmaps. FDest is pixel::FDest (the pixel passes read it).
    TBitmapPtr FSourceEdit = platform::MakeBitmap();  // the picture being edited
    TBitmapPtr FSource = platform::MakeBitmap();
    // FSource2 is a second copy of a step's input; a step reads it through
    // TStepRun::Source2, which makes the copy when Source2Pending is set.
    TBitmapPtr FSource2 = platform::MakeBitmap();
    bool Source2Pending = false;
    TBitmapPtr Preview = platform::MakeBitmap();  // the editor's preview bitmap
    TBitmapPtr Tmp = platform::MakeBitmap();      // scratch of some adapters
    // Grey alpha of the run's start; left empty when every pixel was opaque
    // (merging that alpha back would change no pixel).
    TBitmapPtr TmpAlpha = platform::MakeBitmap();
    TBitmapPtr FSourceSav = platform::MakeBitmap();  // the editor's own source, set aside
    TBitmapPtr& FDest();
    TLayers Layers;
    TPreviewGeometry Geometry;

    // Run flags of the engine (FlagEnd, FlagRun, FlagOutEdit, FlagPainterly
    // are pixel's; FlagRunStop and FlagUndoRedo are the chain model's).
    bool FlagGo = false;
    bool FlagStop = false;
    bool FlagPrevClick = false;
    bool FlagOutLibrary = false;
    bool FlagFocused = false;
    bool FlagEdit = true;
    bool FlagTaskRun = false;
    bool FlagPollRun = false;
    bool FlagDrawOK = false;
    // Per-run state of adapters.
    bool FlagAlpha = false;
    bool FlagBokeh = false;
    bool FlagShader = false;
    bool FlagOpaque = false;
    bool FlagTextureAI = false;
    bool FlagBokehTex = false;
    bool FlagTextureAIinList = false;
    bool FlagBokehTexInList = false;
    bool Painterly = true;  // the Painterly step is available

    std::string NameExe;
    std::string ClickHint, ClickHintSav;
    std::string CodeTPackEx;  // CodeTPack is chain::CodeTPack (chain/preset_reader.h)
    std::string ToolName, MessagePanelCaption;
    std::string TextureList =
        "emboss0002.jpg,emboss0003.jpg,emboss0004.jpg,emboss0005.jpg,emboss006.jpg,emboss009.jpg,emboss010.jpg,"
        "emboss011.jpg,emboss012.jpg,Glass007.jpg";

    // The step the last run reached (from 1) and its chain's step count
    // (the final-stage line not counted): where a stopped run stopped.
    int StepNumber = 0, StepCount = 0;

    // Progress bars of the main window (ProgressBar1 has maximum
    // kProgressBar1Max).
    int ProgressBar1 = 0, ProgressBar2 = 0, ProgressBar2Max = 0;

    // The pauses between steps (ms); they go through platform::Pause while
    // serving events, and end early when a stop is requested.
    int PauseBeforeStep = 2000;  // apply runs
    int PauseAfterStep = 500;
};

}  // namespace chain
