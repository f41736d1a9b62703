// The middle column of the filter editor (`VertScrollBox1`): one collapsible
// category section (`Expander` + index, collapsed at start) per section of
// the filter list, each with its list box (`ListBox` + index) of entries
// 108 x 80: the entry's icon from the icon sheet (or its own "@" picture)
// and its two caption lines; the item's data is the filter name
// (`TagString`). At most one entry over all sections is selected.
#pragma once

#include <QScrollArea>
#include <string>
#include <vector>

#include "app/editor/filter_list.h"

class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace app {

class TFilterListView : public QScrollArea {
    Q_OBJECT
public:
    explicit TFilterListView(const std::vector<TFilterListSection>& sections, QWidget* parent = nullptr);

    int SectionCount() const { return static_cast<int>(sections_.size()); }
    QWidget* Expander(int section) const { return sections_[section].Expander; }
    QListWidget* ListBox(int section) const { return sections_[section].List; }
    bool Expanded(int section) const;
    void SetExpanded(int section, bool expanded);

    // Deselects every entry of every section.
    void ClearSelection();
    // Selects the first entry named `name` and expands its section; the
    // section's index, -1 when no entry has that name.
    int SelectFilter(const std::string& name);
    // The names of the selected entries.
    std::vector<std::string> SelectedNames() const;
    // Scrolls so that the section's top is at the top of the view.
    void ScrollToSection(int section);
    // Lays out the expanded sections for a column this wide (FormResize).
    void Relayout(double columnWidth);

    // The icon of the icon sheet at an index (empty when the sheet is
    // missing) and the picture of an "@" entry.
    static QPixmap Icon(int index);
    static QPixmap Picture(const std::string& name);

Q_SIGNALS:
    // A user's click on an entry.
    void EntryClicked(QListWidget* listBox, QListWidgetItem* item);
    // A section was expanded or collapsed (ExpanderResize).
    void SectionResized();

private:
    struct TSection {
        QWidget* Expander = nullptr;
        QToolButton* Header = nullptr;
        QListWidget* List = nullptr;
        int Count = 0;
    };
    std::vector<TSection> sections_;
    double columnWidth_ = 345;
};

}  // namespace app
