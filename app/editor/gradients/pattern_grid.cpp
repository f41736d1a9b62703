/*
 * Keeps a floating grid of pattern thumbnails and the page's preview picture in step with one list
 * control of the model. Clicking the picture opens the grid, and clicking an item closes it and
 * writes the index to the model. Changes of that control come back through the handler registered
 * in the constructor, which updates picture and grid row. InitPattern has to be called to fill the
 * grid.
 */
#include "app/editor/gradients/pattern_grid.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>

#include "app/data/app_pictures.h"

namespace app {

namespace {
constexpr const char* kPatternControl = "cbwp";
constexpr double kGridScale = 1.5;
constexpr int kItemWidth = 80, kItemHeight = 60, kColumns = 4;
}  // namespace

TPatternGrid::TPatternGrid(chain::TControls& controls, QWidget* gridParent, QWidget* pageParent) : controls_(controls)
{
    ListBox3 = new QListWidget(gridParent);
    ListBox3->setObjectName("ListBox3");
    ListBox3->setViewMode(QListView::IconMode);
    ListBox3->setMovement(QListView::Static);
    ListBox3->setResizeMode(QListView::Adjust);
    ListBox3->setAlternatingRowColors(true);
    const int cell = static_cast<int>(kItemWidth * kGridScale);
    const int cellH = static_cast<int>(kItemHeight * kGridScale);
    ListBox3->setIconSize(QSize(static_cast<int>(kPatternThumbWidth * kGridScale), static_cast<int>(kPatternThumbHeight * kGridScale)));
    ListBox3->setGridSize(QSize(cell, cellH));
    // Cells are 120 x 90, so the grid measures 504 x 450: four columns and five rows, with the
    // rest reached by scrolling. Without the extra 24 pixels, the frame and scroll bar would eat
    // into the fourth column.
    ListBox3->setFixedSize(cell * kColumns + 24, cellH * 5);
    ListBox3->hide();

    ImagePattern = new QLabel(pageParent);
    ImagePattern->setObjectName("ImagePattern");
    ImagePattern->setFixedSize(81, 50);
    ImagePattern->setScaledContents(true);
    ImagePattern->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the release is caught in eventFilter.
    ImagePattern->installEventFilter(this);

    connect(ListBox3, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ListBoxItemPClick(item->data(Qt::UserRole).toInt()); });
    handler_ = controls_.Connect([this](const chain::TControl& c, chain::TWriter) {
        if (c.Name == kPatternControl) cbwpChange();
    });
}

// The handler captures this, so it must be removed before the object goes.
TPatternGrid::~TPatternGrid() { controls_.Disconnect(handler_); }

void TPatternGrid::InitPattern()
{
    ListBox3->clear();
    const std::vector<std::string> names = PatternList();
    for (size_t i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem;
        InitItem(names[i], item, static_cast<int>(i));
        ListBox3->addItem(item);
    }
    // With nothing chosen the first pattern is displayed, but the model is not written. Setting
    // the row does not emit itemClicked either.
    const int chosen = controls_.ItemIndex(kPatternControl);
    ShowThumbnail(chosen < 0 ? 0 : chosen);
    ListBox3->setCurrentRow(chosen < 0 ? 0 : chosen);
}

void TPatternGrid::InitItem(const std::string& name, QListWidgetItem* item, int index)
{
    item->setIcon(QIcon(QPixmap::fromImage(PatternThumbnail(index))));
    item->setToolTip(QString::fromStdString(name));
    // This index is what the itemClicked handler reads back.
    item->setData(Qt::UserRole, index);
    item->setData(Qt::UserRole + 1, QString::fromStdString(name));
    item->setSizeHint(QSize(static_cast<int>(kItemWidth * kGridScale), static_cast<int>(kItemHeight * kGridScale)));
}

void TPatternGrid::cbwpClick(int columnX)
{
    // Aligns the right edge: columnX 700 minus the width of 504 puts the grid at x 196.
    ListBox3->move(columnX - ListBox3->width(), ListBox3->y());
    ListBox3->show();
    ListBox3->raise();
    FlagListBox3 = true;
}

// Closes the grid and updates the picture itself, because writing the pattern already chosen
// changes nothing and cannot be relied on to reach cbwpChange. For a new pattern, cbwpChange
// merely repeats these steps with the same index.
void TPatternGrid::ListBoxItemPClick(int index)
{
    CloseGrid();
    ListBox3->setCurrentRow(index);
    ShowThumbnail(index);
    controls_.SetItemIndex(kPatternControl, index, chain::TWriter::User);
}

void TPatternGrid::CloseGrid()
{
    ListBox3->hide();
    FlagListBox3 = false;
}

void TPatternGrid::cbwpChange()
{
    CloseGrid();
    const int index = controls_.ItemIndex(kPatternControl);
    // With no pattern chosen the grid still closes, but the last picture and row remain.
    if (index < 0) return;
    ShowThumbnail(index);
    ListBox3->setCurrentRow(index);
}

void TPatternGrid::ShowThumbnail(int index)
{
    const QImage thumb = PatternThumbnail(index);
    ImagePattern->setPixmap(thumb.isNull() ? QPixmap() : QPixmap::fromImage(thumb));
}

bool TPatternGrid::eventFilter(QObject* watched, QEvent* event)
{
    // ColumnX must have been set by the owner before this click. The event is passed on
    // afterwards, so the label still handles it.
    if (watched == ImagePattern && event->type() == QEvent::MouseButtonRelease) cbwpClick(ColumnX);
    return QObject::eventFilter(watched, event);
}

}  // namespace app
