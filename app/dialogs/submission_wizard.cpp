// The filter-submission wizard, a part of the dialog host: the terms, the details,
// the summary with the preview of the chain rendered on a source picture,
// the icon, and the send command (preset written, mail sent).
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QComboBox>
#include <QSignalBlocker>
#include <QGestureEvent>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/common/picture_scale.h"
#include "app/dialogs/message_dlg.h"
#include "app/data/paths.h"
#include "app/common/program_codes.h"
#include "app/services/service_settings.h"
#include "app/dialogs/submission_wizard.h"
#include "app/dialogs/send_progress.h"
#include "app/services/submission.h"
#include "chain/executor.h"
#include "chain/preset_reader.h"
#include "chain/preset_writer.h"
#include "pixel/services.h"
#include "pixel/textures.h"

// The terms picture lives in an object of the app library that nothing else
// references (outside any namespace, as the registration macro requires).
static void RegisterSubmissionResources() { Q_INIT_RESOURCE(submission); }

namespace app {

namespace {

// QColor::fromRgba reads this as alpha, red, green, blue; the leading FF keeps the fill opaque.
constexpr uint32_t kPreviewBackground = 0xFFFFCF9F;

// The source-picture folder: ToolsPath + "/Data/Img/" + name.
std::string GetTexturePath(const std::string& name) { return ToolsPath() + "/Data/Img/" + name; }

// Clicks of a label.
class TClicks : public QObject {
public:
    // The filter is a child of the widget it watches and is destroyed with it, so the bare `new`
    // at the place of use needs no delete. The filters below work the same way.
    TClicks(QWidget* w, std::function<void()> f) : QObject(w), f_(std::move(f)) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Fires on the release of whichever mouse button; returning false lets the label still
        // handle the event.
        if (e->type() == QEvent::MouseButtonRelease) f_();
        return false;
    }

private:
    std::function<void()> f_;
};

// The long tap (Qt's tap-and-hold gesture) on a widget.
class TLongTap : public QObject {
public:
    TLongTap(QWidget* w, std::function<void()> f) : QObject(w), f_(std::move(f)) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Gesture events arrive only once the widget has called grabGesture for the tap-and-hold.
        // The callback waits for the finished state, so one hold calls it once. Returning true
        // keeps an event with this gesture from the widget itself.
        if (e->type() != QEvent::Gesture) return false;
        auto* gesture = static_cast<QGestureEvent*>(e)->gesture(Qt::TapAndHoldGesture);
        if (gesture && gesture->state() == Qt::GestureFinished) f_();
        return gesture != nullptr;
    }

private:
    std::function<void()> f_;
};

// Panning the zoomed preview with the left button.
class TPan : public QObject {
public:
    TPan(QWidget* w, std::function<void(double, double)> drag) : QObject(w), drag_(std::move(drag))
    {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseMove &&
            e->type() != QEvent::MouseButtonRelease)
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointF p = m->position();
        if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            dragging_ = true;
            last_ = p;
        } else if (e->type() == QEvent::MouseMove && dragging_) {
            // Reports the step since the last event, not the distance from the press: pressed at x
            // 100, moves to 103 and 108 give 3 and then 5. TSourceView stores the moved rectangle
            // after each step, so passing totals would pan too far.
            drag_(p.x() - last_.x(), p.y() - last_.y());
            last_ = p;
        } else if (e->type() == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) {
            dragging_ = false;
        }
        return false;
    }

private:
    std::function<void(double, double)> drag_;
    bool dragging_ = false;
    QPointF last_;
};

// Ctrl+N in the filter-name field puts the last clicked preset's name there.
class TCtrlN : public QObject {
public:
    TCtrlN(QLineEdit* e, std::function<std::string()> hint) : QObject(e), edit_(e), hint_(std::move(hint))
    {
        e->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // The bit test accepts further modifiers, so Ctrl+Shift+N works as well. The hint is asked
        // for at the key press, and returning true keeps the key from the field.
        if (k->key() == Qt::Key_N && (k->modifiers() & Qt::ControlModifier)) {
            edit_->setText(QString::fromStdString(hint_()));
            return true;
        }
        return false;
    }

private:
    QLineEdit* edit_;
    std::function<std::string()> hint_;
};

