// Stands in for Solvendra in the plug-in's tests. It takes the exchange file
// as its only argument and does to it what SOLVENDRA_FAKE_MODE says:
//   invert      every sample inverted, the file's own layout kept (default)
//   grey, greyalpha, rgb, rgba   inverted and written in that layout
//   narrower, shorter            inverted, one pixel less wide or high
//   sixteen, palette             a 16-bit or a palette PNG of the right size
//   garbage     bytes that are no PNG
//   truncated   a PNG of the right size cut off in its image data
//   noend       inverted, its image data whole but the closing IEND chunk cut off
//   untouched   exits 0 without writing
//   given       the file named by SOLVENDRA_FAKE_GIVEN copied over it
//   fifo        a FIFO put in its place (no one ever writes to it)
//   exit1       writes an inverted picture, then exits with status 1
//   crash       writes an inverted picture, then dies of a signal
// When SOLVENDRA_FAKE_RECORD names a file, one line is appended to it with the
// arguments received and the modes of the file and of its folder; when
// SOLVENDRA_FAKE_COPY names a file, the exchange file as received is copied there.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin/testhost/png_image_io.h"

using plugin::testhost::PngPicture;
using plugin::testhost::PngVariant;

namespace {

std::string Octal(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode & 07777));
    return text;
}

void Record(int argc, char** argv)
{
    const char* record = std::getenv("SOLVENDRA_FAKE_RECORD");
    if (record == nullptr || record[0] == '\0') return;
    std::ofstream out(record, std::ios::app);
    out << "argc=" << argc;
    for (int i = 1; i < argc; ++i) out << " arg=" << argv[i];
    if (argc >= 2) {
        struct stat file {};
        struct stat folder {};
        const std::string dir = std::filesystem::path(argv[1]).parent_path().string();
        if (::lstat(argv[1], &file) == 0)
            out << " file=" << Octal(file.st_mode) << (S_ISREG(file.st_mode) ? " regular" : " other");
        if (::lstat(dir.c_str(), &folder) == 0) out << " folder=" << Octal(folder.st_mode);
    }
    out << "\n";
}

void Invert(PngPicture* p)
{
    for (auto& v : p->data) v = static_cast<uint8_t>(255 - v);
}

// Another layout, sample by sample: a grey sample stands for red, green and
// blue; grey is taken from red; a missing alpha is 255 (no compositing).
PngPicture Relayout(const PngPicture& p, int channels)
{
    PngPicture out;
    out.width = p.width;
    out.height = p.height;
    out.channels = channels;
    const size_t pixels = static_cast<size_t>(p.width) * p.height;
    out.data.resize(pixels * channels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* s = p.data.data() + i * p.channels;
        uint8_t rgba[4];
        if (p.channels <= 2) {
            rgba[0] = rgba[1] = rgba[2] = s[0];
            rgba[3] = p.channels == 2 ? s[1] : 255;
        } else {
            rgba[0] = s[0], rgba[1] = s[1], rgba[2] = s[2];
            rgba[3] = p.channels == 4 ? s[3] : 255;
        }
        uint8_t* d = out.data.data() + i * channels;
        switch (channels) {
            case 1:
                d[0] = rgba[0];
                break;
            case 2:
                d[0] = rgba[0], d[1] = rgba[3];
                break;
            case 3:
                d[0] = rgba[0], d[1] = rgba[1], d[2] = rgba[2];
                break;
            default:
                d[0] = rgba[0], d[1] = rgba[1], d[2] = rgba[2], d[3] = rgba[3];
                break;
        }
    }
    return out;
}

PngPicture Crop(const PngPicture& p, int width, int height)
{
    PngPicture out;
    out.width = width;
    out.height = height;
    out.channels = p.channels;
    out.data.resize(static_cast<size_t>(width) * height * p.channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * p.channels; ++x)
            out.data[static_cast<size_t>(y) * width * p.channels + x] =
                p.data[static_cast<size_t>(y) * p.width * p.channels + x];
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    Record(argc, argv);
    if (argc != 2) return 3;
    const std::string path = argv[1];
    if (const char* copy = std::getenv("SOLVENDRA_FAKE_COPY"); copy != nullptr && copy[0] != '\0') {
        std::error_code ec;
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ec);
    }
    const char* modeText = std::getenv("SOLVENDRA_FAKE_MODE");
    const std::string mode = modeText != nullptr && modeText[0] != '\0' ? modeText : "invert";
    if (mode == "untouched") return 0;
    if (mode == "given") {
        const char* given = std::getenv("SOLVENDRA_FAKE_GIVEN");
        std::error_code ec;
        std::filesystem::copy_file(given != nullptr ? given : "", path, std::filesystem::copy_options::overwrite_existing,
                                   ec);
        return ec ? 2 : 0;
    }
    if (mode == "fifo") return ::unlink(path.c_str()) == 0 && ::mkfifo(path.c_str(), 0600) == 0 ? 0 : 2;

    int channels = 0;
    if (mode == "grey") channels = 1;
    if (mode == "greyalpha") channels = 2;
    if (mode == "rgb") channels = 3;
    if (mode == "rgba") channels = 4;
    PngPicture picture;
    std::string error;
    if (!plugin::testhost::ReadPng(path, &picture, 0, &error)) {
        std::fprintf(stderr, "fake application: %s\n", error.c_str());
        return 2;
    }
    if (channels != 0) picture = Relayout(picture, channels);
    Invert(&picture);
    if (mode == "narrower") picture = Crop(picture, picture.width - 1, picture.height);
    if (mode == "shorter") picture = Crop(picture, picture.width, picture.height - 1);
    if (mode == "garbage") {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "this is not a picture";
        return 0;
    }
    const PngVariant variant = mode == "sixteen"   ? PngVariant::Sixteen
                               : mode == "palette" ? PngVariant::Palette
                                                   : PngVariant::Eight;
    if (!plugin::testhost::WritePng(path, picture, variant, &error)) {
        std::fprintf(stderr, "fake application: %s\n", error.c_str());
        return 2;
    }
    if (mode == "truncated") {
        std::error_code ec;
        std::filesystem::resize_file(path, std::filesystem::file_size(path, ec) * 2 / 3, ec);
        return 0;
    }
    if (mode == "noend") {
        // IEND is the last 12 bytes: length 0, type, CRC.
        std::error_code ec;
        std::filesystem::resize_file(path, std::filesystem::file_size(path, ec) - 12, ec);
        return 0;
    }
    if (mode == "exit1") return 1;
    if (mode == "crash") {
        struct rlimit none {
            0, 0
        };
        ::setrlimit(RLIMIT_CORE, &none);
        std::signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    return 0;
}
