// The filter editor window TFilterGalleryForm, built by composition over the
// chain engine it is given; it lays out three columns:
//   left    the zoom buttons, the preview (TPreviewView) with its busy
//           indicator, the edit tree with its tool bar (TChainTreeView);
//   middle  the category sections of the filter list (TFilterListView);
//   right   "Apply", "Submit...", "Cancel", the filter combo `ComboBox`, the
//           98 parameter pages (TParameterPages; the "Random" buttons stand on
//           their pages) with the "Preview" box under them.
// The columns stand in the frame `Rectangle1` of the outer scroll box
// `ScrollBox1`.
// The controls controller (TControlsController) hears the controls model
// and requests the runs; the colour panel floats over the window.
//
// The program owns the engine and hands it to the window. What the engine
// shows in this window goes through the window's own part of the engine host
// (View: previews, the busy indicator, the run's buttons, the "Apply"
// caption, the re-run timer, the controls' enabled state, the deferred
// close), which the program adds to the engine's hosts; the rest (main
// picture, status, messages, the event loop) is other windows'.
//
// Runs are refused while the edited picture is empty (the executor's rule),
// so an editor shown after the picture was removed starts nothing.
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/timer.h"
#include "app/data/settings_file.h"
#include "chain/executor.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace app {

class TChainTreeView;
class TGradientClipboard;
class TGradientPopup;
class TPatternGrid;
class TColorPanel;
class TControlsController;
class TFilterListView;
class TParameterPages;
class TPreviewView;

class TFilterGalleryForm : public QWidget {
    Q_OBJECT
public:
    // The engine must outlive the window.
    explicit TFilterGalleryForm(chain::TExecutor& engine, QWidget* parent = nullptr);
    ~TFilterGalleryForm() override;

    chain::TExecutor& Engine() { return engine_; }
    // The window's part of the engine host (added by the program).
    chain::TEngineHost& View();
    // The window's bounds as the main window saves them ("fg." keys).
    TGeometry Geometry() const;
    // Restores the bounds from the settings file when "State" is 100.
    void RestoreForm();
    static double GetScreenScale();

    // What the program block sets.
    // The main window's working picture (FRawBitmap2 when reduced, else
    // FRawBitmap); null or empty when there is none.
    std::function<const platform::TBitmap*()> WorkingPicture;
    // Hides the preset browser (showing and "Apply"); enables its tiles
    // again ("Cancel").
    std::function<void()> HidePresetBrowser;
    std::function<void()> EnablePresetBrowser;
    // Apply: the main window shows the working picture, fits its picture
    // control to its area and keeps the size it had; the run's end gives it
    // back, and so does RestoreMainView when the run is refused.
    std::function<void(const platform::TBitmap& picture)> FitMainView;
    std::function<void()> RestoreMainView;
    // The random-gradient page of the dialog host for the gradient pop-up's
    // "Randomize" (nothing when cancelled or not set).
    std::function<std::optional<std::string>(const std::string& gradientText)> RandomizeGradient;
    // "Submit this filter to the Filter Library.": the dialog host's
    // submission wizard.
    std::function<void()> OpenSubmission;

    // The entry points of the other windows (a preset picked in the preset
    // browser loads through the engine's LoadChain). Step lines as a chain
    // (the engine's LoadChain: an undo point, the final-stage line added when
    // missing); the first step is loaded into the page. No run.
    void LoadStepLines(const std::vector<std::string>& lines, const std::string& clickHint);
    // Shows the window; a chain not previewed yet on this picture starts
    // its preview (FormShow). When already shown, previews again, names the
    // preset in the caption and comes in front with the keyboard focus (the
    // preset browser stays behind).
    void ShowAndPreview();

