/*
 * Builds the preset browser window and loads the preset that the user clicks into the engine.
 * FormCreate turns the global preset list into collapsible sections of tiles. After that,
 * searching, opening a section or recording a used preset refills or toggles sections and ends in
 * FormResize, which sets every section's height. A click passes the tile's stored path to the
 * engine, reports a refusal or failure, and leaves the Last Used update to Timer3. FlagUpdate
 * keeps the hover pop-up away while lists are rebuilt, while FlagRunMRU, FlagOnResize and
 * clicking_ make clicks be refused. The history, the last-used list and the review flag are read
 * once in FormCreate and written back when the window closes.
 */
#include "app/browser/tool_palette.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QPointer>
#include <QEvent>
#include <QFontMetrics>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "app/data/paths.h"
#include "app/common/program_codes.h"
#include "app/data/settings_file.h"
#include "chain/executor.h"
#include "chain/preset_reader.h"
#include "pixel/services.h"

namespace app {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kHintRole = Qt::UserRole + 2;
constexpr int kLine1Role = Qt::UserRole + 3;
constexpr int kLine2Role = Qt::UserRole + 4;

const char* const kRefusedText =
    "This version of Corvanta Solvendra\n\ris not compatible with this filter.\n\rPlease, update your software.";

// The JPEG thumbnail at the head of a preset file (the decoder stops at the
// end of the JPEG). A null image when the head does not decode.
QImage PresetThumbnail(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // A file that cannot be opened, or one above the preset size limit, gives a null image, and
    // InitItem then leaves the tile without an icon. The size test comes before readAll, so an
    // oversized file is never read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > chain::kMaxPresetFileBytes) return QImage();
    return QImage::fromData(file.readAll(), "JPG");
}

// Appends "/" only where it is needed: "a" becomes "a/", "a/" stays as it is, and an empty string
// stays empty rather than turning into the root folder.
std::string WithSlash(std::string s)
{
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

}  // namespace

// Stacks a checkable header above a tile list that starts hidden. The object names matter beyond
// styling, because FindSection looks sections up by them. All child widgets are owned through
// their Qt parents.
TPaletteSection::TPaletteSection(const QString& name, const QString& caption, const QString& listName,
                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Header = new QToolButton(this);
    Header->setObjectName(name + "Header");
    Header->setText(caption);
    Header->setCheckable(true);
    Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Header->setArrowType(Qt::RightArrow);
    Header->setFixedHeight(kCollapsedHeight);
    Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Header->setStyleSheet("QToolButton { color: white; background: #262626; border: none; text-align: left; }");
    List = new QListWidget(this);
    List->setObjectName(listName);
    List->setViewMode(QListView::IconMode);
    List->setMovement(QListView::Static);
    List->setResizeMode(QListView::Adjust);
    List->setGridSize(QSize(kTileWidth, kTileHeight));
    List->setIconSize(QSize(60, 64));
    List->setWordWrap(true);
    // Without mouse tracking, itemEntered would fire only while a mouse button is held, and
    // hovering would not open the pop-up.
    List->setMouseTracking(true);
    List->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    List->setStyleSheet("QListWidget { background: #191919; color: white; border: none; }");
    List->hide();
    column->addWidget(Header);
    column->addWidget(List);
    // Runs when the user toggles the header. SetExpanded called from code blocks this signal, so
    // OnExpandedChanged does not fire then, and such callers run ExpanderResize or FormResize
    // themselves.
    connect(Header, &QToolButton::toggled, this, [this](bool on) {
        if (on == expanded_) return;
        SetExpanded(on);
        if (OnExpandedChanged) OnExpandedChanged(this);
    });
}

// Changes the state, the arrow and the list's visibility, but sets the height only when
// collapsing. The expanded height depends on the tile count and the window width, so a caller that
// expands a section must follow with FormResize.
void TPaletteSection::SetExpanded(bool expanded)
{
    expanded_ = expanded;
    {
        // The header's check mark is brought into line without sending toggled, so a change made
        // by code is not taken for a user's click.
        const QSignalBlocker block(Header);
        Header->setChecked(expanded);
    }
    Header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    List->setVisible(expanded);
    if (!expanded) setFixedHeight(kCollapsedHeight);
}

// Builds the widgets first, then the signal and timer handlers, and calls FormCreate last, because
// that fills the combo box, adds sections to the scroll area and starts Timer2. The engine pointer
// may be null, and the click handler tests it before use.
TToolPalette::TToolPalette(std::function<void(int amount)> addSplashProgress, QWidget* parent,
                           chain::TExecutor* engine)
    : QWidget(parent, Qt::Tool), Engine(engine)
{
    setObjectName("ToolPalette");
    setWindowTitle("ToolPalette");
    resize(740, 480);
    setStyleSheet("#ToolPalette, #Rectangle1, #Rectangle3, #ScrollContent { background: #191919; }");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget(this);
    top->setObjectName("Rectangle3");
    top->setFixedHeight(25);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    Button1 = new QPushButton("Close", top);
    Button1->setObjectName("Button1");
    Button1->setFixedSize(65, 25);
    ComboEdit1 = new QComboBox(top);
    ComboEdit1->setObjectName("ComboEdit1");
    ComboEdit1->setEditable(true);
    // Enter must not add the text by itself; AddSearchHistory decides the order and length of the
    // history.
    ComboEdit1->setInsertPolicy(QComboBox::NoInsert);
    ComboEdit1->setFixedHeight(25);
    row->addWidget(Button1);
    row->addSpacing(15);
    row->addWidget(ComboEdit1, 1);
    column->addWidget(top);
    VertScrollBox1 = new QScrollArea(this);
    VertScrollBox1->setObjectName("VertScrollBox1");
    VertScrollBox1->setWidgetResizable(true);
    VertScrollBox1->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(VertScrollBox1);
    content->setObjectName("ScrollContent");
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 20, 0);
    column_->setSpacing(0);
    // The stretch takes the spare height, so the sections stay packed at the top. AddSection
    // relies on it being the last entry of the layout.
    column_->addStretch(1);
    VertScrollBox1->setWidget(content);
    column->addWidget(VertScrollBox1, 1);

