#include "chain/executor.h"

#include "chain/bitmap_copy.h"

#include <algorithm>
#include <exception>

#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/services.h"
#include "platform/gpu/egl_context.h"
#include "platform/hooks.h"
#include "platform/rtl_random.h"

namespace chain {

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string RunningLabel(const std::string& clickHint) { return "Filter <" + clickHint + "> is running."; }
std::string RunningCaption(const std::string& clickHint) { return RunningLabel(clickHint) + " "; }

std::string ToolNameOf(const std::string& stepName)
{
    if (Contains(stepName, "*")) return texts::Nothing;
    if (Contains(stepName, "QX")) return texts::Finalize;
    if (stepName.empty()) return std::string();
    return texts::StagePrefix + stepName;
}

TExecutor::TExecutor(const TStepRegistry& registry, TEngineHost& host)
    : Codec(Controls), registry_(&registry), host_(&host)
{
    Codec.BindChainHost(Chain.Host);
    // A step loaded from the edit tree shows its filter in the windows.
    Chain.Host.LoadStep = [this, load = Chain.Host.LoadStep](const std::string& name, const std::string& line) {
        load(name, line);
        host_->StepLoaded(Codec.FilterName);
    };
    Chain.Host.ClearColorPick = [this] { host_->ClearColorPick(); };
    Chain.Host.ExeFilter = [this](const std::string& name) { ExeFilter(name); };
    Chain.Host.ReportError = [this](const std::string& message) { host_->ShowMessage(message); };
    if (!pixel::FDest) pixel::FDest = platform::MakeBitmap();
    pixel::RefreshFilter = [this] { RefreshFilter(); };
    pixel::ProgessBarStepUp = [this] { ProgessBarStepUp(); };
    // While a step waits for the GL thread (a driver compile, a band), the
    // user interface keeps running; stops are tested between the pieces.
    platform::GLWaitPump = [this] { host_->ProcessMessages(); };
}

TExecutor::~TExecutor()
{
    // A run handed over but never started ends with the engine.
    if (pixel::FlagRun && !running_) {
        pixel::FlagRun = 0;
        pixel::FlagOutEdit = 0;
    }
    // A held submission mode ends with the engine too.
    if (submissionHeld_ && !pixel::FlagRun) pixel::FlagOutEdit = 0;
    pixel::RefreshFilter = [] {};
    pixel::ProgessBarStepUp = [] {};
    platform::GLWaitPump = [] {};
}

TBitmapPtr& TEngineState::FDest()
{
    if (!pixel::FDest) pixel::FDest = platform::MakeBitmap();
    return pixel::FDest;
}

bool TExecutor::Busy() const { return pixel::FlagRun != 0; }

std::optional<TRunMode> TExecutor::ActiveMode() const
{
    if (pixel::FlagRun) return run_.Mode;
    if (submissionHeld_) return TRunMode::Submission;
    return std::nullopt;
}

void TExecutor::SetRestingFlags()
{
    pixel::FlagOutEdit = submissionHeld_ ? 1 : 0;
    FlagOutLibrary = submissionHeld_;
}

void TExecutor::HoldSubmission()
{
    submissionHeld_ = true;
    if (!pixel::FlagRun) SetRestingFlags();
}

void TExecutor::ReleaseSubmission()
{
    submissionHeld_ = false;
    if (!pixel::FlagRun) SetRestingFlags();
}

void TExecutor::ClearStopRequest() { pixel::FlagEnd = 0; }

TEngineStatus TExecutor::Status() const
{
    TEngineStatus s;
    s.Mode = ActiveMode();
    s.Busy = Busy();
    s.Requested = FlagGo;
    s.EditorShown = FlagFocused;
    s.UserStopped = FlagStop;
    s.ResultWaits = FlagDrawOK;
    s.Step = StepNumber;
    s.StepCount = StepCount;
    s.Bar1 = ProgressBar1;
    s.Bar2 = ProgressBar2;
    s.Bar2Max = ProgressBar2Max;
    s.Preset = ClickHint;
    s.Filter = NameExe;
    s.Tool = ToolName;
    s.Caption = MessagePanelCaption;
    s.TexturePack = CodeTPackEx;
    s.TextureAIMissing = FlagTextureAI;
    s.BokehTexMissing = FlagBokehTex;
    return s;
}

const TBitmap& TExecutor::Result() const
{
    static const TBitmap empty;
    return pixel::FDest ? *pixel::FDest : empty;
}

bool TExecutor::WholePictureRun() const { return pixel::FlagOutEdit != 0 || FlagOutLibrary; }

void TExecutor::EditorReopened()
{
    if (Busy()) return;
    ClearStopRequest();
    FlagStop = false;
    FlagOutLibrary = false;
    FlagPrevClick = false;
    FlagTextureAI = false;
    FlagBokehTex = false;
}

void TExecutor::SetWorkingPicture(const TBitmap& picture) { CopyInto(FSourceEdit, picture); }

void TExecutor::PreviewNewPreset(const TBitmap* picture, const std::string& filter)
{
    if (picture) SetWorkingPicture(*picture);
    if (!FSourceEdit->IsEmpty()) {
        InitPreview(true);
        CopyInto(FSource, *Preview);
        CopyInto(FSource2, *FSource);
    }
    ExeFilter(filter);
}

TRunRequest TExecutor::Apply()
{
    FlagStop = false;
    return Run(TRunMode::Apply);
}

TRunRequest TExecutor::RandomVariant(const std::string& filter)
{
    Codec.VariantX = platform::rtl::Random(10000);
    Chain.SetNode(1);
    Codec.SeedFromVariant();
    return ExeFilter(filter);
}

void TExecutor::SetCodeTPack(const std::string& code) { chain::CodeTPack = code; }

bool TExecutor::ZoomPreview(int size)
{
    Geometry.PreviewSize = size;
    if (FSourceEdit->IsEmpty()) return false;
    Preview->SetSize(size, size);
    SetSourceRect();
    Chain.FlagUndoRedo = true;
    return true;
}

const TBitmap& TExecutor::ShowUnprocessedCrop()
{
    if (Geometry.FlagMoveSrc) {
        Geometry.DrawCrop(*FSourceEdit, *Preview);
    } else {
        CopyInto(Preview, *FSourceEdit);
    }
    return *Preview;
}

const TBitmap& TExecutor::MovePreviewCrop(const TRectF& crop)
{
    Geometry.ValueSourceRect = crop;
    Geometry.DrawCrop(*FSourceEdit, *Preview);
    return *Preview;
}

TRunRequest TExecutor::PreviewReleased(const std::string& filter)
{
    CopyInto(FSource, *Preview);
    Chain.FlagUndoRedo = true;
    FlagPrevClick = true;
    return ExeFilter(filter);
}

void TExecutor::HoldSubmission(const TBitmap& picture)
{
    *FSourceSav = *FSourceEdit;
    HoldSubmission();
    *FSourceEdit = picture;
}

void TExecutor::ReleaseSubmission(bool restorePicture)
{
    ReleaseSubmission();
    if (!restorePicture) return;
    *FSourceEdit = *FSourceSav;
    FSourceSav->SetSize(10, 10);
}

bool TExecutor::BeginLivePoll()
{
    if (!FlagTaskRun || FlagPollRun) return false;
    FlagPollRun = true;
    ProgressBar1 += 5;
    if (ProgressBar1 >= kProgressBar1Max) ProgressBar1 = 0;
    return true;
}

void TExecutor::ShowProgress() { host_->SetProgress(ProgressBar1, ProgressBar2, ProgressBar2Max); }

void TExecutor::SetChainButtons(bool enabled)
{
    for (TEngineButton b : {TEngineButton::FUndo, TEngineButton::FRedo, TEngineButton::New, TEngineButton::Delete,
                            TEngineButton::Up, TEngineButton::Down})
        host_->SetButtonEnabled(b, enabled);
}

void TExecutor::InitPreview(bool draw)
{
    Geometry.InitPreview(*FSourceEdit, *Preview, draw);
    if (draw) host_->ShowPreview(*Preview);
}

TRunRequest TExecutor::Run(TRunMode mode, const std::string& name)
{
    // A request during a run asks it to stop; outside a run an old stop
    // request is dropped.
    pixel::FlagEnd = pixel::FlagRun;
    if (pixel::FlagRun || Chain.FlagRunStop || FlagStop || FSourceEdit->IsEmpty()) {
        // Refused: the running run keeps its own mode; nothing is left set
        // for a later run.
        if (pixel::FlagRun) {
            pixel::FlagOutEdit = run_.Mode != TRunMode::Preview;
            FlagOutLibrary = run_.Mode == TRunMode::Submission;
            FlagPrevClick = run_.PrevClick;
        } else {
            SetRestingFlags();
            FlagPrevClick = false;
        }
        Chain.FlagUndoRedo = false;
        return {};
    }

    run_ = TRunState{mode, FlagPrevClick, ++serial_};
    const bool noUndoPoint = Chain.FlagUndoRedo;
    unknownSteps_.clear();
    runErrors_.clear();
    lastCompleted_ = false;

    FlagGo = true;
    pixel::FlagRun = 1;
    pixel::FlagOutEdit = mode != TRunMode::Preview;
    FlagOutLibrary = mode == TRunMode::Submission;
    host_->RunStarted(mode);

    try {
        // A new preset chosen while the editor was hidden: set up its crop.
        if (!Geometry.FlagInitPreview && !FlagFocused && ClickHint != ClickHintSav) {
            InitPreview(true);
            CopyInto(FSource, *Preview);
            CopyInto(FSource2, *FSource);
            ClickHintSav = ClickHint;
        }

        ProgressBar1 = 0;
        ProgressBar2 = 0;
        ProgressBar2Max = static_cast<int>(Chain.SourceList.size());
        ShowProgress();

        if (mode == TRunMode::Apply) {
            host_->SetStatusLabels(texts::Initialize, RunningLabel(ClickHint));
            host_->SetButtonEnabled(TEngineButton::Generate, true);
        } else {
            host_->SetStatusLabels("", "");
            host_->SetButtonEnabled(TEngineButton::Generate, false);
            host_->SetButtonEnabled(TEngineButton::Library, false);
        }

        NameExe = name;

        // The selected step re-encoded from the controls (only while a filter
        // is shown: with none, the step keeps its line).
        if (!Codec.FilterName.empty()) Chain.SetNode(0);
        SetChainButtons(false);
        FlagAlpha = false;

        // The undo point keeps the chain of the previous run, and only when
        // this run changes it: a run of the same chain again (a slider's
        // timer, then its release) would leave an Undo that changes nothing.
        if (FlagFocused && !noUndoPoint && mode != TRunMode::Apply && Chain.TreeSourceList() != Chain.SourceList) {
            Chain.UndoState().BeginModify();
            Chain.UndoState().EndModify();
        }
        Chain.FlagUndoRedo = false;

        Chain.SetSourceList();
        // The bar advances once per line that is not switched off.
        ProgressBar2Max = std::max<int>(
            1,
            static_cast<int>(std::count_if(Chain.SourceList.begin(), Chain.SourceList.end(), [](const std::string& l) {
                return !Contains(TChainModel::LineName(TChainModel::StripLineQuotes(l)), "*");
            })));
        ShowProgress();
        Layers.EmptyBuffers();

        if (mode == TRunMode::Preview) {
            host_->SetBusyIndicator(true);
            if (!Geometry.FlagInitPreview) Geometry.InitPreview(*FSourceEdit, *Preview, false);
            if (Geometry.FlagMoveSrc) {
                Geometry.DrawCrop(*FSourceEdit, *Preview);
            } else {
                CopyInto(Preview, *FSourceEdit);
            }
            host_->ShowPreview(*Preview);
            // The first step's "previous result" is the crop itself.
            CopyInto(FDest(), *Preview);
        } else {
            CopyInto(FDest(), *FSourceEdit);
        }
        Layers.ClearLayers();
        // The base picture is the result so far, held by FDest (see Route).
        Layers.Follow(FDest());
        CodeTPackEx.clear();
    } catch (const std::exception& e) {
        ReportError(name, e.what());
        CommonTail();
        return {true, false};
    }

    const uint64_t serial = run_.Serial;
    if (mode == TRunMode::Submission) {
        RunFilter();
        return {true, lastFinished_ == serial && lastCompleted_};
    }
    host_->ProcessMessages();
    // Both flags live only inside a run; found set, they are stale.
    FlagTaskRun = false;
    FlagPollRun = false;
    if (mode == TRunMode::Apply) FlagTaskRun = true;
    handedOver_ = true;
    std::weak_ptr<int> alive = alive_;
    host_->Post([this, alive] {
        if (alive.lock()) Execute();
    });
    return {true, lastFinished_ == serial && lastCompleted_};
}

void TExecutor::Execute()
{
    if (!handedOver_ || running_) return;
    handedOver_ = false;
    pixel::TimerCount = 0;
    RunFilter();
}

TStepRun TExecutor::StepRun(TRunMode mode, const std::string& stepName)
{
    return TStepRun{*this,  Controls, FSource,  FSource2, FSourceEdit, FDest(),
                    Layers, Tmp,      Geometry, mode,     *host_,      stepName};
}

void TExecutor::RunFilter()
{
    if (!pixel::FlagRun || running_) return;
    running_ = true;
    TStepRun run = StepRun(run_.Mode);
    bool stopped = false;
    try {
        if (closePending_) {
            stopped = true;
        } else {
            if (pixel::Opaque(*FDest()))
                TmpAlpha = platform::MakeBitmap();
            else
                pixel::AlphaToGrayscale(*TmpAlpha, *FDest());
            FlagBokeh = false;
            bool normalEnd = true;
            RunSteps(run, normalEnd, stopped);
            // The last step's input is not needed past the step; over a
            // whole picture its memory is given back before the end.
            if (run_.Mode != TRunMode::Preview) {
                FSource = platform::MakeBitmap();
                FSource2 = platform::MakeBitmap();
            }
            if (normalEnd) {
                run.StepName = "Flatten";
                // The layers are composited even when a stop was requested.
                Layers.FlattenLayers(*FDest(), true);
                Layers.SetBase(platform::MakeBitmap(10, 10));
                if (run_.Mode == TRunMode::Preview && !pixel::FlagEnd) {
                    CopyInto(Preview, *FDest());
                    host_->ShowPreview(*Preview);
                }
                if (run_.Mode == TRunMode::Apply) {
                    pixel::MergeAlpha(*TmpAlpha, *FDest());
                    host_->ShowMainPicture(*FDest());
                    FlagDrawOK = true;
                }
            }
        }
    } catch (const TLayerMemoryExceeded& e) {
        StopForLayerMemory(e.what());
        stopped = true;
    } catch (const std::exception& e) {
        ReportError(run.StepName, e.what());
        stopped = true;
    } catch (...) {
        ReportError(run.StepName, "unknown error");
        stopped = true;
    }
    lastCompleted_ = !stopped && !pixel::FlagEnd && !FlagStop;
    lastFinished_ = run_.Serial;
    CommonTail();
}

void TExecutor::RunSteps(TStepRun& run, bool& normalEnd, bool& stopped)
{
    const TRunMode mode = run_.Mode;
    const std::vector<std::string> lines = Chain.SourceList;
    bool previewCurrent = true;  // Preview holds the routed result
    StepNumber = 0;
    StepCount = static_cast<int>(lines.size());
    if (!lines.empty() && TChainModel::LineName(TChainModel::StripLineQuotes(lines.back())) == "QX") --StepCount;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = TChainModel::StripLineQuotes(lines[i]);
        const std::string name = TChainModel::LineName(line);
        run.StepName = name;
        StepNumber = static_cast<int>(i) + 1;
        const bool off = Contains(name, "*");
        const bool last = i + 1 == lines.size();

        if (!last) {
            const bool saved = Chain.FlagRunStop;
            Chain.FlagRunStop = true;
            try {
                Codec.MacroToFilter(line, true);
            } catch (...) {
                Chain.FlagRunStop = saved;
                throw;
            }
            Chain.FlagRunStop = saved;
        }

        if (mode == TRunMode::Apply) {
            ToolName = ToolNameOf(name);
            if (!off) ++ProgressBar2;
            MessagePanelCaption = RunningCaption(ClickHint);
            host_->SetStatusLabels(ToolName + ". ", MessagePanelCaption);
            ShowProgress();
            if (!off) PauseServing(PauseBeforeStep);
        }

        // The final-stage line runs no adapter and leaves FDest as it is: its
        // input copies and its routing (FDest is already routed) are skipped.
        const bool finalStage = last && name == "QX" && registry_->Find(name) == nullptr;
        // FSource2 starts as FSource again; the few steps that read it make
        // the copy (TStepRun::Source2), the others never hold it.
        if (mode == TRunMode::Preview) {
            if (!finalStage) {
                // The base picture follows the input while Preview holds the
                // routed result; a stopped preview's Preview is older, and
                // the base is made from FDest before the step replaces it.
                if (!previewCurrent) Layers.Base();
                CopyInto(FSource, *Preview);
                Layers.FollowMoved(FDest(), FSource);
                FSource2 = platform::MakeBitmap();
                Source2Pending = true;
            }
        } else if (!finalStage) {
            // The input shares the previous result's pixels: no step writes
            // either in place (CopySourceToDest gives FDest pixels of its
            // own), so a result also held by a layer or a buffer is not
            // copied again.
            FSource = FDest();
            Layers.FollowMoved(FDest(), FSource);
            FSource2 = platform::MakeBitmap();
            Source2Pending = true;
        }

        if (off) {
            RefreshFilter();
            CopyInto(FDest(), *FSource);
        } else if (const TStepAdapter* adapter = registry_->Find(name)) {
            (*adapter)(run);
        } else if (!name.empty() && !(last && name == "QX")) {
            if (std::find(unknownSteps_.begin(), unknownSteps_.end(), name) == unknownSteps_.end()) {
                unknownSteps_.push_back(name);
                host_->UnknownStep(name);
            }
        }
        if (!FDest()) FDest() = platform::MakeBitmap();

        previewCurrent = mode == TRunMode::Preview && !pixel::FlagEnd;
        if (previewCurrent) {
            CopyInto(Preview, *FDest());
            host_->ShowPreview(*Preview);
        }
        if (!finalStage) Layers.Route(FDest());

        if ((pixel::FlagEnd && !run_.PrevClick) || closePending_) {
            stopped = true;
            normalEnd = mode != TRunMode::Preview;
            return;
        }
        if (mode == TRunMode::Preview && !run_.PrevClick && !Controls.Checked("AutoPreview")) {
            normalEnd = false;
            return;
        }
        if (mode == TRunMode::Apply) host_->ShowMainPicture(*FDest());
        if (!off) PauseServing(PauseAfterStep);
        pixel::TimerCount = 0;
    }
}

