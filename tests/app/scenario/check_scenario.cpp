// check_scenario <folder>: checks what the scripted scenario left
// (tests/app/scenario/scenario_driver.h): the screenshots show something (many colours),
// the saved pictures have the opened pictures' sizes (also 5000 x 4000 when
// worked on at 3500 x 2800), and the observations in "scenario.txt" are
// what a user must see. Exit status 0 when all holds.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QSet>

#include <cstdio>

namespace {

// Count of failed checks. A failed check doesn't end the run, so one run reports every mismatch,
// and main turns the total into the exit status.
int failures = 0;

void Fail(const QString& what)
{
    std::fprintf(stderr, "check_scenario: %s\n", qPrintable(what));
    ++failures;
}

// Counts distinct colours on a grid of every second pixel in both directions, about a quarter of
// the picture. A blank window yields very few, so minColours is a lower bound, not an expected
// count.
void CheckShot(const QString& path, int minColours)
{
    // Converting to RGB32 drops alpha, so pixels differing only in transparency count once. A
    // picture that failed to load stays null through the conversion, which the next line relies
    // on.
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return Fail(path + " is missing");
    QSet<QRgb> distinct;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) distinct.insert(image.pixel(x, y));
    if (distinct.size() < minColours) Fail(QString("%1 has only %2 colours").arg(path).arg(distinct.size()));
    std::printf("%s: %d x %d, %lld colours\n", qPrintable(path), image.width(), image.height(),
                static_cast<long long>(distinct.size()));
}

// Compares the size and format the reader reports, without decoding the pixels here. An unreadable
// file gives the size -1 x -1 and an empty format, so it fails without a separate existence test.
void CheckSize(const QString& path, QSize size, const char* format)
{
    QImageReader reader(path);
    reader.setAllocationLimit(1024);
    const QSize actual = reader.size();
    if (actual != size)
        Fail(QString("%1 is %2 x %3, expected %4 x %5").arg(path).arg(actual.width()).arg(actual.height())
                 .arg(size.width()).arg(size.height()));
    if (reader.format() != format) Fail(QString("%1 is %2, expected %3").arg(path, QString(reader.format()), format));
}

}  // namespace

int main(int argc, char** argv)
{
    // Status 2 marks a wrong call, distinct from 1 for failed checks.
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_scenario <folder>\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QString dir = argv[1];
    QMap<QString, QString> notes;
    QFile file(dir + "/scenario.txt");
    if (!file.open(QIODevice::ReadOnly)) {
        Fail("scenario.txt is missing");
    } else {
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            // Splits at the first '=', so a value may itself contain '='. A repeated key keeps its
            // last value.
            const int eq = line.indexOf('=');
            notes[line.left(eq)] = line.mid(eq + 1);
        }
    }
    // A key that was never noted reads as an empty string, so it fails against any non-empty
    // value.
    auto expect = [&](const QString& key, const QString& value) {
        if (notes.value(key) != value) Fail(QString("%1 is \"%2\", expected \"%3\"").arg(key, notes.value(key), value));
    };
    // The key must be present: otherwise a missing note would pass as being different from the
    // unwanted value.
    auto expectNot = [&](const QString& key, const QString& value) {
        if (!notes.contains(key) || notes.value(key) == value) Fail(QString("%1 is \"%2\"").arg(key, notes.value(key)));
    };
    const QString photo = notes.value("photo");
    expect("opened", photo);
    const QStringList wh = photo.split('x');
    // "640x480" becomes QSize(640, 480); text without exactly one 'x' gives an invalid size.
    const QSize photoSize = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
    // The note holds the zoom before and after, as "before->after", and the two must differ.
    const QStringList zoom = notes.value("zoom").split("->");
    if (zoom.size() != 2 || zoom[0] == zoom[1]) Fail("the wheel did not zoom: " + notes.value("zoom"));
    expect("doubleclick", notes.value("area") + " " + photo);  // fitted, then one picture pixel per point
    CheckSize(dir + "/saved.png", photoSize, "png");
    CheckSize(dir + "/saved.jpg", photoSize, "jpeg");
    expect("big_working", "3500x2800");
    expect("big_resize", "1");
    CheckSize(dir + "/big.png", QSize(5000, 4000), "png");
    CheckSize(dir + "/big.jpg", QSize(5000, 4000), "jpeg");
    expect("clipboard", "5000x4000");
    expect("removed_save_enabled", "0");
    expect("pasted", "5000x4000 5000x4000");
    expect("palette_visible", "1");
    expectNot("search_hits", "0");
    expect("popup_visible", "1");
    expect("popup_image", "1");
    expectNot("popup_hint", "");
    // Compared with the noted hint, which the line above requires to be non-empty.
    expect("clicked", notes.value("popup_hint"));
    expectNot("chain_lines", "0");
    expect("editor_visible", "1");
    expect("filter_edit_enabled", "1");
    expect("last_used", "1");
    expect("explore_visible", "1");
    expect("explore_counter", "34 of 45");
    expect("find_words", "Shaders 1");
    expect("find_search", "Shaders 1");
    expectNot("find_hits", "0");
    expect("explore_closed", "1");
    CheckShot(dir + "/main_photo.png", 200);
    CheckShot(dir + "/main_zoomed.png", 200);
    CheckShot(dir + "/palette.png", 64);
    CheckShot(dir + "/popup.png", 64);
    CheckShot(dir + "/explore.png", 64);
    return failures == 0 ? 0 : 1;
}