    // Handlers.
    void FormShow();
    void FormHide();
    void FormClose();
    bool FormCloseQuery();
    void FormResize(bool withSender);
    void ComboBoxChange(bool withSender);
    void ListBoxItemClick(QListWidget* listBox, QListWidgetItem* item);
    void SetPreviewSize(int size);  // btn2_1Click .. btn1_4Click
    void PreviewMouseDown(Qt::MouseButton button, QPointF p);
    void PreviewMouseMove(QPointF p);
    void PreviewMouseUp(Qt::MouseButton button, QPointF p);
    void PreviewMouseLeave();
    void ImagePickClick();
    void btnGenerateClick();
    void btnRandomClick();
    void btnLibraryClick();
    void btnCancelClick();
    void Timer5Timer(bool withSender);

    // Components (found by object name as well).
    TPreviewView* Preview = nullptr;
    TChainTreeView* EditTree = nullptr;
    TFilterListView* VertScrollBox1 = nullptr;
    TParameterPages* PageControl = nullptr;
    QComboBox* ComboBox = nullptr;
    QPushButton* btnGenerate = nullptr;
    QPushButton* btnLibrary = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnRandom = nullptr;  // the first of the pages' "Random" buttons
    std::vector<QPushButton*> RandomButtons;
    // The outer scroll box and the frame of the columns within it; the
    // frame is never smaller than 900 x 561, the window may be (down to
    // kSmallest*), and the scroll box then scrolls.
    static constexpr int kMinimumWidth = 900;
    static constexpr int kMinimumHeight = 561;
    static constexpr int kSmallestWidth = 320;
    static constexpr int kSmallestHeight = 240;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Rectangle1 = nullptr;
    QToolButton* ImagePick = nullptr;
    TColorPanel* PanelColor = nullptr;
    QWidget* Rectangle2 = nullptr;
    QWidget* Rectangle3 = nullptr;
    QWidget* Rectangle4 = nullptr;
    TTimer Timer5{50, false};
    TControlsController& Controller() { return *controller_; }
    // The gradient pop-up (one button beside each gradient editor) and the
    // watercolour pattern grid of the "Watercolor Pattern" page.
    TGradientPopup* GradientPopup() const { return gradientPopup_.get(); }
    TPatternGrid* PatternGrid() const { return patternGrid_.get(); }

    // State.
    bool FlagSelecItem = false;
    bool FlagPickColor = false;
    bool MouseDragging = false;
    QPointF OldMousePos;
    bool FlagOnResize = false;
    bool FlagFocusedShown() const { return engine_.Status().EditorShown; }
    // Holds the re-run timer while the program writes controls; a run
    // clears it.
    bool FlagTimer1Stop = false;
    bool RerunHeld() const { return FlagTimer1Stop; }
    void ReleaseRerunHold() { FlagTimer1Stop = false; }
    // Runs that reached the window's preview (ShowPreview calls) and runs
    // the engine accepted.
    int PreviewShows() const { return previewShows_; }
    int AcceptedRuns() const { return acceptedRuns_; }

    // The chosen filter (the combo's text).
    std::string ChosenFilter() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class TEditorView;
    void BuildLayout();
    // ComboBoxChange without the run: check box, colour panel, sections,
    // page, the codec's filter.
    void ShowFilter(const std::string& name, bool selectSection, bool scroll);
    void StartApply();
    // "Edit the filter parameters of : " and the preset previewed.
    void ShowPresetCaption();
    void EndColorPick();
    void DrawUnprocessedCrop();
    void RefreshTree();

    chain::TExecutor& engine_;
    std::unique_ptr<TEditorView> view_;
    std::unique_ptr<TControlsController> controller_;
    std::unique_ptr<TGradientClipboard> gradientClipboard_;
    std::unique_ptr<TGradientPopup> gradientPopup_;
    std::unique_ptr<TPatternGrid> patternGrid_;
    void HostGradientPopupAndPatternGrid();
    QGroupBox* GroupBox1 = nullptr;
    int previewShows_ = 0;
    int acceptedRuns_ = 0;
    bool closing_ = false;
};

}  // namespace app
