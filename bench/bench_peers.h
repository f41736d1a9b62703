// What the benchmarks share to run peer programs (ImageMagick, vips, G'MIC)
// on the bench picture: where ImageMagick is, a quiet shell command, timing,
// command templates with {placeholders}, the binary PPM the peers read, and
// the one way a routine is set against its peers (ComparePeers below): the
// median of five runs on each side (fewer for slow work, see MedianSeconds), the peer's own load and save of the same
// file subtracted, with one core and with all cores on both sides.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

// The median wall times of up to `runs` rounds that call each function once,
// in turn, so all see the same load. Slow work is repeated less (three rounds
// when the first call takes over a second, one round over four seconds), so a
// table of many routines and peers stays a matter of minutes.
inline std::vector<double> MedianSecondsInTurn(int runs, const std::vector<std::function<void()>>& fs)
{
    std::vector<std::vector<double>> t(fs.size());
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < fs.size(); ++k) t[k].push_back(Seconds(fs[k]));
        if (i == 0 && t[0][0] > 4.0) break;
        if (i == 0 && t[0][0] > 1.0) runs = std::min(runs, 3);
    }
    std::vector<double> medians;
    for (std::vector<double>& times : t) {
        std::sort(times.begin(), times.end());
        medians.push_back(times.empty() ? 0 : times[times.size() / 2]);
    }
    return medians;
}

// The median wall time of up to `runs` calls of f (see MedianSecondsInTurn).
inline double MedianSeconds(int runs, const std::function<void()>& f) { return MedianSecondsInTurn(runs, {f})[0]; }

// One peer program doing the same work as one of our routines. `op` and
// `noOp` are argument templates with {in} and {out}; `noOp` loads and saves
// the same files the way `op` does, so op - noOp is the work alone.
struct Peer {
    std::string name;     // "ImageMagick", "libvips", "G'MIC"
    std::string program;  // full path; a missing program leaves the peer out
    std::string op, noOp;
};

inline Peer ImageMagickPeer(const std::string& op) { return {"ImageMagick", ImageMagickProgram(), op, "{in} {out}"}; }
inline Peer VipsPeer(const std::string& op, const std::string& noOp = "copy {in} {out}")
{
    return {"libvips", "/usr/bin/vips", op, noOp};
}
inline Peer GmicPeer(const std::string& op)
{
    return {"G'MIC", "/usr/bin/gmic", "-v -1 " + op, "-v -1 -i {in} -o {out}"};
}

// The prefix that holds a peer to one core: its own thread knob, and the
// whole process (helper threads such as libvips' write-behind included)
// pinned to one processor.
inline std::string OneCore(const Peer& peer)
{
    const std::string pin = std::filesystem::exists("/usr/bin/taskset") ? "taskset -c 0 " : "";
    if (peer.name == "ImageMagick") return "MAGICK_THREAD_LIMIT=1 " + pin;
    if (peer.name == "libvips") return "VIPS_CONCURRENCY=1 " + pin;
    return "OMP_NUM_THREADS=1 " + pin;
}

struct PeerTiming {
    std::string name;
    double oneCore = -1, allCores = -1;  // seconds of work; -1: not run
};

// The peer's work time: the median of `runs` whole runs minus the median of
// its no-op, the two run in turn; -1 when it failed or is not installed.
inline double PeerWorkSeconds(const Peer& peer, bool oneCore, const std::string& in, const std::string& out, int runs)
{
    if (peer.program.empty() || !std::filesystem::exists(peer.program)) return -1;
    const std::string env = oneCore ? OneCore(peer) : "";
    auto command = [&](const std::string& args) {
        return env + peer.program + " " + FillPlaceholders(args, {{"{in}", in}, {"{out}", out}});
    };
    bool ok = true;
    const std::vector<double> medians =
        MedianSecondsInTurn(runs, {[&] { ok = ok && QuietShell(command(peer.op)); },
                                   [&] { ok = ok && QuietShell(command(peer.noOp)); }});
    return ok ? std::max(medians[0] - medians[1], 1e-4) : -1;
}

// One row of the comparison: our routine with one worker and with all (the
// thread count is set through `setThreads`), each peer with one core and
// with all. Prints the row and appends it, tab separated, to the file named
// by SOLVENDRA_BENCH_TABLE when that is set (bench/run.sh gathers the rows
// of every program into one table).
inline void ComparePeers(const std::string& routine, const std::function<void()>& ours,
                         const std::function<void(int)>& setThreads, int allThreads, const std::vector<Peer>& peers,
                         const std::string& in, const std::string& out, int runs = 5)
{
    setThreads(1);
    const double ours1 = MedianSeconds(runs, ours);
    setThreads(allThreads);
    const double oursN = MedianSeconds(runs, ours);
    std::vector<PeerTiming> timings;
    for (const Peer& peer : peers)
        timings.push_back(
            {peer.name, PeerWorkSeconds(peer, true, in, out, runs), PeerWorkSeconds(peer, false, in, out, runs)});
    double fastest = oursN;
    for (const PeerTiming& t : timings)
        if (t.allCores > 0) fastest = std::min(fastest, t.allCores);
    std::string line = routine + "\tours\t" + std::to_string(ours1) + "\t" + std::to_string(oursN) + "\t" +
                       std::to_string(oursN / fastest) + "\n";
    for (const PeerTiming& t : timings) {
        if (t.allCores < 0) {
            line += routine + "\t" + t.name + "\t-\t-\t-\n";
            continue;
        }
        line += routine + "\t" + t.name + "\t" + std::to_string(t.oneCore) + "\t" + std::to_string(t.allCores) + "\t" +
                std::to_string(t.allCores / fastest) + "\n";
    }
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    if (const char* table = std::getenv("SOLVENDRA_BENCH_TABLE")) std::ofstream(table, std::ios::app) << line;
}

}  // namespace bench_support