void TExecutor::PauseServing(int milliseconds)
{
    host_->ProcessMessages();
    int left = milliseconds;
    while (left > 0 && !pixel::FlagEnd) {
        const int slice = std::min(left, 50);
        platform::Pause(slice);
        left -= slice;
        host_->ProcessMessages();
    }
}

void TExecutor::CommonTail()
{
    TmpAlpha = platform::MakeBitmap();
    const TRunMode mode = run_.Mode;
    FlagPrevClick = false;
    host_->SetBusyIndicator(false);
    FlagTaskRun = false;
    Chain.FlagRunStop = false;
    FlagPollRun = false;
    SetChainButtons(true);
    pixel::FlagRun = 0;
    FlagGo = false;
    FlagStop = false;
    SetRestingFlags();
    host_->SetButtonEnabled(TEngineButton::Library, !(FlagTextureAIinList || FlagBokehTexInList));
    host_->SetButtonEnabled(TEngineButton::Generate, true);
    host_->RunEnded(mode);
    running_ = false;
    handedOver_ = false;

    std::vector<std::function<void()>> after;
    after.swap(afterRun_);
    for (auto& fn : after) fn();
    if (closePending_) {
        closePending_ = false;
        host_->CarryOutClose();
    }
}

void TExecutor::StopForLayerMemory(const std::string& message)
{
    // The layers and buffers are given back at once, and an apply run shows
    // the picture as it was before the run: nothing of the run is kept.
    Layers.ClearLayers();
    Layers.SetBase(platform::MakeBitmap());
    Layers.EmptyBuffers();
    if (run_.Mode == TRunMode::Apply) {
        FSource = platform::MakeBitmap();
        FSource2 = platform::MakeBitmap();
        host_->ShowMainPicture(*FSourceEdit);
    }
    runErrors_.push_back(message);
    host_->ShowMessage(message);
}

