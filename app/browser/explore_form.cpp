/*
 * Shows the animated effect previews and links them to the preset search. Buttons, keys and wheel
 * all work alike: the handler notes State.Shown, lets State step, and Show then reloads the label
 * and the movie only if another entry came up. The stored position is read in the constructor and
 * written back at each close. Loss of focus also closes the window, so opening the browser from
 * Button1Click can close the explorer while that method is still running.
 */
#include "app/browser/explore_form.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/data/paths.h"
#include "app/data/settings_file.h"

namespace app {

QPixmap ArrowPicture(bool next)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre lies up and to the left of the disc's centre at 24,24, which puts the
    // light spot there.
    QRadialGradient disc(QPointF(20, 18), 30);
    disc.setColorAt(0, QColor(0x6A, 0x9B, 0xE0));
    disc.setColorAt(1, QColor(0x1E, 0x4A, 0x8C));
    p.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
    p.setBrush(disc);
    p.drawEllipse(QRectF(3, 3, 42, 42));
    QPainterPath arrow;
    if (next) {
        arrow.moveTo(19, 13);
        arrow.lineTo(33, 24);
        arrow.lineTo(19, 35);
    } else {
        // The mirror image of the other arrow, each x taken from 48: 19 becomes 29 and 33 becomes
        // 15.
        arrow.moveTo(29, 13);
        arrow.lineTo(15, 24);
        arrow.lineTo(29, 35);
    }
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    return QPixmap::fromImage(image);
}

// State asks for a GIF's presence at each step instead of once, so files that appear or go while
// the program runs are noticed. The name is joined straight to GetGifPath(), which therefore has
// to end with a slash.
TExploreForm::TExploreForm(QWidget* parent)
    : QWidget(parent, Qt::Tool),
      State(ExploreEntries(), [](const std::string& gif) { return QFileInfo::exists(QString::fromStdString(GetGifPath() + gif)); })
{
    setObjectName("ExploreForm");
    setWindowTitle("Filters Explorer - Explore, Create and Inspire! ");
    resize(892, 676);
    setStyleSheet("#ExploreForm { background: #202020; } QLabel { color: white; }");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 10);
    auto* top = new QHBoxLayout();
    Label1 = new QLabel("---------", this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    // The sizes of Label2 (16) and Button1 (20) are the style's.
    Label2->setFixedWidth(745);
    Label3 = new QLabel(this);
    Label3->setObjectName("Label3");
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(Label1);
    top->addWidget(Label2, 1);
    top->addWidget(Label3);
    column->addLayout(top);
    SkAnimatedImage1 = new QLabel(this);
    SkAnimatedImage1->setObjectName("SkAnimatedImage1");
    SkAnimatedImage1->setFixedSize(872, 581);
    SkAnimatedImage1->setAlignment(Qt::AlignCenter);
    SkAnimatedImage1->setCursor(Qt::PointingHandCursor);
    // A QLabel has no signals for clicks on a picture or for the wheel, so eventFilter picks up
    // both.
    SkAnimatedImage1->installEventFilter(this);
    column->addWidget(SkAnimatedImage1, 1);
    auto* bottom = new QHBoxLayout();
    Button2 = new QPushButton(this);
    Button2->setObjectName("Button2");
    Button2->setIcon(QIcon(ArrowPicture(false)));
    Button2->setIconSize(QSize(48, 48));
    Button2->setFlat(true);
    Button3 = new QPushButton(this);
    Button3->setObjectName("Button3");
    Button3->setIcon(QIcon(ArrowPicture(true)));
    Button3->setIconSize(QSize(48, 48));
    Button3->setFlat(true);
    Button1 = new QPushButton("Find these Filters", this);
    Button1->setObjectName("Button1");
    bottom->addWidget(Button2);
    bottom->addStretch(1);
    bottom->addWidget(Button1);
    bottom->addStretch(1);
    bottom->addWidget(Button3);
    column->addLayout(bottom);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    // FormCreate.
    State.FlagNext = false;
    const platform::TMemIniFile ini = ReadSettings(SettingsFilePath());
    // Show finds nothing shown before and loads the entry. The window is not visible yet, so just
    // the first frame is put up and showEvent starts the movie later.
    SetImage(ExploreValue(ini.ReadString("Settings", "Value", "33"), State.Max()));
    // Until showEvent enables the label, eventFilter takes no click on it as a search.
    SkAnimatedImage1->setEnabled(false);
}

TExploreForm::~TExploreForm() = default;

