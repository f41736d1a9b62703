// tools/chainrun with a "Shader" preset over a real photo: the shipped shader
// and its picture from the data folder, the result drawn at the photo's size
// with iTime 100, opaque.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chain/steps/shader_steps.h"
#include "chain/steps/steps.h"
#include "platform/files/image_codec.h"
#include "platform/gpu/runtime_effect.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "chainrun_fixture.h"
#include "tools/chainrun.h"

namespace {

namespace fs = std::filesystem;
using platform::TBitmap;

// Runs a Shader preset through chainrun::Main and compares the output picture with the same shader
// drawn directly by the test. The test first fills a data folder and writes a preset file inside
// the fixture's folder, since both must be in place before Main is called. Afterwards ReadText
// loads the shader source from that same data folder, in binary so that line ends stay as they
// are, and the test compiles and draws it at the photo's size as the expected picture.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ChainRunShaderTest : public chainrun_test::ChainRunFixture {
protected:
    ChainRunShaderTest() : ChainRunFixture("chainrun_shader_test") {}

    void TearDown() override
    {
        // ToolsPath is not a member of the fixture, so a value left in it would carry over to
        // later tests in the same process.
        chain::ToolsPath.clear();
        FreshServices::TearDown();
    }
};

TEST_F(ChainRunShaderTest, AppliesAShaderPresetToARealPhoto)
{
    const std::string photo = chainrun_test::TestPhoto("astronaut.png");
    if (photo.empty()) GTEST_SKIP() << "python3-skimage could not be fetched";
    // A data folder holding two shipped shaders and the picture.
    const fs::path tools = dir_.Path() / "Tools";
    const fs::path shaders = tools / "Data" / "Shaders";
    fs::create_directories(shaders);
    for (const char* name : {"Picture Ripple.sksl", "BloodCells.sksl"})
        fs::copy_file(fs::path(SOLVENDRA_SHADER_FOLDER) / name, shaders / name);
    fs::copy_file(SOLVENDRA_SHADER_PICTURE, shaders / chain::steps::ShaderPictureName);

    const std::string preset = (dir_.Path() / "Ripple@Shader@Tester.vrx").string();
    {
        std::string text = "\xEF\xBB\xBF[Info]\r\nVRQ=10060950\r\n[Data]\r\n";
        // The step line holds quotes of its own, so it is stored without an outer pair, the same
        // rule that Quoted follows.
        text += "0=Shader=\"cbsh=Picture Ripple\",SpinBox1=1000,CheckBox41=1,,Variant=0\r\n1=QX=null\r\n";
        const std::string thumb = "\xFF\xD8 thumbnail \xFF\xD9";
        // The stream lives only in this block; leaving it closes the file, so the bytes are on
        // disk before Main reads them.
        std::ofstream out(preset, std::ios::binary);
        out << thumb << text;
        // The text starts right after the 15 thumbnail bytes, so the file ends in 0F 00 00 00,
        // lowest byte first.
        const uint32_t offset = static_cast<uint32_t>(thumb.size());
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((offset >> (8 * i)) & 0xFF));
    }
    const std::string output = (dir_.Path() / "out.png").string();
    ASSERT_EQ(chainrun::Main({"--tools", tools.string(), photo, preset, output}, registry_, out_, err_), 0)
        << err_.str();

    TBitmap input, result;
    ASSERT_TRUE(platform::DecodeImageFile(photo, input));
    ASSERT_TRUE(platform::DecodeImageFile(output, result));
    ASSERT_EQ(result.Width(), input.Width());
    ASSERT_EQ(result.Height(), input.Height());
    EXPECT_FALSE(testing_support::SamePixels(result, input));

    // The same shader drawn directly with the values the step derives.
    const auto made = platform::TRuntimeEffect::MakeForShader(ReadText(shaders / "Picture Ripple.sksl"));
    ASSERT_TRUE(made.Effect) << made.ErrorText;
    TBitmap picture;
    ASSERT_TRUE(platform::DecodeImageFile((shaders / chain::steps::ShaderPictureName).string(), picture));
    platform::TRuntimeShaderBuilder builder(made.Effect);
    const float w = static_cast<float>(input.Width()), h = static_cast<float>(input.Height());
    // A shader may declare iResolution with two or three components; the three-value call is tried
    // only when the two-value one is refused.
    EXPECT_TRUE(builder.SetUniform("iResolution", w, h) || builder.SetUniform("iResolution", w, h, 0.0f));
    EXPECT_TRUE(builder.SetUniform("iTime", 100.0f));
    EXPECT_TRUE(builder.SetChild("iImage1", platform::MakeImageShader(picture)));
    TBitmap expected(input.Width(), input.Height());
    ASSERT_TRUE(platform::DrawShader(*builder.MakeShader(), expected));
    EXPECT_TRUE(testing_support::SamePixels(result, expected));
}

}  // namespace
