/*
 * Hosts the pages of one modal dialog in a stacked widget and carries the results of that dialog
 * back to its callers. A caller selects a page and runs the dialog; showEvent refreshes the texts
 * and prepares the download page, and every ordinary close passes through done, which cancels the
 * download and saves the edits. Outcomes are left in flags such as FlagGradEdit, FlagUpDateOk and
 * FlagReviewGo, or passed on through callbacks. The submission wizard works on three of the pages
 * and reaches them through Sheet and ShowSheet. A web probe started at construction sets IfConnect
 * later, and AfterProbe holds back work that depends on it.
 */
#include "app/dialogs/settings_form.h"
#include "app/dialogs/submission_wizard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/data/artwork.h"
#include "app/dialogs/random_gradient_page.h"
#include "app/services/web_service.h"
#include "chain/preset_reader.h"
#include "app/services/bug_report.h"
#include "app/services/execute_file.h"
#include "app/data/paths.h"
#include "app/common/program_codes.h"
#include "app/services/service_settings.h"
#include "app/data/settings_file.h"

namespace app {

namespace {

QLabel* TitleImage(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(540, 147);
    label->setPixmap(QPixmap::fromImage(TitlePicture()));
    return label;
}

// The column of a page with a title: 12-pixel margins, the title picture
// `name` centred on top (stored in `image`).
QVBoxLayout* TitledColumn(QWidget* page, QLabel*& image, const char* name)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    image = TitleImage(page, name);
    column->addWidget(image, 0, Qt::AlignHCenter);
    return column;
}

// The foot of such a column: the free height, then `button` centred.
void EndWithButton(QVBoxLayout* column, QPushButton* button)
{
    column->addStretch(1);
    column->addWidget(button, 0, Qt::AlignHCenter);
}

QLabel* LinkLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The texts of their own size (the welcome and review buttons, the version
// line) take it from the style, by their names.
QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// A label that reports clicks.
class TClickLabel : public QObject {
public:
    // The label becomes the parent of this object and deletes it, which is why callers create it
    // with new and keep no pointer. The release of any mouse button counts as a click.
    TClickLabel(QLabel* label, std::function<void()> click) : QObject(label), click_(std::move(click))
    {
        label->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) click_();
        // False lets the label handle the event as usual; true would swallow every event it gets.
        return false;
    }

private:
    std::function<void()> click_;
};

// The maker's support address: the service settings' mail recipient, a
// "base64:" value decoded as for mail.
std::string SupportAddress() { return SettingValue(LoadServiceSettings().MailTo); }

// A support label shows the address as a link (pointer, link colour), or,
// with none configured, says so in plain text that is no link.
void ShowSupportAddress(QLabel* label, const std::string& address)
{
    const bool link = !address.empty();
    label->setText(link ? QString::fromStdString(address) : QString("Support address not configured"));
    label->setProperty("link", link);
    label->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    label->setStyleSheet(link ? "color: #5FB1FE;" : "");
}

}  // namespace