QLabel* White(const QString& text, QWidget* parent, const char* name = "")
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet("color: #FFFFFF;");
    return l;
}

QPushButton* Push(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Draws `source` (whole) stretched over a new w x h bitmap on the background.
platform::TBitmap Stretched(const platform::TBitmap& source, int w, int h, QRect part = QRect())
{
    platform::TBitmap out(w, h);
    QImage image = out.AsQImage();
    // An empty source gives a plain background bitmap. The fill and the drawing go through the
    // QImage taken from `out`, so they count only while that image shares the bitmap's pixels.
    image.fill(QColor::fromRgba(kPreviewBackground));
    if (!source.IsEmpty()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage s = source.AsQImage();
        // A null `part` selects the whole source. The chosen part is stretched to w x h without
        // keeping its proportions.
        p.drawImage(QRect(0, 0, w, h), s, part.isNull() ? s.rect() : part);
    }
    return out;
}

}  // namespace

// The dialog becomes the QObject parent and so owns the wizard. The pages are built at once, so
// the host's Dialog and Sheet must already work, and the three sheets exist, before the wizard is
// constructed.
TSubmissionWizard::TSubmissionWizard(TSubmissionHost& host) : QObject(&host.Dialog()), host_(host) { CreateSubmissionPages(); }

void TSubmissionWizard::CreateSubmissionPages()
{
    // Must run before the terms picture is loaded from its ":/" path below, which finds nothing
    // until the resource is registered.
    RegisterSubmissionResources();
    // Terms.
    {
        QWidget* page = host_.Sheet(TSheet::Terms);
        auto* column = new QVBoxLayout(page);
        ScrollBox1 = new QScrollArea(page);
        ScrollBox1->setObjectName("ScrollBox1");
        ScrollBox1->setFixedHeight(329);
        ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ImageWeb = new QLabel;
        ImageWeb->setObjectName("ImageWeb");
        ImageWeb->setPixmap(QPixmap(":/Filter_Submission"));
        ImageWeb->setFixedSize(555, 1182);
        // The label was made without a parent; the scroll area takes ownership here. It is 1182
        // pixels high in a box of 329, so the terms are read by scrolling.
        ScrollBox1->setWidget(ImageWeb);
        CheckBox2 = new QCheckBox("I agree with the above terms and conditions.", page);
        CheckBox2->setObjectName("CheckBox2");
        CheckBox2->setStyleSheet("QCheckBox:enabled { color: #FFFFFF; }");
        btnCancel1 = Push("btnCancel1", "Cancel", page);
        Button4 = Push("Button4", "Next", page);
        // Next starts disabled to match the unticked box; the toggled connection further down
        // keeps the two in step.
        Button4->setEnabled(false);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(btnCancel1);
        row->addWidget(Button4);
        column->addWidget(ScrollBox1);
        column->addWidget(CheckBox2);
        column->addStretch(1);
        column->addLayout(row);
    }
    // Details.
    {
        QWidget* page = host_.Sheet(TSheet::Details);
        auto* grid = new QGridLayout(page);
        AuthorEdit = new QLineEdit(page);
        AuthorEdit->setObjectName("AuthorEdit");
        EmailEdit = new QLineEdit(page);
        EmailEdit->setObjectName("EmailEdit");
        SiteEdit = new QLineEdit(page);
        SiteEdit->setObjectName("SiteEdit");
        FilterNameEdit = new QLineEdit(page);
        FilterNameEdit->setObjectName("FilterNameEdit");
        ComboBox = new QComboBox(page);
        ComboBox->setObjectName("ComboBox");
        ComboBox->addItems({"Creative", "Distortions", "Frames", "Misc Effects", "Paint Styles", "Patterns Effects",
                            "Photo Effects", "Snippets Effects", "Backgrounds", "Caustics", "Cellulars", "Materials",
                            "Misc", "Patterns", "Snippets"});
        // Index 3 is "Misc Effects", the entry ComboBoxTyping also falls back to. Inserting a
        // group before it would change both defaults.
        ComboBox->setCurrentIndex(3);
        Memo = new QPlainTextEdit(page);
        Memo->setObjectName("Memo");
        Memo->setFixedHeight(77);
        Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The next free grid row. A label uses the row and its field then advances it, so the two
        // calls in each loop must keep their order. The headings land in rows 0 and 4, the fields
        // in 1 to 3 and 5 to 7, the stretch in 8 and the buttons in 9.
        int line = 0;
        grid->addWidget(White(" Your user account informations ", page), line++, 0, 1, 2);
        for (auto [label, edit] : {std::pair<const char*, QWidget*>{"Your Author name", AuthorEdit},
                                   {"Your email", EmailEdit},
                                   {"Your Home page", SiteEdit}}) {
            grid->addWidget(White(label, page), line, 0);
            grid->addWidget(edit, line++, 1);
        }
        grid->addWidget(White(" Filter setting informations ", page), line++, 0, 1, 2);
        for (auto [label, edit] : {std::pair<const char*, QWidget*>{"Filter name", FilterNameEdit},
                                   {"Filter group", ComboBox},
                                   {"Description", Memo}}) {
            grid->addWidget(White(label, page), line, 0);
            grid->addWidget(edit, line++, 1);
        }
        btnCancel2 = Push("btnCancel2", "Cancel", page);
        Button3 = Push("Button3", "Previous", page);
        Button5 = Push("Button5", "Next", page);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(btnCancel2);
        row->addWidget(Button3);
        row->addWidget(Button5);
        grid->setRowStretch(line++, 1);
        grid->addLayout(row, line, 0, 1, 2);
        // The engine is looked up at the key press, since the constructor is not given one.
        // Without an engine, Ctrl+N empties the name field.
        new TCtrlN(FilterNameEdit, [this] { return Engine ? Engine->Status().Preset : std::string(); });
    }
    // Summary.
    {
        QWidget* page = host_.Sheet(TSheet::Summary);
        auto* grid = new QGridLayout(page);
        Button8 = Push("Button8", "Select Image Source", page);
        Button9 = Push("Button9", "Before", page);
        auto* panel1 = new QWidget(page);
        panel1->setObjectName("Panel1");
        panel1->setFixedSize(300, 300);
        Image1 = new QLabel(panel1);
        Image1->setObjectName("Image1");
        // Centred by hand in the 300 x 300 panel (22 + 256 + 22). The size equals the bitmap
        // SetImage makes, so the preview is not scaled again. The indicator is centred over the
        // same spot, which is why one is hidden while the other shows.
        Image1->setGeometry(22, 22, 256, 256);
        AniIndicator1 = White("Rendering...", panel1, "AniIndicator1");
        AniIndicator1->setAlignment(Qt::AlignCenter);
        AniIndicator1->setGeometry(110, 110, 80, 80);
        AniIndicator1->hide();
        Image2 = new QLabel(page);
        Image2->setObjectName("Image2");
        Image2->setFixedSize(120, 120);
        Image2->setCursor(Qt::PointingHandCursor);
        FilterNameLabel = White("", page, "FilterNameLabel");
        FilterGroupLabel = White("", page, "FilterGroupLabel");
        AuteurLabel = White("", page, "AuteurLabel");
        EmailLabel = White("", page, "EmailLabel");
        SiteLabel = White("", page, "SiteLabel");
        DescriptionMemo = new QPlainTextEdit(page);
        DescriptionMemo->setObjectName("DescriptionMemo");
        DescriptionMemo->setReadOnly(true);
        DescriptionMemo->setFixedHeight(60);
        SendButton = Push("SendButton", "Send this filter setting to the Filter Library", page);
        Button6 = Push("Button6", "Cancel", page);
        Button7 = Push("Button7", "Previous", page);
        auto* info = new QVBoxLayout;
        info->addWidget(Image2);
        for (QWidget* w : {static_cast<QWidget*>(FilterNameLabel), static_cast<QWidget*>(FilterGroupLabel),
                           static_cast<QWidget*>(AuteurLabel), static_cast<QWidget*>(EmailLabel),
                           static_cast<QWidget*>(SiteLabel), static_cast<QWidget*>(DescriptionMemo)})
            info->addWidget(w);
        auto* left = new QVBoxLayout;
        auto* top = new QHBoxLayout;
        top->addWidget(Button8);
        top->addWidget(Button9);
        left->addLayout(top);
        left->addWidget(panel1);
        grid->addLayout(left, 0, 0);
        grid->addLayout(info, 0, 1);
        auto* row = new QHBoxLayout;
        row->addWidget(SendButton, 1);
        row->addWidget(Button6);
        row->addWidget(Button7);
        grid->addLayout(row, 1, 0, 1, 2);
        PanelImage = new QWidget(page);
        PanelImage->setObjectName("PanelImage");
        // Placed by hand outside the grid, the source picker floats over the summary; it is hidden
        // at first and raised above its siblings at the end of this block.
        PanelImage->setGeometry(10, 50, 395, 195);
        PanelImage->setStyleSheet("background-color: #353535;");
        ListBox1 = new QListWidget(PanelImage);
        ListBox1->setObjectName("ListBox1");
        ListBox1->setGeometry(0, 0, 395, 195);
        ListBox1->setViewMode(QListView::IconMode);
        ListBox1->setIconSize(QSize(60, 60));
        ListBox1->setGridSize(QSize(65, 65));
        for (int k = 0; k < 18; ++k) {
            platform::TBitmap tile;
            pixel::LoadImage(GetTexturePath("Tiles/" + std::to_string(k) + ".dvt"), tile);
            // The image is copied so that the icon does not depend on `tile`, which is destroyed
            // at the end of each pass. A tile that cannot be loaded still gets an entry, with an
            // empty icon, and can be clicked.
            auto* item = new QListWidgetItem(tile.IsEmpty() ? QIcon() : QIcon(QPixmap::fromImage(tile.AsQImage().copy())),
                                             QString(), ListBox1);
            // The number ties the tile to its full picture: the entry made from Tiles/5.dvt
            // carries 5, and a click on it makes ListBoxItemClick load 5.dvt.
            item->setData(Qt::UserRole, k);
        }
        PanelImage->hide();
        PanelImage->raise();
    }

    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { Button4->setEnabled(on); });
    connect(Button4, &QPushButton::clicked, this, [this] { host_.ShowSheet(TSheet::Details); });
    connect(Button3, &QPushButton::clicked, this, [this] { host_.ShowSheet(TSheet::Terms); });
    connect(Button7, &QPushButton::clicked, this, [this] { host_.ShowSheet(TSheet::Details); });
    for (QPushButton* b : {btnCancel1, btnCancel2, Button6}) connect(b, &QPushButton::clicked, this, [this] { host_.Dialog().close(); });
    // This Next needs more than a change of sheet: Button5Click copies the typed details into the
    // summary and starts a render when no preview is ready.
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button8, &QPushButton::clicked, this, [this] { PanelImage->setVisible(!PanelImage->isVisible()); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(ListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ListBoxItemClick(item->data(Qt::UserRole).toInt()); });
    connect(SendButton, &QPushButton::clicked, this, [this] { SendButtonClick(); });
    new TClicks(Image2, [this] { Image2Click(); });
    ImagePopupMenu = new QMenu(&host_.Dialog());
    ImagePopupMenu->setObjectName("ImagePopupMenu");
    mn100 = ImagePopupMenu->addAction("Image Full Size");
    mnHalf = ImagePopupMenu->addAction("Image Zoomed");
    mn100->setObjectName("mn100");
    mnHalf->setObjectName("mnHalf");
    auto* group = new QActionGroup(ImagePopupMenu);
    for (QAction* a : {mn100, mnHalf}) {
        a->setCheckable(true);
        group->addAction(a);
        // The group is exclusive by default, so checking one view unchecks the other, and the
        // drawing code needs to test only mnHalf. The rectangle is reset before the redraw because
        // a rectangle of one view has the wrong size for the other.
        connect(a, &QAction::triggered, this, [this] {
            InitSourceRect();
            SetImage();
        });
    }
    mn100->setChecked(true);
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ImagePopupMenu->popup(Image1->mapToGlobal(at)); });
    new TPan(Image1, [this](double dx, double dy) {
        // Drag only records the step; SetImage applies it through SourceRect and redraws both
        // preview and icon. In the full view the rectangle already covers the 800-pixel source, so
        // at scale 2 a pan is refused unless the result is larger than 1600.
        View.Drag(dx, dy);
        SetImage();
    });
    Timer5.OnTimer = [this] { Timer5Timer(); };
    // Without this grab Qt sends the label no gesture events and the filter below would never
    // fire.
    Image1->grabGesture(Qt::TapAndHoldGesture);
    new TLongTap(Image1, [this] { Image1Gesture(); });
    // The group box takes typing only to undo it: a group is chosen from
    // its list.
    ComboBox->setEditable(true);
    // Pressing Enter in an editable box would otherwise add the typed text to the list.
    ComboBox->setInsertPolicy(QComboBox::NoInsert);
    // The line edit exists only after setEditable(true), so this connection cannot move above it.
    // textEdited reports typing but not text set by code, so the reset in ComboBoxTyping does not
    // call itself again.
    connect(ComboBox->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBoxTyping(); });

    // The first source picture.
    platform::TBitmap source;
    pixel::LoadImage(GetTexturePath("0.dvt"), source);
    // ImageSource is 800 x 800 from here on, blank if the file could not be loaded;
    // ListBoxItemClick scales to the same size. The full view counts on it: 0..800 times 2 covers
    // a result of 1600 x 1600.
    ImageSource = source.IsEmpty() ? platform::TBitmap(800, 800) : ScaleTo(source, 800, 800);
}

