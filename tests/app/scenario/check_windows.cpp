// Checks the screenshots of windows_scenario: the four kinds of window shots
// are there and not uniform; every button's disabled picture differs
// visibly from its enabled one; no caption is cut: the caption's measured
// width fits the button, and no text pixel reaches the button's side edges
// (a caption wider than its button is drawn centred and clipped at both
// ends, so its strokes run into the first and last columns).
// usage: check_windows <folder>
#include <QFile>
#include <QImage>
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_windows <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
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
