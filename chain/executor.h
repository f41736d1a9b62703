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
// ClearStopRequest, HoldSubmission). So are the random state (Rnd's seed
// and the noise tables, drawn anew by RandomVariant) and the texture-pack
// code (SetCodeTPack). The engine sets the chain model's hooks (Chain.Host)
// once, at its creation; what the edit tree's choice shows in a window goes
// through the engine host. Every run ends through one common tail, also
// when an adapter raises an error (reported to the user with the step's
// name); only that tail clears FlagRun and FlagGo.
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
#include "chain/engine_state.h"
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

// What the windows show of the engine.
struct TEngineStatus {
    std::optional<TRunMode> Mode;         // the active run's; Submission while the wizard holds the engine
    bool Busy = false;                    // a run was accepted and has not ended (FlagRun)
    bool Requested = false;               // a run was requested and has not ended (FlagGo)
    bool EditorShown = false;             // FlagFocused
    bool UserStopped = false;             // the user interrupted a run (FlagStop)
    bool ResultWaits = false;             // an applied result waits for "Validate" (FlagDrawOK)
    int Step = 0, StepCount = 0;          // where the last run reached (StepNumber of StepCount)
    int Bar1 = 0, Bar2 = 0, Bar2Max = 0;  // ProgressBar1, ProgressBar2 and its maximum
    std::string Preset;                   // ClickHint
    std::string Filter;                   // NameExe
    std::string Tool;                     // ToolName
    std::string Caption;                  // MessagePanelCaption
    std::string TexturePack;              // CodeTPackEx
    // A step asked for a download of its own texture (FlagTextureAI, FlagBokehTex).
    bool TextureAIMissing = false, BokehTexMissing = false;
};

class TExecutor : private TEngineState {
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

    // What the windows show of the engine, read at once.
    TEngineStatus Status() const;
    // The picture being edited, the preview bitmap, the result of the last
    // run (FDest) and the preview crop, read-only.
    const TBitmap& WorkingPicture() const { return *FSourceEdit; }
    const TBitmap& PreviewPicture() const { return *Preview; }
    const TBitmap& Result() const;
    const TPreviewGeometry& PreviewGeometry() const { return Geometry; }
    // An apply or a submission run is active, or the submission wizard holds
    // the engine (FlagOutEdit or FlagOutLibrary): the editor's preview and
    // controls request nothing then.
    bool WholePictureRun() const;
    // The state itself, for tests, tools and benchmarks that prepare a run
    // by hand (the layering check keeps the windows off it).
    TEngineState& Internals() { return *this; }

    // ---- What the user did ----
    // The editor window was shown or hidden (FlagFocused).
    void EditorShown(bool shown) { FlagFocused = shown; }
    // The editor was shown with no run active: the stops, the download
    // requests and the submission mode of earlier runs are forgotten.
    void EditorReopened();
    // The editor was closed: no filter is shown (NameExe).
    void EditorClosed() { NameExe.clear(); }
    // A preset was loaded that the editor has not shown yet (ClickHint
    // differs from ClickHintSav).
    bool NewPresetLoaded() const { return ClickHint != ClickHintSav; }
    // The editor shows a new preset: the picture (when given) becomes the
    // working picture, the crop is prepared and drawn, and the chain is
    // previewed with `filter` shown.
    void PreviewNewPreset(const TBitmap* picture, const std::string& filter);
    // The editor was shown on the preset it showed before: the next run
    // prepares the crop again (FlagInitPreview).
    void PreviewCropStale() { Geometry.FlagInitPreview = false; }
    // The editor shows the loaded preset (ClickHintSav := ClickHint).
    void PresetShown() { ClickHintSav = ClickHint; }
    // A picture was opened, pasted or taken over: the editor previews the
    // preset on it again when it is shown.
    void NewPictureLoaded() { ClickHintSav.clear(); }
    // The picture being edited := a copy of picture.
    void SetWorkingPicture(const TBitmap& picture);
    // The applied result was validated or replaced: nothing waits for
    // "Validate" (FlagDrawOK).
    void AppliedResultDone() { FlagDrawOK = false; }
    // The user's stop (FlagStop) is forgotten: a texture was installed, the
    // update check starts, another source picture was chosen.
    void ForgetUserStop() { FlagStop = false; }
    // "Apply": the user's stop is forgotten and an apply run requested.
    TRunRequest Apply();
    // A "Random" button: VariantX := the run-time library's Random(10000);
    // the controls and that variant are written into the selected step (no
    // step selected: into no line); Rnd's RandSeed := Round(VariantX x
    // VariationX / 1000) and the random key and noise tables are redrawn from
    // it; then the chain runs as ExeFilter(filter) asks.
    TRunRequest RandomVariant(const std::string& filter);
    // The texture-pack code the download page fetches (chain::CodeTPack):
    // the library update names its own.
    void SetCodeTPack(const std::string& code);
    // The zoom buttons: PreviewSize := size; with a picture the crop is
    // prepared again and drawn and the next run records no undo point
    // (false without a picture).
    bool ZoomPreview(int size);
    // The crop drawn unprocessed into the preview bitmap (a press on the
    // preview, colour picking); the crop dragged to `crop` and drawn.
    const TBitmap& ShowUnprocessedCrop();
    const TBitmap& MovePreviewCrop(const TRectF& crop);
    // A release on the preview: the chain previews whole from the crop
    // shown (FlagPrevClick), without an undo point.
    TRunRequest PreviewReleased(const std::string& filter);
    // The submission wizard holds the engine with its picture in place of
    // the working picture (set aside in FSourceSav); the release puts the
    // working picture back when restorePicture.
    void HoldSubmission(const TBitmap& picture);
    void ReleaseSubmission(bool restorePicture);

    // ---- The live preview of an apply run (the progress hook) ----
    // An apply run polls (FlagTaskRun without FlagOutLibrary); a poll is
    // being drawn (FlagPollRun).
    bool LiveRun() const { return FlagTaskRun && !FlagOutLibrary; }
    bool Polling() const { return FlagPollRun; }
    // PollPort's start: false when no apply run polls or a poll is being
    // drawn; else FlagPollRun is set and the pass bar steps by 5 (0 at its
    // maximum). EndLivePoll clears FlagPollRun on every way out.
    bool BeginLivePoll();
    void EndLivePoll() { FlagPollRun = false; }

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
    void RefreshFilter() override;
    // Asks the user whether to stop; Yes stops the run that was asked about.
    void MessageStop();
    // ProgressBar1 += 5 (0 at its maximum), then messages run once.
    void ProgessBarStepUp() override;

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
    void SetControlEnabled(const std::string& name, bool enabled) override;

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
    // A layer that would not fit in memory ends the run with its message.
    void StopForLayerMemory(const std::string& message);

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