void TExecutor::ReportError(const std::string& step, const std::string& what)
{
    const std::string message =
        step.empty() ? "The filter process failed: " + what : "The step \"" + step + "\" failed: " + what;
    runErrors_.push_back(message);
    host_->ShowMessage(message);
}

void TExecutor::RefreshFilter()
{
    if (!FlagEdit) return;
    const bool saved = Chain.FlagRunStop;
    Chain.FlagRunStop = true;
    struct TRestore {
        bool& flag;
        bool value;
        ~TRestore() { flag = value; }
    } restore{Chain.FlagRunStop, saved};
    const int32_t sel = Chain.Selected;
    if (sel >= 0 && sel < static_cast<int32_t>(Chain.Items.size()) && !Chain.Items[sel].Text.empty()) {
        Codec.MacroToFilter(Chain.Items[sel].TagString, false);
        host_->ProcessMessages();
    }
}

void TExecutor::MessageStop()
{
    const uint64_t serial = run_.Serial;
    std::weak_ptr<int> alive = alive_;
    host_->Confirm(texts::StopQuestion, [this, alive, serial](bool yes) {
        if (!yes || !alive.lock()) return;
        // An answer that arrives after its run ended changes nothing.
        if (pixel::FlagRun && run_.Serial == serial) {
            pixel::FlagEnd = 1;
            FlagStop = true;
        }
    });
}