void TSubmissionWizard::OpenSubmission()
{
    // Without an engine there is nothing to render or send, so the wizard does not open at all.
    if (!Engine) return;
    // A stop request left from an earlier run would otherwise still stand when the first
    // submission render starts.
    Engine->ClearStopRequest();
    FlagSavOk = true;
    // Makes the first visit to the summary render, even if an earlier session left a finished
    // preview.
    FlagImageOk = false;
    // The working picture is set aside, the submission picture takes its place.
    Engine->HoldSubmission(ImageSource);
    Image1->hide();
    Image2->hide();
    SendButton->setEnabled(false);
    Button8->setEnabled(true);
    Button9->setEnabled(true);
    Button9->setText("Before");
    // The host shows the dialog modally in this call, so the held picture, the flags and the
    // buttons must all be set before it.
    host_.OpenOnTerms("Send this filter setting to the Corvanta Filter Library");
}

// Undoes the hold made by OpenSubmission and does nothing when none is in force. The other methods
// take SubmissionHeld as the sign that the wizard is still open, so once the hold is released a
// waiting handler returns early.
void TSubmissionWizard::SubmissionClosed()
{
    if (!Engine || !Engine->SubmissionHeld()) return;
    // Stopped first, so that no waiting tick starts a render while the wizard is being closed.
    Timer5.SetEnabled(false);
    // A render under way is not wanted any more.
    if (Engine->Busy() && Engine->ActiveMode() == chain::TRunMode::Submission) Engine->RequestStop();
    Engine->ReleaseSubmission(FlagSavOk);
    FlagSavOk = false;
}