// Builds the pages first, then connects their buttons, and runs FormCreate last, because that
// fills the edits and sets the text of ButtonReview, which must exist by then.
TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowCloseButtonHint)
{
    setObjectName("SettingsForm");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName("PageControl");
    outer->addWidget(PageControl);

    // The order has to follow the values of TPage: Page uses the enum value as index into pages_,
    // and CurrentPage turns the index back into the enum. A new page also means raising the 8 here
    // and in CurrentPage.
    const char* names[] = {"TabGrad", "TabLoad", "TabSheet1", "TabSheet2", "TabSheet3", "TabAbout", "TabWelcome", "TabReview"};
    for (int i = 0; i < 8; ++i) {
        pages_[i] = new QWidget(PageControl);
        pages_[i]->setObjectName(names[i]);
        // The selector names the page itself, so the background colour is not inherited by the
        // widgets on it.
        pages_[i]->setStyleSheet("QWidget#" + QString(names[i]) + " { background-color: #252525; }");
        PageControl->addWidget(pages_[i]);
    }

    // The wizard makes the three edits and the form only keeps their pointers, so it must be
    // created before FormCreate restores the saved texts into them.
    Submission = new TSubmissionWizard(*this);
    AuthorEdit = Submission->AuthorEdit;
    EmailEdit = Submission->EmailEdit;
    SiteEdit = Submission->SiteEdit;

    // About.
    {
        QWidget* page = Page(TPage::TabAbout);
        QVBoxLayout* column = TitledColumn(page, Image3, "Image3");
        Label25 = new QLabel(page);
        Label25->setObjectName("Label25");
        Label25->setAlignment(Qt::AlignCenter);
        Label25->setStyleSheet("color: #FFFFFF;");
        Label26 = new QLabel("Photo effects built from chains of filters, made with care.", page);
        Label26->setObjectName("Label26");
        Label26->setAlignment(Qt::AlignCenter);
        Label29 = LinkLabel(page, "Label29");
        Button12 = Button(page, "Button12", "OK");
        column->addWidget(Label25);
        column->addWidget(Label26);
        column->addWidget(Label29);
        EndWithButton(column, Button12);
    }

    // Welcome.
    {
        QWidget* page = Page(TPage::TabWelcome);
        QVBoxLayout* column = TitledColumn(page, Image4, "Image4");
        Button25 = Button(page, "Button25", "First, read the Corvanta help and also the tutorials.");
        Button27 = Button(page, "Button27", "You can also visist the Corvanta School for more tutorials.");
        Label41 = LinkLabel(page, "Label41");
        Button24 = Button(page, "Button24", "I understand");
        column->addWidget(Button25);
        column->addWidget(Button27);
        column->addWidget(Label41);
        EndWithButton(column, Button24);
    }

    // Review.
    {
        QWidget* page = Page(TPage::TabReview);
        QVBoxLayout* column = TitledColumn(page, Image5, "Image5");
        ButtonReview = Button(page, "ButtonReview", QString());
        ButtonReview->setMinimumHeight(64);
        Button26 = Button(page, "Button26", "No thanks");
        column->addWidget(ButtonReview);
        EndWithButton(column, Button26);
    }

    CreateDownloadPage();
    CreateRandomGradientPage();

    for (QPushButton* b : {Button12, Button24, Button26}) connect(b, &QPushButton::clicked, this, [this] { Button12Click(); });
    connect(Button25, &QPushButton::clicked, this, [this] { Button25Click(); });
    connect(Button27, &QPushButton::clicked, this, [this] { Button27Click(); });
    connect(ButtonReview, &QPushButton::clicked, this, [this] { ButtonReviewClick(); });
    new TClickLabel(Label29, [this] { Label29Click(); });
    new TClickLabel(Label41, [this] { Label29Click(); });

    FormCreate();
}

void TSettingsForm::FormCreate()
{
    cp.Add("300");
    RestoreForm();
    cp.Add("301");
    StartWebProbe();
    cp.Add("302");
    FlagGradEdit = false;
    ButtonReview->setText("Subscribe now to the Corvanta blog.\r\nGet free gifts and exclusives news.");
}

TSettingsForm::~TSettingsForm()
{
    // The probe's callback writes to this form, so a probe still under way is cancelled before the
    // members go.
    if (probe_) probe_->Cancel();
}

// The download page (TabLoad).
void TSettingsForm::CreateDownloadPage()
{
    auto* layout = new QVBoxLayout(Page(TPage::TabLoad));
    layout->setContentsMargins(0, 0, 0, 0);
    Load = new TDownloadPage(Page(TPage::TabLoad));
    layout->addWidget(Load);
    // Closing runs done, which cancels the running download; a form that is already hidden is left
    // alone, so done does not run a second time.
    Load->CloseHost = [this] {
        if (isVisible()) close();
    };
    Load->OnInstalled = [this](bool isUpdate) {
        // The close that comes before this call set FlagStop in done; after a finished install it
        // must not look like a cancelled one.
        FlagStop = false;
        if (isUpdate) {
            // An update only leaves a flag for the caller to read, while a texture is reported at
            // once through OnTextureInstalled.
            FlagUpDateOk = true;
        } else if (OnTextureInstalled) {
            OnTextureInstalled();
        }
    };
}

// The inputs serve one show only: the next FormShow prefers them to DownloadInputs and then
// empties the slot, so a later show falls back to the usual source.
void TSettingsForm::PrepareNextDownload(const TDownloadInputs& inputs, const QString& caption)
{
    PendingInputs = inputs;
    Load->SetCaption(caption);
}

void TSettingsForm::AttachSubmission(chain::TExecutor* engine, std::function<void()> rescanMyFilters)
{
    Submission->Engine = engine;
    Submission->RescanMyFilters = std::move(rescanMyFilters);
}

