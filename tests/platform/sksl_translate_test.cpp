// The SkSL to GLSL ES translation on its own (no GL context): what it
// reports of the declarations and what it refuses. Compiling and drawing are
// tested in runtime_effect_test.cpp.
#include "platform/gpu/sksl_translate.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::TranslateSkSL;
using platform::TSkSLType;

// Counts newline characters, so a last line without a newline adds nothing. This is enough here
// because both sides of the comparison go through it.
int CountLines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(SkSLTranslate, DeclaredUniformsKeepTheirTypes)
{
    // One statement may declare several names: "cells, steps[3]" must give two entries, the second
    // with a count of 3.
    const auto t = TranslateSkSL(
        "layout(color) uniform half4 tint;\n"
        "uniform float2 iResolution; uniform float iTime;\n"
        "uniform highp float3x3 m;\n"
        "uniform int2 cells, steps[3];\n"
        "uniform bool on;\n"
        "uniform float4x2 odd;\n"
        "uniform shader iImage1;\n"
        "half4 main(float2 p) { return tint; }\n");
    ASSERT_TRUE(t.Error.empty()) << t.Error;
    struct Row {
        const char* name;
        TSkSLType type;
        int count;
    };
    // Rows stand in the order of declaration and are compared by index. half4 is reported as
    // Float4 and the non-square matrix as Other; the shader iImage1 has no row because it belongs
    // in Children.
    const Row rows[] = {{"tint", TSkSLType::Float4, 1}, {"iResolution", TSkSLType::Float2, 1},
                        {"iTime", TSkSLType::Float, 1}, {"m", TSkSLType::Float3x3, 1},
                        {"cells", TSkSLType::Int2, 1},  {"steps", TSkSLType::Int2, 3},
                        {"on", TSkSLType::Bool, 1},     {"odd", TSkSLType::Other, 1}};
    ASSERT_EQ(t.Uniforms.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(t.Uniforms[i].Name, rows[i].name);
        EXPECT_EQ(t.Uniforms[i].Type, rows[i].type);
        EXPECT_EQ(t.Uniforms[i].Count, rows[i].count);
    }
    EXPECT_EQ(t.Children, std::vector<std::string>{"iImage1"});
    EXPECT_EQ(t.Glsl.find("layout"), std::string::npos);
}

TEST(SkSLTranslate, KeepsTheUserLinesAfterThePrelude)
{
    const std::string text =
        "// a comment with non-ASCII text: caf\xc3\xa9\n"
        "inline float2 f(float2 q) { return q; }\n"
        "/* two\n lines */\n"
        "half4 main(float2 p) {\n"
        "\treturn half4(saturate(f(p).x), 0.0, 0.0, 1.0);\n"
        "}\n";
    const auto t = TranslateSkSL(text);
    ASSERT_TRUE(t.Error.empty()) << t.Error;
    const size_t start = t.Glsl.find("#line 1\n");
    ASSERT_NE(start, std::string::npos);
    const std::string body = t.Glsl.substr(start + 8);
    // The user's text comes first in the body, line for line.
    const size_t wrapper = body.find("\nvoid main()");
    ASSERT_NE(wrapper, std::string::npos);
    // The newline matched as part of the wrapper is cut off, so the text's own 7 newlines must all
    // come before it. The two-line comment counts too: dropping it would shift the line numbers of
    // driver messages.
    EXPECT_EQ(CountLines(body.substr(0, wrapper)), CountLines(text));
    EXPECT_EQ(body.find("inline"), std::string::npos);
    EXPECT_NE(body.find("vec2 f(vec2 q)"), std::string::npos);
    EXPECT_NE(body.find("vec4 _sk_user_main(vec2 p)"), std::string::npos);
    // A tab is refused as well as the two non-ASCII bytes, so the indented return line tests its
    // replacement. The cast prints a byte above 127 as a positive number where char is signed.
    for (char c : body) EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126)) << int(static_cast<unsigned char>(c));
}

TEST(SkSLTranslate, RefusesATextWithoutTheEntryPoint)
{
    // In turn: an empty text, a main with a second parameter, a main that returns float, and no
    // main at all.
    for (const char* text :
         {"", "half4 main(float2 p, half4 c) { return c; }", "float main(float2 p) { return 1.0; }", "void f() {}"}) {
        SCOPED_TRACE(text);
        const auto t = TranslateSkSL(text);
        EXPECT_FALSE(t.Error.empty());
        EXPECT_TRUE(t.Glsl.empty());
    }
    // The GLSL spellings, another parameter name and extra blanks are all accepted.
    for (const char* text :
         {"vec4 main(vec2 xy) { return vec4(1.0); }", "float4 main(float2 fragCoord) { return float4(1.0); }",
          "half4 main( float2  p ) { return half4(1.0); }"})
        EXPECT_TRUE(TranslateSkSL(text).Error.empty()) << text;
}

TEST(SkSLTranslate, ChildEvaluationBecomesAFetch)
{
    const auto t = TranslateSkSL(
        "uniform shader img;\n"
        "half4 main(float2 p) { return img.eval(p) + img . eval(p * 2.0); }\n");
    ASSERT_TRUE(t.Error.empty()) << t.Error;
    EXPECT_EQ(t.Glsl.find(".eval"), std::string::npos);
    EXPECT_NE(t.Glsl.find("uniform sampler2D img"), std::string::npos);
    // This is the call written with blanks around the dot, which the search for ".eval" above
    // would not notice if it were left as it was.
    EXPECT_NE(t.Glsl.find("_sk_eval_img(p * 2.0)"), std::string::npos);
}

}  // namespace