// Fills the summary from the details page, then shows it. The preview is rendered only when none
// is ready, so going back to correct a text and pressing Next again keeps the finished picture,
// the chosen source and the view.
void TSubmissionWizard::Button5Click()
{
    FilterNameLabel->setText("Filter name : " + FilterNameEdit->text());
    FilterGroupLabel->setText("Filter group : " + ComboBox->currentText());
    DescriptionMemo->clear();
    std::vector<std::string> lines;
    for (const QString& l : Memo->toPlainText().split('\n')) lines.push_back(l.toStdString());
    // Splitting an empty text gives one empty line, not zero lines; the list is cleared so that
    // SetText gets no lines at all.
    if (Memo->toPlainText().isEmpty()) lines.clear();
    const std::string d = SetText(lines);
    if (!d.empty()) DescriptionMemo->setPlainText(QString::fromStdString(d));
    AuteurLabel->setText("Author : " + AuthorEdit->text());
    EmailLabel->setText(EmailEdit->text());
    SiteLabel->setText(SiteEdit->text());
    host_.ShowSheet(TSheet::Summary);
    if (!FlagImageOk) {
        ShowRenderPending();
        // The render is left to Timer5Timer instead of being run here, so this handler returns
        // with the summary in its waiting state.
        Timer5.SetEnabled(true);
    }
}