    Popup1 = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
    Popup1->setObjectName("Popup1");
    Popup1->setStyleSheet("#Popup1 { background: #2B2B2B; border: 1px solid #555; border-radius: 6px; }"
                          "#LabelHint { color: white; }");
    Popup1->setFixedWidth(265);
    auto* pop = new QVBoxLayout(Popup1);
    pop->setContentsMargins(0, 14, 0, 10);
    Image1 = new QLabel(Popup1);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(265, 256);
    Image1->setAlignment(Qt::AlignCenter);
    LabelHint = new QLabel(Popup1);
    LabelHint->setObjectName("LabelHint");
    LabelHint->setAlignment(Qt::AlignCenter);
    LabelHint->setContentsMargins(10, 0, 10, 0);
    pop->addWidget(Image1);
    pop->addWidget(LabelHint);
    Popup1->installEventFilter(this);

    // Default error display, a message box owned by the palette. ListBoxItemClick tests the
    // function before each call, so it may also be empty.
    ShowError = [this](const std::string& text) { QMessageBox::critical(this, "Solvendra", QString::fromStdString(text)); };
    connect(Button1, &QPushButton::clicked, this, [this] { close(); });
    connect(ComboEdit1->lineEdit(), &QLineEdit::returnPressed, this, [this] { ComboEdit1Change(true); });
    connect(ComboEdit1, &QComboBox::activated, this, [this](int) { ComboEdit1Change(true); });
    Timer1.OnTimer = [this] { FormResize(); };
    // Last Used is the last work of the start: the idle caption follows it.
    Timer2.OnTimer = [this] {
        UpdateMru();
        SetCaption(false);
    };
    // Recording the preset is delayed because UpdateMru clears the Last Used list, which deletes
    // its items. Done directly in the click handler, that could delete the very item whose click
    // is still being delivered.
    Timer3.OnTimer = [this] { MRU_Add(MRUFileName); };

    if (addSplashProgress) addSplashProgress(40);
    FormCreate();
}

TToolPalette::~TToolPalette() = default;

