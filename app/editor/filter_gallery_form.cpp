#include "app/editor/filter_gallery_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/program_codes.h"
#include "app/data/gradient_clipboard.h"
#include "app/data/paths.h"
#include "app/editor/chain_tree_view.h"
#include "app/editor/controls/preview_box_view.h"
#include "app/editor/controls_controller.h"
#include "app/editor/filter_list.h"
#include "app/editor/filter_list_view.h"
#include "app/editor/gradients/color_panel.h"
#include "app/editor/gradients/gradient_popup.h"
#include "app/editor/gradients/pattern_grid.h"
#include "app/editor/page_lookup.h"
#include "app/editor/parameter_pages.h"
#include "app/editor/preview_view.h"
#include "app/editor/random_buttons.h"
#include "app/editor/wrap_button.h"
#include "chain/preset_reader.h"
#include "pixel/services.h"

namespace app {

namespace {

// The layout codes: a code already among the last two is not added again,
// so resizing does not push the earlier codes out of the list.
void AddLayoutCode(const char* code)
{
    const auto& items = cp.Items();
    const size_t n = items.size();
    if ((n >= 1 && items[n - 1] == code) || (n >= 2 && items[n - 2] == code)) return;
    cp.Add(code);
}

}  // namespace

// The window's own part of the engine host: its preview, busy indicator,
// run buttons, the "Apply" caption, the re-run timer, the controls' enabled
// state and the deferred close. The program adds it to the engine's hosts.
class TFilterGalleryForm::TEditorView : public chain::TEngineHost {
public:
    using TBitmap = platform::TBitmap;
    explicit TEditorView(TFilterGalleryForm& form) : form_(form) {}

