// Checks the screenshots of windows_scenario: the four kinds of window shots
// are there and not uniform; every button's disabled picture differs
// visibly from its enabled one; no caption is cut: the caption's measured
// width fits the button, and no text pixel reaches the button's side edges
// (a caption wider than its button is drawn centred and clipped at both
// ends, so its strokes run into the first and last columns). The texts of a
// size of their own are as high in the shots as the same text drawn here at
// that size. What the scenario noted (windows.txt): Escape closed the
// editor, the browser and the explorer; the editor smaller than its frame
// scrolls; an apply run's live frame fills the picture area and the user's
// zoom comes back after it.
// usage: check_windows <folder>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int failures = 0;

void Fail(const QString& what)
{
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(what));
    ++failures;
}

int Luma(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// Pixels that differ by more than 24 in a channel.
int Differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++n;
        }
    return n;
}

// Columns that carry text in the middle half of the rows: pixels far from
// their row's median brightness.
std::vector<bool> TextColumns(const QImage& image)
{
    std::vector<bool> text(image.width(), false);
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
        std::vector<int> row;
        for (int x = 0; x < image.width(); ++x) row.push_back(Luma(image.pixel(x, y)));
        std::vector<int> sorted = row;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const int median = sorted[sorted.size() / 2];
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(row[x] - median) > 45) text[x] = true;
    }
    return text;
}

void CheckShot(const QString& file)
{
    const QImage image(file);
    if (image.isNull() || image.width() < 100 || image.height() < 100) return Fail("missing shot " + file);
    const QRgb first = image.pixel(0, 0);
    bool uniform = true;
    for (int y = 0; y < image.height() && uniform; y += 7)
        for (int x = 0; x < image.width() && uniform; x += 7)
            if (image.pixel(x, y) != first) uniform = false;
    if (uniform) Fail("uniform shot " + file);
}

// The rows that carry text: a pixel far from its row's median brightness.
// Returns the count of rows from the first such row to the last (0: none).
int InkHeight(const QImage& image)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        std::vector<int> row;
        for (int x = 0; x < image.width(); ++x) row.push_back(Luma(image.pixel(x, y)));
        std::vector<int> sorted = row;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const int median = sorted[sorted.size() / 2];
        for (int v : row)
            if (std::abs(v - median) > 60) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    }
    return first < 0 ? 0 : last - first + 1;
}

// The same text drawn here, white on black, with the family at `pixels`.
int DrawnInkHeight(const QString& family, int pixels, const QString& text)
{
    QImage image(pixels * (text.size() + 4), pixels * 3, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    QFont font(family);
    font.setPixelSize(pixels);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    return InkHeight(image);
}

// fonts.txt: shot, name, size, family, x, y, width, height, kind, text.
void CheckFontSizes(const QString& folder)
{
    QFile list(folder + "/fonts.txt");
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) return Fail("no fonts.txt");
    QTextStream in(&list);
    int rows = 0;
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split('\t');
        if (f.size() < 3) continue;
        const QString who = f[0] + "/" + f[1];
        if (f[2] == "missing" || f.size() < 10) {
            Fail(who + ": the text is not shown");
            continue;
        }
        ++rows;
        const int size = f[2].toInt();
        const QString text = f.mid(9).join('\t');
        QRect r(f[4].toInt(), f[5].toInt(), f[6].toInt(), f[7].toInt());
        // Inside a button's frame.
        if (f[8] == "button") r.adjust(3, 3, -3, -3);
        const QImage shot(folder + "/" + f[0] + ".png");
        if (shot.isNull()) {
            Fail(who + ": no shot");
            continue;
        }
        const int shown = InkHeight(shot.copy(r));
        const int meant = DrawnInkHeight(f[3], size, text);
        const int plain = DrawnInkHeight(f[3], 13, text);
        std::printf("%s: %d px high, %d at its size %d, %d at 13 px\n", qPrintable(who), shown, meant, size, plain);
        if (std::abs(shown - meant) > 1) Fail(QString("%1 is %2 px high, not the %3 of size %4").arg(who).arg(shown).arg(meant).arg(size));
        if (std::abs(meant - plain) >= 3 && std::abs(shown - plain) <= 1)
            Fail(QString("%1 shows at the style's 13 px instead of %2").arg(who).arg(size));
    }
    if (rows < 6) Fail("too few sized texts recorded");
}