// Creates a collapsed section, wires its hover, click and expand signals, and appends it to the
// layout and to Sections. The order of the calls is therefore the order on screen, and the index
// in Sections serves UpDateToolPal for scrolling.
TPaletteSection* TToolPalette::AddSection(const QString& name, const QString& caption, const QString& listName)
{
    auto* section = new TPaletteSection(name, caption, listName, VertScrollBox1->widget());
    section->OnExpandedChanged = [this](TPaletteSection* s) { ExpanderResize(s); };
    connect(section->List, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) { ListBoxItemMouseMove(item); });
    connect(section->List, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListBoxItemClick(item); });
    // The filter sits on the viewport, since that is the widget which receives the mouse Leave
    // event that closes the pop-up.
    section->List->viewport()->installEventFilter(this);
    // Inserting at count() - 1 puts the section before the closing stretch.
    column_->insertWidget(column_->count() - 1, section);
    section->SetExpanded(false);
    Sections.push_back(section);
    return section;
}

// Compares the object name exactly, including letter case, and returns null when no section has
// that name.
TPaletteSection* TToolPalette::FindSection(const QString& name) const
{
    for (TPaletteSection* s : Sections)
        if (s->objectName() == name) return s;
    return nullptr;
}

// FiltersList must be filled before this runs: with an empty list no section is created, and the
// search, Last Used and My Filters code skips its section work. RestoreForm has to come before the
// sections, because the visibility of Last Used depends on the restored list.
void TToolPalette::FormCreate()
{
    cp.Add("200");
    FlagRunMRU = false;
    FlagFirstRun = true;
    Review.CountClick = 5;
    RestoreForm();
    cp.Add("201");
    FiltersListSearch.clear();
    if (!FiltersList.empty()) {
        ExpanderSearch = AddSection("ExpanderSearch", "Search Result", "ListBoxSearch");
        ExpanderSearch->hide();
        cp.Add("202");
        ExpanderMru = AddSection("ExpanderMru", "Last Used", "ListBoxMru");
        ExpanderMru->setVisible(!FMRUFileNames.empty());
        cp.Add("203");
        ExpanderTools = AddSection("ExpanderTools", "My Filters", "ListBoxTools");
        ExpanderTools->hide();
        cp.Add("204");
        DirPath = ToolsPath() + "/Data/Tools/";
        // Painting is held back while tiles are added, so that the palette does not redraw for
        // each new section.
        setUpdatesEnabled(false);
        for (const TSection& s : BuildSections(FiltersList, DirPath, GetPathMyBonusPacks())) {
            // Start-up: the splash keeps painting; no window takes clicks yet.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            TPaletteSection* section = AddSection(QString::fromStdString(s.Name), QString::fromStdString(s.Category),
                                                  QString::fromStdString(s.ListName));
            FillList(section->List, s.Paths);
        }
        setUpdatesEnabled(true);
    }
    cp.Add("205");
    // Passing false keeps the busy caption in place, since the Last Used list is still to be
    // filled by the Timer2 handler.
    UpDateToolPal(false);
    Timer2.SetEnabled(true);
}

// Replaces the whole content of the list. clear() deletes the old items, so pointers to them must
// not be used afterwards.
void TToolPalette::FillList(QListWidget* list, const std::vector<std::string>& paths)
{
    list->setUpdatesEnabled(false);
    list->clear();
    for (const std::string& path : paths) InitItem(path, list);
    list->setUpdatesEnabled(true);
}

// Constructing the item with the list as parent appends it and gives the list ownership. The path
// and full name go into data roles, from which the hover and click handlers read them back, so
// those handlers do not depend on the shortened caption.
QListWidgetItem* TToolPalette::InitItem(const std::string& path, QListWidget* list)
{
    const std::string name = PresetDisplayName(path);
    const TTileCaption caption = TileCaption(name);
    auto* item = new QListWidgetItem(list);
    item->setData(kPathRole, QString::fromStdString(path));
    item->setData(kHintRole, QString::fromStdString(name));
    item->setData(kLine1Role, QString::fromStdString(caption.Line1));
    item->setData(kLine2Role, QString::fromStdString(caption.Line2));
    item->setText(QString::fromStdString(caption.Line2.empty() ? caption.Line1 : caption.Line1 + "\n" + caption.Line2));
    item->setForeground(Qt::white);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    item->setSizeHint(QSize(kTileWidth, kTileHeight));
    // A caption cut short, or wider than its tile, leaves the whole name to
    // the tile's tool tip.
    const QFontMetrics metrics(list->font());
    const auto wider = [&](const std::string& line) {
        return metrics.horizontalAdvance(QString::fromStdString(line)) > kTileWidth;
    };
    if (caption.Line1 + caption.Line2 != name || wider(caption.Line1) || wider(caption.Line2))
        item->setToolTip(QString::fromStdString(name));
    const QImage thumbnail = PresetThumbnail(path);
    if (!thumbnail.isNull()) item->setIcon(QIcon(QPixmap::fromImage(thumbnail)));
    return item;
}

