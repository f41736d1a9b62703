// The SkSL front end without a GL context: what it refuses, with which
// message and position, and that hostile texts end in a message instead of
// exhausting the stack or the time of a later stage.
#include "platform/sksl/compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using platform::sksl::Compile;

std::string Main(const std::string& body) { return "half4 main(float2 p) {\n" + body + "\n}\n"; }

struct TRefusal {
    const char* what;
    std::string text;
    const char* message;  // the whole error text
};

TEST(SkSLFrontEnd, RefusesWithAMessageInSkSLTerms)
{
    const TRefusal rows[] = {
        {"wrong initial type", Main("float2 x = half3(1);\nreturn half4(x, 0, 1);"), "2:12: expected 'float2', but found 'half3'"},
        {"vector sizes", Main("return half4(p, 0, 1) + half3(1);"), "2:23: type mismatch: '+' cannot operate on 'half4', 'half3'"},
        {"float to int", Main("int i = 1.5;\nreturn half4(1);"), "2:9: expected 'int', but found 'float'"},
        {"unknown name", Main("return half4(q, 0, 1);"), "2:14: unknown identifier 'q'"},
        {"unknown function", Main("return half4(noise(p));"), "2:14: unknown function 'noise'"},
        {"no overload", Main("return half4(dot(p, 1.0));"), "2:14: no match for dot(float2, float)"},
        {"bad swizzle", Main("return half4(p.xyz, 1);"), "2:16: swizzle 'xyz' reads a component that 'float2' does not have"},
        {"mixed swizzle sets", Main("return half4(p.xg, 0, 1);"), "2:16: invalid swizzle 'xg'"},
        {"assign to uniform", "uniform float t;\n" + Main("t = 1;\nreturn half4(1);"), "3:1: cannot assign to uniform 't'"},
        {"assign to const", Main("const float k = 1;\nk = 2;\nreturn half4(1);"), "3:1: cannot modify 'const' variable 'k'"},
        {"const needs constant", Main("const float k = p.x;\nreturn half4(k);"), "2:19: 'const' variable 'k' needs a constant initial value"},
        {"while", Main("while (true) {}\nreturn half4(1);"), "2:1: 'while' loops are not allowed in a shader; use a 'for' loop with a constant start, bound and step"},
        {"do", Main("do {} while (true);\nreturn half4(1);"), "2:1: 'do' loops are not allowed in a shader; use a 'for' loop with a constant start, bound and step"},
        {"loop with variable bound", Main("for (int i = 0; i < int(p.x); i++) {}\nreturn half4(1);"), "2:21: the loop bound must be a constant expression"},
        {"loop without condition", Main("for (int i = 0;; i++) {}\nreturn half4(1);"), "2:1: the loop needs a condition with a constant bound"},
        {"index modified", Main("for (int i = 0; i < 4; i++) { i = 2; }\nreturn half4(1);"), "2:31: loop index 'i' cannot be modified inside the loop"},
        {"never ending loop", Main("for (int i = 0; i < 10; i--) {}\nreturn half4(1);"), "2:1: this loop runs more than 65535 times, which the driver would cut short; split it into nested loops of fewer iterations"},
        {"loop the driver cuts", Main("for (int i = 0; i < 70000; i++) {}\nreturn half4(1);"), "2:1: this loop runs more than 65535 times, which the driver would cut short; split it into nested loops of fewer iterations"},
        {"too much work", Main("float s = 0;\nfor (int i = 0; i < 1000; i++) { for (int j = 0; j < 1000; j++) { s += 1; } }\nreturn half4(s);"), "1:7: the shader runs about 1001003 statements per pixel, more than the limit of 200000"},
        {"recursion", "float f(float x) { return x < 1 ? x : f(x - 1); }\n" + Main("return half4(f(p.x));"), "1:7: function 'f' calls itself (directly or through other functions); recursion is not allowed"},
        {"mutual recursion", "float g(float x);\nfloat f(float x) { return g(x); }\nfloat g(float x) { return f(x); }\n" + Main("return half4(f(p.x));"), "2:7: function 'f' calls itself (directly or through other functions); recursion is not allowed"},
        {"missing return", "float f(float x) { if (x > 0) { return 1; } }\n" + Main("return half4(f(p.x));"), "1:7: function 'f' can end without returning a value"},
        {"no entry point", "half4 f(float2 p) { return half4(1); }\n", "1:1: the shader has no entry point 'half4 main(float2 coords)'"},
        {"wrong entry point", "float main(float2 p) { return 1; }\n", "1:7: the entry point must be 'half4 main(float2 coords)'"},
        {"syntax", Main("return half4(1)"), "3:1: expected ';', but found '}'"},
        {"unterminated", "half4 main(float2 p) { return half4(1);", "1:40: expected '}', but the text ends"},
        {"bad character", Main("return half4(1) @ 2;"), "2:17: invalid token '@'"},
        {"integer range", Main("int i = 3000000000;\nreturn half4(1);"), "2:9: integer '3000000000' is out of range for type 'int'"},
        {"float suffix", Main("return half4(1.0f);"), "2:14: invalid token '1.0f'"},
        {"layout", "layout(binding=0) uniform half4 c;\n" + Main("return c;"), "1:8: layout qualifier 'binding' is not supported; only 'color' is"},
        {"in variable", "in float2 v;\n" + Main("return half4(v, 0, 1);"), "1:11: 'in' and 'out' variables are not allowed in a shader"},
        {"child misuse", "uniform shader img;\n" + Main("return img.sample(p);"), "3:12: a shader has no method 'sample'; use 'eval'"},
        {"modulo on floats", Main("return half4(p.x % 2.0);"), "2:18: '%' applies to integers only; use mod() for floating-point values"},
        {"array size", Main("float a[0];\nreturn half4(1);"), "2:9: array size must be from 1 to 4096"},
        {"index out of range", Main("float a[3];\na[3] = 1;\nreturn half4(1);"), "3:3: index 3 is out of range for type 'float[3]'"},
        {"out argument", "void f(out float x) { x = 1; }\n" + Main("f(2.0);\nreturn half4(1);"), "3:3: cannot assign to this expression"},
        {"redeclared", Main("float x = 1;\nfloat x = 2;\nreturn half4(x);"), "3:7: 'x' is already declared"},
    };
    for (const TRefusal& r : rows) {
        SCOPED_TRACE(r.what);
        const auto c = Compile(r.text);
        EXPECT_EQ(c.Error, r.message);
        EXPECT_TRUE(c.Glsl.empty());
    }
}