// Puts the summary into its waiting state. It is undone in two steps: SetImage shows the pictures
// and enables Send, and Timer5Timer then sets FlagImageOk and enables Button8 and Button9.
void TSubmissionWizard::ShowRenderPending()
{
    FlagImageOk = false;
    AniIndicator1->show();
    Image1->hide();
    Image2->hide();
    SendButton->setEnabled(false);
    Button8->setEnabled(false);
    Button9->setEnabled(false);
}

void TSubmissionWizard::ListBoxItemClick(int k)
{
    // The summary shows the render to come before the picture is loaded and
    // events run: a Send, a view change or another source clicked meanwhile
    // finds its buttons disabled, not the old preview beside the new picture.
    PanelImage->hide();
    ShowRenderPending();
    platform::TBitmap picture;
    // If the picture cannot be loaded, ImageSource keeps the previous one and the render still
    // goes ahead with that.
    if (pixel::LoadImage(GetTexturePath(std::to_string(k) + ".dvt"), picture) && !picture.IsEmpty())
        ImageSource = ScaleTo(picture, 800, 800);
    if (Engine) Engine->SetWorkingPicture(ImageSource);
    // Handlers can run inside this call, including one that closes the dialog, so the engine and
    // the hold are tested again before anything else is touched.
    QCoreApplication::processEvents();
    // Closed meanwhile: the close gave the editor its picture back.
    if (!Engine || !Engine->SubmissionHeld()) return;
    // Cleared only after the events have run, so that a stop requested meanwhile does not carry
    // over to the new render.
    Engine->ClearStopRequest();
    Engine->ForgetUserStop();
    Timer5.SetEnabled(true);
}

