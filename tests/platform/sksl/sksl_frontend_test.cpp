// The SkSL front end without a GL context: what it refuses, with which
// message and position, and that hostile texts end in a message instead of
// exhausting the stack or the time of a later stage.
#include "platform/sksl/compiler.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sksl/parser.h"

namespace {

using platform::sksl::Compile;

std::string Main(const std::string& body) { return "half4 main(float2 p) {\n" + body + "\n}\n"; }

struct TRefusal {
    const char* what;
    std::string text;
    const char* message;  // the whole error text
};

template <size_t N>
void ExpectRefused(const TRefusal (&rows)[N])
{
    for (const TRefusal& r : rows) {
        SCOPED_TRACE(r.what);
        const auto c = Compile(r.text);
        EXPECT_EQ(c.Error, r.message);
        EXPECT_TRUE(c.Glsl.empty());
    }
}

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
        {"too much work", Main("float s = 0;\nfor (int i = 0; i < 1000; i++) { for (int j = 0; j < 1000; j++) { s += 1; } }\nreturn half4(s);"), "1:7: the shader runs about 1001003 operations per pixel, more than the limit of 200000"},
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
        {"modulo on floats", Main("return half4(p.x % 2.0);"), "2:18: operator '%' is not allowed"},
        {"array size", Main("float a[0];\nreturn half4(1);"), "2:9: array size must be from 1 to 4096"},
        {"index out of range", Main("float a[3];\na[3] = 1;\nreturn half4(1);"), "3:3: index 3 is out of range for type 'float[3]'"},
        {"out argument", "void f(out float x) { x = 1; }\n" + Main("f(2.0);\nreturn half4(1);"), "3:3: cannot assign to this expression"},
        {"redeclared", Main("float x = 1;\nfloat x = 2;\nreturn half4(x);"), "3:7: 'x' is already declared"},
    };
    ExpectRefused(rows);
}

