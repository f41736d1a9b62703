// The shipped shader library: every file compiles once and draws twice at
// 64 x 64 in the one context, giving a picture that is not constant, the same
// both times, and free of NaN and infinity in a float target.
//
// Every shipped shader also draws the pixels it drew when the table
// tests/platform/data/shipped_shader_pixels.txt was recorded (64 x 64, iTime
// 100, the shader picture bound), up to the last-bit differences of another
// CPU: per shader the mean of each channel over an 8 x 8 grid of cells,
// compared within +-2. SOLVENDRA_RECORD_SHADER_PIXELS=<file> writes the
// table again (only when a change of the pictures is intended).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/files/image_codec.h"
#include "platform/gpu/runtime_effect.h"

namespace {

namespace fs = std::filesystem;
using platform::TBitmap;
using platform::TRuntimeEffect;
using platform::TRuntimeShaderBuilder;
using platform::TSkSLType;

std::vector<fs::path> ShaderFiles()
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(SOLVENDRA_SHADER_FOLDER))
        if (e.is_regular_file() && e.path().extension() == ".sksl") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ShaderLibrary, HoldsTheShippedFilesAndThePicture)
{
    std::set<std::string> names;
    for (const fs::path& p : ShaderFiles()) names.insert(p.stem().string());
    EXPECT_EQ(names.size(), 114u);
    for (const char* name : {"Base warp FBM", "blobs", "BloodCells"}) EXPECT_TRUE(names.count(name)) << name;
    TBitmap picture;
    std::string error;
    ASSERT_TRUE(platform::DecodeImageFile(SOLVENDRA_SHADER_PICTURE, picture, &error)) << error;
    EXPECT_EQ(picture.Width(), 512);
    EXPECT_EQ(picture.Height(), 512);
}

TEST(ShaderLibrary, EveryShaderDrawsAStablePicture)
{
    const int side = 64;
    TBitmap picture;
    ASSERT_TRUE(platform::DecodeImageFile(SOLVENDRA_SHADER_PICTURE, picture));
    const auto child = platform::MakeImageShader(picture, true, true);
    const auto files = ShaderFiles();
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const auto made = TRuntimeEffect::MakeForShader(ReadText(path));
        ASSERT_TRUE(made.Effect) << made.ErrorText;
        TRuntimeShaderBuilder builder(made.Effect);
        const auto* resolution = made.Effect->FindUniform("iResolution");
        ASSERT_TRUE(resolution);
        if (resolution->Type == TSkSLType::Float3)
            EXPECT_TRUE(builder.SetUniform("iResolution", float(side), float(side), 0.0f));
        else
            EXPECT_TRUE(builder.SetUniform("iResolution", float(side), float(side)));
        EXPECT_TRUE(builder.SetUniform("iTime", 100.0f));
        if (made.Effect->FindChild("iImage1")) {
            EXPECT_TRUE(builder.SetChild("iImage1", child));
        }
        const auto shader = builder.MakeShader();

        TBitmap first(side, side), second(side, side);
        std::string error;
        ASSERT_TRUE(platform::DrawShader(*shader, first, &error)) << error;
        ASSERT_TRUE(platform::DrawShader(*shader, second, &error)) << error;
        std::set<uint32_t> colours;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                ASSERT_EQ(first.Pixel(x, y), second.Pixel(x, y)) << x << "," << y;
                colours.insert(first.Pixel(x, y));
            }
        EXPECT_GE(colours.size(), 16u) << "nearly constant picture";

        std::vector<float> rgba;
        ASSERT_TRUE(platform::DrawShaderFloat(*shader, side, side, rgba, &error)) << error;
        size_t bad = 0;
        for (float v : rgba) bad += std::isfinite(v) ? 0 : 1;
        EXPECT_EQ(bad, 0u) << "NaN or infinity in the float target";
    }
}

// Per-cell means of the 8-bit picture: kGrid x kGrid cells, each with the
// rounded mean of its red, green, blue and alpha values. A driver on another
// CPU may round a result differently in the last bit, which moves a few
// pixels by one step and a mean by a fraction; a real change of the drawing
// moves whole regions.
constexpr int kSide = 64;
constexpr int kGrid = 8;
constexpr int kTolerance = 2;
using TCellMeans = std::vector<int>;  // (cell row, cell column, channel R G B A)

TCellMeans CellMeans(const TBitmap& picture)
{
    const int cell = kSide / kGrid;
    TCellMeans means;
    for (int cy = 0; cy < kGrid; ++cy)
        for (int cx = 0; cx < kGrid; ++cx)
            for (int shift : {16, 8, 0, 24}) {
                int sum = 0;
                for (int y = cy * cell; y < (cy + 1) * cell; ++y)
                    for (int x = cx * cell; x < (cx + 1) * cell; ++x) sum += int((picture.Pixel(x, y) >> shift) & 0xFF);
                means.push_back((sum + cell * cell / 2) / (cell * cell));
            }
    return means;
}

