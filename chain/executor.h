// The chain executor: runs the chain SourceList over a picture, step by
// step, on the user-interface thread, in one of three modes (preview on the
// crop, apply on the whole picture, submission on the dialog host's
// picture). It owns the controls model, the step codec, the chain model, the
// working bitmaps, the run flags, the layers and the preview geometry; what
// it does to windows goes through TEngineHost.
//
// Run requests a run in a named mode. It first sets FlagEnd := FlagRun (a
// request during a run asks that run to stop), then refuses, changing nothing else,
// while a run is active, while controls are being set by program
// (FlagRunStop), after the user's stop (FlagStop) or when the working picture
// is empty. An accepted run captures its mode, FlagPrevClick and "no undo
// point" in its own state, so later requests cannot change it. Preview and
// apply runs are handed to the host's Post and run in Execute; a submission
// run completes inside Run.
//
// The run flags are the engine's: it sets and clears them, windows read
// them and change them only through the methods below (Run, RequestStop,
// ClearStopRequest, HoldSubmission). Every run ends through one common tail,
// also when an adapter raises an error (reported to the user with the
// step's name); only that tail clears FlagRun and FlagGo.
//
// Lifetime: a posted Execute whose executor is gone does nothing. A close
// requested during a run stops it and is carried out after the tail.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chain/chain_model.h"
#include "chain/controls.h"
#include "chain/engine_host.h"
#include "chain/layers.h"
#include "chain/preset_reader.h"
#include "chain/preview_geometry.h"
#include "chain/step_line.h"
#include "chain/step_registry.h"
#include "chain/step_run.h"

namespace chain {

// What a run request did: whether it accepted the run and, for a run that ended
// inside the call (submission, or a host whose Post runs at once), whether
// it ended without a stop or an error.
struct TRunRequest {
    bool Accepted = false;
    bool Completed = false;
};

// The texts the executor writes.
namespace texts {
inline constexpr const char* Initialize = "Perform Stage : Initialize";
inline constexpr const char* StagePrefix = "Perform Stage : ";
inline constexpr const char* Finalize = "Perform Stage : Finalize";
inline constexpr const char* Nothing = "Nothing";
inline constexpr const char* GenerateCaption = "&Apply this filter settings to the image.";
inline constexpr const char* StopQuestion =
    "The filter process is not correctly finished.\n\rDo you want to interrupt this filter process?";
inline constexpr const char* DownloadCaption = "Download Texture Pack";
}  // namespace texts
// "Filter <" + clickHint + "> is running." (ExeFilter) and the same with a
// blank at the end (each step, MessagePanelCaption).
std::string RunningLabel(const std::string& clickHint);
std::string RunningCaption(const std::string& clickHint);
// ToolName for a step name: "Perform Stage : " + name, the final-stage and
// switched-off texts.
std::string ToolNameOf(const std::string& stepName);

class TExecutor {
public:
    // The registry and the host must outlive the executor. The host may be
    // changed later with SetHost.
    TExecutor(const TStepRegistry& registry, TEngineHost& host);
    ~TExecutor();
    TExecutor(const TExecutor&) = delete;
    TExecutor& operator=(const TExecutor&) = delete;

    TEngineHost& Host() { return *host_; }
    void SetHost(TEngineHost& host) { host_ = &host; }
    const TStepRegistry& Registry() const { return *registry_; }

    TControls Controls;
    TStepCodec Codec;
    TChainModel Chain;  // SourceList, the edit tree, FlagRunStop, FlagUndoRedo

    // Working bitmaps. FDest is pixel::FDest (the pixel passes read it).
    TBitmapPtr FSourceEdit = platform::MakeBitmap();  // the picture being edited
    TBitmapPtr FSource = platform::MakeBitmap();
    // FSource2 is a second copy of a step's input; a step reads it through
    // TStepRun::Source2, which makes the copy when Source2Pending is set.
    TBitmapPtr FSource2 = platform::MakeBitmap();
    bool Source2Pending = false;
    TBitmapPtr Preview = platform::MakeBitmap();   // the editor's preview bitmap
    TBitmapPtr Tmp = platform::MakeBitmap();       // scratch of some adapters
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

    // Progress bars of the main window (ProgressBar1 has maximum 50).
    int ProgressBar1 = 0, ProgressBar2 = 0, ProgressBar2Max = 0;
    static constexpr int ProgressBar1Max = 50;

    // The pauses between steps (ms); they go through platform::Pause while
    // serving events, and end early when a stop is requested.
    int PauseBeforeStep = 2000;  // apply runs
    int PauseAfterStep = 500;

