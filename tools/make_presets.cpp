// make_presets [--shaders <folder>] <source folder> <data folder> <cache folder> [<GIF list>]:
// turns the presets we author as text into preset files (".vrx") with their
// pictures, in the data folder the data archive takes them from.
//
// Each source file <folder>/<name@group@author>.txt becomes
// <data>/Data/Tools/<folder>/<name@group@author>.vrx, and its hint picture
// <data>/Data/Hint Images/<name@group@author>.jpg. Its lines:
//   # a comment               (ignored, as are empty lines)
//   @Infos <text>             the description
//   @TPack <code>             the texture pack the chain needs
//   <Step Name>[=items]       one step: the step's page at its catalogue
//                             defaults, then the "name=value" items given
//                             (and "Variant=N"), encoded as a full step line
// The final-stage line "QX=null" is added. Every step name must be in the
// engine's table of step names. The lists are filled as the editor fills
// them (the colour profiles, the shaders of the shader folder: --shaders, by
// default the data folder's Data/Shaders), and every list of a step's page
// must name one of its entries: a recipe that gives a list an entry it does
// not hold, or uses a list that holds nothing, is refused.
//
// Each preset is rendered once, at the hint picture's size (256 x 192), by
// running its chain headless over a landscape drawn here; the thumbnail
// (60 x 64 JPEG at the head of the preset file) and the hint picture come
// from that render. While one of its steps has no adapter yet, or the chain
// needs a download (texture packs, Texture AI, Bokeh Texture), a drawn
// picture with the preset's name stands in. Renders are kept in the cache
// folder under a key of the recipe text and this tool's own program file, so
// only presets whose recipe or tool changed are rendered again.
//
// The GIF list names the effect explorer's animations ("file.gif,search
// words" lines): each is a before/after animation of the render of a preset
// whose path below the presets folder contains the words (without regard to
// case; the k-th line of the same words takes the k-th such preset), written
// to <data>/Data/Gif/.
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
#include <QFile>
#include <QCryptographicHash>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chain/controls.h"
#include "chain/preset_writer.h"
#include "chain/step_line.h"
#include "chain/step_registry.h"
#include "chain/steps/colors_profile_steps.h"
#include "chain/steps/shader_steps.h"
#include "chain/steps/steps.h"
#include "chainrun.h"
#include "gif_encoder.h"

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

constexpr int kRenderWidth = 256, kRenderHeight = 192;