// What SkSL's runtime-effect profile refuses although GLSL ES 3.00 would
// take it (the ES2 rules), and what SkSL refuses on its own, each with
// SkSL's reason.
TEST(SkSLFrontEnd, RefusesWhatTheRuntimeEffectProfileForbids)
{
    const TRefusal rows[] = {
        {"discard", Main("if (p.x > 1) { discard; }\nreturn half4(1);"), "2:16: discard statement is only permitted in fragment shaders"},
        {"two precision qualifiers", Main("highp mediump float a = 1;\nreturn half4(a);"), "2:21: only one precision qualifier can be used"},
        {"repeated qualifier", Main("highp highp float a = 1;\nreturn half4(a);"), "2:7: 'highp' appears more than once"},
        {"precision on bool", Main("lowp bool b = true;\nreturn half4(1);"), "2:11: type 'bool' does not support precision qualifiers"},
        {"precision on half", Main("mediump half h = 1;\nreturn half4(h);"), "2:14: type 'half' does not support precision qualifiers"},
        {"precision on a struct", "struct S { float x; };\n" + Main("highp S s = S(1);\nreturn half4(s.x);"), "3:9: type 'S' does not support precision qualifiers"},
        {"sampler as a variable type", Main("sampler2D s;\nreturn half4(1);"), "2:1: type 'sampler2D' is not supported"},
        {"sampler type name as a variable", Main("int isampler2D;\nreturn half4(1);"), "2:5: 'isampler2D' is a reserved name"},
        {"uint", Main("uint u = 1;\nreturn half4(1);"), "2:1: type 'uint' is not supported"},
        {"non-square matrix", Main("float2x3 m;\nreturn half4(1);"), "2:1: type 'float2x3' is not supported"},
        {"non-square GLSL matrix", Main("mat3x2 m;\nreturn half4(1);"), "2:1: type 'mat3x2' is not supported"},
        {"non-square matrix constructed", Main("float3 v = float2x3(1) * p;\nreturn half4(1);"), "2:12: type 'float2x3' is not supported"},
        {"precision on a bool field", "struct S { highp bool b; };\n" + Main("return half4(1);"), "1:23: type 'bool' does not support precision qualifiers"},
        {"remainder", Main("int i = int(p.x);\nreturn half4(float(i % 2));"), "3:22: operator '%' is not allowed"},
        {"remainder assignment", Main("int i = int(p.x);\ni %= 2;\nreturn half4(1);"), "3:3: operator '%=' is not allowed"},
        {"complement", Main("int i = int(p.x);\nreturn half4(float(~i));"), "3:20: operator '~' is not allowed"},
        {"shift left", Main("int i = int(p.x) << 1;\nreturn half4(1);"), "2:18: operator '<<' is not allowed"},
        {"shift right assignment", Main("int i = int(p.x);\ni >>= 1;\nreturn half4(1);"), "3:3: operator '>>=' is not allowed"},
        {"and", Main("int i = int(p.x) & 3;\nreturn half4(1);"), "2:18: operator '&' is not allowed"},
        {"or assignment", Main("int i = int(p.x);\ni |= 3;\nreturn half4(1);"), "3:3: operator '|=' is not allowed"},
        {"xor", Main("int i = int(p.x) ^ 3;\nreturn half4(1);"), "2:18: operator '^' is not allowed"},
        {"array assignment", Main("float a[2]; float b[2];\nb = a;\nreturn half4(1);"), "3:3: operator '=' can not operate on arrays (or structs containing arrays)"},
        {"array comparison", Main("float a[2]; float b[2];\nreturn half4(a == b ? 1 : 0);"), "3:16: operator '==' can not operate on arrays (or structs containing arrays)"},
        {"array inequality", Main("float a[2]; float b[2];\nreturn half4(a != b ? 1 : 0);"), "3:16: operator '!=' can not operate on arrays (or structs containing arrays)"},
        {"struct with an array assigned", "struct S { float a[2]; };\n" + Main("S x; S y;\nx = y;\nreturn half4(1);"), "4:3: operator '=' can not operate on arrays (or structs containing arrays)"},
        {"struct with an array returned", "struct S { float a[2]; };\nS f() { S x; return x; }\n" + Main("return half4(1);"), "2:1: functions may not return type 'S', a struct containing an array"},
        {"ternary of arrays", Main("float a[2]; float b[2];\nfloat c = (p.x > 1 ? a : b)[0];\nreturn half4(c);"), "3:20: ternary operator result may not be an array (or struct containing an array)"},
        {"ternary of structs with arrays", "struct S { float a[2]; };\n" + Main("S x; S y;\nfloat c = (p.x > 1 ? x : y).a[0];\nreturn half4(c);"), "4:20: ternary operator result may not be an array (or struct containing an array)"},
        {"index from a uniform", "uniform int k;\n" + Main("float a[2];\nreturn half4(a[k]);"), "4:16: index expression must be constant"},
        {"index from a parameter", "float f(int k) { float4 v = float4(1); return v[k]; }\n" + Main("return half4(f(1));"), "1:49: index expression must be constant"},
        {"index from a variable", Main("float a[3];\nint i = int(p.x) / 22;\nreturn half4(a[i]);"), "4:16: index expression must be constant"},
        {"int4 to float4", Main("int4 i = int4(1);\nfloat4 f = i;\nreturn half4(f);"), "3:12: expected 'float4', but found 'int4'"},
        {"int variable to float", Main("int i = int(p.x) / 8;\nfloat f = i;\nreturn half4(f);"), "3:11: expected 'float', but found 'int'"},
        {"int variable in float arithmetic", Main("int i = 2;\nreturn half4(p.x / (64 * i));"), "3:18: type mismatch: '/' cannot operate on 'float', 'int'"},
        {"array constructor", Main("float a[3];\nfloat b = float[3](1, 2, 3)[0];\nreturn half4(b);"), "3:11: construction of array type 'float[3]' is not allowed; runtime effects have no array constructors"},
        {"duplicate case label", Main("int k = int(p.x);\nswitch (k) { case 1: break; case 2 - 1: break; }\nreturn half4(1);"), "3:29: duplicate case value '1'"},
        {"duplicate default", Main("int k = int(p.x);\nswitch (k) { default: break; default: break; }\nreturn half4(1);"), "3:30: duplicate default case"},
        {"case label not constant", Main("int k = int(p.x);\nswitch (k) { case k: break; }\nreturn half4(1);"), "3:19: case value must be a constant integer"},
        {"float switch value", Main("switch (p.x) { case 1: break; }\nreturn half4(1);"), "2:11: expected 'int', but found 'float'"},
        {"case outside a switch", Main("case 1: return half4(1);"), "2:1: 'case' is only allowed inside a switch"},
        {"continue in a switch without a loop", Main("int k = int(p.x);\nswitch (k) { case 1: continue; }\nreturn half4(1);"), "3:22: 'continue' is only allowed inside a loop"},
        {"static if on a variable", Main("@if (p.x > 1) { return half4(1); }\nreturn half4(0);"), "2:10: static if has non-static test"},
        {"static switch with a conditional break", Main("float g = 0;\n@switch (2) { case 2: if (p.x > 1) { break; } g = 1; break; }\nreturn half4(g);"), "3:38: static switch contains non-static conditional exit"},
        {"static switch on a variable", Main("@switch (int(p.x)) { default: break; }\nreturn half4(0);"), "2:10: static switch has non-static test"},
        {"mixed swizzle sets", Main("return half4(p.xT, 0, 1);"), "2:16: invalid swizzle 'xT'"},
        {"loop that may break before returning", "float f(float x) { for (int i = 0; i < 3; i++) { if (x > 1) { break; } return 1; } }\n" + Main("return half4(f(p.x));"), "1:7: function 'f' can end without returning a value"},
        {"switch without a default", "float f(int k) { switch (k) { case 0: return 0; case 1: return 1; } }\n" + Main("return half4(f(1));"), "1:7: function 'f' can end without returning a value"},
        {"switch case that breaks", "float f(int k) { switch (k) { case 0: break; default: return 2; } }\n" + Main("return half4(f(1));"), "1:7: function 'f' can end without returning a value"},
        // The first texts of three corpus shaders, which now use ES2 means.
        {"transpose", "half4 main(float2 p) { float2x2 m = float2x2(2, 0, 1, 4); float2x2 n = inverse(transpose(m)); return half4(n[0][0], n[1][0] + 0.5, n[1][1], 1); }",
         "1:80: call to 'transpose' is not allowed"},
        {"mix with a bool selector", "half4 main(float2 p) { return half4(mix(float2(0.25), float2(0.75), bool2(p.x > 32, false)), 0, 1); }",
         "1:37: call to 'mix' is not allowed"},
        {"min of ints", "half4 main(float2 p) { return half4(min(p.x / 32, 1), max(p.y / 64, 0.5), float(min(int(p.x), 8)) / 8.0, 1); }",
         "1:81: call to 'min' is not allowed"},
        {"determinant", Main("float2x2 m = float2x2(p, 1, 2);\nreturn half4(determinant(m));"), "3:14: call to 'determinant' is not allowed"},
        {"outer product", Main("float2x2 m = outerProduct(p, p);\nreturn half4(m[0], 0, 1);"), "2:14: call to 'outerProduct' is not allowed"},
        {"round", Main("return half4(round(p.x));"), "2:14: call to 'round' is not allowed"},
        {"roundEven", Main("return half4(roundEven(p.x));"), "2:14: call to 'roundEven' is not allowed"},
        {"trunc", Main("return half4(trunc(p.x));"), "2:14: call to 'trunc' is not allowed"},
        {"hyperbolic sine", Main("return half4(sinh(p.x));"), "2:14: call to 'sinh' is not allowed"},
        {"inverse hyperbolic tangent", Main("return half4(atanh(p.x));"), "2:14: call to 'atanh' is not allowed"},
        {"isnan", Main("return half4(isnan(p.x) ? 1 : 0);"), "2:14: call to 'isnan' is not allowed"},
        {"isinf", Main("return half4(isinf(p.x) ? 1 : 0);"), "2:14: call to 'isinf' is not allowed"},
        {"modf", Main("float i;\nreturn half4(modf(p.x, i));"), "3:14: call to 'modf' is not allowed"},
        {"float bits", Main("int b = floatBitsToInt(p.x);\nreturn half4(1);"), "2:9: call to 'floatBitsToInt' is not allowed"},
        {"bits to float", Main("return half4(intBitsToFloat(1));"), "2:14: call to 'intBitsToFloat' is not allowed"},
        {"pack", Main("packHalf2x16(p);\nreturn half4(1);"), "2:1: call to 'packHalf2x16' is not allowed"},
        {"unpack", Main("return half4(unpackUnorm2x16(p.x), 0, 1);"), "2:14: call to 'unpackUnorm2x16' is not allowed"},
        {"abs of an int", Main("int i = int(p.x);\nreturn half4(float(abs(i - 8)));"), "3:20: call to 'abs' is not allowed"},
        {"sign of an int vector", Main("int2 i = int2(p);\nreturn half4(float2(sign(i)), 0, 1);"), "3:21: call to 'sign' is not allowed"},
        {"max of int literals", Main("int i = max(2, 3);\nreturn half4(1);"), "2:9: call to 'max' is not allowed"},
        {"clamp of ints", Main("int i = clamp(int(p.x), 0, 7);\nreturn half4(1);"), "2:9: call to 'clamp' is not allowed"},
        {"(a limit of ours) a ternary target valued by a call inside an expression", Main("float x = 0; float y = 0;\nfloat z = ((p.x > 3 ? x : y) = sin(p.x));\nreturn half4(z);"), "3:30: an assignment to a '?:' target must be a statement of its own or assign a variable or a constant"},
        {"(a limit of ours) a ternary as an out argument", "void set(out float v) { v = 1; }\n" + Main("float x; float y;\nset(p.x > 1 ? x : y);\nreturn half4(x);"), "4:13: a '?:' cannot be passed as an 'out' argument; pass a variable"},
    };
    ExpectRefused(rows);
}

