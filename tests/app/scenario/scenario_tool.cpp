// scenario_tool: small jobs for the scenario scripts.
//   scenario_tool make-png <path> <w> <h>      a sharp coloured checkerboard
//   scenario_tool size <png> <w> <h>           exit 0 when the picture has this size
//   scenario_tool changed <before> <after>     exit 0 when both have one size and
//                                              the pixels differ clearly (mean > 2)
//   scenario_tool make-pack <path> good|hostile
//   scenario_tool uniform-not <png>            exit 0 when the picture is not one flat tone
#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/zip_archive.h"

namespace {

// Runs one job per process, chosen by the first argument and, except for the flatness check, an
// exact argument count. The jobs share no state: each reads argv, does its work and returns. Exit
// code 0 means done or true; everything else goes through one helper that puts the reason on
// stderr and returns 1, so a caller can return its result directly.
int Fail(const std::string& why)
{
    std::fprintf(stderr, "scenario_tool: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Fail("usage: see the source");
    const std::string job = argv[1];
    if (job == "make-png" && argc == 5) {
        const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
        // A zero or non-numeric size gives a null image: the loops, and their divisions by w and
        // h, never run, and the save fails.
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Squares of 16 pixels: x=40, y=5 gives 2+0, even, so the reddish tone, with green
                // 40+6000/100=100 at w=100.
                const bool on = ((x / 16) + (y / 16)) % 2 == 0;
                image.setPixel(x, y, on ? qRgb(240, 40 + (x * 150) / w, 30) : qRgb(20, 30 + (y * 180) / h, 220));
            }
        return image.save(argv[2], "png") ? 0 : Fail("cannot write");
    }
    if (job == "size" && argc == 5) {
        const QImage image(argv[2]);
        std::printf("%s: %d x %d\n", argv[2], image.width(), image.height());
        return image.width() == std::atoi(argv[3]) && image.height() == std::atoi(argv[4]) ? 0 : Fail("wrong size");
    }
    if (job == "changed" && argc == 4) {
        const QImage a = QImage(argv[2]).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(argv[3]).convertToFormat(QImage::Format_ARGB32);
        if (a.isNull() || b.isNull()) return Fail("a picture is missing");
        // Must precede the loop, which reads b at a's coordinates.
        if (a.size() != b.size()) return Fail("the sizes differ");
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        // Mean per colour channel, alpha left out: if 1% of the pixels differ by 100 in every
        // channel, the mean is 1.0 and the check fails.
        const double mean = sum / (3.0 * a.width() * a.height());
        std::printf("mean difference %.2f\n", mean);
        return mean > 2.0 ? 0 : Fail("the picture did not change");
    }
    if (job == "make-pack" && argc == 4) {
        const std::string kind = argv[3];
        std::vector<platform::TZipEntry> entries = {{"Pack/", ""}, {"Pack/Glow@Light@Ann.vrx", "preset"},
                                                    {"Pack/Glow@Light@Ann.jpg", "hint"}};
        // Any kind other than "hostile" gives the plain pack.
        if (kind == "hostile") entries.push_back({"../../../escaped.vrx", "x"});
        std::string error;
        return platform::WriteZipArchive(argv[2], entries, &error) ? 0 : Fail(error);
    }
    if (job == "uniform-not") {
        const QImage image = QImage(argv[2]).convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) return Fail("missing picture");
        const QRgb first = image.pixel(0, 0);
        // Samples every third pixel both ways; one exact mismatch with the corner pixel is enough.
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                if (image.pixel(x, y) != first) return 0;
        return Fail("the picture is one flat tone");
    }
    // A known job with the wrong number of arguments also ends here.
    return Fail("unknown job " + job);
}