void TExecutor::ProgessBarStepUp()
{
    // The bar shows its full length while events are served, then starts
    // again.
    ProgressBar1 = std::min(ProgressBar1 + 5, kProgressBar1Max);
    ShowProgress();
    host_->ProcessMessages();
    if (ProgressBar1 == kProgressBar1Max) {
        ProgressBar1 = 0;
        ShowProgress();
    }
}

void TExecutor::RequestStop()
{
    if (pixel::FlagRun) pixel::FlagEnd = 1;
}

void TExecutor::AfterRun(std::function<void()> fn)
{
    if (!fn) return;
    if (pixel::FlagRun) {
        afterRun_.push_back(std::move(fn));
    } else {
        fn();
    }
}

bool TExecutor::RequestClose()
{
    if (!pixel::FlagRun) return true;
    pixel::FlagEnd = 1;
    closePending_ = true;
    return false;
}

bool TExecutor::ControlEnabled(const std::string& name) const
{
    return std::find(disabledControls_.begin(), disabledControls_.end(), name) == disabledControls_.end();
}

void TExecutor::SetControlEnabled(const std::string& name, bool enabled)
{
    if (ControlEnabled(name) == enabled) return;
    if (enabled) {
        disabledControls_.erase(std::find(disabledControls_.begin(), disabledControls_.end(), name));
    } else {
        disabledControls_.push_back(name);
    }
    host_->ControlEnabledChanged(name, enabled);
}

}  // namespace chain
