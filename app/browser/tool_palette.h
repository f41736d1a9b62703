// The preset browser TToolPalette: a tool window with a search box (with its
// history) over one scrolling column of collapsible sections: "Search
// Result", "Last Used", "My Filters", then one per preset folder of the data
// folder and of the bonus-pack folder. Each section is a grid of tiles
// (thumbnail and two-line caption, 120 x 104); resting on a tile opens a
// pop-up with the preset's hint picture; a click loads the preset into the
// engine's chain (an undo point first), rebuilds the edit tree, and shows
// the filter editor, which previews it. Presets of the "Painterly" family are
// listed in their category sections too (the step is always available
// here). The rules without widgets are in
// app/browser/palette_logic.h. Created once at start-up (its creation advances the
// splash's bar by 40); SaveForm is its state save at shut-down.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/browser/palette_logic.h"
#include "app/common/timer.h"

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace chain {
class TExecutor;
}

namespace app {


// One collapsible section: a header button and its list of tiles.
class TPaletteSection : public QWidget {
public:
    TPaletteSection(const QString& name, const QString& caption, const QString& listName, QWidget* parent);
    QToolButton* Header = nullptr;
    QListWidget* List = nullptr;
    bool IsExpanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    std::function<void(TPaletteSection*)> OnExpandedChanged;

private:
    bool expanded_ = false;
};

class TToolPalette : public QWidget {
    Q_OBJECT
public:
    // `addSplashProgress` advances the start-up splash's bar (the program block
    // gives it; nothing when empty).
    explicit TToolPalette(std::function<void(int amount)> addSplashProgress, QWidget* parent = nullptr,
                          chain::TExecutor* engine = nullptr);
    ~TToolPalette() override;

    void FormCreate();
    void SaveForm();
    void RestoreForm();
    void ComboEdit1Change(bool withSender);
    void UpDateToolPal(bool idleCaption);
    void UpdateMru();
    void MRU_Add(const std::string& path);
    void FormResize();
    void ListBoxItemMouseMove(QListWidgetItem* item);
    void ListBoxItemClick(QListWidgetItem* item);
    void ClosePopup();
    void SetCaption(bool busy);
    // Activated during an apply run on the main picture: closes again.
    void FormActivate();
    // The first paint sets the idle caption once (FlagCapOk).
    void FormPaint();
    bool FlagCapOk = false;
    // A tile for a preset path in a list.
    QListWidgetItem* InitItem(const std::string& path, QListWidget* list);
    // What the program asks of the window: the tile area enabled (runs
    // disable it), the search box's text (the explorer's Find).
    void EnablePresetList(bool enabled);
    void SetSearchText(const std::string& text);

    // Components.
    QPushButton* Button1 = nullptr;
    QComboBox* ComboEdit1 = nullptr;
    QScrollArea* VertScrollBox1 = nullptr;
    QFrame* Popup1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* LabelHint = nullptr;
    TPaletteSection* ExpanderSearch = nullptr;
    TPaletteSection* ExpanderMru = nullptr;
    TPaletteSection* ExpanderTools = nullptr;
    std::vector<TPaletteSection*> Sections;  // every section, in order
    TTimer Timer1{1, false};
    TTimer Timer2{1, false};
    TTimer Timer3{100, false};

    // State.
    std::vector<std::string> FMRUFileNames;
    std::vector<std::string> FiltersListSearch;
    std::vector<std::string> History() const;
    std::string MRUFileName;
    bool FlagReview = false;
    bool FlagUpdate = false;
    bool FlagOnResize = false;
    bool FlagRunMRU = false;
    bool FlagFirstRun = true;
    TReviewCounter Review;
    // A click's review question is open (ListBoxItemClick).
    bool Clicking() const { return clicking_; }
    QListWidgetItem* ItemSav = nullptr;
    std::string DirPath;

    // Set by the program block.
    chain::TExecutor* Engine = nullptr;
    void SetEngine(chain::TExecutor* engine) { Engine = engine; }
    std::function<void()> ShowFilterEditor;
    std::function<void(bool enabled)> EnableFilterEditButton;
    // Shows the review invitation modally; true when the user took it up.
    std::function<bool()> ShowReview;
    std::function<void()> OpenBlog;
    std::function<void(const std::string& text)> ShowError;

    // The roots a search path is taken relative to.
    std::vector<std::string> SearchRoots() const;
    TPaletteSection* FindSection(const QString& name) const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TPaletteSection* AddSection(const QString& name, const QString& caption, const QString& listName);
    void ExpanderResize(TPaletteSection* section);
    void FillList(QListWidget* list, const std::vector<std::string>& paths);
    QVBoxLayout* column_ = nullptr;
    bool clicking_ = false;
    // The palette was closed while a click's review question was open.
    bool closedMeanwhile_ = false;
};

}  // namespace app
