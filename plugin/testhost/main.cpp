// SolvendraTestHost: runs the SolvendraFilter plug-in on a picture the way an
// image editor would, and writes the layer it gets back.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "plugin/testhost/png_image_io.h"
#include "plugin/testhost/test_host.h"

#ifndef SOLVENDRA_FILTER_LIBRARY
// Used only when the build passes no path of its own. A name without a slash makes dlopen search
// the system's library directories, not the current one.
#define SOLVENDRA_FILTER_LIBRARY "SolvendraFilter.so"
#endif

using namespace plugin::testhost;
namespace sdk = plugin::sdk;

namespace {

void Usage()
{
    std::printf(
        "Usage: SolvendraTestHost [options] [picture.png]\n"
        "Runs the SolvendraFilter plug-in on one layer and writes the layer it gets back.\n"
        "  --plugin PATH   the plug-in library (default: the one built with this host)\n"
        "  --app PATH      the application the plug-in starts (default: the built Solvendra)\n"
        "  --mode MODE     document mode: rgb (default), grey or cmyk\n"
        "  --alpha         the layer has a transparency plane\n"
        "  --size WxH      size of the generated picture when none is given (default 320x200)\n"
        "  --dpi N         horizontal resolution of the document (default 72)\n"
        "  --out PATH      where to write the layer after the run (default: result.png)\n"
        "  --about         show the plug-in's about box instead of running it\n"
        "  --gui           run with a QApplication, so the plug-in shows its Qt windows\n");
}

// Copies an RGBA picture into a layer whose plane count follows the mode: 1 for grey, 3 for RGB, 4
// for CMYK, plus one more when alpha is set. The picture must have 4 channels, because the source
// step is fixed at 4 bytes a pixel. Without alpha, the picture's fourth channel is dropped.
Layer FromPicture(const PngPicture& p, int16_t mode, bool alpha)
{
    const int planes = mode == sdk::plugInModeGrayScale   ? (alpha ? 2 : 1)
                       : mode == sdk::plugInModeCMYKColor ? (alpha ? 5 : 4)
                                                          : (alpha ? 4 : 3);
    Layer layer(p.width, p.height, planes);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The cast to size_t comes before the multiplication, so the offset is not computed in
            // int. In a picture 320 wide, pixel (2, 1) starts at byte (320 + 2) * 4 = 1288.
            const uint8_t* s = p.data.data() + (size_t(y) * p.width + x) * 4;
            uint8_t* d = layer.Pixel(x, y);
            if (mode == sdk::plugInModeGrayScale) {
                d[0] = TestHost::RgbToGray(s);
                if (alpha) d[1] = s[3];
            } else if (mode == sdk::plugInModeCMYKColor) {
                TestHost::RgbToCmyk(s, d);
                if (alpha) d[4] = s[3];
            } else {
                std::memcpy(d, s, 3);
                if (alpha) d[3] = s[3];
            }
        }
    return layer;
}

// Goes the other way from FromPicture and gives RGBA whatever the mode, so one PNG layout serves
// all of them. A layer without transparency becomes fully opaque (255).
PngPicture ToPicture(const Layer& layer, int16_t mode, bool alpha)
{
    PngPicture p;
    p.width = layer.width;
    p.height = layer.height;
    p.channels = 4;
    p.data.resize(size_t(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* s = layer.Pixel(x, y);
            uint8_t* d = p.data.data() + (size_t(y) * p.width + x) * 4;
            if (mode == sdk::plugInModeGrayScale) {
                d[0] = d[1] = d[2] = s[0];
                d[3] = alpha ? s[1] : 255;
            } else if (mode == sdk::plugInModeCMYKColor) {
                TestHost::CmykToRgb(s, d);
                d[3] = alpha ? s[4] : 255;
            } else {
                std::memcpy(d, s, 3);
                d[3] = alpha ? s[3] : 255;
            }
        }
    return p;
}

// Builds a picture in which each channel varies differently: red rises from left to right, green
// from top to bottom, blue forms a checkerboard and alpha runs from 128 to 255.
PngPicture Generated(int width, int height)
{
    PngPicture p;
    p.width = width;
    p.height = height;
    p.channels = 4;
    p.data.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* d = p.data.data() + (size_t(y) * width + x) * 4;
            // The max keeps a picture one pixel wide from dividing by zero. With width 320, x =
            // 160 gives 255 * 160 / 319 = 127 and x = 319 gives exactly 255.
            d[0] = uint8_t(255 * x / std::max(1, width - 1));
            d[1] = uint8_t(255 * y / std::max(1, height - 1));
            // The squares are 16 pixels wide: (16, 0) has the odd sum 1 and gets 200, while (16,
            // 16) has the sum 2 and gets 60.
            d[2] = uint8_t(((x / 16) + (y / 16)) % 2 ? 200 : 60);
            d[3] = uint8_t(128 + 127 * x / std::max(1, width - 1));
        }
    return p;
}

}  // namespace

