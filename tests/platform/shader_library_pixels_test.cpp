// The shipped shaders draw exactly the pixels they drew when this table was
// recorded: 64 x 64, iTime 100, the shader picture bound where a shader
// reads it. Each row holds a hash of the 8-bit picture and of the float
// target's bits. Run with SOLVENDRA_RECORD_SHADER_PIXELS=<file> to write the
// table again (only when a change of the pictures is intended).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/files/image_codec.h"
#include "platform/gpu/runtime_effect.h"

namespace {

namespace fs = std::filesystem;
using platform::TBitmap;
using platform::TRuntimeEffect;
using platform::TRuntimeShaderBuilder;
using platform::TSkSLType;

uint64_t Fnv(const void* data, size_t size, uint64_t h = 1469598103934665603ull)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "<8-bit hash> <float hash>" of one shader, or the error.
std::string Fingerprint(const std::string& text, const platform::TImageShaderPtr& child)
{
    const int side = 64;
    const auto made = TRuntimeEffect::MakeForShader(text);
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
    for (int y = 0; y < side; ++y) h8 = Fnv(picture.ScanLine(y), side * 4u, h8);
    std::vector<float> rgba;
    if (!platform::DrawShaderFloat(*shader, side, side, rgba, &error)) return "error: " + error;
    const uint64_t hf = Fnv(rgba.data(), rgba.size() * sizeof(float));
    std::ostringstream s;
    s << std::hex << h8 << ' ' << hf;
    return s.str();
}

TEST(ShaderLibrary, EveryShaderDrawsTheRecordedPixels)
{
    TBitmap picture;
    ASSERT_TRUE(platform::DecodeImageFile(SOLVENDRA_SHADER_PICTURE, picture));
    const auto child = platform::MakeImageShader(picture, true, true);
    std::map<std::string, std::string> now;
    for (const auto& e : fs::directory_iterator(SOLVENDRA_SHADER_FOLDER))
        if (e.is_regular_file() && e.path().extension() == ".sksl")
            now[e.path().stem().string()] = Fingerprint(ReadText(e.path()), child);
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
    for (const auto& [name, print] : now) EXPECT_EQ(print, recorded[name]) << name;
}

}  // namespace
