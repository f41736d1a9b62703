// The GLSL ES text written for every shipped shader stays as it was recorded
// in tests/platform/data/shipped_shader_glsl.txt (a 64-bit FNV-1a hash of the
// text per shader): a change of the front end that rewrites their output
// shows here, before any driver sees it. SOLVENDRA_RECORD_SHADER_GLSL=<file>
// writes the table again (only when a change of the output is intended).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/sksl/compiler.h"

namespace {

namespace fs = std::filesystem;

std::string Fnv1a64(const std::string& text)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

TEST(SkSLShippedShaders, WriteTheRecordedGlsl)
{
    std::map<std::string, std::string> now;
    for (const auto& e : fs::directory_iterator(SOLVENDRA_SHADER_FOLDER)) {
        if (!e.is_regular_file() || e.path().extension() != ".sksl") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const auto c = platform::sksl::Compile(s.str());
        now[e.path().stem().string()] = c.Error.empty() ? Fnv1a64(c.Glsl) : "error: " + c.Error;
    }
    ASSERT_EQ(now.size(), 114u);
    if (const char* record = std::getenv("SOLVENDRA_RECORD_SHADER_GLSL")) {
        std::ofstream out(record, std::ios::binary);
        for (const auto& [name, hash] : now) out << name << '\t' << hash << '\n';
        GTEST_SKIP() << "recorded into " << record;
    }
    std::ifstream in(SOLVENDRA_SHADER_GLSL_TABLE);
    ASSERT_TRUE(in) << SOLVENDRA_SHADER_GLSL_TABLE;
    std::map<std::string, std::string> recorded;
    for (std::string line; std::getline(in, line);)
        if (const size_t tab = line.find('\t'); tab != std::string::npos) recorded[line.substr(0, tab)] = line.substr(tab + 1);
    EXPECT_EQ(recorded, now);
}

}  // namespace