    void RunStarted(chain::TRunMode mode) override
    {
        mode_ = mode;
        // Every accepted run: the timer back to its 1000 ms (which also ends
        // colour picking) and off; a hold of the timer ends.
        ++form_.acceptedRuns_;
        form_.controller_->InitTimer1();
        form_.controller_->StopTimer();
        form_.FlagTimer1Stop = false;
    }
    void RunEnded(chain::TRunMode) override
    {
        form_.btnGenerate->setText(QString::fromUtf8(chain::texts::GenerateCaption));
    }
    void SetButtonEnabled(chain::TEngineButton button, bool enabled) override
    {
        const char* name = nullptr;
        switch (button) {
            case chain::TEngineButton::Generate: form_.btnGenerate->setEnabled(enabled); break;
            case chain::TEngineButton::Library: form_.btnLibrary->setEnabled(enabled); break;
            case chain::TEngineButton::FUndo: name = "btnFUndo"; break;
            case chain::TEngineButton::FRedo: name = "btnFRedo"; break;
            case chain::TEngineButton::New: name = "btnNew"; break;
            case chain::TEngineButton::Delete: name = "btnDelete"; break;
            case chain::TEngineButton::Up: name = "btnUp"; break;
            case chain::TEngineButton::Down: name = "btnDown"; break;
        }
        if (name)
            if (QToolButton* b = form_.EditTree->Button(name)) b->setEnabled(enabled);
        // The chain buttons follow the start of every run (after the run
        // wrote the controls into the selected step) and its end: the tree
        // shows the chain as the run has it.
        if (button == chain::TEngineButton::New) form_.RefreshTree();
    }
    void SetBusyIndicator(bool shown) override { form_.Preview->SetBusy(shown); }
    void ShowPreview(const TBitmap& preview) override
    {
        ++form_.previewShows_;
        form_.Preview->SetBitmap(preview);
    }
    void ShowLiveCanvas(const TBitmap& canvas) override
    {
        // The Painterly step paints into the picture the run shows: the main
        // window's in an apply run, the preview otherwise.
        if (mode_ != chain::TRunMode::Apply) form_.Preview->SetBitmap(canvas);
    }
    void ControlEnabledChanged(const std::string& name, bool enabled) override
    {
        form_.PageControl->SetControlEnabled(name, enabled);
    }
    void StepLoaded(const std::string& filter) override
    {
        // The loaded step's filter shows in the combo, the sections and the
        // page (no run).
        form_.ShowFilter(filter, true, false);
    }
    void ClearColorPick() override
    {
        form_.controller_->CloseColorPanel();
        form_.EndColorPick();
    }
    void CarryOutClose() override
    {
        // After the run's tail: the close the user asked for.
        QPointer<TFilterGalleryForm> form(&form_);
        form_.engine_.Host().Post([form] {
            if (form) form->close();
        });
    }

private:
    TFilterGalleryForm& form_;
    chain::TRunMode mode_ = chain::TRunMode::Preview;
};

TFilterGalleryForm::TFilterGalleryForm(chain::TExecutor& engine, QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(engine), view_(std::make_unique<TEditorView>(*this))
{
    setObjectName("FilterGalleryForm");
    setWindowTitle("Edit the filter parameters");

    // FormCreate.
    cp.Add("400");
    FlagPickColor = false;
    BuildLayout();
    // The window may be smaller than its frame (a small screen): the outer
    // scroll box then scrolls.
    setMinimumSize(kSmallestWidth, kSmallestHeight);
    HostGradientPopupAndPatternGrid();
    cp.Add("401");
    controller_->InitTimer1();
    cp.Add("402");
    setGeometry(150, 150, 1030, 630);
    RestoreForm();
    // The brush-stroke lists, the buffers and the working bitmaps belong to
    // the controls model and the engine, made with them.
    cp.Add("403");
    cp.Add("404");
    cp.Add("405");
    cp.Add("406");
    cp.Add("407");
    cp.Add("408");
    cp.Add("409");
    cp.Add("410");
    FormResize(false);
    // The lists of the colour profiles and shaders were filled with the
    // engine.
    cp.Add("411");
    Timer5.OnTimer = [this] { Timer5Timer(true); };
}

chain::TEngineHost& TFilterGalleryForm::View() { return *view_; }

TFilterGalleryForm::~TFilterGalleryForm()
{
    // FormDestroy: a run still waiting is stopped; the views go before the
    // models they watch.
    engine_.RequestStop();
    patternGrid_.reset();
    gradientPopup_.reset();
    controller_.reset();
    delete PageControl;
    PageControl = nullptr;
}

void TFilterGalleryForm::BuildLayout()
{
    chain::TControls& controls = engine_.Controls;
    // The outer scroll box holds the frame of the three columns, which is
    // never smaller than 900 x 561: a window made smaller scrolls instead of
    // cutting its controls.
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(true);
    Rectangle1 = new QWidget;
    Rectangle1->setObjectName("Rectangle1");
    Rectangle1->setMinimumSize(kMinimumWidth, kMinimumHeight);
    ScrollBox1->setWidget(Rectangle1);
    whole->addWidget(ScrollBox1);
    auto* outer = new QHBoxLayout(Rectangle1);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(6);

    // Left column.
    Rectangle2 = new QWidget(this);
    Rectangle2->setObjectName("Rectangle2");
    auto* left = new QVBoxLayout(Rectangle2);
    left->setContentsMargins(0, 0, 0, 0);
    auto* panel1 = new QWidget(Rectangle2);
    panel1->setObjectName("Panel1");
    auto* zoom = new QHBoxLayout(panel1);
    zoom->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* name;
        const char* text;
        int size;
    } zooms[] = {{"btn1_4", "1:4", 1200}, {"btn1_2", "1:2", 600}, {"btn1_1", "1:1", 300}, {"btn2_1", "2:1", 150}};
    for (const auto& z : zooms) {
        auto* b = new QToolButton(panel1);
        b->setObjectName(z.name);
        b->setText(z.text);
        b->setFixedSize(35, 25);
        const int size = z.size;
        connect(b, &QToolButton::clicked, this, [this, size] { SetPreviewSize(size); });
        zoom->addWidget(b);
    }
    zoom->addStretch(1);
    ImagePick = new QToolButton(panel1);
    ImagePick->setObjectName("ImagePick");
    ImagePick->setText("Pick");
    ImagePick->setCheckable(true);
    ImagePick->setToolTip("Pick the key colour from the preview");
    connect(ImagePick, &QToolButton::clicked, this, [this] { ImagePickClick(); });
    zoom->addWidget(ImagePick);
    left->addWidget(panel1);
    Preview = new TPreviewView(Rectangle2);
    left->addWidget(Preview);
    connect(Preview, &TPreviewView::Pressed, this, &TFilterGalleryForm::PreviewMouseDown);
    connect(Preview, &TPreviewView::Moved, this, &TFilterGalleryForm::PreviewMouseMove);
    connect(Preview, &TPreviewView::Released, this, &TFilterGalleryForm::PreviewMouseUp);
    connect(Preview, &TPreviewView::Left, this, &TFilterGalleryForm::PreviewMouseLeave);
    EditTree = new TChainTreeView(engine_.Chain, Rectangle2);
    left->addWidget(EditTree, 1);
    connect(EditTree, &TChainTreeView::Changed, this, [this] {
        // The chain changed: the page of the current step is shown.
        ShowFilter(engine_.Codec.FilterName, true, false);
    });
    outer->addWidget(Rectangle2);

    // Middle column.
    Rectangle4 = new QWidget(this);
    Rectangle4->setObjectName("Rectangle4");
    auto* middle = new QVBoxLayout(Rectangle4);
    middle->setContentsMargins(0, 0, 0, 0);
    VertScrollBox1 = new TFilterListView(BuiltInFilterSections(), Rectangle4);
    middle->addWidget(VertScrollBox1);
    connect(VertScrollBox1, &TFilterListView::EntryClicked, this, &TFilterGalleryForm::ListBoxItemClick);
    connect(VertScrollBox1, &TFilterListView::SectionResized, this, [this] { FormResize(false); });
    outer->addWidget(Rectangle4, 1);

    // Right column.
    Rectangle3 = new QWidget(this);
    Rectangle3->setObjectName("Rectangle3");
    Rectangle3->setFixedWidth(265);
    auto* right = new QVBoxLayout(Rectangle3);
    right->setContentsMargins(0, 0, 0, 0);
    // The long captions wrap within the column instead of being clipped.
    btnGenerate = new TWrapButton(QString::fromUtf8(chain::texts::GenerateCaption), Rectangle3);
    btnGenerate->setObjectName("btnGenerate");
    auto* library = new TWrapButton("Submit this filter to the Filter Library.", Rectangle3);
    btnLibrary = library;
    for (TWrapButton* b : {static_cast<TWrapButton*>(btnGenerate), library}) b->FitHeightTo(Rectangle3->width());
    btnLibrary->setObjectName("btnLibrary");
    btnCancel = new QPushButton("Cancel", Rectangle3);
    btnCancel->setObjectName("btnCancel");
    connect(btnGenerate, &QPushButton::clicked, this, [this] { btnGenerateClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnLibrary, &QPushButton::clicked, this, [this] { btnLibraryClick(); });
    right->addWidget(btnGenerate);
    right->addWidget(btnLibrary);
    right->addWidget(btnCancel);
    GroupBox1 = new QGroupBox(Rectangle3);
    GroupBox1->setObjectName("GroupBox1");
    auto* group = new QVBoxLayout(GroupBox1);
    ComboBox = new QComboBox(GroupBox1);
    ComboBox->setObjectName("ComboBox");
    for (const std::string& name : ListedFilterNames(BuiltInFilterSections()))
        ComboBox->addItem(QString::fromStdString(name));
    ComboBox->setCurrentIndex(-1);
    connect(ComboBox, &QComboBox::currentIndexChanged, this, [this](int) { ComboBoxChange(true); });
    group->addWidget(ComboBox);
    PageControl = new TParameterPages(controls, GroupBox1);
    PageControl->setObjectName("PageControl");
    auto* pageScroll = new QScrollArea(GroupBox1);
    pageScroll->setWidgetResizable(true);
    pageScroll->setWidget(PageControl);
    group->addWidget(pageScroll, 1);
    auto* under = new QHBoxLayout();
    if (TPreviewBoxView* box = PageControl->PreviewBox()) {
        box->setParent(GroupBox1);
        under->addWidget(box);
    }
    RandomButtons = AddRandomButtons(*PageControl, [this] { btnRandomClick(); });
    btnRandom = RandomButtons.empty() ? nullptr : RandomButtons.front();
    under->addStretch(1);
    group->addLayout(under);
    right->addWidget(GroupBox1, 1);
    outer->addWidget(Rectangle3);

    // The colour panel floats over the window.
    PanelColor = new TColorPanel(this);
    PanelColor->setObjectName("PanelColor");
    PanelColor->setFixedSize(150, 150);
    PanelColor->hide();

    TControllerHooks hooks;
    hooks.ExeFilter = [this](const std::string& name) { return engine_.ExeFilter(name).Accepted; };
    hooks.ChosenFilter = [this] { return ChosenFilter(); };
    hooks.OutRunActive = [this] { return engine_.WholePictureRun(); };
    hooks.StopPreview = [this] { engine_.RequestStop(); };
    hooks.EndColorPick = [this] { EndColorPick(); };
    hooks.ShowColorPanel = [this](QPoint position, chain::TAlphaColor color) {
        PanelColor->SetColor(color);
        PanelColor->move(position);
        PanelColor->show();
        PanelColor->raise();
    };
    hooks.HideColorPanel = [this] { PanelColor->hide(); };
    hooks.ProcessMessages = [this] { engine_.Host().ProcessMessages(); };
    controller_ = std::make_unique<TControlsController>(controls, FlagTimer1Stop, hooks);
    PageControl->ConnectController(*controller_);
    connect(PanelColor, &TColorPanel::ColorChanged, this,
            [this](platform::TAlphaColor color) { controller_->ColorPanel1Change(color); });
}

void TFilterGalleryForm::HostGradientPopupAndPatternGrid()
{
    chain::TControls& controls = engine_.Controls;
    gradientClipboard_ = std::make_unique<TGradientClipboard>(pixel::ParamsPath);
    TGradientPopupHooks hooks;
    hooks.ChosenFilter = [this] { return ChosenFilter(); };
    hooks.ExeFilter = [this](const std::string& name) { engine_.ExeFilter(name); };
    hooks.Randomize = [this](const std::string& text) -> std::optional<std::string> {
        return RandomizeGradient ? RandomizeGradient(text) : std::nullopt;
    };
    hooks.ShowError = [this](const std::string& message) { engine_.Host().ShowMessage(message); };
    gradientPopup_ = std::make_unique<TGradientPopup>(controls, *gradientClipboard_, hooks);
    // A small button under each gradient editor opens the pop-up.
    for (int i = 1; i <= 5; ++i) {
        QWidget* view = PageControl->View("GradientEditor" + std::to_string(i));
        auto* box = view && view->parentWidget() ? qobject_cast<QBoxLayout*>(view->parentWidget()->layout()) : nullptr;
        if (!box) continue;
        auto* button = new QToolButton(view->parentWidget());
        button->setObjectName(QString("GradientButton%1").arg(i));
        button->setText(QString::fromUtf8("Gradient ▾"));
        box->insertWidget(box->indexOf(view) + 1, button, 0, Qt::AlignRight);
        connect(button, &QToolButton::clicked, this, [this, button] { gradientPopup_->Button1Click(button); });
    }
    // The pattern grid floats in the window; its picture sits on its page.
    const int page = FilterPage("Watercolor Pattern");
    auto* area = qobject_cast<QScrollArea*>(PageControl->PageWidget(page));
    QWidget* content = area ? area->widget() : nullptr;
    patternGrid_ = std::make_unique<TPatternGrid>(controls, this, content ? content : this);
    if (content)
        if (auto* box = qobject_cast<QBoxLayout*>(content->layout())) box->insertWidget(0, patternGrid_->ImagePattern);
    patternGrid_->InitPattern();
    connect(PageControl, &TParameterPages::BackgroundClicked, this, [this] { patternGrid_->CloseGrid(); });
}

std::string TFilterGalleryForm::ChosenFilter() const
{
    // A step of a filter the list does not offer (its hidden entries) leaves
    // the combo without a choice: the filter whose page shows is the chosen
    // one, so such a preset still previews and applies.
    const std::string listed = ComboBox->currentText().toStdString();
    return listed.empty() ? engine_.Codec.FilterName : listed;
}

TGeometry TFilterGalleryForm::Geometry() const
{
    const QRect g = geometry();
    return TGeometry{g.y(), g.x(), g.height(), g.width()};
}

void TFilterGalleryForm::RestoreForm()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1920, 1080);
    if (const auto g = RestoreGeometry(ReadSettings(SettingsFilePath()), "fg.", area.width(), area.height()))
        setGeometry(g->Left, g->Top, g->Width, g->Height);
}