    // Requests a run of SourceList in mode; filter names the filter shown
    // (kept as NameExe, which a rerun asks for again).
    TRunRequest Run(TRunMode mode, const std::string& filter = std::string());
    // The request of the controls and the edit tree: a run in the resting
    // mode (a submission while the wizard holds the engine, else a preview).
    TRunRequest ExeFilter(const std::string& name) { return Run(RestingMode(), name); }
    // Runs SourceList (only as a handed-over or submission run).
    void RunFilter();
    // The hand-over target: TimerCount := 0, RunFilter(); does nothing
    // unless a handed-over run waits.
    void Execute();
    // The selected step's values back into the controls, without its variant.
    void RefreshFilter();
    // Asks the user whether to stop; Yes stops the run that was asked about.
    void MessageStop();
    // ProgressBar1 += 5 (0 at its maximum), then messages run once.
    void ProgessBarStepUp();

    // Preview geometry on the edited picture.
    void SetPW_PH() { Geometry.SetPW_PH(*FSourceEdit); }
    TRectF SourceRect(const TBitmap& bitmap) { return Geometry.SourceRect(bitmap); }
    void InitPreview(bool draw);
    void SetSourceRect() { InitPreview(true); }

    // Loads a chain into the engine, as picking a preset does: an undo point
    // keeping the chain before, ClickHint, the step lines with the
    // final-stage line "QX=null" added when they have none, the texture
    // flags of the chain's steps (FlagTextureAIinList, FlagBokehTexInList)
    // and the edit tree on its first step. The preset-file form reads the
    // file first (LoadData): a file that fails or is refused changes no line,
    // but the undo point and ClickHint are already set, as the browser's
    // click does. Defined in chain/chain_load.cpp.
    TPresetLoad LoadChain(const std::string& presetPath, const std::string& clickHint);
    void LoadChain(const std::vector<std::string>& lines, const std::string& clickHint);

    // A run was requested and has not ended (FlagRun).
    bool Busy() const;
    // The mode of the active run; with none, Submission while the wizard
    // holds the engine; else nothing.
    std::optional<TRunMode> ActiveMode() const;
    // Stops a run (FlagEnd) when one is active.
    void RequestStop();
    // Drops a stop request left from an earlier run (FlagEnd := 0).
    void ClearStopRequest();
    // The submission wizard holds the engine in submission mode while it is
    // open (FlagOutEdit and FlagOutLibrary stay set between its runs, and
    // ExeFilter asks for submission runs); Release ends it.
    void HoldSubmission();
    void ReleaseSubmission();
    bool SubmissionHeld() const { return submissionHeld_; }
    // Runs fn now when idle, else after the common tail of the current run.
    void AfterRun(std::function<void()> fn);
    // The editor is closing: idle -> true (close now); during a run the run
    // is stopped, the close is carried out after the tail (host's
    // CarryOutClose) and false is returned.
    bool RequestClose();

    // View state of the controls (never written to step lines).
    bool ControlEnabled(const std::string& name) const;
    void SetControlEnabled(const std::string& name, bool enabled);

    // Step names of the last run that matched no adapter.
    const std::vector<std::string>& UnknownSteps() const { return unknownSteps_; }
    // Error messages of the last run (also shown through the host).
    const std::vector<std::string>& RunErrors() const { return runErrors_; }

    // A step context over this engine's state (what RunFilter hands each
    // adapter); lets tests and tools call one adapter directly.
    TStepRun StepRun(TRunMode mode, const std::string& stepName = std::string());

private:
    struct TRunState {
        TRunMode Mode = TRunMode::Preview;
        bool PrevClick = false;
        uint64_t Serial = 0;
    };
    void CommonTail();
    void AdoptChain(const std::vector<std::string>& lines);
    TRunMode RestingMode() const { return submissionHeld_ ? TRunMode::Submission : TRunMode::Preview; }
    // FlagOutEdit and FlagOutLibrary outside a run: the held submission or none.
    void SetRestingFlags();
    void PauseServing(int milliseconds);
    void ShowProgress();
    void SetChainButtons(bool enabled);
    void RunSteps(TStepRun& run, bool& normalEnd, bool& stopped);
    void ReportError(const std::string& step, const std::string& what);

    const TStepRegistry* registry_;
    TEngineHost* host_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    TRunState run_;
    uint64_t serial_ = 0;
    bool handedOver_ = false;  // a posted Execute waits
    bool running_ = false;     // RunFilter is inside its steps
    bool closePending_ = false;
    bool lastCompleted_ = false;
    bool submissionHeld_ = false;
    uint64_t lastFinished_ = 0;
    std::vector<std::function<void()>> afterRun_;
    std::vector<std::string> disabledControls_;
    std::vector<std::string> unknownSteps_;
    std::vector<std::string> runErrors_;
};

}  // namespace chain
