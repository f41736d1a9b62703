// The shipped shader library: every file compiles once and draws twice at
// 64 x 64 in the one context, giving a picture that is not constant, the same
// both times, and free of NaN and infinity in a float target.
//
// Every shipped shader also draws exactly the pixels it drew when the table
// tests/platform/data/shipped_shader_pixels.txt was recorded (64 x 64, iTime
// 100, the shader picture bound): a hash of the 8-bit picture and of the
// float target's bits per shader. SOLVENDRA_RECORD_SHADER_PIXELS=<file>
// writes the table again (only when a change of the pictures is intended).
#include <gtest/gtest.h>

#include <cmath>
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

// Takes regular files directly in the folder, not in subfolders, and matches the extension with
// its case.
std::vector<fs::path> ShaderFiles()
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(SOLVENDRA_SHADER_FOLDER))
        if (e.is_regular_file() && e.path().extension() == ".sksl") files.push_back(e.path());
    // A directory is iterated in no specified order; sorting makes runs and their failures come in
    // the same order.
    std::sort(files.begin(), files.end());
    return files;
}

// Binary mode keeps line ends as they are in the file. A file that can't be opened gives an empty
// string, not an error.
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
    // Adding or removing a shader means changing this count, the same count in the recorded-pixels
    // test, and the table.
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
        // Stops before the null pointer would be read below. Fingerprint instead skips the uniform
        // when a shader lacks it.
        ASSERT_TRUE(resolution);
        // Shaders declare iResolution with two or three components, so the number of values passed
        // follows the declared type.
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
                // The first differing pixel ends the whole test, so the shaders after this one in
                // the sorted list aren't drawn.
                ASSERT_EQ(first.Pixel(x, y), second.Pixel(x, y)) << x << "," << y;
                colours.insert(first.Pixel(x, y));
            }
        EXPECT_GE(colours.size(), 16u) << "nearly constant picture";

        std::vector<float> rgba;
        ASSERT_TRUE(platform::DrawShaderFloat(*shader, side, side, rgba, &error)) << error;
        size_t bad = 0;
        // Counts the bad components first, so a broken shader gives one failure rather than up to
        // one per component.
        for (float v : rgba) bad += std::isfinite(v) ? 0 : 1;
        EXPECT_EQ(bad, 0u) << "NaN or infinity in the float target";
    }
}

// Passing an earlier result as h continues that hash: hashing two blocks in turn equals hashing
// them joined. With size 0, h comes back unchanged.
uint64_t Fnv(const void* data, size_t size, uint64_t h = 1469598103934665603ull)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// "<8-bit hash> <float hash>" of one shader, or the error.
std::string Fingerprint(const std::string& text, const platform::TImageShaderPtr& child)
{
    const int side = 64;
    const auto made = TRuntimeEffect::MakeForShader(text);
    // A failure becomes the fingerprint, so the other shaders are still drawn and the comparison
    // shows the error text under this shader's name.
    if (!made.Effect) return "error: " + made.ErrorText;
    TRuntimeShaderBuilder builder(made.Effect);
    if (const auto* u = made.Effect->FindUniform("iResolution")) {
        if (u->Type == TSkSLType::Float3)
            builder.SetUniform("iResolution", float(side), float(side), 0.0f);
        else
            builder.SetUniform("iResolution", float(side), float(side));
    }
    builder.SetUniform("iTime", 100.0f);
    if (made.Effect->FindChild("iImage1")) builder.SetChild("iImage1", child);
    const auto shader = builder.MakeShader();
    TBitmap picture(side, side);
    std::string error;
    if (!platform::DrawShader(*shader, picture, &error)) return "error: " + error;
    uint64_t h8 = 1469598103934665603ull;
    // Chains the rows into one hash, 64 * 4 = 256 bytes each, starting from the same value as
    // Fnv's default. Only pixel bytes are read, whatever the distance between rows in memory.
    for (int y = 0; y < side; ++y) h8 = Fnv(picture.ScanLine(y), side * 4u, h8);
    std::vector<float> rgba;
    if (!platform::DrawShaderFloat(*shader, side, side, rgba, &error)) return "error: " + error;
    // Hashes the bits, not the values, so even a change from 0.0 to -0.0 alters the result.
    const uint64_t hf = Fnv(rgba.data(), rgba.size() * sizeof(float));
    std::ostringstream s;
    // std::hex stays in force for both numbers. They carry no leading zeros, and the table is
    // compared as text, so a change of format here would fail every row.
    s << std::hex << h8 << ' ' << hf;
    return s.str();
}

TEST(ShaderLibrary, EveryShaderDrawsTheRecordedPixels)
{
    TBitmap picture;
    ASSERT_TRUE(platform::DecodeImageFile(SOLVENDRA_SHADER_PICTURE, picture));
    const auto child = platform::MakeImageShader(picture, true, true);
    std::map<std::string, std::string> now;
    for (const fs::path& path : ShaderFiles()) now[path.stem().string()] = Fingerprint(ReadText(path), child);
    // Checked ahead of the recording, so an incomplete folder can't overwrite the table.
    ASSERT_EQ(now.size(), 114u);

    if (const char* record = std::getenv("SOLVENDRA_RECORD_SHADER_PIXELS")) {
        std::ofstream out(record, std::ios::binary);
        for (const auto& [name, print] : now) out << name << '\t' << print << '\n';
        // Leaves the test here: a recording run compares nothing and shows as skipped. The map's
        // order has written the rows sorted by name.
        GTEST_SKIP() << "recorded into " << record;
    }
    std::ifstream in(SOLVENDRA_SHADER_PIXELS_TABLE);
    ASSERT_TRUE(in) << SOLVENDRA_SHADER_PIXELS_TABLE;
    std::map<std::string, std::string> recorded;
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        // Splits at the first tab: "blobs", a tab and "1a 2b" give the key "blobs" and the value
        // "1a 2b". Lines without a tab are ignored.
        if (tab != std::string::npos) recorded[line.substr(0, tab)] = line.substr(tab + 1);
    }
    ASSERT_EQ(recorded.size(), now.size());
    // A name not in the table reads as an empty string, which no fingerprint equals. With the
    // equal sizes above, passing means that both hold the same names.
    for (const auto& [name, print] : now) EXPECT_EQ(print, recorded[name]) << name;
}

}  // namespace