double TFilterGalleryForm::GetScreenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// ---- Showing, hiding, closing, layout ----

void TFilterGalleryForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFilterGalleryForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FormHide();
}

void TFilterGalleryForm::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TFilterGalleryForm::keyPressEvent(QKeyEvent* event)
{
    // Escape is the window's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (btnCancel->isEnabled()) btnCancelClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFilterGalleryForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize(true);
}

void TFilterGalleryForm::FormShow()
{
    // Another window may have rebuilt the chain (a preset picked).
    RefreshTree();
    FormResize(false);
    engine_.EditorShown(true);
    if (pixel::FlagOutEdit) return;
    if (HidePresetBrowser) HidePresetBrowser();
    if (!engine_.Busy()) {
        engine_.EditorReopened();
        for (auto b : {chain::TEngineButton::FUndo, chain::TEngineButton::FRedo, chain::TEngineButton::New,
                       chain::TEngineButton::Delete, chain::TEngineButton::Up, chain::TEngineButton::Down})
            view_->SetButtonEnabled(b, true);
    }
    const std::string chosen = ChosenFilter();
    if (!chosen.empty() && engine_.NewPresetLoaded()) {
        ShowPresetCaption();
        engine_.PreviewNewPreset(WorkingPicture ? WorkingPicture() : nullptr, chosen);
    } else {
        engine_.PreviewCropStale();
    }
    engine_.PresetShown();
}