// The combo box itself holds the search history, newest first; there is no separate copy to keep
// in step.
std::vector<std::string> TToolPalette::History() const
{
    std::vector<std::string> items;
    for (int i = 0; i < ComboEdit1->count(); ++i) items.push_back(ComboEdit1->itemText(i).toStdString());
    return items;
}

// Writes the state through UpdateSettings. A failure is only logged, so it does not stop the
// window from closing.
void TToolPalette::SaveForm()
{
    cp.Add("211");
    TPaletteState state;
    state.History = History();
    state.Review = FlagReview;
    state.Mru = FMRUFileNames;
    std::string error;
    if (!UpdateSettings(SettingsFilePath(), [&](platform::TMemIniFile& ini) { WritePaletteState(ini, state); }, &error))
        qWarning("Solvendra: %s", error.c_str());
}

void TToolPalette::RestoreForm()
{
    cp.Add("207");
    const TPaletteState state = ReadPaletteState(ReadSettings(SettingsFilePath()));
    // Clearing and refilling an editable combo box changes its edit text, so the typed text is
    // kept here and put back after the loop.
    const QString text = ComboEdit1->currentText();
    ComboEdit1->clear();
    for (const std::string& item : state.History) ComboEdit1->addItem(QString::fromStdString(item));
    ComboEdit1->setEditText(text);
    FMRUFileNames = state.Mru;
    FlagReview = state.Review;
}

void TToolPalette::SetCaption(bool busy)
{
    setWindowTitle(busy ? "ToolPalette - Update the ToolPalette, please wait..." : "ToolPalette");
}

// The folders whose own names should not count in a search. SearchablePath takes the first root
// that holds the path, so the order matters if one root lies inside another.
std::vector<std::string> TToolPalette::SearchRoots() const
{
    return {WithSlash(ToolsPath()) + "Data/Tools/", GetPathMyBonusPacks(), GetPathMyFilter()};
}

void TToolPalette::EnablePresetList(bool enabled) { VertScrollBox1->setEnabled(enabled); }

// Only fills in the text; the search itself runs when ComboEdit1Change is called.
void TToolPalette::SetSearchText(const std::string& text) { ComboEdit1->setEditText(QString::fromStdString(text)); }

// Searches for the current text and shows the hits in the opened Search Result section. withSender
// tells a user's action from a call by code, and only the former enters the history. With an empty
// text the earlier hits stay, and the view is just laid out again and scrolled to the top.
void TToolPalette::ComboEdit1Change(bool withSender)
{
    cp.Add("209");
    FlagUpdate = true;
    const std::string text = ComboEdit1->currentText().toStdString();
    if (!text.empty() && ExpanderSearch) {
        SetCaption(true);
        if (withSender) {
            std::vector<std::string> history = History();
            AddSearchHistory(history, text);
            // Keeps the combo box's change signals from going out while its items are replaced.
            const QSignalBlocker block(ComboEdit1);
            ComboEdit1->clear();
            for (const std::string& item : history) ComboEdit1->addItem(QString::fromStdString(item));
            ComboEdit1->setEditText(QString::fromStdString(text));
        }
        FiltersListSearch = SearchPresets(text, MyFiltersList, FiltersList, SearchRoots());
        FillList(ExpanderSearch->List, FiltersListSearch);
        ExpanderSearch->show();
        ExpanderSearch->SetExpanded(true);
        ExpanderResize(ExpanderSearch);
    }
    FormResize();
    SetCaption(false);
    VertScrollBox1->verticalScrollBar()->setValue(0);
    FlagUpdate = false;
}

// Puts the path at the head of the last-used list and rebuilds the section. An empty path is
// ignored, so nothing happens when no preset has been picked.
void TToolPalette::MRU_Add(const std::string& path)
{
    if (path.empty()) return;
    MruAddPath(FMRUFileNames, path);
    UpdateMru();
}

