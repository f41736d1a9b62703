// check_editor_scenario <folder>: checks what the filter editor's scripted
// walk (SOLVENDRA_EDITOR_SCENARIO) left: its log "scenario.txt" says each
// step did what it should (one run per slider change, pick and category
// click, a pan that moved the crop, an apply that drew), and the
// screenshots show pictures (many colours, not one flat tone); the result
// differs from the input picture. Exit status 0 when all holds.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QSet>

#include <cmath>
#include <cstdio>

namespace {

// Counts failed checks. It is read only at the end of main, so one run can report several
// problems.
int failures = 0;

void Fail(const QString& what)
{
    std::fprintf(stderr, "check_editor_scenario: %s\n", qPrintable(what));
    ++failures;
}

// Samples every second pixel in both directions and judges the picture twice: by its distinct
// colours and by the standard deviation of its brightness. Two strong tones would pass the second
// test but not the first. A picture that loads has at least pixel (0, 0), so n is not zero below.
void CheckPicture(const QString& path)
{
    QImage image(path);
    if (image.isNull()) return Fail(path + " is missing or not a picture");
    image = image.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> distinct;
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            distinct.insert(c);
            const double l = 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
            sum += l;
            sum2 += l * l;
            ++n;
        }
    const double mean = sum / n;
    // Mean of the squares less the square of the mean. Rounding can push this just below zero for
    // a flat picture, and max keeps the root from giving NaN. With half the samples at 100 and
    // half at 106 the spread is 3, which fails; at 100 and 110 it is 5, which passes.
    const double spread = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    if (distinct.size() < 64) Fail(QString("%1 has only %2 colours").arg(path).arg(distinct.size()));
    if (spread < 4.0) Fail(QString("%1 is nearly uniform").arg(path));
    std::printf("%s: %d x %d, %lld colours\n", qPrintable(path), image.width(), image.height(),
                static_cast<long long>(distinct.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_editor_scenario <folder>\n");
        return 2;
    }
    const QString dir = argv[1];
    QFile file(dir + "/scenario.txt");
    if (!file.open(QIODevice::ReadOnly)) {
        Fail("scenario.txt is missing");
        return 1;
    }
    QMap<QString, QString> log;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        // Splits at the first '=', so a value may contain more of them. Lines without a key are
        // printed but not stored, and a repeated key keeps its last value.
        const int eq = line.indexOf('=');
        if (eq > 0) log[line.left(eq)] = line.mid(eq + 1);
        std::printf("%s\n", qPrintable(line));
    }
    const struct {
        const char* key;
        const char* value;
    } expected[] = {{"preview_runs", "1"},     {"chosen", "Posterize"},      {"slider_runs", "1"},
                    {"pan_runs", "1"},         {"zoom", "600"},              {"pick_changed", "1"},
                    {"pick_early_runs", "0"},  {"pick_runs", "1"},           {"editor_hidden", "1"},
                    {"apply_running", "1"},    {"apply_drawn", "1"},         {"committed_differs", "1"},
                    {"category_runs", "1"},    {"category_completed", "1"}, {"category_chosen", "Grain"},
                    {"close_editor_refused", "1"}, {"closing", "1"},
                    {"close_during_run", "1"}, {"during_differs_after", "1"},
                    {"before_shown", "1"},     {"before_released", "1"},     {"saved", "1"},
                    {"validate", "keep"},      {"working_differs", "1"},
                    {"shader_mouse", "1"},     {"shader_mouse_closed", "1"}};
    // Values are compared as text. A key absent from the log gives an empty string, which matches
    // no entry of the table, so a step that was not logged fails too.
    for (const auto& e : expected)
        if (log.value(e.key) != e.value)
            Fail(QString("%1 is \"%2\", expected \"%3\"").arg(e.key, log.value(e.key), e.value));
    // A missing or unreadable number converts to 0 and fails as well.
    if (log.value("pan_dx").toDouble() <= 0) Fail("the pan did not move the crop");
    for (const char* name : {"input.png", "editor_preview.png", "preview.png", "editor_zoom.png", "apply_during.png",
                             "apply_after.png", "editor_category.png"})
        CheckPicture(dir + "/" + name);
    // Both go to one format because QImage's == also compares formats. The list above does not
    // include result.png; if it is missing, its size is 0 x 0 and differs from that of a loaded
    // input.
    const QImage in = QImage(dir + "/input.png").convertToFormat(QImage::Format_RGB32);
    const QImage out = QImage(dir + "/result.png").convertToFormat(QImage::Format_RGB32);
    if (in.size() != out.size()) Fail("the result does not have the input's size");
    else if (in == out) Fail("the result equals the input");
    const QImage saved = QImage(dir + "/saved.png").convertToFormat(QImage::Format_RGB32);
    if (saved.size() != in.size()) Fail("the saved picture does not have the input's size");
    else if (saved == in) Fail("the saved picture equals the input");
    return failures == 0 ? 0 : 1;
}