void TFilterGalleryForm::FormHide() { engine_.EditorShown(false); }

void TFilterGalleryForm::FormClose() { engine_.EditorClosed(); }

bool TFilterGalleryForm::FormCloseQuery()
{
    // An apply run is ended with "Abort", never by closing the editor.
    if (pixel::FlagOutEdit) return false;
    // A preview is stopped first; the close follows the run's tail.
    return engine_.RequestClose();
}

void TFilterGalleryForm::FormResize(bool withSender)
{
    AddLayoutCode("412");
    if (patternGrid_) {
        patternGrid_->ColumnX = Rectangle3->x();
        if (patternGrid_->FlagListBox3) patternGrid_->cbwpClick(Rectangle3->x());
    }
    controller_->CloseColorPanel();
    if (withSender) {
        // The left column takes what the right (265) and a middle column of
        // its usual width leave, within 300..550.
        if (Rectangle4->width() != 345) Rectangle2->setFixedWidth(std::clamp(width() - 745, 300, 550));
    }
    Preview->setFixedHeight(Preview->width());
    AddLayoutCode("413");
    if (!FlagOnResize) {
        FlagOnResize = true;
        VertScrollBox1->Relayout(VertScrollBox1->viewport()->width());
        FlagOnResize = false;
    }
}

// ---- Filter selection ----