// windows.txt: key=value lines.
void CheckNotes(const QString& folder)
{
    QFile file(folder + "/windows.txt");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return Fail("no windows.txt");
    QMap<QString, QString> notes;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int eq = line.indexOf('=');
        if (eq > 0) notes[line.left(eq)] = line.mid(eq + 1);
    }
    for (const char* key : {"escape_editor", "escape_browser", "escape_explorer"})
        if (notes.value(key) != "1") Fail(QString("%1: Escape did not close the window").arg(key));
    if (notes.value("editor_scrolls") != "1") Fail("the editor smaller than its frame does not scroll");
    if (notes.value("editor_frame") != "900x561") Fail("the editor's frame is " + notes.value("editor_frame"));
    if (notes.value("editor_cancel_reached") != "1") Fail("the editor's Cancel cannot be scrolled into view");
    const QString live = notes.value("apply_live"), area = notes.value("apply_area"), zoom = notes.value("zoom");
    if (live.isEmpty() || live != area) Fail("the apply run's first live frame is " + live + ", the area " + area);
    if (zoom.isEmpty() || zoom == area) Fail("the user's zoom " + zoom + " is not one of its own");
    if (notes.value("apply_after") != zoom) Fail("after the apply run the view is " + notes.value("apply_after") + ", not the user's " + zoom);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_windows <folder>\n");
        return 2;
    }
    // Texts are drawn for comparison: fonts without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    CheckNotes(folder);
    CheckFontSizes(folder);
    for (const char* shot : {"apply_live", "apply_done", "explorer", "splash", "editor_small"})
        CheckShot(folder + "/" + shot + ".png");
    for (const char* shot : {"main_empty", "main_picture", "editor_min", "dialog_TabAbout", "dialog_TabWelcome",
                             "dialog_TabReview", "dialog_TabLoad", "dialog_TabGrad", "dialog_TabSheet1",
                             "dialog_TabSheet2", "dialog_TabSheet3"})
        CheckShot(folder + "/" + shot + ".png");

    QFile list(folder + "/buttons.txt");
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Fail("no buttons.txt");
        return 1;
    }
    QTextStream in(&list);
    int buttons = 0, disabled = 0;
    QStringList shots;
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split('\t');
        if (f.size() != 10) continue;
        // A check box stands at its indicator's left edge and may end with
        // its caption's last stroke: its caption is measured, not scanned.
        const bool indicator = f[9] == "indicator";
        ++buttons;
        const QString who = f[0] + "/" + f[1];
        if (!shots.contains(f[0])) shots << f[0];
        const bool enabled = f[2] == "1";
        if (!enabled) ++disabled;
        const QImage on(folder + "/" + f[7]), off(folder + "/" + f[8]);
        if (on.isNull() || off.isNull()) {
            Fail(who + ": pictures missing");
            continue;
        }
        // At least half of the caption's strokes change (a "+" has few).
        int strokes = 0;
        for (bool t : TextColumns(on)) strokes += t ? 1 : 0;
        if (Differing(on, off) < std::max(3, std::min(20, strokes / 2)))
            Fail(who + ": disabled looks like enabled");
        const int need = f[3].toInt(), room = f[4].toInt(), needHeight = f[5].toInt(), height = f[6].toInt();
        if (need > room) Fail(QString("%1: caption %2 wide in %3").arg(who).arg(need).arg(room));
        if (needHeight > height) Fail(QString("%1: caption %2 high in %3").arg(who).arg(needHeight).arg(height));
        // The pixels: no caption stroke in the outer columns, either state.
        for (const QImage* image : {&on, &off}) {
            if (indicator) break;
            const std::vector<bool> text = TextColumns(*image);
            const int w = image->width();
            if (w < 12) continue;
            bool cut = false;
            for (int x : {1, 2, w - 3, w - 2})
                if (text[x]) cut = true;
            if (cut) Fail(who + ": caption reaches the edge (" + (image == &on ? "enabled" : "disabled") + ")");
        }
    }
    std::printf("%d buttons (%d disabled) in %lld shots: %s\n", buttons, disabled, static_cast<long long>(shots.size()),
                qPrintable(shots.join(' ')));
    if (buttons < 30) Fail("too few buttons recorded");
    for (const char* shot : {"main_empty", "main_picture", "editor_min", "dialog_TabAbout"})
        if (!shots.contains(shot)) Fail(QString("no buttons of ") + shot);
    return failures == 0 ? 0 : 1;
}