void TSettingsForm::OpenSubmission() { Submission->OpenSubmission(); }

namespace {

TSettingsForm::TPage PageOf(TSubmissionHost::TSheet sheet)
{
    switch (sheet) {
        case TSubmissionHost::TSheet::Terms: return TSettingsForm::TPage::TabSheet1;
        case TSubmissionHost::TSheet::Details: return TSettingsForm::TPage::TabSheet2;
        case TSubmissionHost::TSheet::Summary: return TSettingsForm::TPage::TabSheet3;
    }
    // Reached only by a value outside the enum; such a value gets the terms page.
    return TSettingsForm::TPage::TabSheet1;
}

}  // namespace

QWidget* TSettingsForm::Sheet(TSheet sheet) const { return Page(PageOf(sheet)); }

void TSettingsForm::ShowSheet(TSheet sheet) { PageControl->setCurrentWidget(Sheet(sheet)); }

// Blocks in the modal loop until the form is closed, so the caller goes on only after done has
// saved the edits.
void TSettingsForm::OpenOnTerms(const QString& caption)
{
    SelectPage(TPage::TabSheet1, caption);
    exec();
}

// The random-gradient page (TabGrad).
void TSettingsForm::CreateRandomGradientPage()
{
    auto* layout = new QVBoxLayout(Page(TPage::TabGrad));
    layout->setContentsMargins(0, 0, 0, 0);
    Grad = new TRandomGradientPage(Page(TPage::TabGrad));
    layout->addWidget(Grad);
    Grad->OnOK = [this] {
        // The flag is set before accept because RandomizeGradient looks at it, and not at the
        // dialog result, once its modal loop returns.
        FlagGradEdit = true;
        accept();
    };
    Grad->OnCancel = [this] { reject(); };
}

// The web-service probe, off the user-interface thread and bounded by the
// probe's time-outs; nothing is sent when no address is configured.
void TSettingsForm::StartWebProbe()
{
    cp.Add("115");
    IfConnect = false;
    // Set before StartProbe so that even a result delivered during that call clears it; set
    // afterwards, it would stay true and the waiting work would never run.
    probeRunning_ = true;
    probe_ = StartProbe(LoadServiceSettings(), [this](bool connected) {
        IfConnect = connected;
        probeRunning_ = false;
        // The list is moved out before it is run, so a callback that starts a new probe and queues
        // more work does not change the vector being looped over. IfConnect and probeRunning_ are
        // already up to date by then, and a callback that calls AfterProbe runs its work at once.
        auto waiting = std::move(afterProbe_);
        afterProbe_.clear();
        for (auto& then : waiting) then();
    });
}

// Work given while the probe runs is queued and called in the order it came; otherwise it runs
// before this returns. An empty function is dropped here, since calling it later would throw.
void TSettingsForm::AfterProbe(std::function<void()> then)
{
    if (!then) return;
    if (probeRunning_)
        afterProbe_.push_back(std::move(then));
    else
        then();
}

QWidget* TSettingsForm::Page(TPage page) const { return pages_[static_cast<int>(page)]; }

void TSettingsForm::SelectPage(TPage page, const QString& caption)
{
    PageControl->setCurrentWidget(Page(page));
    setWindowTitle(caption);
}

TSettingsForm::TPage TSettingsForm::CurrentPage() const
{
    for (int i = 0; i < 8; ++i)
        if (PageControl->currentWidget() == pages_[i]) return static_cast<TPage>(i);
    // Only reached when the stack shows none of the eight pages.
    return TPage::TabAbout;
}

void TSettingsForm::showEvent(QShowEvent* event)
{
    // Comes before the base class so that texts, size and the download page are ready when QDialog
    // handles the show.
    FormShow();
    QDialog::showEvent(event);
}

void TSettingsForm::FormShow()
{
    cp.Add("304");
    Label25->setText(QString::fromStdString(VersionLine()));
    // The support address may have been configured since the last show.
    const std::string support = SupportAddress();
    for (QLabel* link : {Label29, Label41}) ShowSupportAddress(link, support);
    setFixedSize(565, 425);
    // The download page is prepared on every show, whatever page is shown.
    TDownloadInputs inputs;
    // This default stands only when there are neither pending inputs nor a DownloadInputs
    // callback; either of them replaces the whole struct, this code included.
    inputs.CodeTPack = chain::CodeTPack;
    if (PendingInputs) {
        inputs = *PendingInputs;
        PendingInputs.reset();
    } else if (DownloadInputs) {
        inputs = DownloadInputs();
    }
    Load->Prepare(inputs);
    cp.Add("305");
}

