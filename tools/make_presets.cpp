// make_presets <source folder> <destination folder> [<data folder>]: turns the
// presets we author as text into preset files (".vrx") for the data archive.
//
// Each source file <folder>/<name@group@author>.txt becomes
// <destination>/<folder>/<name@group@author>.vrx. Its lines:
//   # a comment               (ignored, as are empty lines)
//   @Infos <text>             the description
//   @TPack <code>             the texture pack the chain needs
//   <Step Name>[=items]       one step: the step's page at its catalogue
//                             defaults, then the "name=value" items given
//                             (and "Variant=N"), encoded as a full step line
// The final-stage line "QX=null" is added. Every step name must be in the
// engine's table of step names.
//
// The thumbnail (160 x 120 JPEG) is the chain run headless over a picture
// drawn here; while one of its steps has no adapter yet, the drawn picture
// itself, with the preset's name, stands in.
//
// Exit status: 0 done, 1 a source is wrong or a file could not be written,
// 2 wrong usage.
#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chain/controls.h"
#include "chain/preset_writer.h"
#include "chain/step_line.h"
#include "chain/step_registry.h"
#include "chain/steps/steps.h"
#include "chainrun.h"

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The picture the thumbnails start from: a small landscape with sky, sun,
// hills and water.
QImage SourcePicture()
{
    QImage image(160, 120, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 70);
    sky.setColorAt(0, QColor(0x2A, 0x6F, 0xC9));
    sky.setColorAt(1, QColor(0xF4, 0xB8, 0x6A));
    p.fillRect(0, 0, 160, 120, sky);
    QRadialGradient sun(QPointF(112, 42), 18);
    sun.setColorAt(0, QColor(0xFF, 0xF6, 0xD0));
    sun.setColorAt(1, QColor(0xFF, 0xC0, 0x60, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(112, 42), 18, 18);
    QPainterPath hills;
    hills.moveTo(0, 75);
    hills.cubicTo(40, 45, 70, 60, 100, 70);
    hills.cubicTo(125, 78, 145, 58, 160, 64);
    hills.lineTo(160, 120);
    hills.lineTo(0, 120);
    p.setBrush(QColor(0x3D, 0x6B, 0x3A));
    p.drawPath(hills);
    QLinearGradient water(0, 88, 0, 120);
    water.setColorAt(0, QColor(0x4A, 0x8C, 0xB8));
    water.setColorAt(1, QColor(0x16, 0x3A, 0x5C));
    p.fillRect(0, 90, 160, 30, water);
    for (int i = 0; i < 6; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        p.drawLine(20 + i * 22, 96 + (i % 3) * 7, 34 + i * 22, 96 + (i % 3) * 7);
    }
    return image;
}

std::vector<uint8_t> Jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 88);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

QImage StandIn(const QImage& source, const std::string& name)
{
    QImage image = source.copy();
    QPainter p(&image);
    p.fillRect(0, 96, 160, 24, QColor(0, 0, 0, 140));
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(4, 96, 152, 24), Qt::AlignCenter, QString::fromStdString(name));
    return image;
}

// The thumbnail: the chain run over the source picture, or the stand-in.
QImage Thumbnail(const std::vector<std::string>& lines, const std::string& name, const std::string& dataFolder)
{
    const QImage source = SourcePicture();
    QTemporaryDir temp;
    if (!temp.isValid()) return StandIn(source, name);
    const std::string in = temp.filePath("in.png").toStdString();
    const std::string chain = temp.filePath("chain.txt").toStdString();
    const std::string out = temp.filePath("out.png").toStdString();
    source.save(QString::fromStdString(in));
    {
        std::ofstream file(chain);
        for (const std::string& line : lines) file << line << "\n";
    }
    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    for (const std::string& line : lines) {
        const std::string step = chain::StepNameOfLine(line);
        if (step != "QX" && !registry.Find(step)) return StandIn(source, name);
    }
    std::ostringstream quiet, errors;
    std::vector<std::string> args;
    if (!dataFolder.empty()) args = {"--tools", dataFolder};
    args.insert(args.end(), {in, "--lines", chain, out});
    if (chainrun::Main(args, registry, quiet, errors) != 0) return StandIn(source, name);
    QImage result(QString::fromStdString(out));
    return result.isNull() ? StandIn(source, name) : result;
}

// One source file into its preset content; false with the reason.
bool ReadSource(const fs::path& path, chain::TPresetContent& content, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read";
        return false;
    }
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("@Infos ", 0) == 0) {
            content.Infos += line.substr(7) + "\r\n";
            continue;
        }
        if (line.rfind("@TPack ", 0) == 0) {
            content.TPack = Trim(line.substr(7));
            continue;
        }
        const size_t eq = line.find('=');
        const std::string step = Trim(line.substr(0, eq));
        if (!chain::InDispatchTable(step)) {
            error = "line " + std::to_string(number) + ": \"" + step + "\" is not a step name";
            return false;
        }
        // Each step starts from its page's catalogue defaults.
        chain::TControls controls;
        chain::TStepCodec codec(controls);
        codec.SelectFilter(step);
        if (codec.ActivePage < 0) {
            error = "line " + std::to_string(number) + ": \"" + step + "\" has no parameter page";
            return false;
        }
        try {
            if (eq != std::string::npos) codec.MacroToFilter(step + "=" + line.substr(eq + 1), true);
        } catch (const std::exception& e) {
            error = "line " + std::to_string(number) + ": " + e.what();
            return false;
        }
        content.Lines.push_back(codec.FilterToMacro());
    }
    if (content.Lines.empty()) {
        error = "no step";
        return false;
    }
    content.Lines.push_back("QX=null");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_presets <source folder> <destination folder> [<data folder>]\n");
        return 2;
    }
    // Text is drawn on the stand-in thumbnails: fonts need an application,
    // and the build has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const fs::path sources = argv[1];
    const fs::path destination = argv[2];
    const std::string data = argc == 4 ? argv[3] : std::string();
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(sources, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".txt") files.push_back(it->path());
    if (ec) {
        std::fprintf(stderr, "make_presets: cannot list %s\n", sources.c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string stem = file.stem().string();
        const size_t first = stem.find('@');
        const size_t second = first == std::string::npos ? first : stem.find('@', first + 1);
        if (second == std::string::npos) {
            std::fprintf(stderr, "make_presets: %s: the name must be name@group@author\n", file.c_str());
            return 1;
        }
        chain::TPresetContent content;
        content.Author = stem.substr(second + 1);
        std::string error;
        if (!ReadSource(file, content, error)) {
            std::fprintf(stderr, "make_presets: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        const fs::path folder = destination / fs::relative(file.parent_path(), sources);
        fs::create_directories(folder, ec);
        const std::string target = (folder / (stem + ".vrx")).string();
        if (!chain::ValidFileName(target)) {
            std::fprintf(stderr, "make_presets: %s is not a valid preset file name\n", target.c_str());
            return 1;
        }
        const QImage thumbnail = Thumbnail(content.Lines, stem.substr(0, first), data);
        if (!chain::WritePresetFile(target, chain::PresetFileBytes(Jpeg(thumbnail), content), &error)) {
            std::fprintf(stderr, "make_presets: %s: %s\n", target.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