// The picture the renders start from: a landscape with sky, sun, hills,
// trees and water, drawn at the render size.
QImage SourcePicture()
{
    QImage image(kRenderWidth, kRenderHeight, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kRenderWidth / 160.0, kRenderHeight / 120.0);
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
    QPainterPath far;
    far.moveTo(0, 68);
    far.cubicTo(30, 50, 55, 52, 80, 62);
    far.cubicTo(110, 50, 140, 48, 160, 58);
    far.lineTo(160, 120);
    far.lineTo(0, 120);
    p.setBrush(QColor(0x6B, 0x7F, 0x9E));
    p.drawPath(far);
    QPainterPath hills;
    hills.moveTo(0, 75);
    hills.cubicTo(40, 45, 70, 60, 100, 70);
    hills.cubicTo(125, 78, 145, 58, 160, 64);
    hills.lineTo(160, 120);
    hills.lineTo(0, 120);
    QLinearGradient grass(0, 55, 0, 95);
    grass.setColorAt(0, QColor(0x5E, 0x8F, 0x45));
    grass.setColorAt(1, QColor(0x2C, 0x52, 0x2A));
    p.setBrush(grass);
    p.drawPath(hills);
    for (int i = 0; i < 7; ++i) {
        const double x = 12 + i * 9.5 + (i % 2) * 3, base = 80 - (i % 3) * 3;
        p.setBrush(QColor(0x4A, 0x32, 0x20));
        p.drawRect(QRectF(x - 0.8, base - 4, 1.6, 6));
        p.setBrush(QColor(0x1E + i * 4, 0x45 + (i % 3) * 10, 0x22));
        p.drawEllipse(QPointF(x, base - 8), 4.2, 6.5);
    }
    QLinearGradient water(0, 88, 0, 120);
    water.setColorAt(0, QColor(0x4A, 0x8C, 0xB8));
    water.setColorAt(1, QColor(0x16, 0x3A, 0x5C));
    p.fillRect(QRectF(0, 90, 160, 30), water);
    for (int i = 0; i < 9; ++i) {
        p.setPen(QPen(QColor(255, 236, 200, 110), 0.8));
        p.drawLine(QPointF(100 + (i % 3) * 7, 93 + i * 2.8), QPointF(118 + (i % 2) * 6, 93 + i * 2.8));
        p.setPen(QPen(QColor(255, 255, 255, 70), 0.8));
        p.drawLine(QPointF(10 + i * 9, 98 + (i % 4) * 5), QPointF(18 + i * 9, 98 + (i % 4) * 5));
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

// The drawn picture of a preset that cannot be rendered here: the source
// picture toned down, a frame and the preset's name.
QImage StandIn(const QImage& source, const std::string& name)
{
    QImage image = source.copy();
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(20, 10, 40, 90));
    p.setPen(QPen(QColor(255, 255, 255, 180), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(image.rect().adjusted(4, 4, -5, -5));
    const int band = image.height() / 5;
    p.fillRect(0, image.height() - band - 8, image.width(), band, QColor(0, 0, 0, 150));
    QFont font("DejaVu Sans");
    font.setPixelSize(band / 2);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(6, image.height() - band - 8, image.width() - 12, band), Qt::AlignCenter,
               QString::fromStdString(name));
    return image;
}

// The thumbnail: the render scaled to cover 60 x 64, centred.
QImage ThumbnailOf(const QImage& render)
{
    const QImage scaled = render.scaled(60, 64, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - 60) / 2, (scaled.height() - 64) / 2, 60, 64);
}

// The render: the chain run over the source picture, or the stand-in.
QImage Render(const QImage& source, const std::vector<std::string>& lines, const std::string& name,
              const std::string& dataFolder)
{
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
    const QImage result(QString::fromStdString(out));
    if (result.isNull()) return StandIn(source, name);
    // Over the browser's backdrop, at the render size.
    QImage shown(source.size(), QImage::Format_ARGB32);
    shown.fill(QColor(0x19, 0x19, 0x19));
    QPainter p(&shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), source.size()), result);
    return shown;
}

// The controls of a step's page as a recipe line leaves them, with the lists
// filled as the editor fills them; false with the reason when the line is
// wrong or leaves a list of the page without a chosen entry.
bool EncodeStep(const std::string& step, const std::string& items, const std::vector<std::string>& shaders,
                std::string& encoded, std::string& error)
{
    chain::TControls controls;
    chain::steps::InitCommonColor(controls);
    controls.SetItems("cbsh", shaders, 0);
    chain::TStepCodec codec(controls);
    codec.SelectFilter(step);
    if (codec.ActivePage < 0) {
        error = "\"" + step + "\" has no parameter page";
        return false;
    }
    try {
        if (!items.empty()) codec.MacroToFilter(step + "=" + items, true);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // An entry given must be one of the list's own: the codec leaves an
    // unknown one unchosen (a list) or the choice as it was (a brush picker).
    std::istringstream parts(items);
    std::string item;
    while (std::getline(parts, item, ',')) {
        const size_t eq = item.find('=');
        const chain::TControl* c = eq == std::string::npos ? nullptr : controls.Find(item.substr(0, eq));
        if (!c || (c->Kind != chain::TControlKind::List && c->Kind != chain::TControlKind::BrushPicker)) continue;
        const std::string value = item.substr(eq + 1);
        if (std::find(c->Items.begin(), c->Items.end(), value) == c->Items.end()) {
            error = c->Name + ": \"" + value + "\" is not one of its " + std::to_string(c->Items.size()) + " entries";
            return false;
        }
    }
    for (const chain::TControl& c : controls.All()) {
        if (c.Page != codec.ActivePage) continue;
        if ((c.Kind == chain::TControlKind::List || c.Kind == chain::TControlKind::BrushPicker) && c.ItemIndex < 0) {
            error = c.Name + " names no entry" + (c.Items.empty() ? std::string(" (its list is empty)") : "");
            return false;
        }
    }
    encoded = codec.FilterToMacro();
    return true;
}

// One source file into its preset content; false with the reason.
bool ReadSource(const fs::path& path, const std::vector<std::string>& shaders, chain::TPresetContent& content,
                std::string& error)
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
        std::string encoded, why;
        if (!EncodeStep(step, eq == std::string::npos ? std::string() : line.substr(eq + 1), shaders, encoded, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        content.Lines.push_back(encoded);
    }
    if (content.Lines.empty()) {
        error = "no step";
        return false;
    }
    content.Lines.push_back("QX=null");
    return true;
}


// A 64-bit FNV-1a hash.
struct THash {
    uint64_t Value = 1469598103934665603ull;
    void Add(const char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            Value ^= static_cast<unsigned char>(data[i]);
            Value *= 1099511628211ull;
        }
    }
    void Add(const std::string& s) { Add(s.data(), s.size()); }
    std::string Hex() const
    {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Value));
        return text;
    }
};