// Texts built to exhaust a stack or a limit end in one clear message.
TEST(SkSLFrontEnd, HostileTextsEndInAMessage)
{
    std::string deepParens = "half4 main(float2 p) { return half4(";
    for (int i = 0; i < 100000; ++i) deepParens += "(";
    deepParens += "1";
    for (int i = 0; i < 100000; ++i) deepParens += ")";
    deepParens += "); }";

    std::string deepBlocks = "half4 main(float2 p) { ";
    for (int i = 0; i < 100000; ++i) deepBlocks += "{";
    for (int i = 0; i < 100000; ++i) deepBlocks += "}";
    deepBlocks += " return half4(1); }";

    std::string longSum = "half4 main(float2 p) { float x = 0";
    for (int i = 0; i < 20000; ++i) longSum += " + p.x";
    longSum += "; return half4(x); }";

    std::string deepIfs = "half4 main(float2 p) { float x = 0; ";
    for (int i = 0; i < 10000; ++i) deepIfs += "if (p.x > 0) ";
    deepIfs += "x = 1; return half4(x); }";

    std::string negations = "half4 main(float2 p) { float x = ";
    for (int i = 0; i < 100000; ++i) negations += "-";
    negations += "p.x; return half4(x); }";

    std::string manyStatements = "half4 main(float2 p) { float x = 0;\n";
    for (int i = 0; i < 600; ++i) manyStatements += "x += sin(x * 1.5 + 0.25);\n";
    manyStatements += "return half4(x); }";

    const std::string huge(300 * 1024, ' ');

    // Code the driver expands: a function called many times, matrix
    // inverses, short loops it unrolls.
    std::string calls = "float f(float x) {\n";
    for (int i = 0; i < 40; ++i) calls += "x = fract(x * 1.5 + sin(x + 0.5));\n";
    calls += "return x; }\nhalf4 main(float2 p) { float x = p.x;\n";
    for (int i = 0; i < 40; ++i) calls += "x = f(x);\n";
    calls += "return half4(x); }";
    std::string inverses = "half4 main(float2 p) { float4x4 m = float4x4(p.x);\n";
    for (int i = 0; i < 40; ++i) inverses += "m = inverse(m + float4x4(0.5));\n";
    inverses += "return half4(m[0]); }";
    std::string unrolled = "half4 main(float2 p) { float x = p.x;\n";
    for (int i = 0; i < 60; ++i) unrolled += "for (int i = 0; i < 8; i++) { x = fract(x * 1.5 + sin(x + 0.5)); }\n";
    unrolled += "return half4(x); }";
    const std::string expanded = "operations long once calls are expanded and short loops unrolled, more than the limit of 6000";

    const std::pair<std::string, std::string> rows[] = {
        {deepParens, "nested more than 96 levels deep"},
        {deepBlocks, "blocks are nested more than 24 levels deep"},
        {longSum, "the expression is nested more than 96 levels deep"},
        {deepIfs, "blocks are nested more than 24 levels deep"},
        {negations, "expressions are nested more than 96 levels deep"},
        {manyStatements, "the shader has more than 500 statements"},
        {huge, "1:1: the shader text is larger than 256 KB"},
        {calls, expanded},
        {inverses, expanded},
        {unrolled, expanded},
    };
    for (const auto& [text, message] : rows) {
        const auto c = Compile(text);
        EXPECT_NE(c.Error.find(message), std::string::npos) << c.Error.substr(0, 200);
    }
}

// Every prefix of a real shader is refused or accepted, never a crash.
TEST(SkSLFrontEnd, EveryPrefixOfAShaderEndsCleanly)
{
    namespace fs = std::filesystem;
    std::ifstream in(fs::path(SOLVENDRA_SHADER_FOLDER) / "Picture Ripple.sksl", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(Compile(text).Error.empty()) << Compile(text).Error;
    for (size_t n = 0; n < text.size(); n += 3) {
        const auto c = Compile(text.substr(0, n));
        EXPECT_TRUE(!c.Error.empty() || !c.Glsl.empty());
    }
}

}  // namespace