void TSubmissionWizard::Timer5Timer()
{
    // Makes the timer one-shot: each tick gives at most one render. It is switched on again below
    // only to wait for a busy engine.
    Timer5.SetEnabled(false);
    if (pixel::FlagEnd || !Engine || !Engine->SubmissionHeld()) return;
    // A render asked for while one runs comes after it (a run requested
    // now would stop the one under way).
    if (Engine->Busy()) {
        Timer5.SetEnabled(true);
        return;
    }
    // Set again although the callers already did so: a run that ended while this tick was waiting
    // has shown its own preview and enabled the buttons.
    ShowRenderPending();
    // The engine stays in submission mode while the wizard is open.
    Engine->Run(chain::TRunMode::Submission);
    // Closed while the run let events run: nothing more on a closed wizard.
    if (!Engine->SubmissionHeld()) return;
    // A new render is shown as the filtered result, whatever was on view before. The caption and
    // the rectangle must both be set before SetImage, which reads them.
    Button9->setText("Before");
    InitSourceRect();
    SetImage();
    // From here Button5Click reuses this preview, until ShowRenderPending or a new opening clears
    // the flag.
    FlagImageOk = true;
    Button8->setEnabled(true);
    Button9->setEnabled(true);
}

void TSubmissionWizard::Button9Click()
{
    // The caption is the only record of which picture is on view, and it names the one a click
    // would bring. SetImage compares the same words, so changing the text here means changing it
    // there and in the other places that set it.
    Button9->setText(Button9->text() == "Before" ? "After" : "Before");
    SetImage();
}

void TSubmissionWizard::InitSourceRect()
{
    // Until there is a result the source stands in for it, so the rectangle has a size to work
    // from. A zoomed window on an 800 x 800 picture starts at 272..528 on both axes.
    const platform::TBitmap* dest = Engine && !Engine->Result().IsEmpty() ? &Engine->Result() : &ImageSource;
    View.Init(mnHalf->isChecked(), dest->Width(), dest->Height(), ImageSource.Width(), ImageSource.Height());
}

