// make_contact_sheet: pages of pictures of every shipped preset run over a
// photo, to look at (it checks nothing).
//
//   make_contact_sheet --tools DIR --shaders DIR [--jobs N] [--large MP] [--only TEXT[,TEXT...]]
//                      <presets folder> <photo> <sheet.png> [<cell width>]
//
// Each preset file below the presets folder (sorted by path; with --only,
// those whose path holds one of the texts) is run headless as chainrun runs
// it (the data folder --tools, the shader folder --shaders, seed 1) over the
// photo brought to about a quarter of a megapixel, and, unless --large is 0,
// over the photo enlarged to about --large megapixels (default 8). A cell
// shows the small result whole and beside it a crop of the large result at
// 1:1 from its centre, so grain, strokes and cell sizes show as a user sees
// them on a big photo; both over a checkerboard (transparency shows), with
// the preset's name and folder under them. The photo itself is the first
// cell. A preset that needs a download, or whose run fails, gets a cell
// saying so.
// The runs are shared by --jobs processes (default 1). The sheet is written
// in pages of 6 rows of 3 cells: <sheet>-01.png, <sheet>-02.png, ...
// Exit status: 0 written, 1 the photo could not be read or a page not
// written, 2 wrong usage.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chain/steps/steps.h"
#include "chainrun.h"
#include "platform/files/image_codec.h"
#include "pixel/resize.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSmallPixels = 0.25e6;
constexpr int kColumns = 3;
constexpr int kRowsPerPage = 6;

QImage Checkerboard(int width, int height)
{
    QImage board(width, height, QImage::Format_ARGB32);
    QPainter p(&board);
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8)
            p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(200, 200, 200) : QColor(150, 150, 150));
    return board;
}

// The photo resampled to about `pixels` pixels, its aspect kept, written as
// PNG to `path`; false when it cannot be read or written.
bool WriteScaled(const std::string& photo, double pixels, const std::string& path)
{
    platform::TBitmap bitmap;
    if (!platform::DecodeImageFile(photo, bitmap) || bitmap.IsEmpty()) return false;
    const double f = std::sqrt(pixels / (static_cast<double>(bitmap.Width()) * bitmap.Height()));
    pixel::SmoothResize(bitmap, static_cast<int>(std::lround(bitmap.Width() * f)),
                        static_cast<int>(std::lround(bitmap.Height() * f)));
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) image.setPixel(x, y, bitmap.Pixel(x, y));
    return image.save(QString::fromStdString(path), "PNG");
}