// Brings the widgets in line with State after a step. `shownBefore` is State.Shown from before the
// step, so each caller must read it first.
void TExploreForm::Show(int shownBefore)
{
    // Set before the early returns, since Value can move while Shown stays, as when the GIFs up to
    // the end of the table are missing.
    Label3->setText(QString::fromStdString(State.Counter()));
    // The same entry keeps its running movie; reloading would start it over, for example at each
    // press of Right on the last entry.
    if (State.Shown == shownBefore && Movie) return;
    if (State.Shown < 0) return;
    const TExploreEntry& e = State.Entries()[static_cast<size_t>(State.Shown)];
    Label2->setText(QString::fromStdString(e.Description));
    // The assignment destroys the former movie and its connection with it, so old frames no longer
    // reach the label. The label keeps its last picture until a new frame is drawn.
    Movie = std::make_unique<QMovie>(QString::fromStdString(GetGifPath() + e.Gif));
    // Each frame drawn as large as the area allows, its aspect kept and
    // smoothly scaled (the movie's own scaling repeats pixels).
    connect(Movie.get(), &QMovie::frameChanged, SkAnimatedImage1, [this] { ShowFrame(); });
    if (Movie->jumpToFrame(0)) ShowFrame();
    // A hidden window does not animate; showEvent starts the movie then.
    if (isVisible()) Movie->start();
}

void TExploreForm::ShowFrame()
{
    const QImage frame = Movie ? Movie->currentImage() : QImage();
    // Without a readable frame the label keeps what it shows.
    if (frame.isNull()) return;
    // A frame of 400 x 400 fills the height of the 872 x 581 label and becomes 581 x 581; the
    // label centres it.
    SkAnimatedImage1->setPixmap(QPixmap::fromImage(
        frame.scaled(SkAnimatedImage1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TExploreForm::SetImage(int index)
{
    const int before = State.Shown;
    State.SetImage(index);
    Show(before);
}

void TExploreForm::Button2Click()
{
    const int before = State.Shown;
    State.Previous();
    Show(before);
}

void TExploreForm::Button3Click()
{
    const int before = State.Shown;
    State.Next();
    Show(before);
}

void TExploreForm::SkAnimatedImage1MouseWheel(int delta)
{
    const int before = State.Shown;
    State.Wheel(delta);
    Show(before);
}

// Hands the shown entry's words to the preset browser, then closes. An entry without words does
// nothing, nor does a second call while the first is under way, as the window is disabled by then.
void TExploreForm::Button1Click()
{
    if (State.KeyWord.empty() || !isEnabled()) return;
    // On its way out: while the browser shows what it found, the explorer
    // takes no click, wheel or key (showEvent gives them back).
    setEnabled(false);
    if (FindInPalette) FindInPalette(State.KeyWord);
    // Delivers the pending change of active window now, so that changeEvent may already have
    // closed the explorer before the test below.
    QCoreApplication::processEvents();
    // Closed meanwhile (it lost the focus to the browser): nothing more.
    if (isVisible()) close();
}

void TExploreForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Undoes the disabling in Button1Click; without it the explorer would come back dead to all
    // input at its next opening.
    setEnabled(true);
    SkAnimatedImage1->setEnabled(true);
    if (Movie) Movie->start();
}

// Stops the movie, so that a closed window decodes no frames, and stores State.Value, the
// zero-based position. That can differ from the entry shown when GIFs are missing. A failed write
// is only logged and does not hold up the close.
void TExploreForm::FormClose()
{
    SkAnimatedImage1->setEnabled(false);
    if (Movie) Movie->stop();
    std::string error;
    if (!UpdateSettings(SettingsFilePath(),
                        [this](platform::TMemIniFile& ini) { ini.WriteString("Settings", "Value", std::to_string(State.Value)); },
                        &error))
        qWarning("Solvendra: %s", error.c_str());
}

void TExploreForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

// ActivationChange also comes when the window becomes active, hence the isActiveWindow() test.
// isVisible() keeps a window that is already hidden from being closed, and its position saved,
// once more.
void TExploreForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Losing the focus closes the window.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) close();
}

void TExploreForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left)
        Button2Click();
    else if (event->key() == Qt::Key_Right)
        Button3Click();
    else if (event->key() == Qt::Key_Escape)
        close();  // as when the window loses the focus
    else
        QWidget::keyPressEvent(event);
}

bool TExploreForm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees an event before the label's own handling does, so the enabled states have to
    // be tested here by hand.
    if (watched == SkAnimatedImage1) {
        // While the explorer is disabled, wheel and click are swallowed, not passed on.
        if (!isEnabled() && (event->type() == QEvent::Wheel || event->type() == QEvent::MouseButtonRelease)) return true;
        if (event->type() == QEvent::Wheel) {
            SkAnimatedImage1MouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        }
        // Acts on the release, not the press, and on whichever mouse button it was.
        if (event->type() == QEvent::MouseButtonRelease && SkAnimatedImage1->isEnabled()) {
            Button1Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace app