// Shows the last-used presets whose files exist now. FMRUFileNames itself is not trimmed, so a
// preset on a drive that is absent today is still saved and reappears later. Clicks are refused
// through FlagRunMRU while the items are being replaced.
void TToolPalette::UpdateMru()
{
    if (!ExpanderMru) return;
    cp.Add("208");
    FlagUpdate = true;
    FlagRunMRU = true;
    ExpanderMru->List->setEnabled(false);
    std::vector<std::string> existing;
    // With an error code, a path that cannot be examined counts as not existing instead of
    // throwing.
    std::error_code ec;
    for (const std::string& path : FMRUFileNames)
        if (std::filesystem::is_regular_file(path, ec)) existing.push_back(path);
    FillList(ExpanderMru->List, existing);
    if (!FMRUFileNames.empty()) {
        ExpanderMru->show();
        // Only the first call opens the section; later ones leave it as the user has it. It is
        // opened without ExpanderResize, so the section that UpDateToolPal opened at the start
        // stays open too.
        if (FlagFirstRun) {
            ExpanderMru->SetExpanded(true);
            VertScrollBox1->verticalScrollBar()->setValue(0);
        }
    } else {
        ExpanderMru->SetExpanded(false);
        ExpanderMru->hide();
    }
    FlagFirstRun = false;
    FormResize();
    FlagRunMRU = false;
    ExpanderMru->List->setEnabled(true);
    FlagUpdate = false;
}

// Rereads the user's preset folder and refills My Filters. If the folder does not exist,
// MyFiltersList keeps its former content. With presets present My Filters is opened; otherwise it
// is hidden and the brush stroke section is opened in its place, if there is one.
void TToolPalette::UpDateToolPal(bool idleCaption)
{
    cp.Add("210");
    SetCaption(true);
    FlagUpdate = true;
    std::error_code ec;
    if (std::filesystem::is_directory(GetPathMyFilter(), ec)) {
        MyFiltersList = ListFiles(GetPathMyFilter(), ".vrx");
        SortText(MyFiltersList);
    }
    if (ExpanderTools) {
        FillList(ExpanderTools->List, MyFiltersList);
        if (!MyFiltersList.empty()) {
            ExpanderTools->show();
            ExpanderTools->SetExpanded(true);
            ExpanderResize(ExpanderTools);
        } else {
            ExpanderTools->SetExpanded(false);
            ExpanderTools->hide();
            // Section object names are expander names, so the category must be converted first:
            // "Effects - Brush Stroke 5" is looked up as "EffectsBrushStroke5".
            if (TPaletteSection* brush = FindSection(QString::fromStdString(ExpanderName("Effects - Brush Stroke 5")))) {
                brush->show();
                brush->SetExpanded(true);
                ExpanderResize(brush);
                const int index = static_cast<int>(std::find(Sections.begin(), Sections.end(), brush) - Sections.begin());
                // Counts 25 pixels for each section ahead and stops 150 short, so about six
                // headers remain visible above. Index 10 gives 10 x 25 - 150 = 100; index 6 or
                // less gives 0.
                VertScrollBox1->verticalScrollBar()->setValue(std::max(0, index * kCollapsedHeight - 150));
                brush->Header->setFocus();
            }
        }
    }
    FormResize();
    FlagUpdate = false;
    if (idleCaption) SetCaption(false);
}

// Lays out again after a section was opened or closed, and closes all others when this one is
// open. Closing them by SetExpanded does not call back into this method. Timer1 is switched off
// and on so that its delay starts anew, and it repeats the layout later.
void TToolPalette::ExpanderResize(TPaletteSection* section)
{
    Timer1.SetEnabled(false);
    if (!section->IsExpanded()) {
        FormResize();
        return;
    }
    for (TPaletteSection* other : Sections)
        if (other != section && other->IsExpanded()) other->SetExpanded(false);
    Timer1.SetEnabled(true);
    FormResize();
}

