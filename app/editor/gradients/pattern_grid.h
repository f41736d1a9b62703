// The watercolour pattern grid of the "Watercolor Pattern" page: the page's
// picture of the chosen pattern ("ImagePattern", 81 x 50) and the grid
// "ListBox3" of the 44 pattern thumbnails (4 columns, shown at 1.5 times
// their size, the pattern's name as hint) that a click on the picture opens
// just left of the parameter column. The pattern is the list control "cbwp"
// of the controls model: a click in the grid writes it as the user's write
// (the controls controller re-runs the preview at once; choosing the pattern
// already chosen changes nothing and runs nothing), and every change of
// "cbwp", the program's too (a step line applied), closes the grid and shows
// the chosen thumbnail.
#pragma once

#include <QObject>
#include <string>

#include "chain/controls.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QWidget;

namespace app {

class TPatternGrid : public QObject {
    Q_OBJECT
public:
    // `gridParent`: the window the grid floats in; `pageParent`: the page
    // that holds the picture.
    TPatternGrid(chain::TControls& controls, QWidget* gridParent, QWidget* pageParent);
    ~TPatternGrid() override;

    // Fills the grid from "PatternList" and shows the chosen pattern.
    void InitPattern();
    // Sets up one grid item: thumbnail, hint and tag of pattern `index`.
    void InitItem(const std::string& name, QListWidgetItem* item, int index);
    // Opens the grid so that its right edge lies at `columnX` (the x of the
    // parameter column in the grid's parent).
    void cbwpClick(int columnX);
    // A click on grid item `index`.
    void ListBoxItemPClick(int index);
    // Closes the grid (also a click on a page's background).
    void CloseGrid();

    bool FlagListBox3 = false;
    QListWidget* ListBox3 = nullptr;
    QLabel* ImagePattern = nullptr;
    // The x where cbwpClick opens the grid when the picture is clicked.
    int ColumnX = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cbwpChange();
    void ShowThumbnail(int index);
    chain::TControls& controls_;
    int handler_ = 0;
};

}  // namespace app