// This tool's own program file, hashed: a new tool renders everything again.
std::string ToolKey()
{
    QFile self("/proc/self/exe");
    THash hash;
    if (!self.open(QIODevice::ReadOnly)) return "unknown";
    while (!self.atEnd()) {
        const QByteArray block = self.read(1 << 20);
        hash.Add(block.constData(), static_cast<size_t>(block.size()));
    }
    return hash.Hex();
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteJpeg(const QImage& image, const fs::path& path, int quality)
{
    return image.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(path.string()), "JPG", quality);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Before/after: the source held, a wipe to the render, the render held, a
// cross-fade back.
std::vector<gif::TFrame> BeforeAfter(const QImage& before, const QImage& after)
{
    std::vector<gif::TFrame> frames;
    const QImage a = before.convertToFormat(QImage::Format_RGB32), b = after.convertToFormat(QImage::Format_RGB32);
    frames.push_back({a, 90});
    for (int i = 1; i <= 8; ++i) {
        QImage f = a.copy();
        QPainter p(&f);
        const int x = a.width() * i / 8;
        p.drawImage(QRect(0, 0, x, a.height()), b, QRect(0, 0, x, a.height()));
        if (i < 8) {
            p.setPen(QPen(QColor(255, 255, 255, 200), 2));
            p.drawLine(x, 0, x, a.height());
        }
        frames.push_back({f, 6});
    }
    frames.back().DelayCs = 150;
    for (int i = 1; i <= 4; ++i) {
        QImage f = b.copy();
        QPainter p(&f);
        p.setOpacity(i / 4.0);
        p.drawImage(0, 0, a);
        frames.push_back({f, 8});
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::string shaderFolder;
    if (args.size() > 2 && std::string(args[1]) == "--shaders") {
        shaderFolder = args[2];
        if (!shaderFolder.empty() && shaderFolder.back() != '/') shaderFolder += '/';
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    if (args.size() < 4 || args.size() > 5) {
        std::fprintf(stderr,
                     "usage: make_presets [--shaders <folder>] <source folder> <data folder> <cache folder> "
                     "[<GIF list>]\n");
        return 2;
    }
    argc = static_cast<int>(args.size());
    argv = args.data();
    // Text is drawn on the stand-in pictures: fonts need an application,
    // and the build has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const fs::path sources = argv[1];
    const fs::path data = argv[2];
    const fs::path cache = argv[3];
    const fs::path destination = data / "Data" / "Tools";
    const fs::path hints = data / "Data" / "Hint Images";
    const fs::path gifs = data / "Data" / "Gif";
    if (shaderFolder.empty()) shaderFolder = (data / "Data" / "Shaders").string() + "/";
    chain::steps::GetShaderPath = [shaderFolder] { return shaderFolder; };
    const std::vector<std::string> shaders = chain::steps::ShaderList(shaderFolder);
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
    fs::create_directories(hints, ec);
    fs::create_directories(cache, ec);
    const std::string toolKey = ToolKey();
    const QImage source = SourcePicture();
    std::vector<std::pair<std::string, QImage>> renders;  // relative path, render
    int rendered = 0;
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
        if (!ReadSource(file, shaders, content, error)) {
            std::fprintf(stderr, "make_presets: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        const fs::path relative = fs::relative(file, sources);
        const fs::path folder = destination / relative.parent_path();
        fs::create_directories(folder, ec);
        const std::string target = (folder / (stem + ".vrx")).string();
        if (!chain::ValidFileName(target)) {
            std::fprintf(stderr, "make_presets: %s is not a valid preset file name\n", target.c_str());
            return 1;
        }
        // The render, from the cache when the recipe, the tool and the shader
        // files are the same.
        THash key;
        key.Add(toolKey);
        key.Add(ReadText(file));
        // and the shader files the chain draws.
        for (const std::string& line : content.Lines) {
            const size_t at = line.find("cbsh=");
            if (chain::StepNameOfLine(line) != "Shader" || at == std::string::npos) continue;
            const std::string name = line.substr(at + 5, line.find(',', at) - at - 5);
            key.Add(ReadText(shaderFolder + name + chain::steps::ShaderExt));
        }
        const fs::path cached = cache / (stem + ".png");
        const fs::path keyFile = cache / (stem + ".key");
        QImage render;
        if (ReadText(keyFile) == key.Hex()) render = QImage(QString::fromStdString(cached.string()));
        if (render.isNull() || render.size() != source.size()) {
            render = Render(source, content.Lines, stem.substr(0, first), data.string());
            ++rendered;
            if (!render.save(QString::fromStdString(cached.string()), "PNG")) {
                std::fprintf(stderr, "make_presets: cannot write %s\n", cached.c_str());
                return 1;
            }
            std::ofstream(keyFile, std::ios::binary | std::ios::trunc) << key.Hex();
        }
        if (!chain::WritePresetFile(target, chain::PresetFileBytes(Jpeg(ThumbnailOf(render)), content), &error)) {
            std::fprintf(stderr, "make_presets: %s: %s\n", target.c_str(), error.c_str());
            return 1;
        }
        if (!WriteJpeg(render, hints / (stem + ".jpg"), 88)) {
            std::fprintf(stderr, "make_presets: cannot write the hint picture of %s\n", stem.c_str());
            return 1;
        }
        renders.emplace_back(relative.generic_string(), render);
    }
    std::printf("make_presets: %zu presets, %d rendered\n", files.size(), rendered);
    if (argc == 5) {
        std::ifstream list(argv[4]);
        if (!list) {
            std::fprintf(stderr, "make_presets: cannot read %s\n", argv[4]);
            return 1;
        }
        fs::create_directories(gifs, ec);
        std::map<std::string, int> used;  // search words -> rows so far
        std::string raw;
        while (std::getline(list, raw)) {
            const std::string row = Trim(raw);
            if (row.empty() || row[0] == '#') continue;
            const size_t comma = row.find(',');
            if (comma == std::string::npos) continue;
            const std::string gif = row.substr(0, comma), words = Lower(row.substr(comma + 1));
            std::vector<const QImage*> hits;
            for (const auto& [path, image] : renders)
                if (Lower(path).find(words) != std::string::npos) hits.push_back(&image);
            if (hits.empty()) {
                std::fprintf(stderr, "make_presets: no preset for the animation %s (\"%s\")\n", gif.c_str(), words.c_str());
                return 1;
            }
            const QImage* after = hits[static_cast<size_t>(used[words]++) % hits.size()];
            std::string error;
            if (!gif::WriteGif((gifs / gif).string(), BeforeAfter(source, *after), &error)) {
                std::fprintf(stderr, "make_presets: %s: %s\n", gif.c_str(), error.c_str());
                return 1;
            }
        }
    }
    return 0;
}