// Sets every section's height from the window width. A width of 740 gives a layout width of 6 x
// 120 + 60 = 780 and 780 / 140 = 5 columns; 12 tiles then need 12 / 5 x 104 + 120 = 369.6, rounded
// up to 370. FlagOnResize stops a nested call that a height change might trigger.
void TToolPalette::FormResize()
{
    if (FlagOnResize || width() == 0) return;
    cp.Add("206");
    FlagOnResize = true;
    const int w = LayoutWidth(width());
    const int columns = SectionColumns(w);
    for (TPaletteSection* s : Sections) {
        if (s->IsExpanded()) {
            const double h = ExpandedSectionHeight(s->List->count(), columns);
            s->setFixedHeight(static_cast<int>(std::ceil(h)));
        } else {
            s->setFixedHeight(kCollapsedHeight);
        }
    }
    FlagOnResize = false;
}

void TToolPalette::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

// Forgetting the item matters as much as hiding the window: ListBoxItemMouseMove ignores the
// remembered item, so the same tile could not open its pop-up again.
void TToolPalette::ClosePopup()
{
    Popup1->hide();
    ItemSav = nullptr;
}

// Shows the pop-up for the tile under the mouse. The picture is looked for in the hint folder
// under the preset's file name with ".jpg", so "Soft Light.vrx" looks for "Soft Light.jpg", and
// then among the bonus pack pictures. With neither, a low pop-up shows the name alone.
void TToolPalette::ListBoxItemMouseMove(QListWidgetItem* item)
{
    if (FlagUpdate || !item || item == ItemSav) return;
    Popup1->hide();
    const QString hint = item->data(kHintRole).toString();
    LabelHint->setText(hint);
    const std::string path = item->data(kPathRole).toString().toStdString();
    std::string name = std::filesystem::path(path).filename().replace_extension(".jpg").string();
    const std::string file = GetHintImagesPath() + name;
    std::error_code ec;
    auto load = [&](const std::string& picture) {
        const QPixmap pixmap(QString::fromStdString(picture));
        Image1->setPixmap(pixmap.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        Image1->show();
        Popup1->setFixedHeight(300);
    };
    if (std::filesystem::is_regular_file(file, ec)) {
        load(file);
    } else {
        const std::string stem = std::filesystem::path(path).stem().string();
        std::string bonus;
        // The first path that contains the preset's stem wins, so the order of the list decides
        // between several matches.
        for (const std::string& p : BonusPacksHintImages)
            if (p.find(stem) != std::string::npos) {
                bonus = p;
                break;
            }
        if (bonus.empty()) {
            Image1->hide();
            Popup1->setFixedHeight(44);
        } else if (std::filesystem::is_regular_file(bonus, ec)) {
            load(bonus);
        }
    }
    // Below the tile, centred.
    QListWidget* list = item->listWidget();
    const QRect tile = list->visualItemRect(item);
    const QPoint below = list->viewport()->mapToGlobal(QPoint(tile.center().x(), tile.bottom()));
    QPoint place(below.x() - Popup1->width() / 2, below.y() + 2);
    if (const QScreen* screen = list->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the pop-up on the screen: with a right edge at 1919 and a pop-up 265 wide, x is at
        // most 1654, so a wanted 1768 becomes 1654. The inner max keeps the upper bound from
        // falling below the lower one on a very narrow area, which std::clamp does not allow.
        place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() - Popup1->width())));
    }
    Popup1->move(place);
    Popup1->show();
    Popup1->raise();
    ItemSav = item;
}

