/*
 * Builds the start-up window and animates its bar. The bar's own value is the only progress state:
 * timer ticks and outside callers both raise it through AddProgress, and each show event starts it
 * over through FormShow.
 */
#include "app/program/splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>

#include "app/data/artwork.h"

namespace app {

// Borrowed pointer: TProgram owns the window, sets this in Start and nulls it when the splash is
// freed.
TSplash* Splash = nullptr;

TSplash::TSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("Splash");
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(616, 300);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, 615, 300);
    Image1->setPixmap(QPixmap::fromImage(SplashPicture()));
    Label1 = new QLabel("Initializes the workspace. Please, wait...", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(112, 236, 392, 30);
    Label1->setAlignment(Qt::AlignCenter);
    // Its 18-pixel size is the style's (#Splash QLabel#Label1).
    Label1->setStyleSheet("color: #FFFFFF; background: transparent;");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(155, 272, 305, 6);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Timer1.OnTimer = [this] { Timer1Timer(); };
    // Subtracting the window's own centre turns the screen's centre into a top-left position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSplash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TSplash::FormShow()
{
    Timer1.SetInterval(400);
    Timer1.SetEnabled(true);
    ProgressBar1->setValue(40);
}

void TSplash::Timer1Timer()
{
    AddProgress(10);
    // AddProgress clamps, so testing for equality is enough: 90 goes to 100 and then 0, and 80
    // plus 40 stops at 100 until the next tick.
    if (ProgressBar1->value() == ProgressBar1->maximum()) ProgressBar1->setValue(0);
}

void TSplash::AddProgress(int amount)
{
    ProgressBar1->setValue(std::clamp(ProgressBar1->value() + amount, 0, 100));
}

int TSplash::Progress() const { return ProgressBar1->value(); }

}  // namespace app
