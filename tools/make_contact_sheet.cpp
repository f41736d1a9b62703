// make_contact_sheet: one picture of every shipped preset run over a photo,
// to look at (it checks nothing).
//
//   make_contact_sheet --tools DIR --shaders DIR <presets folder> <photo> <sheet.png> [<cell width>]
//
// Each preset file below the presets folder (sorted by path) is run headless
// as chainrun runs it (the data folder --tools, the shader folder --shaders)
// over the photo, reduced first to 480 pixels on its larger side; its result
// is drawn over a checkerboard (so transparency shows) in a cell of the
// sheet with the preset's name and folder under it. The photo itself is the
// first cell. A preset that needs a download, or whose run fails, gets a
// cell saying so. Exit status: 0 written, 1 the photo could not be read or
// the sheet not written, 2 wrong usage.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "chain/steps/steps.h"
#include "chainrun.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPhotoSide = 480;

QImage Checkerboard(int width, int height)
{
    QImage board(width, height, QImage::Format_ARGB32);
    QPainter p(&board);
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8)
            p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(200, 200, 200) : QColor(150, 150, 150));
    return board;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string tools, shaders;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--tools" && i + 1 < args.size())
            tools = args[++i];
        else if (args[i] == "--shaders" && i + 1 < args.size())
            shaders = args[++i];
        else
            positional.push_back(args[i]);
    }
    if (positional.size() < 3 || positional.size() > 4) {
        std::fprintf(stderr, "usage: make_contact_sheet --tools DIR --shaders DIR <presets folder> <photo> "
                             "<sheet.png> [<cell width>]\n");
        return 2;
    }
    const int cellWidth = positional.size() == 4 ? std::max(64, std::atoi(positional[3].c_str())) : 200;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QImage photo(QString::fromStdString(positional[1]));
    QTemporaryDir temp;
    if (photo.isNull() || !temp.isValid()) {
        std::fprintf(stderr, "make_contact_sheet: cannot read the photo %s\n", positional[1].c_str());
        return 1;
    }
    photo = photo.scaled(kPhotoSide, kPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
    const QString input = temp.filePath("photo.png");
    photo.save(input);

    std::vector<fs::path> presets;
    for (const auto& entry : fs::recursive_directory_iterator(positional[0]))
        if (entry.path().extension() == ".vrx") presets.push_back(entry.path());
    std::sort(presets.begin(), presets.end());

    const int imageHeight = cellWidth * photo.height() / photo.width();
    const int cellHeight = imageHeight + 30;
    const int columns = 12;
    const int rows = static_cast<int>((presets.size() + 1 + columns - 1) / columns);
    QImage sheet(columns * cellWidth, rows * cellHeight, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    p.setFont(font);
    const QImage board = Checkerboard(cellWidth - 4, imageHeight - 4);

    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    const auto drawCell = [&](int index, const QImage& picture, const QString& caption, const QString& folder) {
        const int x = (index % columns) * cellWidth, y = (index / columns) * cellHeight;
        const QRect area(x + 2, y + 2, cellWidth - 4, imageHeight - 4);
        p.drawImage(area.topLeft(), board);
        if (!picture.isNull()) p.drawImage(area, picture);
        p.setPen(Qt::white);
        p.drawText(QRect(x + 2, y + imageHeight - 1, cellWidth - 4, 15), Qt::AlignLeft | Qt::AlignVCenter,
                   caption);
        p.setPen(QColor(160, 160, 160));
        p.drawText(QRect(x + 2, y + imageHeight + 13, cellWidth - 4, 15), Qt::AlignLeft | Qt::AlignVCenter, folder);
    };
    drawCell(0, photo, "(the photo)", QString::fromStdString(fs::path(positional[1]).filename().string()));
    int failed = 0;
    for (size_t i = 0; i < presets.size(); ++i) {
        const fs::path& preset = presets[i];
        const std::string output = temp.filePath("out.png").toStdString();
        fs::remove(output);
        std::vector<std::string> run;
        if (!tools.empty()) run.insert(run.end(), {"--tools", tools});
        if (!shaders.empty()) run.insert(run.end(), {"--shaders", shaders});
        run.insert(run.end(), {input.toStdString(), preset.string(), output});
        std::ostringstream out, err;
        const int status = chainrun::Main(run, registry, out, err);
        QImage result;
        QString caption = QString::fromStdString(chainrun::DisplayName(preset.string()));
        if (status == 0) {
            result = QImage(QString::fromStdString(output));
        } else {
            ++failed;
            caption += err.str().find("download requested") != std::string::npos ? " (download)" : " (failed)";
        }
        drawCell(static_cast<int>(i + 1), result, caption,
                 QString::fromStdString(fs::relative(preset.parent_path(), positional[0]).generic_string()));
    }
    p.end();
    if (!sheet.save(QString::fromStdString(positional[2]), "PNG")) {
        std::fprintf(stderr, "make_contact_sheet: cannot write %s\n", positional[2].c_str());
        return 1;
    }
    std::printf("make_contact_sheet: %zu presets, %d not run to their end, in %s\n", presets.size(), failed,
                positional[2].c_str());
    return 0;
}