// One run of chainrun; the status, and "download" or "failed" in `note`.
int Run(const std::vector<std::string>& head, const std::string& input, const fs::path& preset,
        const std::string& output, const chain::TStepRegistry& registry, std::string& note)
{
    std::vector<std::string> run = head;
    run.insert(run.end(), {input, preset.string(), output});
    std::ostringstream out, err;
    const int status = chainrun::Main(run, registry, out, err);
    if (status != 0) note = err.str().find("download requested") != std::string::npos ? "download" : "failed";
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> head = {"--seed", "1", "--compression", "0"};
    std::vector<std::string> positional, only;
    std::string worker;
    size_t workerIndex = 0;
    int jobs = 1;
    double large = 8;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--worker" && i + 2 < args.size()) {
            worker = args[i + 1];
            workerIndex = static_cast<size_t>(std::atoi(args[i + 2].c_str()));
            i += 2;
        } else if ((args[i] == "--tools" || args[i] == "--shaders") && i + 1 < args.size()) {
            head.insert(head.end(), {args[i], args[i + 1]});
            ++i;
        } else if (args[i] == "--jobs" && i + 1 < args.size()) {
            jobs = std::clamp(std::atoi(args[++i].c_str()), 1, 16);
        } else if (args[i] == "--large" && i + 1 < args.size()) {
            large = std::clamp(std::atof(args[++i].c_str()), 0.0, 40.0);
        } else if (args[i] == "--only" && i + 1 < args.size()) {
            std::stringstream list(args[++i]);
            for (std::string text; std::getline(list, text, ',');) only.push_back(text);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() < 3 || positional.size() > 4) {
        std::fprintf(stderr, "usage: make_contact_sheet --tools DIR --shaders DIR [--jobs N] [--large MP] "
                             "[--only TEXT[,TEXT...]] <presets folder> <photo> <sheet.png> [<cell width>]\n");
        return 2;
    }
    const int cellWidth = positional.size() == 4 ? std::max(64, std::atoi(positional[3].c_str())) : 240;

    std::vector<fs::path> presets;
    for (const auto& entry : fs::recursive_directory_iterator(positional[0])) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".vrx") continue;
        if (!only.empty() &&
            std::none_of(only.begin(), only.end(), [&](const std::string& t) { return path.find(t) != std::string::npos; }))
            continue;
        presets.push_back(entry.path());
    }
    std::sort(presets.begin(), presets.end());

    // A worker (started by the tool itself) runs the presets k, k + jobs, ...
    // and leaves <i>.small.png, <i>.crop.png and <i>.note (empty: both runs
    // ran to their end) in the folder.
    if (!worker.empty()) {
        const fs::path temp = worker;
        const std::string small = (temp / "small.png").string(), big = (temp / "large.png").string();
        int smallHeight = 0;
        {
            platform::TBitmap b;
            platform::DecodeImageFile(small, b);
            smallHeight = b.Height() * cellWidth / std::max(1, b.Width());
        }
        chain::TStepRegistry registry;
        chain::steps::RegisterAllSteps(registry);
        for (size_t i = workerIndex; i < presets.size(); i += jobs) {
            const std::string base = (temp / std::to_string(i)).string();
            std::string note;
            Run(head, small, presets[i], base + ".small.png", registry, note);
            if (large > 0 && note.empty() && Run(head, big, presets[i], base + ".large.png", registry, note) == 0) {
                platform::TBitmap result;
                if (platform::DecodeImageFile(base + ".large.png", result)) {
                    const int w = std::min(cellWidth, result.Width()), h = std::min(smallHeight, result.Height());
                    const int x0 = (result.Width() - w) / 2, y0 = (result.Height() - h) / 2;
                    QImage crop(w, h, QImage::Format_ARGB32);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) crop.setPixel(x, y, result.Pixel(x0 + x, y0 + y));
                    crop.save(QString::fromStdString(base + ".crop.png"), "PNG");
                }
                fs::remove(base + ".large.png");
            }
            std::ofstream(base + ".note") << note;
        }
        return 0;
    }

    char pattern[] = "/tmp/contact_sheet.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path temp = pattern;
    const std::string small = (temp / "small.png").string(), big = (temp / "large.png").string();
    if (!WriteScaled(positional[1], kSmallPixels, small) || (large > 0 && !WriteScaled(positional[1], large * 1e6, big))) {
        std::fprintf(stderr, "make_contact_sheet: cannot read the photo %s\n", positional[1].c_str());
        fs::remove_all(temp);
        return 1;
    }
    std::vector<pid_t> workers;
    for (int k = 0; k < jobs; ++k) {
        std::vector<std::string> workerArgs = {argv[0], "--worker", temp.string(), std::to_string(k)};
        workerArgs.insert(workerArgs.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& a : workerArgs) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, pointers.data(), environ) == 0)
            workers.push_back(pid);
    }
    for (const pid_t pid : workers) waitpid(pid, nullptr, 0);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QImage photo(QString::fromStdString(small));
    const int imageHeight = cellWidth * photo.height() / photo.width();
    const int cellHeight = imageHeight + 30;
    const int pairWidth = 2 * cellWidth;
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    const QImage board = Checkerboard(cellWidth - 4, imageHeight - 4);
    const std::string stem = fs::path(positional[2]).replace_extension().string();
    const int cells = static_cast<int>(presets.size()) + 1, perPage = kColumns * kRowsPerPage;
    int failed = 0, pages = 0;
    for (int first = 0; first < cells; first += perPage) {
        const int count = std::min(perPage, cells - first);
        const int rows = (count + kColumns - 1) / kColumns;
        QImage sheet(kColumns * pairWidth, rows * cellHeight, QImage::Format_RGB32);
        sheet.fill(QColor(40, 40, 40));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setFont(font);
        for (int index = first; index < first + count; ++index) {
            const int x = ((index - first) % kColumns) * pairWidth, y = ((index - first) / kColumns) * cellHeight;
            QImage left, right;
            QString caption, folder;
            if (index == 0) {
                left = photo;
                right = QImage(QString::fromStdString(big));
                if (!right.isNull())
                    right = right.copy((right.width() - cellWidth) / 2, (right.height() - imageHeight) / 2, cellWidth,
                                       imageHeight);
                caption = "(the photo)";
                folder = QString::fromStdString(fs::path(positional[1]).filename().string());
            } else {
                const fs::path& preset = presets[index - 1];
                const std::string base = (temp / std::to_string(index - 1)).string();
                std::ifstream noteFile(base + ".note");
                std::string note;
                std::getline(noteFile, note);
                caption = QString::fromStdString(chainrun::DisplayName(preset.string()));
                if (!note.empty()) {
                    ++failed;
                    caption += QString::fromStdString(" (" + note + ")");
                } else {
                    left = QImage(QString::fromStdString(base + ".small.png"));
                    right = QImage(QString::fromStdString(base + ".crop.png"));
                }
                folder = QString::fromStdString(fs::relative(preset.parent_path(), positional[0]).generic_string());
            }
            const QRect area(x + 2, y + 2, cellWidth - 4, imageHeight - 4);
            p.drawImage(area.topLeft(), board);
            if (!left.isNull()) p.drawImage(area, left);
            p.drawImage(area.topLeft() + QPoint(cellWidth, 0), board);
            if (!right.isNull()) p.drawImage(area.topLeft() + QPoint(cellWidth, 0), right, QRect(2, 2, area.width(), area.height()));
            p.setPen(Qt::white);
            p.drawText(QRect(x + 2, y + imageHeight - 1, pairWidth - 4, 15), Qt::AlignLeft | Qt::AlignVCenter, caption);
            p.setPen(QColor(160, 160, 160));
            p.drawText(QRect(x + 2, y + imageHeight + 13, pairWidth - 4, 15), Qt::AlignLeft | Qt::AlignVCenter, folder);
        }
        p.end();
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%02d.png", ++pages);
        if (!sheet.save(QString::fromStdString(stem + suffix), "PNG")) {
            std::fprintf(stderr, "make_contact_sheet: cannot write %s%s\n", stem.c_str(), suffix);
            fs::remove_all(temp);
            return 1;
        }
    }
    fs::remove_all(temp);
    std::printf("make_contact_sheet: %zu presets, %d not run to their end, in %d pages %s-NN.png\n", presets.size(),
                failed, pages, stem.c_str());
    return 0;
}
