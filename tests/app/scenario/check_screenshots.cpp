// check_screenshots <folder>: checks the screenshots the program saved in
// its screenshot mode (SOLVENDRA_SCREENSHOTS): the splash and the welcome
// page have their sizes, every picture shows something (many colours, not
// one flat tone), and the visible windows were the main window and the
// dialog host on its welcome page. Exit status 0 when all holds.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

int failures = 0;

void Fail(const QString& what)
{
    std::fprintf(stderr, "check_screenshots: %s\n", qPrintable(what));
    ++failures;
}

// Loads a picture and checks that it is not uniform: at least `colours`
// distinct colours and a spread of brightness.
void CheckPicture(const QString& path, QSize size = QSize())
{
    QImage image(path);
    if (image.isNull()) return Fail(path + " is missing or not a picture");
    if (size.isValid() && image.size() != size)
        Fail(QString("%1 is %2 x %3, expected %4 x %5")
                 .arg(path)
                 .arg(image.width())
                 .arg(image.height())
                 .arg(size.width())
                 .arg(size.height()));
    image = image.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> distinct;
    double sum = 0, sum2 = 0;
    const int step = std::max(1, image.width() * image.height() / 200000);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = (y * 7) % step; x < image.width(); x += step) {
            const QRgb c = image.pixel(x, y);
            distinct.insert(c);
            const double l = 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
            sum += l;
            sum2 += l * l;
            ++n;
        }
    const double mean = sum / n;
    const double spread = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    if (distinct.size() < 64) Fail(QString("%1 has only %2 colours").arg(path).arg(distinct.size()));
    if (spread < 4.0) Fail(QString("%1 is nearly uniform (brightness spread %2)").arg(path).arg(spread));
    std::printf("%s: %d x %d, %lld colours, brightness %.1f +- %.1f\n", qPrintable(path), image.width(), image.height(),
                static_cast<long long>(distinct.size()), mean, spread);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_screenshots <folder>\n");
        return 2;
    }
    const QString dir = argv[1];
    CheckPicture(dir + "/splash.png", QSize(616, 300));
    CheckPicture(dir + "/splash_screen.png");
    CheckPicture(dir + "/welcome.png", QSize(565, 425));
    CheckPicture(dir + "/screen.png");
    const QImage main(dir + "/main.png");
    if (main.isNull() || main.width() < 300 || main.height() < 200) Fail("main.png is missing or too small");

    QFile list(dir + "/windows.txt");
    if (!list.open(QIODevice::ReadOnly)) {
        Fail("windows.txt is missing");
    } else {
        const QStringList lines = QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts);
        if (!lines.contains("BaseMainForm")) Fail("the main window was not visible");
        if (!lines.contains("SettingsForm TabWelcome")) Fail("the dialog host was not visible on its welcome page");
        if (lines.contains("Splash")) Fail("the splash was still visible with the welcome page");
    }
    return failures == 0 ? 0 : 1;
}