void TSubmissionWizard::SetImage()
{
    // "Before": the filtered result; "After": the unfiltered picture. The
    // part of the view rectangle inside the picture fills the preview.
    const platform::TBitmap* dest = Engine && !Engine->Result().IsEmpty() ? &Engine->Result() : &ImageSource;
    const platform::TBitmap* shown = Button9->text() == "Before" ? dest : &ImageSource;
    // Measured against the result even when the source is shown, so switching between the two
    // keeps the same rectangle. This call also uses up the pending pan; a second SetImage without
    // a new drag draws the same place.
    const TSourceViewRect rect = View.SourceRect(dest->Width(), dest->Height(), mnHalf->isChecked() ? 1 : 2);
    const QRect part = QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top)
                           .intersected(QRect(0, 0, shown->Width(), shown->Height()));
    // The clipped part is what gets stretched: in the full view 0..1600 is cut to 0..800 on the
    // source picture. If the rectangle lies wholly outside the shown picture, the whole picture is
    // drawn instead.
    Image1Bitmap = Stretched(*shown, 256, 256, part.isEmpty() ? QRect(0, 0, shown->Width(), shown->Height()) : part);
    Image1->setPixmap(QPixmap::fromImage(Image1Bitmap.AsQImage().copy()));
    // The icon is cut from the preview just drawn, so it follows the pan, the zoom and the Before
    // or After choice.
    SetIcon();
    Image1->show();
    Image2->show();
    AniIndicator1->hide();
    SendButton->setEnabled(true);
}

void TSubmissionWizard::SetIcon()
{
    const int h = 128;
    // Count picks a 128-pixel quarter of the 256-pixel preview, going clockwise: 0 is top left, 1
    // top right, 2 bottom right, 3 bottom left. For Count 2 both offsets are 128.
    const int ox = Count == 1 || Count == 2 ? h : 0;
    const int oy = Count == 2 || Count == 3 ? h : 0;
    Image2Bitmap = Stretched(Image1Bitmap, 120, 120, QRect(ox, oy, h, h));
    Image2->setPixmap(QPixmap::fromImage(Image2Bitmap.AsQImage().copy()));
}

void TSubmissionWizard::Image2Click()
{
    // Steps 0, 1, 2, 3 and back to 0, so four clicks return to the same quarter.
    Count = Count >= 3 ? 0 : Count + 1;
    SetIcon();
}

// Writes the preset and returns whether it was written. On false, keepOpen tells the caller what
// to do: true after an invalid name or a failed write, so the user can correct it; false when
// overwriting was declined, which ends the wizard.
bool TSubmissionWizard::SaveFilter(const std::string& filterFileName, bool& keepOpen)
{
    keepOpen = false;
    QDir().mkpath(QFileInfo(QString::fromStdString(filterFileName)).path());
    if (!chain::ValidFileName(filterFileName)) {
        ShowErrorMessage(&host_.Dialog(), "Sorry, you indicated an invalid filename.");
        keepOpen = true;
        return false;
    }
    // filterFileName carries no extension; ".vrx" is added for this test and again by
    // SendButtonClick for the path it sends.
    if (QFileInfo::exists(QString::fromStdString(filterFileName + ".vrx")) &&
        !AskYesNo(&host_.Dialog(), "Filter \"" + FilterNameEdit->text().toStdString() + "\" exists, Overwrite?"))
        return false;
    std::string error;
    const std::vector<std::string> chain = Engine ? Engine->Chain.SourceList : std::vector<std::string>{};
    const std::string description = DescriptionMemo->toPlainText().isEmpty()
                                        ? std::string()
                                        : DescriptionMemo->toPlainText().toStdString() + "\n";
    // The thumbnail is made from Image2Bitmap as it stands, so the caller must have the filtered
    // picture on view.
    if (!WriteSubmissionPreset(filterFileName, chain, Engine ? Engine->Status().TexturePack : std::string(),
                               description, AuthorEdit->text().toStdString(), PresetThumbnail(Image2Bitmap),
                               &error)) {
        ShowErrorMessage(&host_.Dialog(), error);
        keepOpen = true;
        return false;
    }
    return true;
}

