/*
 * Builds the column of collapsible filter sections and answers questions about what is open or
 * selected in it. The constructor turns the section data into widgets once. After that sections_
 * holds the pointers to them, and the open state lives in each header button's checked flag. A
 * click on a header and a call from code both end in SetExpanded, which shows or hides the list
 * and then has Relayout fix the heights from the entry count and the last known column width.
 * Selection is kept by the list boxes themselves and found again through the filter name stored in
 * each item.
 */
#include "app/editor/filter_list_view.h"

#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// The pictures live in an object of the app library that nothing else
// references: registering them keeps it linked (outside any namespace, as
// the registration macro requires).
static void RegisterFilterIcons() { Q_INIT_RESOURCE(filter_icons); }

namespace app {

namespace {

const QPixmap& IconSheet()
{
    // Must run before the first load below, because the ":/" path resolves only once the resource
    // is registered.
    RegisterFilterIcons();
    // Loaded on the first call and then kept, so each icon is cut from the same pixmap instead of
    // decoding the file again.
    static const QPixmap sheet(":/filter-icons/IconsList.png");
    return sheet;
}

}  // namespace

// The sheet is a single column of icons, so the index selects a row. The bounds test asks for the
// whole row: index 2 needs a sheet at least three icon heights tall. An index outside the sheet
// gives an empty pixmap.
QPixmap TFilterListView::Icon(int index)
{
    const QPixmap& sheet = IconSheet();
    if (sheet.isNull() || index < 0 || (index + 1) * kIconHeight > sheet.height()) return QPixmap();
    return sheet.copy(0, index * kIconHeight, kIconWidth, kIconHeight);
}

QPixmap TFilterListView::Picture(const std::string& name)
{
    RegisterFilterIcons();
    return QPixmap(QString(":/filter-icons/%1.jpg").arg(QString::fromStdString(name)));
}

TFilterListView::TFilterListView(const std::vector<TFilterListSection>& sections, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName("VertScrollBox1");
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (size_t i = 0; i < sections.size(); ++i) {
        const TFilterListSection& s = sections[i];
        TSection section;
        section.Expander = new QWidget(content);
        section.Expander->setObjectName(QString("Expander%1").arg(i));
        auto* box = new QVBoxLayout(section.Expander);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        section.Header = new QToolButton(section.Expander);
        section.Header->setText(QString::fromStdString(s.Header));
        section.Header->setCheckable(true);
        section.Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        section.Header->setArrowType(Qt::RightArrow);
        section.Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        section.Header->setFocusPolicy(Qt::StrongFocus);
        box->addWidget(section.Header);
        section.List = new QListWidget(section.Expander);
        section.List->setObjectName(QString("ListBox%1").arg(i));
        section.List->setViewMode(QListView::IconMode);
        section.List->setResizeMode(QListView::Adjust);
        // Icon mode would otherwise let the user drag entries around; static movement pins them to
        // the grid.
        section.List->setMovement(QListView::Static);
        section.List->setGridSize(QSize(108, 80));
        section.List->setIconSize(QSize(kIconWidth, kIconHeight));
        section.List->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        section.List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        section.List->setSelectionMode(QAbstractItemView::SingleSelection);
        for (const TFilterListEntry& e : s.Entries) {
            const QString text = QString::fromStdString(e.Line1) + "\n" + QString::fromStdString(e.Line2);
            // Passing the list as parent appends the item and gives the list ownership of it.
            auto* item = new QListWidgetItem(text, section.List);
            item->setData(Qt::UserRole, QString::fromStdString(e.Name));
            // A picture name takes precedence; IconIndex is read only when that name is empty.
            item->setIcon(QIcon(e.Picture.empty() ? Icon(e.IconIndex) : Picture(e.Picture)));
            item->setSizeHint(QSize(108, 80));
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
        section.Count = static_cast<int>(s.Entries.size());
        // Matches the unchecked header and its right arrow, so a new section is consistently
        // collapsed without a call to SetExpanded.
        section.List->hide();
        box->addWidget(section.List, 1);
        // A section that is not visible takes no room in the column but still occupies its index,
        // so section numbers always match the input vector.
        section.Expander->setVisible(s.Visible);
        column->addWidget(section.Expander);
        // The handler captures the index and not a reference to the section, since sections_ can
        // reallocate while this loop is still adding to it.
        const int index = static_cast<int>(i);
        connect(section.Header, &QToolButton::toggled, this, [this, index](bool on) {
            SetExpanded(index, on);
            // Sent after SetExpanded, so listeners already find the new heights.
            Q_EMIT SectionResized();
        });
        connect(section.List, &QListWidget::itemClicked, this,
                [this, list = section.List](QListWidgetItem* item) { Q_EMIT EntryClicked(list, item); });
        sections_.push_back(section);
    }
    // Takes up the spare height below the last section, which keeps the sections packed at the
    // top.
    column->addStretch(1);
    // The layout has to be in place before this call, which also hands ownership of the content to
    // the scroll area.
    setWidget(content);
}

bool TFilterListView::Expanded(int section) const { return sections_[section].Header->isChecked(); }

// After a user's click the header already has the new state, so only the arrow, list and heights
// follow. Called from code, the header is switched here with its signals blocked; otherwise
// toggled would enter this method again and emit SectionResized. The index must be a valid
// section.
void TFilterListView::SetExpanded(int section, bool expanded)
{
    TSection& s = sections_[section];
    if (s.Header->isChecked() != expanded) {
        const QSignalBlocker block(s.Header);
        s.Header->setChecked(expanded);
    }
    s.Header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    s.List->setVisible(expanded);
    Relayout(columnWidth_);
}

void TFilterListView::ClearSelection()
{
    for (TSection& s : sections_) s.List->clearSelection();
}

// Searches in section order and compares the whole name, case included. Selections in other
// sections stay as they are, so a caller that wants a single one calls ClearSelection first.
int TFilterListView::SelectFilter(const std::string& name)
{
    const QString tag = QString::fromStdString(name);
    for (size_t i = 0; i < sections_.size(); ++i) {
        QListWidget* list = sections_[i].List;
        for (int r = 0; r < list->count(); ++r) {
            if (list->item(r)->data(Qt::UserRole).toString() != tag) continue;
            list->item(r)->setSelected(true);
            SetExpanded(static_cast<int>(i), true);
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<std::string> TFilterListView::SelectedNames() const
{
    std::vector<std::string> names;
    for (const TSection& s : sections_)
        for (QListWidgetItem* item : s.List->selectedItems())
            names.push_back(item->data(Qt::UserRole).toString().toStdString());
    return names;
}

void TFilterListView::ScrollToSection(int section)
{
    if (section < 0 || section >= SectionCount()) return;
    // Heights changed just before, for instance by SetExpanded, reach the child positions only
    // when the layout runs. Forcing it here keeps y() from returning the old position.
    widget()->layout()->activate();
    // The bar limits the value to its range, so a section near the end may stop below the top of
    // the view.
    verticalScrollBar()->setValue(sections_[section].Expander->y());
}

void TFilterListView::Relayout(double columnWidth)
{
    // Remembered so that SetExpanded can repeat the layout without being told the width.
    columnWidth_ = columnWidth;
    for (TSection& s : sections_) {
        if (!s.Header->isChecked()) {
            s.Expander->setFixedHeight(s.Header->sizeHint().height());
            continue;
        }
        const double h = SectionHeight(s.Count, columnWidth);
        // Rounded up so that no fraction of a pixel is cut off: 400.2 becomes 401. The height
        // covers the whole section, and the list gets what the header leaves.
        s.Expander->setFixedHeight(static_cast<int>(std::ceil(h)));
    }
}

}  // namespace app