void TFilterGalleryForm::ShowFilter(const std::string& name, bool selectSection, bool scroll)
{
    PageControl->SetControlVisible("CheckBox43", name == "Bokeh Texture");
    controller_->CloseColorPanel();
    {
        const QSignalBlocker block(ComboBox);
        const int index = ComboBox->findText(QString::fromStdString(name), Qt::MatchExactly);
        if (index != ComboBox->currentIndex()) ComboBox->setCurrentIndex(index);
    }
    if (selectSection) {
        VertScrollBox1->ClearSelection();
        const int section = VertScrollBox1->SelectFilter(name);
        if (scroll) VertScrollBox1->ScrollToSection(section);
    }
    const int page = FilterPage(name);
    if (page < PageControl->PageCount()) PageControl->SetActivePage(page);
    if (engine_.Codec.FilterName != name) {
        engine_.Codec.SelectFilter(name);
    }
}

void TFilterGalleryForm::ComboBoxChange(bool withSender)
{
    const std::string name = ChosenFilter();
    ShowFilter(name, !FlagSelecItem, withSender);
    FlagSelecItem = false;
    if (name != engine_.Status().Filter || !withSender) engine_.ExeFilter(name);
}

void TFilterGalleryForm::ListBoxItemClick(QListWidget* listBox, QListWidgetItem* item)
{
    controller_->CloseColorPanel();
    FlagSelecItem = true;
    const bool had = listBox && item && item->isSelected();
    VertScrollBox1->ClearSelection();
    if (had) item->setSelected(true);
    if (!item || !item->isSelected()) {
        FlagSelecItem = false;
        return;
    }
    // One click, one run: the combo takes the name without its change
    // event, then the one handler call shows the page and requests the run.
    const QString name = item->data(Qt::UserRole).toString();
    {
        const QSignalBlocker block(ComboBox);
        ComboBox->setCurrentIndex(ComboBox->findText(name, Qt::MatchExactly));
    }
    ComboBoxChange(false);
}