// accept, reject and the window's close button all end here, so this is the one place for work
// that belongs to closing.
void TSettingsForm::done(int result)
{
    // Every close is also the download page's cancel: a running download is
    // dropped and installs nothing.
    FlagStop = true;
    Load->Cancel();
    cp.Add("303");
    // The edits are saved whatever the result, so Cancel keeps what was typed just as OK does.
    SaveForm();
    Submission->SubmissionClosed();
    // Comes last because it hides the form and ends the modal loop; the caller of exec then finds
    // the download cancelled, the edits saved and the wizard informed.
    QDialog::done(result);
}

// Reads the three texts under the keys SaveForm writes; a missing key gives an empty edit. A key
// renamed in one of the two methods has to be renamed in the other.
void TSettingsForm::RestoreForm()
{
    const platform::TMemIniFile ini = ReadSettings(SettingsFilePath());
    AuthorEdit->setText(QString::fromStdString(ini.ReadString("Settings", "AuthorEdit", "")));
    EmailEdit->setText(QString::fromStdString(ini.ReadString("Settings", "EmailEdit", "")));
    SiteEdit->setText(QString::fromStdString(ini.ReadString("Settings", "SiteEdit", "")));
}

void TSettingsForm::SaveForm()
{
    const std::string author = AuthorEdit->text().toStdString();
    const std::string email = EmailEdit->text().toStdString();
    const std::string site = SiteEdit->text().toStdString();
    UpdateSettings(SettingsFilePath(), [&](platform::TMemIniFile& ini) {
        ini.WriteString("Settings", "AuthorEdit", author);
        ini.WriteString("Settings", "EmailEdit", email);
        ini.WriteString("Settings", "SiteEdit", site);
    });
}

void TSettingsForm::Button12Click() { close(); }

// The box hangs on the form's parent and not on the form, since callers such as Button27Click
// close the form before they report anything. A ShowMessage callback takes the place of the box.
void TSettingsForm::Tell(const std::string& text)
{
    if (ShowMessage)
        ShowMessage(text);
    else
        QMessageBox::warning(parentWidget(), "Solvendra", QString::fromStdString(text));
}

TOpenWatch TSettingsForm::OpenWatch(const std::string& what, const std::string& fallback)
{
    return {what, fallback, [this](const std::string& text) { Tell(text); }, this};
}

void TSettingsForm::Label29Click()
{
    // Without an address the text is no link.
    const std::string address = SupportAddress();
    if (address.empty()) return;
    ExecuteFile(MailtoLink(address, "Support Corvanta Solvendra", "Your message : "),
                OpenWatch("The support mail", "Write to " + address + " with your mail program."));
}

void TSettingsForm::Button25Click()
{
    // The form is modal and would block input to a help window opened while it is still up, so it
    // closes first.
    close();
    if (OnHelp) OnHelp();
}

void TSettingsForm::Button27Click()
{
    close();
    const TServiceSettings services = LoadServiceSettings();
    // A text from WebOff is the reason the web service is not to be used; it is shown to the user
    // and nothing is opened.
    if (!services.WebOff().empty()) {
        Tell("The training pages cannot be opened: " + services.WebOff());
        return;
    }
    // The path is appended as it stands, so WebBase has to end with a slash.
    const std::string page = services.WebBase + "tutorials/";
    ExecuteFile(page, OpenWatch("The training pages"));
}

void TSettingsForm::ButtonReviewClick()
{
    // Only the wish is noted here, before the close, so that it is already set when the modal loop
    // returns to the caller.
    FlagReviewGo = true;
    close();
}

// Runs the gradient page as one blocking call: the edited gradient comes back as text after OK,
// and nullopt after any other close. The flag is cleared before the dialog, so an earlier OK
// cannot count for this call, and again after it is used.
std::optional<std::string> TSettingsForm::RandomizeGradient(const std::string& gradientText)
{
    FlagGradEdit = false;
    // The result is not looked at: with text that cannot be read, the page opens on the gradient
    // it already held.
    Grad->LoadGradient(gradientText);
    SelectPage(TPage::TabGrad, "Randomize Gradient");
    exec();
    if (!FlagGradEdit) return std::nullopt;
    FlagGradEdit = false;
    return Grad->GradientText();
}

}  // namespace app