void TSubmissionWizard::SendButtonClick()
{
    TSubmission s;
    s.FilterNameTyped = FilterNameEdit->text().toStdString();
    s.Group = ComboBox->currentText().toStdString();
    s.Author = AuthorEdit->text().toStdString();
    s.Email = EmailEdit->text().toStdString();
    s.Site = SiteEdit->text().toStdString();
    s.TeamName = r.empty() ? "Corvanta Team" : r;
    // A failed check leaves the wizard open with the fields as typed; answering No to the question
    // after it closes the dialog.
    if (const std::string why = CheckSubmission(s); !why.empty()) {
        ShowErrorMessage(&host_.Dialog(), why);
        return;
    }
    if (!AskYesNo(&host_.Dialog(), "Your filter setting will be sent to the Corvanta Filter Library.\n\rDo you want to continue?")) {
        host_.Dialog().close();
        return;
    }
    // The user may have left the source picture on view; Preview and Icon must come from the
    // filtered one.
    Button9->setText("Before");
    SetImage();
    s.Description = DescriptionMemo->toPlainText().isEmpty() ? std::string()
                                                               : DescriptionMemo->toPlainText().toStdString() + "\n";
    // Both are taken here because the block below redraws the two bitmaps from the source picture.
    s.Preview = Image1Bitmap;
    s.Icon = Image2Bitmap;
    {
        // The same view rectangle of the unfiltered picture.
        const QString caption = Button9->text();
        // SetImage chooses by caption, so the caption is switched for one drawing. No pan is
        // pending after the drawing above, so the rectangle is the same one.
        Button9->setText("After");
        SetImage();
        s.Source = Image1Bitmap;
        Button9->setText(caption);
        // Drawing again also brings back the filtered icon, which SaveFilter is about to use as
        // the thumbnail.
        SetImage();
    }
    const TSubmissionNames names = MakeFileName(s.FilterNameTyped, s.Group, s.Author);
    const std::string filterFileName = GetPathMyFilter() + names.FileName;
    bool keepOpen = false;
    // The preset is written before the mail is sent, so the file named in PresetPath exists by
    // then. It stays on disk if the sending fails or is cancelled.
    if (!SaveFilter(filterFileName, keepOpen)) {
        if (!keepOpen) host_.Dialog().close();
        return;
    }
    s.PresetPath = filterFileName + ".vrx";
    // Sent off the window's thread; the progress window offers a cancel.
    const TServiceSettings settings = LoadServiceSettings();
    const TMailOutcome outcome = SendWithProgress(&host_.Dialog(), "Sending your filter to the Corvanta Filter Library...",
        [s, settings](std::string& why, const platform::TMailProgress& progress, const std::atomic<bool>* cancel) {
            // The submission and the settings are captured by value, so the sending thread reads
            // no widget or member of the wizard.
            return SendSubmission(s, settings, &why, nullptr, progress, cancel);
        });
    const bool sent = outcome.Sent;
    const std::string error = outcome.Cancelled ? platform::kMailCancelled : outcome.Error;
    // Done whatever became of the mail, since the new preset is in the user's folder in either
    // case.
    if (RescanMyFilters) RescanMyFilters();
    if (sent)
        ShowInformationMessage(&host_.Dialog(), "The filter is correctly transmitted.\n\rYou will receive a message of "
                                     "confirmation when your sending will be approved.");
    else
        ShowErrorMessage(&host_.Dialog(), "An error is occurred. The process is aborted.\n\rPlease, verify your web connection.\n\r" +
                                   error);
    host_.Dialog().close();
}

void TSubmissionWizard::Image1Gesture()
{
    (mnHalf->isChecked() ? mn100 : mnHalf)->setChecked(true);
    // setChecked does not emit `triggered`, so the work of the menu's handler is repeated here.
    InitSourceRect();
    SetImage();
}

void TSubmissionWizard::ComboBoxTyping()
{
    // Keeps the box's own change signals quiet during the reset. An earlier choice is lost as
    // well: with "Frames" selected, one typed letter puts the box back to "Misc Effects".
    const QSignalBlocker quiet(ComboBox);
    ComboBox->setCurrentIndex(3);
    ComboBox->setEditText(ComboBox->itemText(3));
}

}  // namespace app