// ---- Preview: zoom, pan, pick ----

void TFilterGalleryForm::SetPreviewSize(int size)
{
    Preview->SetPreviewSize(size);
    if (!engine_.ZoomPreview(size)) return;
    engine_.ExeFilter(ChosenFilter());
}

void TFilterGalleryForm::DrawUnprocessedCrop() { Preview->SetBitmap(engine_.ShowUnprocessedCrop()); }

void TFilterGalleryForm::PreviewMouseDown(Qt::MouseButton button, QPointF p)
{
    if (engine_.WorkingPicture().IsEmpty()) return;
    DrawUnprocessedCrop();
    if (engine_.PreviewGeometry().FlagMoveSrc && button == Qt::LeftButton) {
        OldMousePos = p;
        MouseDragging = true;
    }
}

void TFilterGalleryForm::PreviewMouseMove(QPointF p)
{
    if (FlagPickColor) Preview->ShowPicker(QPoint(static_cast<int>(p.x()) - 5, static_cast<int>(p.y()) - 12), true);
    const chain::TPreviewGeometry& g = engine_.PreviewGeometry();
    if (!g.FlagMoveSrc || !MouseDragging) return;
    double dx = OldMousePos.x() - p.x();
    double dy = OldMousePos.y() - p.y();
    if (g.PreviewSize > 599) {
        dx *= 2;
        dy *= 2;
    }
    const platform::TBitmap& picture = engine_.WorkingPicture();
    Preview->SetBitmap(
        engine_.MovePreviewCrop(PanSourceRect(g.ValueSourceRect, picture.Width(), picture.Height(), dx, dy)));
    OldMousePos = p;
}

void TFilterGalleryForm::PreviewMouseUp(Qt::MouseButton button, QPointF p)
{
    if (button != Qt::LeftButton) return;
    MouseDragging = false;
    chain::TExecutor& e = engine_;
    if (!e.WholePictureRun() && !FlagPickColor) e.PreviewReleased(ChosenFilter());
    if (!FlagPickColor) return;
    // A pick on an empty preview has no pixel to take.
    const platform::TBitmap& shown = e.PreviewPicture();
    if (shown.IsEmpty()) return;
    const QPoint px = PickPixel(Preview->width(), Preview->height(), shown.Width(), shown.Height(),
                                e.PreviewGeometry().PreviewSize, p.x(), p.y());
    const platform::TAlphaColor color = shown.Pixel(px.x(), px.y());
    controller_->Timer1.SetInterval(2500);
    controller_->Timer1.SetEnabled(false);
    e.Controls.SetColor("cb69", color, chain::TWriter::User);
}

