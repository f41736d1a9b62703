/*
 * Shows what is about to be downloaded and runs one download job at a time. Prepare picks the
 * picture, the caption and the request; Button2Click builds the job from that request, so Prepare
 * belongs before the click. The job reports its percent to the progress bar and its result to
 * Finished, which shows a message and returns the page to idle. FlagStop carries a cancel over to
 * Finished. The host steers the page through replaceable callbacks, and optional ones are tested
 * before use.
 */
#include "app/dialogs/download_page.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data/app_pictures.h"
#include "app/data/paths.h"

namespace app {

namespace {

// The static QMessageBox calls return only once the box is closed, so `ok` runs after the user has
// dismissed it, in whatever way.
void ModalMessage(QWidget* parent, bool error, const std::string& text, const std::function<void()>& ok)
{
    if (error)
        QMessageBox::critical(parent, "Error", QString::fromStdString(text));
    else
        QMessageBox::information(parent, "Information", QString::fromStdString(text));
    if (ok) ok();
}

}  // namespace

TDownloadPage::TDownloadPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("DownloadPage");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 0);

    Image10 = new QLabel(this);
    Image10->setObjectName("Image10");
    Image10->setFixedSize(kPackPictureWidth, kPackPictureHeight);
    // The label has a fixed size, so a hint picture of another size is stretched to fill it.
    Image10->setScaledContents(true);
    column->addWidget(Image10, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    Button2 = new QPushButton(this);
    Button2->setObjectName("Button2");
    // Wide enough for the longest caption on one line.
    Button2->setFixedSize(380, 37);
    Button2->setStyleSheet("QPushButton:enabled { color: #FFFFFF; }");
    Button1 = new QPushButton("Cancel", this);
    Button1->setObjectName("Button1");
    Button1->setStyleSheet("QPushButton:enabled { color: #FFFFFF; }");
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    RectangleProgress = new QWidget(this);
    RectangleProgress->setObjectName("RectangleProgress");
    RectangleProgress->setFixedHeight(64);
    auto* strip = new QVBoxLayout(RectangleProgress);
    Label1 = new QLabel(kDownloadInProgress, RectangleProgress);
    Label1->setObjectName("Label1");
    Label1->setStyleSheet("color: #FFFFFF;");
    ProgressBar1 = new QProgressBar(RectangleProgress);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    // The percent on the bar (the application style hides bar texts).
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setFormat("%p%");
    ProgressBar1->setStyleSheet("QProgressBar { color: #FFFFFF; }");
    strip->addWidget(Label1);
    strip->addWidget(ProgressBar1);
    column->addWidget(RectangleProgress);
    RectangleProgress->hide();

    // Finished hands over its follow-up work as `ok`, so a replacement for this callback must call
    // it, or the page stays with its button disabled and the strip showing.
    ShowMessage = [this](bool error, const std::string& text, std::function<void()> ok) {
        ModalMessage(this, error, text, ok);
    };
    HintImagesPath = [] { return GetHintImagesPath(); };

    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        // Cancelling comes first, so the stop flag is set and the job has been told before the
        // host closes.
        Cancel();
        if (CloseHost) CloseHost();
    });
}

TDownloadPage::~TDownloadPage() = default;

void TDownloadPage::Prepare(const TDownloadInputs& inputs)
{
    inputs_ = inputs;
    // While a download runs, its strip and the disabled button stay as they are.
    if (!Downloading()) ResetIdle();

    // A picture of the page's size is kept; any other (a hint picture shown
    // before) is emptied.
    const QPixmap shown = Image10->pixmap();
    if (shown.isNull() || shown.size() != QSize(kPackPictureWidth, kPackPictureHeight)) Image10->setPixmap(QPixmap());

    const int pack = PackPictureIndex(inputs.CodeTPack);
    if (pack >= 0) {
        QImage picture = PackPicture(pack);
        if (!picture.isNull())
            Image10->setPixmap(QPixmap::fromImage(picture.scaled(kPackPictureWidth, kPackPictureHeight)));
    }
    // Each early return leaves the label alone, so the pack picture set above remains when no hint
    // picture can be found or read.
    auto hint = [this](const std::string& presetPath) {
        if (presetPath.empty()) return;
        const std::string path = TextureHintPicture(HintImagesPath ? HintImagesPath() : std::string(), presetPath);
        if (path.empty()) return;
        QImage picture(QString::fromStdString(path));
        if (!picture.isNull()) Image10->setPixmap(QPixmap::fromImage(picture));
    };
    if (inputs.FlagTextureAI) hint(inputs.FilterAIFileName);
    // Runs second, so with both flags set a Bokeh picture that loads replaces the one from the
    // line above.
    if (inputs.FlagBokehTex) hint(inputs.FilterBokehFileName);

    const std::string caption =
        DownloadCaption(inputs.CodeTPack, inputs.FlagTextureAI, inputs.FlagBokehTex);
    // An empty caption keeps the text the button already had.
    if (!caption.empty()) Button2->setText(QString::fromStdString(caption));
    request_ = ChooseDownload(inputs.CodeTPack, inputs.FlagTextureAI, inputs.FlagBokehTex, inputs.ClickHint);
}

void TDownloadPage::SetCaption(const QString& caption) { Button2->setText(caption); }

void TDownloadPage::ResetIdle()
{
    RectangleProgress->hide();
    ProgressBar1->setValue(0);
    Button2->setEnabled(true);
}

void TDownloadPage::Button2Click()
{
    // Assigning job_ below destroys the job it held, so a running one must not get that far.
    if (Downloading()) return;
    // Clears the stop left by an earlier Cancel; otherwise Finished would drop the result of this
    // download as cancelled.
    FlagStop = false;
    Button2->setEnabled(false);
    ProgressBar1->setValue(0);
    RectangleProgress->show();
    job_ = std::make_unique<TDownloadJob>(Settings ? Settings() : TServiceSettings{}, request_,
                                          Folders ? Folders() : TDownloadFolders{});
    // QProgressBar ignores values outside its range, so the clamp is what makes 120 show as 100
    // instead of leaving the old value.
    job_->Start([this](int percent) { ProgressBar1->setValue(std::clamp(percent, 0, 100)); },
                [this](const TDownloadResult& result) { Finished(result); });
}

void TDownloadPage::Cancel()
{
    // Set before the job is told, so a result that arrives during or after the cancel takes the
    // silent path in Finished.
    FlagStop = true;
    if (job_) job_->Cancel();
}

void TDownloadPage::Finished(const TDownloadResult& result)
{
    // A cancel (or a close of the dialog host) meanwhile: nothing was
    // installed and nothing is said.
    if (result.Outcome == TDownloadOutcome::Cancelled || FlagStop) {
        ResetIdle();
        return;
    }
    if (result.Outcome == TDownloadOutcome::Failed) {
        // The page goes idle only in the follow-up, so the progress strip stays visible behind the
        // error message until it is closed.
        ShowMessage(true, result.Message.empty() ? kDownloadErrorMessage : result.Message, [this] { ResetIdle(); });
        return;
    }
    // Copied out because the lambda may run after this call has returned, if ShowMessage was
    // replaced by one that does not block, and `result` is only a reference.
    const bool isUpdate = result.IsUpdate;
    ShowMessage(false, kInstalledMessage, [this, isUpdate] {
        ResetIdle();
        if (CloseHost) CloseHost();
        // Cleared after the host has closed, so a Cancel called during the closing leaves no stop
        // behind. OnInstalled comes last, when the page is already idle.
        FlagStop = false;
        if (OnInstalled) OnInstalled(isUpdate);
    });
}

}  // namespace app
