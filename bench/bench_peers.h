// What the benchmarks share to run peer programs (ImageMagick, vips, G'MIC)
// on the bench picture: where ImageMagick is, a quiet shell command, timing
// by best of several runs, command templates with {placeholders}, and the
// binary PPM the peers read. Each benchmark keeps its own peer table and its
// own way of reporting.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bitmap.h"

namespace bench_support {

// ImageMagick's convert program, or "" when it is not installed.
inline std::string ImageMagickProgram()
{
    for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/magick"})
        if (std::filesystem::exists(p)) return p;
    return "";
}

// Runs a shell command with its output discarded; true when it succeeded.
inline bool QuietShell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The wall time of f in seconds.
inline double Seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The best wall time of `runs` calls of f (1e30 for no run).
inline double BestSeconds(int runs, const std::function<void()>& f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(f));
    return best;
}

// The best wall time of `runs` quiet runs of a shell command, or -1 as soon
// as one fails.
inline double CommandSeconds(const std::string& command, int runs)
{
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        bool ok = true;
        const double t = Seconds([&] { ok = QuietShell(command); });
        if (!ok) return -1;
        if (best < 0 || t < best) best = t;
    }
    return best;
}

// `text` with every occurrence of each key replaced by its value, key by key
// in the order given.
inline std::string FillPlaceholders(std::string text, const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [key, value] : values)
        for (std::size_t p; (p = text.find(key)) != std::string::npos;) text.replace(p, key.size(), value);
    return text;
}

// The bitmap's colours as a binary PPM (alpha dropped).
inline void WritePpm(const std::filesystem::path& path, const platform::TBitmap& b)
{
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
    std::vector<char> row(static_cast<std::size_t>(b.Width()) * 3);
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const uint32_t c = b.Pixel(x, y);
            row[3 * x] = static_cast<char>(c >> 16);
            row[3 * x + 1] = static_cast<char>(c >> 8);
            row[3 * x + 2] = static_cast<char>(c);
        }
        f.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

}  // namespace bench_support