void TFilterGalleryForm::PreviewMouseLeave() { Preview->ShowPicker(QPoint(), false); }

void TFilterGalleryForm::ImagePickClick()
{
    if (FlagPickColor) {
        controller_->InitTimer1();
        return;
    }
    if (engine_.WorkingPicture().IsEmpty()) {
        ImagePick->setChecked(false);
        return;
    }
    Preview->SetPickMode(true);
    FlagPickColor = true;
    ImagePick->setChecked(true);
    DrawUnprocessedCrop();
    Preview->ShowPicker(QPoint(50, 50), true);
}

void TFilterGalleryForm::EndColorPick()
{
    FlagPickColor = false;
    Preview->SetPickMode(false);
    ImagePick->setChecked(false);
}

// ---- Apply, random, cancel ----

void TFilterGalleryForm::btnGenerateClick()
{
    if (pixel::FlagOutEdit) {
        engine_.MessageStop();
        return;
    }
    if (engine_.WorkingPicture().IsEmpty()) return;
    if (pixel::FlagRun) {
        // A preview still running is stopped first; the apply follows its tail.
        btnGenerate->setEnabled(false);
        engine_.RequestStop();
        QPointer<TFilterGalleryForm> self(this);
        engine_.AfterRun([self] {
            if (self)
                self->engine_.Host().Post([self] {
                    if (self) {
                        self->btnGenerate->setEnabled(true);
                        self->btnGenerateClick();
                    }
                });
        });
        return;
    }
    StartApply();
}

void TFilterGalleryForm::StartApply()
{
    btnLibrary->setEnabled(false);
    btnGenerate->setText("Abort");
    // The main window shows the working picture, then the run fills it in.
    if (FitMainView) FitMainView(engine_.WorkingPicture());
    hide();
    if (HidePresetBrowser) HidePresetBrowser();
    if (!engine_.Apply().Accepted) {
        btnGenerate->setText(QString::fromUtf8(chain::texts::GenerateCaption));
        btnLibrary->setEnabled(true);
        if (RestoreMainView) RestoreMainView();
    }
}

void TFilterGalleryForm::btnRandomClick()
{
    engine_.RandomVariant(ChosenFilter());
    RefreshTree();
}

void TFilterGalleryForm::btnLibraryClick()
{
    if (OpenSubmission) OpenSubmission();
}

void TFilterGalleryForm::btnCancelClick()
{
    if (!engine_.WholePictureRun()) {
        engine_.RequestStop();
        if (EnablePresetBrowser) EnablePresetBrowser();
    }
    close();
}

void TFilterGalleryForm::Timer5Timer(bool withSender)
{
    Timer5.SetEnabled(false);
    if (pixel::FlagEnd) return;
    if (withSender) engine_.Run(chain::TRunMode::Submission);
}

void TFilterGalleryForm::RefreshTree() { EditTree->Refresh(); }

// ---- Entry points ----

void TFilterGalleryForm::LoadStepLines(const std::vector<std::string>& lines, const std::string& clickHint)
{
    engine_.LoadChain(lines, clickHint);
    RefreshTree();
}

void TFilterGalleryForm::ShowAndPreview()
{
    if (isVisible() && engine_.Status().EditorShown) {
        // Shown already: the new chain is previewed at once.
        engine_.RequestStop();
        const std::string chosen = ChosenFilter();
        QPointer<TFilterGalleryForm> self(this);
        engine_.AfterRun([self, chosen] {
            if (!self) return;
            self->engine_.Host().Post([self, chosen] {
                if (self && !chosen.empty()) self->engine_.ExeFilter(chosen);
            });
        });
        // The caption names the preset previewed now; the window comes in
        // front of the preset browser, with the keyboard focus.
        ShowPresetCaption();
        engine_.PresetShown();
        raise();
        activateWindow();
        return;
    }
    show();
    raise();
}

void TFilterGalleryForm::ShowPresetCaption()
{
    setWindowTitle(QString::fromStdString("Edit the filter parameters of : " + engine_.Status().Preset));
}

}  // namespace app