// The table's text of one shader: the cell means as two hex digits each, or
// "error: ..." when it does not compile or draw.
std::string Fingerprint(const std::string& text, const platform::TImageShaderPtr& child)
{
    const auto made = TRuntimeEffect::MakeForShader(text);
    if (!made.Effect) return "error: " + made.ErrorText;
    TRuntimeShaderBuilder builder(made.Effect);
    if (const auto* u = made.Effect->FindUniform("iResolution")) {
        if (u->Type == TSkSLType::Float3)
            builder.SetUniform("iResolution", float(kSide), float(kSide), 0.0f);
        else
            builder.SetUniform("iResolution", float(kSide), float(kSide));
    }
    builder.SetUniform("iTime", 100.0f);
    if (made.Effect->FindChild("iImage1")) builder.SetChild("iImage1", child);
    const auto shader = builder.MakeShader();
    TBitmap picture(kSide, kSide);
    std::string error;
    if (!platform::DrawShader(*shader, picture, &error)) return "error: " + error;
    std::string out;
    char digits[3];
    for (int m : CellMeans(picture)) {
        std::snprintf(digits, sizeof digits, "%02x", m);
        out += digits;
    }
    return out;
}

// The cell means of a table entry; empty when it is an error or malformed.
TCellMeans ParseFingerprint(const std::string& print)
{
    TCellMeans means;
    if (print.size() != size_t(kGrid * kGrid * 4 * 2)) return {};
    for (size_t i = 0; i < print.size(); i += 2) {
        const std::string pair = print.substr(i, 2);
        if (pair.find_first_not_of("0123456789abcdef") != std::string::npos) return {};
        means.push_back(std::stoi(pair, nullptr, 16));
    }
    return means;
}

TEST(ShaderLibrary, FingerprintToleratesLastBitsButNotARealChange)
{
    TBitmap base(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) base.SetPixel(x, y, 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4));
    const TCellMeans before = CellMeans(base);
    // One step in every fourth pixel (an ulp in the driver) keeps every mean
    // within the tolerance.
    TBitmap ulp = base;
    for (int y = 0; y < kSide; ++y)
        for (int x = (y & 1); x < kSide; x += 4) ulp.SetPixel(x, y, ulp.Pixel(x, y) + 1);
    const TCellMeans after = CellMeans(ulp);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_LE(std::abs(after[i] - before[i]), kTolerance) << i;
    // A region of one cell drawn in another colour shows.
    TBitmap changed = base;
    for (int y = 8; y < 16; ++y)
        for (int x = 24; x < 32; ++x) changed.SetPixel(x, y, base.Pixel(x, y) ^ 0x00300000u);
    const TCellMeans moved = CellMeans(changed);
    int far = 0;
    for (size_t i = 0; i < before.size(); ++i) far += std::abs(moved[i] - before[i]) > kTolerance;
    EXPECT_EQ(far, 1);
}

TEST(ShaderLibrary, EveryShaderDrawsTheRecordedPixels)
{
    TBitmap picture;
    ASSERT_TRUE(platform::DecodeImageFile(SOLVENDRA_SHADER_PICTURE, picture));
    const auto child = platform::MakeImageShader(picture, true, true);
    std::map<std::string, std::string> now;
    for (const fs::path& path : ShaderFiles()) now[path.stem().string()] = Fingerprint(ReadText(path), child);
    ASSERT_EQ(now.size(), 114u);

    if (const char* record = std::getenv("SOLVENDRA_RECORD_SHADER_PIXELS")) {
        std::ofstream out(record, std::ios::binary);
        for (const auto& [name, print] : now) out << name << '\t' << print << '\n';
        GTEST_SKIP() << "recorded into " << record;
    }
    std::ifstream in(SOLVENDRA_SHADER_PIXELS_TABLE);
    ASSERT_TRUE(in) << SOLVENDRA_SHADER_PIXELS_TABLE;
    std::map<std::string, std::string> recorded;
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) recorded[line.substr(0, tab)] = line.substr(tab + 1);
    }
    ASSERT_EQ(recorded.size(), now.size());
    for (const auto& [name, print] : now) {
        SCOPED_TRACE(name);
        const TCellMeans want = ParseFingerprint(recorded[name]);
        const TCellMeans got = ParseFingerprint(print);
        ASSERT_FALSE(want.empty()) << "table entry: " << recorded[name];
        ASSERT_FALSE(got.empty()) << print;
        for (size_t i = 0; i < want.size(); ++i) {
            const size_t cell = i / 4;
            EXPECT_LE(std::abs(got[i] - want[i]), kTolerance)
                << "cell " << cell / kGrid << "," << cell % kGrid << " channel " << "RGBA"[i % 4];
        }
    }
}

}  // namespace