// Loads the clicked preset, reports the outcome, and may then ask for a review. Exceptions from
// the load or the callbacks are shown as errors, so the code after the try block still runs and
// the list does not stay disabled because of them.
void TToolPalette::ListBoxItemClick(QListWidgetItem* item)
{
    ClosePopup();
    if (!item) return;
    // One click at a time: a click while the review question of another is
    // open is refused, as are clicks during a run.
    if (clicking_ || pixel::FlagOutEdit || (Engine && Engine->Status().Requested) || FlagRunMRU || FlagOnResize)
        return;
    VertScrollBox1->setEnabled(false);
    const std::string path = item->data(kPathRole).toString().toStdString();
    bool askReview = false;
    try {
        // These globals are set before the load, so they name the clicked preset even when it is
        // refused or cannot be read.
        FilterAIFileName = path;
        FilterBokehFileName = path;
        ClickHint = PresetDisplayName(path);
        chain::TPresetLoad load;
        if (Engine) load = Engine->LoadChain(path, ClickHint);
        if (load.Status == chain::TPresetStatus::Refused) {
            if (ShowError) ShowError(kRefusedText);
            if (EnableFilterEditButton) EnableFilterEditButton(false);
        } else if (!load) {
            if (ShowError) ShowError("The preset \"" + ClickHint + "\" cannot be read: " + load.Error);
        } else {
            // Review.Load() stands first so that short-circuiting cannot skip it: every successful
            // load is counted, even when no invitation can follow.
            askReview = Review.Load() && !FlagReview && ShowReview;
            if (EnableFilterEditButton) EnableFilterEditButton(true);
            // The editor previews the new chain: when it shows, or at once
            // when it is shown already (the editor's own ShowAndPreview).
            if (ShowFilterEditor) ShowFilterEditor();
        }
    } catch (const std::exception& e) {
        if (ShowError) ShowError(e.what());
    }
    MRUFileName = path;
    // Switching the timer off and on restarts its delay. When clicks follow quickly, only the last
    // path, held in MRUFileName, is recorded.
    Timer3.SetEnabled(false);
    Timer3.SetEnabled(true);
    // If the load has requested a run, the list stays disabled here, and EnablePresetList is the
    // way to enable it again.
    if (!Engine || !Engine->Status().Requested) VertScrollBox1->setEnabled(true);
    if (!askReview) return;

    // The review invitation comes last, when the windows are as the click
    // leaves them: its dialog runs the event loop (the preview may run
    // meanwhile), other clicks are refused until it is answered, and a
    // palette closed or gone meanwhile does nothing more (one the editor hid
    // as it showed still opens the blog).
    clicking_ = true;
    // Cleared before the dialog opens, because closeEvent sets it only while clicking_ is true.
    closedMeanwhile_ = false;
    // Becomes null if the palette is destroyed while the dialog's event loop runs. Until it has
    // been tested, no member may be touched after ShowReview returns, which is why the catch block
    // checks it too.
    QPointer<TToolPalette> self(this);
    bool reviewGo = false;
    try {
        reviewGo = ShowReview();
    } catch (const std::exception& e) {
        if (self && ShowError) ShowError(e.what());
    }
    if (!self) return;
    clicking_ = false;
    if (closedMeanwhile_) return;
    if (reviewGo) {
        if (OpenBlog) OpenBlog();
        // Set only after the user agrees. It suppresses later invitations, and SaveForm stores it
        // for the next start.
        FlagReview = true;
    }
}

// Notes a close during the review question, so that ListBoxItemClick stops afterwards, then saves
// the state. The pop-up is a window of its own and is hidden explicitly.
void TToolPalette::closeEvent(QCloseEvent* event)
{
    if (clicking_) closedMeanwhile_ = true;
    SaveForm();
    ClosePopup();
    QWidget::closeEvent(event);
}

// Watches the pop-up and the list viewports. A press on the pop-up closes it and is consumed; a
// Leave event closes it too but is passed on, so the list still handles it.
bool TToolPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Popup1 && event->type() == QEvent::MouseButtonPress) {
        ClosePopup();
        return true;
    }
    if (event->type() == QEvent::Leave && watched != Popup1) {
        // Leaving a list closes its pop-up.
        ClosePopup();
    }
    return QWidget::eventFilter(watched, event);
}

void TToolPalette::keyPressEvent(QKeyEvent* event)
{
    // Escape is the window's cancel button, "Close".
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Going through the button gives Escape the same path as a mouse click on "Close",
        // including the saving in closeEvent.
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Runs the activation and paint hooks before the normal handling, which still receives every
// event.
bool TToolPalette::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) FormActivate();
    if (event->type() == QEvent::Paint) FormPaint();
    return QWidget::event(event);
}

// The close is queued, so it runs from the event loop after the activation event has been dealt
// with, not in the middle of it.
void TToolPalette::FormActivate()
{
    // An apply run hides the palette; it stays hidden until the run ends.
    if (pixel::FlagOutEdit) QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

// Acts on the first paint only, restoring the idle caption; FlagCapOk makes later paints return at
// once, so they do not overwrite a busy caption.
void TToolPalette::FormPaint()
{
    if (FlagCapOk) return;
    FlagCapOk = true;
    SetCaption(false);
}

}  // namespace app