// Exit code 2 means a bad command line. Code 1 means that loading, reading or writing failed, or
// that the plug-in returned a non-zero result.
int main(int argc, char** argv)
{
    std::string plugin = SOLVENDRA_FILTER_LIBRARY, input, output = "result.png";
    int16_t mode = sdk::plugInModeRGBColor;
    bool alpha = false, about = false, gui = false;
    int width = 320, height = 200, dpi = 72;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the value, so the loop does not read it again as an option. A missing
        // value ends the process here.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // The --app path goes into the process environment before the plug-in is loaded, and is
        // made absolute so that it does not depend on a later working directory.
        if (a == "--plugin")
            plugin = next();
        else if (a == "--app")
            ::setenv("SOLVENDRA_FILTER_APP", std::filesystem::absolute(next()).c_str(), 1);
        else if (a == "--mode") {
            const std::string m = next();
            if (m == "rgb")
                mode = sdk::plugInModeRGBColor;
            else if (m == "grey" || m == "gray")
                mode = sdk::plugInModeGrayScale;
            else if (m == "cmyk")
                mode = sdk::plugInModeCMYKColor;
            else {
                std::fprintf(stderr, "unknown mode %s\n", m.c_str());
                return 2;
            }
        } else if (a == "--alpha")
            alpha = true;
        else if (a == "--size") {
            // Both numbers must be read: "640" alone converts one field and is refused, as is a
            // side below 1.
            if (std::sscanf(next().c_str(), "%dx%d", &width, &height) != 2 || width < 1 || height < 1) {
                std::fprintf(stderr, "--size wants WxH\n");
                return 2;
            }
        } else if (a == "--dpi")
            dpi = std::atoi(next().c_str());
        else if (a == "--out")
            output = next();
        else if (a == "--about")
            about = true;
        else if (a == "--gui")
            gui = true;
        else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            Usage();
            return 2;
        } else
            input = a;
    }

    // QApplication keeps a reference to this count, so the variable has to outlive it. A count of
    // 1 shows Qt the program name but none of the host's options.
    int qtArgc = 1;
    QApplication* app = gui ? new QApplication(qtArgc, argv) : nullptr;

    TestHost host(plugin);
    if (!host.Loaded()) {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", host.LoadError().c_str());
        return 1;
    }
    auto printLog = [&]() {
        for (const auto& line : host.log) std::printf("plug-in: %s\n", line.c_str());
        host.log.clear();
    };
    if (about) {
        host.About();
        printLog();
        delete app;
        return 0;
    }

    PngPicture picture;
    if (!input.empty()) {
        std::string error;
        // Asks for 4 channels whatever the file holds, because FromPicture relies on RGBA.
        if (!ReadPng(input, &picture, 4, &error)) {
            std::fprintf(stderr, "cannot read %s: %s\n", input.c_str(), error.c_str());
            return 1;
        }
    } else {
        picture = Generated(width, height);
    }
    host.document.imageMode = mode;
    host.document.layer = FromPicture(picture, mode, alpha);
    // The resolution is 16.16 fixed point: 72 becomes 72 * 65536 = 4718592.
    host.document.horizontalResolution = dpi << 16;
    // A copy is needed because the run changes the document's layer in place.
    const Layer before = host.document.layer;

    const int16_t result = host.RunFilter();
    printLog();
    std::printf("result %d; the layer %s\n", result,
                TestHost::SameLayer(before, host.document.layer) ? "is unchanged" : "changed");
    for (const auto& [key, descriptor] : host.registry) {
        std::printf("registry %s:", key.c_str());
        // Prints the number, enum and boolean fields of each entry without looking at its type.
        for (const auto& [k, v] : descriptor)
            std::printf(" %s=%g/%s/%d", KeyText(k).c_str(), v.number, KeyText(v.enumValue).c_str(), v.boolean ? 1 : 0);
        std::printf("\n");
    }
    std::string error;
    // The layer is written even when the plug-in reported an error; the exit code still carries
    // that result.
    if (!WritePng(output, ToPicture(host.document.layer, mode, alpha), PngVariant::Eight, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", output.c_str(), error.c_str());
        return 1;
    }
    std::printf("layer written to %s\n", output.c_str());
    delete app;
    return result == 0 ? 0 : 1;
}