// The ES3-only names are no intrinsics of the profile: a shader may define
// a function of such a name and call it.
TEST(SkSLFrontEnd, AShadersOwnFunctionOfAnEs3OnlyNameIsCalled)
{
    const auto c = Compile("float round(float x) { return floor(x + 0.5); }\n" + Main("return half4(round(p.x / 64));"));
    EXPECT_EQ(c.Error, "");
    EXPECT_FALSE(c.Glsl.empty());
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

// Literals that are not SkSL, conversions beyond the int range, bitwise
// assignments that change the left side's type, and names hidden by a
// variable are refused (each was accepted, and the driver or the front end
// itself then failed).
TEST(SkSLFrontEnd, RefusesHostileLiteralsConversionsAndHiddenNames)
{
    const TRefusal rows[] = {
        {"octal", Main("int i = 08;\nreturn half4(1);"), "2:9: invalid token '08'"},
        {"octal in a float", Main("float f = 017;\nreturn half4(f);"), "2:11: invalid token '017'"},
        {"empty hexadecimal", Main("int i = 0x;\nreturn half4(1);"), "2:9: invalid token '0x'"},
        {"int of a huge float", Main("int i = int(1e30);\nreturn half4(1);"), "2:13: value 1.00000002e+30 is out of range for type 'int'"},
        {"huge loop start", Main("for (int i = int(-1e30); i < 4; i++) {}\nreturn half4(1);"),
         "2:18: value -1.00000002e+30 is out of range for type 'int'"},
        {"int vector of a huge float", Main("int2 i = int2(3e9, 0);\nreturn half4(1);"), "2:15: value 3e+09 is out of range for type 'int'"},
        {"local hides an intrinsic", Main("float sin = 1;\nreturn half4(sin(p.x));"), "3:14: 'sin' is a variable here, not a function"},
        {"parameter hides a function", "float f(float x) { return x; }\nfloat g(float f) { return f(f); }\n" + Main("return half4(g(1));"),
         "2:27: 'f' is a variable here, not a function"},
        {"uniform hides an intrinsic", "uniform float min;\n" + Main("return half4(min(p.x, 1));"),
         "3:14: 'min' is a variable here, not a function"},
        {"local hides a struct type", "struct S { float a; };\n" + Main("float S = 1;\nS s = S(2);\nreturn half4(s.a);"),
         "4:1: 'S' is a variable here, not a type"},
        {"local hides a struct constructor", "struct S { float a; };\n" + Main("float S = 1;\nreturn half4(S(2).a);"),
         "4:14: 'S' is a variable here, not a function"},
        {"const differs from the prototype", "float f(const float a, float b);\nfloat f(float a, float b) { return b; }\n" + Main("return half4(f(1, 2));"),
         "2:15: modifiers on parameter 1 differ between declaration and definition"},
        {"inout differs from the prototype", "void f(out float a);\nvoid f(inout float a) { a = 1; }\n" + Main("float x; f(x); return half4(x);"),
         "2:20: modifiers on parameter 1 differ between declaration and definition"},
    };
    ExpectRefused(rows);
    // A bitwise assignment whose vector right side would change the type of
    // an int (refused either as such or as a bitwise operator).
    for (const char* op : {"|=", "&=", "^="}) {
        SCOPED_TRACE(op);
        EXPECT_FALSE(Compile(Main(std::string("int x = 1;\nx ") + op + " int2(1, 2);\nreturn half4(1);")).Error.empty());
    }
}

// The work per pixel weighs what a statement computes, counts a loop that
// never runs as nothing, and its figure saturates instead of overflowing.
TEST(SkSLFrontEnd, WorkPerPixelIsWeighedAndSaturated)
{
    std::string sines = "float x = p.x;\nfor (int i = 0; i < 65535; i++) { x = sin(x)";
    for (int k = 0; k < 20; ++k) sines += " + sin(x + " + std::to_string(k) + ".5)";
    sines += "; }\nreturn half4(x);";
    std::string nested = "float s = 0;\n";
    for (int k = 0; k < 8; ++k) nested += "for (int i" + std::to_string(k) + " = 0; i" + std::to_string(k) + " < 60000; i" + std::to_string(k) + "++) ";
    nested += "s += 1;\nreturn half4(s);";
    const std::string products =
        "float4x4 m = float4x4(p.x);\nfor (int i = 0; i < 4000; i++) { m = m * m; }\nreturn half4(m[0]);";
    const std::pair<std::string, std::string> refused[] = {
        {Main(sines), "operations per pixel, more than the limit of 200000"},
        {Main(products), "1:7: the shader runs about 260003 operations per pixel, more than the limit of 200000"},
        {Main(nested), "1:7: the shader runs about 9223372036854775807 operations per pixel, more than the limit of 200000"},
    };
    for (const auto& [text, message] : refused) {
        const auto c = Compile(text);
        EXPECT_NE(c.Error.find(message), std::string::npos) << c.Error;
    }
    const auto never = Compile(Main(
        "float s = 0;\nfor (int i = 0; i < 0; i++) { for (int j = 0; j < 1000; j++) { for (int k = 0; k < 1000; k++) { s += 1; } } }\n"
        "return half4(s);"));
    EXPECT_EQ(never.Error, "");
    EXPECT_LT(never.CostPerPixel, 10.0);
}

// A type with an array size followed by many declarators shares the size
// expression instead of copying it per declarator, and each declarator
// counts as a statement: the tree stays linear in the text.
TEST(SkSLFrontEnd, DeclaratorsShareTheirArraySize)
{
    std::string size = "1";
    for (int i = 0; i < 90; ++i) size += "+0";
    const auto tree = platform::sksl::Parse("float[" + size + "] a, b, c;\n", platform::sksl::TLimits{});
    ASSERT_EQ(tree.Globals.size(), 1u);
    const auto& vars = tree.Globals[0].Vars;
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_TRUE(vars[0]->TypeRef.ArraySize);
    EXPECT_EQ(vars[0]->TypeRef.ArraySize, vars[1]->TypeRef.ArraySize);
    EXPECT_EQ(vars[0]->TypeRef.ArraySize, vars[2]->TypeRef.ArraySize);

    std::string text = Main("float[" + size + "] v0");
    text.resize(text.size() - 2);  // before the closing brace
    for (int i = 1; text.size() < 200 * 1024; ++i) text += ", v" + std::to_string(i);
    text += ";\nreturn half4(1);\n}\n";
    EXPECT_NE(Compile(text).Error.find("the shader has more than 500 statements"), std::string::npos);
    // Within the limits, all declarators get the one size.
    const auto c = Compile("float[2 + 1] a, b;\n" + Main("a[2] = 1; b[2] = 2; return half4(a[2], b[2], 0, 1);"));
    EXPECT_EQ(c.Error, "");
    EXPECT_NE(c.Glsl.find("float b[3];"), std::string::npos);
}

// Running out of memory is a refusal, not the end of the program: the
// compile runs in a child process whose address space is nearly full.
TEST(SkSLFrontEndDeathTest, RunningOutOfMemoryIsARefusal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string text = "uniform float u0";
    for (int i = 1; text.size() < 250 * 1024; ++i) text += ",u" + std::to_string(i);
    text += ";\n" + Main("return half4(1);");
    platform::sksl::TLimits limits;
    limits.MaxStatements = 1 << 30;
    EXPECT_EXIT(
        {
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = used + (8u << 20);
            setrlimit(RLIMIT_AS, &limit);
            const auto c = Compile(text, limits);
            std::fprintf(stderr, "%s\n", c.Error.c_str());
            std::exit(c.Error.find("more memory") != std::string::npos ? 3 : 4);
        },
        testing::ExitedWithCode(3), "needs more memory than there is");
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
