// The SkSL front end without a GL context: what it refuses, with which
// message and position, and that hostile texts end in a message instead of
// exhausting the stack or the time of a later stage.
#include "platform/sksl/compiler.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sksl/parser.h"

namespace {

using platform::sksl::Compile;

std::string Main(const std::string& body) { return "half4 main(float2 p) {\n" + body + "\n}\n"; }

// One row of a refusal table. The text is an owned string because many rows join pieces at run
// time, while the label and the message point at string literals, which outlive the table.
struct TRefusal {
    const char* what;
    std::string text;
    const char* message;  // the whole error text
};

// Takes the table as a reference to an array, so the row count is deduced and a table can grow
// without a count to keep in step. Each row is compiled on its own, with no state carried from one
// to the next.
template <size_t N>
void ExpectRefused(const TRefusal (&rows)[N])
{
    for (const TRefusal& r : rows) {
        // The trace lasts until the end of this pass of the loop and puts the row's label into a
        // failure. Without it a failure would show only this shared function, not which text
        // caused it.
        SCOPED_TRACE(r.what);
        const auto c = Compile(r.text);
        // Compared whole, so line, column and wording are all fixed: rewording a message in the
        // front end means updating its rows here. EXPECT rather than ASSERT lets the remaining
        // rows run after one has failed.
        EXPECT_EQ(c.Error, r.message);
        // A refusal must not leave partial output behind, so that a caller who looks only at the
        // GLSL has nothing to hand to a driver.
        EXPECT_TRUE(c.Glsl.empty());
    }
}

// Covers the basic checks: types, names, constants, loops, recursion, returns, the entry point,
// tokens and declarations. Each row is meant to hold one mistake, since a single message is
// expected as the whole error and a second mistake could be the one reported.
TEST(SkSLFrontEnd, RefusesWithAMessageInSkSLTerms)
{
    // Columns count from 1 and point at the offending piece, not at the start of the statement. In
    // "float2 x = half3(1);" the value starts at column 12, hence 2:12; for a bad operand pair it
    // is the operator, so the '+' gives 2:23. Text that ends too early is reported just past its
    // last character: 39 characters give 1:40. The size figure of the nested loops fits 9
    // operations per inner pass, 7 per outer pass and 6 for the rest: 9 * 1000 * 1000 + 7 * 1000 +
    // 6 = 9007006.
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
        {"never ending loop", Main("for (int i = 0; i < 10; i--) {}\nreturn half4(1);"), "2:1: loop must guarantee termination in fewer than 100000 iterations"},
        {"loop of 100000 iterations", Main("for (int i = 0; i < 100000; i++) {}\nreturn half4(1);"), "2:1: loop must guarantee termination in fewer than 100000 iterations"},
        {"nested loops too large", Main("float s = 0;\nfor (int i = 0; i < 1000; i++) { for (int j = 0; j < 1000; j++) { s += 1; } }\nreturn half4(s);"), "1:7: program is too large: about 9007006 operations once calls are expanded and loops unrolled, more than 100000"},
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
    // The loop rows sit on the edge on purpose: exactly 100000 iterations is already refused, as
    // the message says "fewer than". The loop that counts down from 0 while i < 10 must be caught
    // by the same check and not by running it.
    ExpectRefused(rows);
}

// What SkSL's runtime-effect profile refuses although GLSL ES 3.00 would
// take it (the ES2 rules), and what SkSL refuses on its own, each with
// SkSL's reason.
TEST(SkSLFrontEnd, RefusesWhatTheRuntimeEffectProfileForbids)
{
    // Two wordings are kept apart here. "is not allowed" answers a call whose name is known but
    // barred, either altogether (transpose) or for int arguments (abs, min, clamp); "no match"
    // answers a call that has no fitting overload, as step(int, int). Int literals still convert
    // to float, so max(2, 3) is accepted as a call and then fails as the value of an int. Case
    // labels are compared by value: 2 - 1 folds to 1 and collides with case 1, reported at the
    // second label.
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
        {"max of int literals is a float", Main("int i = max(2, 3);\nreturn half4(1);"), "2:9: expected 'int', but found 'float'"},
        {"clamp of ints", Main("int i = clamp(int(p.x), 0, 7);\nreturn half4(1);"), "2:9: call to 'clamp' is not allowed"},
        {"min of an int and an int literal", Main("int i = int(p.x);\nreturn half4(min(i, 1));"), "3:14: call to 'min' is not allowed"},
        {"max of an int literal and an int", Main("int i = int(p.x);\nreturn half4(max(1, i));"), "3:14: call to 'max' is not allowed"},
        {"clamp of an int between int literals", Main("int i = int(p.x);\nreturn half4(clamp(1, i, 2));"), "3:14: call to 'clamp' is not allowed"},
        {"abs of a negated int", Main("int i = int(p.x);\nreturn half4(abs(-i));"), "3:14: call to 'abs' is not allowed"},
        {"sign of int arithmetic", Main("int i = int(p.x);\nreturn half4(sign(2 * i));"), "3:14: call to 'sign' is not allowed"},
        {"mix of ints", Main("int i = int(p.x);\nreturn half4(mix(i, 1, 0.5));"), "3:14: no match for mix(int, int, float)"},
        {"step of an int", Main("int i = int(p.x);\nreturn half4(step(1, i));"), "3:14: no match for step(int, int)"},
        {"(a limit of ours) a ternary target valued by a call inside an expression", Main("float x = 0; float y = 0;\nfloat z = ((p.x > 3 ? x : y) = sin(p.x));\nreturn half4(z);"), "3:30: an assignment to a '?:' target must be a statement of its own or assign a variable or a constant"},
        {"(a limit of ours) a ternary as an out argument", "void set(out float v) { v = 1; }\n" + Main("float x; float y;\nset(p.x > 1 ? x : y);\nreturn half4(x);"), "4:13: a '?:' cannot be passed as an 'out' argument; pass a variable"},
    };
    // The rows about missing returns fix how paths are followed: a loop body that returns does not
    // count when a break can leave the loop first, and a switch counts only with a default and no
    // case that breaks out. That the call in main passes a constant makes no difference.
    ExpectRefused(rows);
}

// The ES3-only names are no intrinsics of the profile: a shader may define
// a function of such a name and call it.
TEST(SkSLFrontEnd, AShadersOwnFunctionOfAnEs3OnlyNameIsCalled)
{
    // The same name without a definition is refused in the table above with "call to 'round' is
    // not allowed", so the lookup has to find the shader's function before it decides that the
    // name is barred.
    const auto c = Compile("float round(float x) { return floor(x + 0.5); }\n" + Main("return half4(round(p.x / 64));"));
    EXPECT_EQ(c.Error, "");
    // Checked beside the empty error, because a result with neither an error nor GLSL would
    // otherwise pass as success.
    EXPECT_FALSE(c.Glsl.empty());
}

// Texts built to exhaust a stack or a limit end in one clear message.
TEST(SkSLFrontEnd, HostileTextsEndInAMessage)
{
    // 100000 brackets against a limit of 96. The closing brackets match the opening ones, so depth
    // is the only thing wrong, and a parser that recursed once per bracket before checking could
    // run out of stack.
    std::string deepParens = "half4 main(float2 p) { return half4(";
    for (int i = 0; i < 100000; ++i) deepParens += "(";
    deepParens += "1";
    for (int i = 0; i < 100000; ++i) deepParens += ")";
    deepParens += "); }";

    // The same idea for statements: empty blocks, properly closed and followed by a valid return,
    // so the block depth of 24 is the only limit the text breaks.
    std::string deepBlocks = "half4 main(float2 p) { ";
    for (int i = 0; i < 100000; ++i) deepBlocks += "{";
    for (int i = 0; i < 100000; ++i) deepBlocks += "}";
    deepBlocks += " return half4(1); }";

    // No brackets at all, yet the tree is deep: a + b + c groups to the left, so each further term
    // puts one more level on top. A limit on bracket depth would miss this, and a later stage that
    // walks the tree recursively would meet 20000 levels.
    std::string longSum = "half4 main(float2 p) { float x = 0";
    for (int i = 0; i < 20000; ++i) longSum += " + p.x";
    longSum += "; return half4(x); }";

    // An if without braces still nests its body, so this chain must count against the block limit
    // although the text holds no inner block.
    std::string deepIfs = "half4 main(float2 p) { float x = 0; ";
    for (int i = 0; i < 10000; ++i) deepIfs += "if (p.x > 0) ";
    deepIfs += "x = 1; return half4(x); }";

    // Prefix operators nest without brackets and without a left operand, a third way to build a
    // deep expression, which has to meet the same limit of 96.
    std::string negations = "half4 main(float2 p) { float x = ";
    for (int i = 0; i < 100000; ++i) negations += "-";
    negations += "p.x; return half4(x); }";

    // Flat code with shallow expressions: 600 assignments, a declaration and a return make 602
    // statements, over the 500 allowed. Only the count can refuse it.
    std::string manyStatements = "half4 main(float2 p) { float x = 0;\n";
    for (int i = 0; i < 600; ++i) manyStatements += "x += sin(x * 1.5 + 0.25);\n";
    manyStatements += "return half4(x); }";

    // Blanks only, 300 KB against the limit of 256 KB. The text has no entry point either, so the
    // expected message shows that the size is checked before the text is examined.
    const std::string huge(300 * 1024, ' ');

    // Code the driver expands: a function called many times, matrix
    // inverses, short loops it unrolls.
    std::string calls = "float f(float x) {\n";
    // The function holds 40 assignments and is called 400 times, which makes 16000 once expanded.
    // The text itself has 443 statements (41 in the function, 402 in main), so it stays below the
    // limit of 500 and reaches the size check.
    for (int i = 0; i < 40; ++i) calls += "x = fract(x * 1.5 + sin(x + 0.5));\n";
    calls += "return x; }\nhalf4 main(float2 p) { float x = p.x;\n";
    for (int i = 0; i < 400; ++i) calls += "x = f(x);\n";
    calls += "return half4(x); }";
    std::string inverses = "half4 main(float2 p) { float4x4 m = float4x4(p.x);\n";
    // 200 calls that are short in the text but heavy when written out; the size check must weigh
    // an inverse by its work, not as one operation.
    for (int i = 0; i < 200; ++i) inverses += "m = inverse(m + float4x4(0.5));\n";
    inverses += "return half4(m[0]); }";
    std::string unrolled = "half4 main(float2 p) { float x = p.x;\n";
    // 100 loops of 100 passes run the body 10000 times. Each loop has its own index named i, which
    // is no redeclaration, as the index belongs to its loop.
    for (int i = 0; i < 100; ++i) unrolled += "for (int i = 0; i < 100; i++) { x = fract(x * 1.5 + sin(x + 0.5)); }\n";
    unrolled += "return half4(x); }";
    // The end of the size message, looked for separately because the figure in front of it is not
    // fixed in these rows.
    const std::string expanded = "operations once calls are expanded and loops unrolled, more than 100000";

    // The second member is a fragment of the message, not the whole of it. For the three size rows
    // it stops after the first digit of the figure, so a small change in how operations are
    // weighed does not break them.
    const std::pair<std::string, std::string> rows[] = {
        {deepParens, "nested more than 96 levels deep"},
        {deepBlocks, "blocks are nested more than 24 levels deep"},
        {longSum, "the expression is nested more than 96 levels deep"},
        {deepIfs, "blocks are nested more than 24 levels deep"},
        {negations, "expressions are nested more than 96 levels deep"},
        {manyStatements, "the shader has more than 500 statements"},
        {huge, "1:1: the shader text is larger than 256 KB"},
        {calls, "program is too large: about 1"},
        {inverses, "program is too large: about 1"},
        {unrolled, "program is too large: about 1"},
    };
    for (const auto& [text, message] : rows) {
        const auto c = Compile(text);
        // The search result is compared with npos, so the fragment may stand anywhere after the
        // position. The printed error is cut to 200 characters to keep a failure readable should a
        // message quote much of its text.
        EXPECT_NE(c.Error.find(message), std::string::npos) << c.Error.substr(0, 200);
        // rfind with start 0 can match only at the beginning, so this is a test for "starts with"
        // and picks out the three size rows, whose message must also carry the second part.
        if (message.rfind("program", 0) == 0) EXPECT_NE(c.Error.find(expanded), std::string::npos) << c.Error;
    }
}

// Literals that are not SkSL, conversions beyond the int range, bitwise
// assignments that change the left side's type, and names hidden by a
// variable are refused (each was accepted, and the driver or the front end
// itself then failed).
TEST(SkSLFrontEnd, RefusesHostileLiteralsConversionsAndHiddenNames)
{
    // Values are printed as the 32-bit float holds them: 1e30 has no exact float, and the nearest
    // one shows as 1.00000002e+30, whereas 3e9 is exact and shows as 3e+09. In the rows on hidden
    // names the innermost declaration wins even where it makes the call meaningless: in g, f is
    // the float parameter, so f(f) is refused at 2:27 and the function f outside is not
    // considered.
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
    // In the prototype rows the parameter types agree and only const, or out against inout,
    // differs, so comparing the types alone would not notice. The position is that of the
    // parameter in the definition.
    ExpectRefused(rows);
    // A bitwise assignment whose vector right side would change the type of
    // an int (refused either as such or as a bitwise operator).
    for (const char* op : {"|=", "&=", "^="}) {
        // The operator is the only thing that changes between the three passes, so it serves as
        // the label in a failure.
        SCOPED_TRACE(op);
        // Only the presence of an error is required here, since either of two reasons is a valid
        // refusal and the test should not depend on which check runs first.
        EXPECT_FALSE(Compile(Main(std::string("int x = 1;\nx ") + op + " int2(1, 2);\nreturn half4(1);")).Error.empty());
    }
}

// One size limit, counted as SkSL counts it, whatever the shape: loops are
// unrolled and calls expanded alike (100,000 increments are refused in
// nested loops as through calls, 10,000 accepted either way); a matrix
// product weighs its multiplications; a loop that never runs counts its
// code once; the figure saturates instead of overflowing.
TEST(SkSLFrontEnd, ProgramSizeIsCountedAsSkSLCountsIt)
{
    // One call does 100 increments in a loop of its own, so the cost of a call includes the
    // unrolled loop inside it.
    const std::string increments = "float add(float s) { for (int k = 0; k < 100; k++) { s += 1; } return s; }\n";
    // 100 calls make 100 * 100 = 10000 increments; 10 loops of 100 calls make 1000 * 100 = 100000.
    // The first is written out call by call and the second through loops, so both texts stay short
    // in statements.
    std::string calls100 = "float s = 0;\n", calls1000 = "float s = 0;\n";
    for (int i = 0; i < 100; ++i) calls100 += "s = add(s);\n";
    for (int i = 0; i < 10; ++i) calls1000 += "for (int j = 0; j < 100; j++) { s = add(s); }\n";
    std::string nested = "float s = 0;\n";
    // Eight loops inside each other, each with its own index name, i0 to i7. 60000 passes keep
    // each loop below the iteration limit of 100000, so it is the product that must be caught:
    // 60000 to the eighth power is about 1.7e38, far above the largest 64-bit integer.
    for (int k = 0; k < 8; ++k) nested += "for (int i" + std::to_string(k) + " = 0; i" + std::to_string(k) + " < 60000; i" + std::to_string(k) + "++) ";
    nested += "s += 1;\nreturn half4(s);";
    // The first figure follows the same sum as the larger nested loops at the top: 9 * 100 * 1000
    // + 7 * 100 + 6 = 900706. For the matrix row, one product of 4x4 matrices takes 64
    // multiplications, so 2000 passes need at least 128000; counted as one operation each, they
    // would slip under the limit. The last figure is 2^63 - 1, where the count stops.
    const std::pair<std::string, std::string> refused[] = {
        {Main("float s = 0;\nfor (int i = 0; i < 100; i++) { for (int j = 0; j < 1000; j++) { s += 1; } }\nreturn half4(s);"),
         "1:7: program is too large: about 900706 operations"},
        {increments + Main(calls1000 + "return half4(s);"), "2:7: program is too large: about 913015 operations"},
        {Main("float4x4 m = float4x4(p.x);\nfor (int i = 0; i < 2000; i++) { m = m * m; }\nreturn half4(m[0]);"),
         "1:7: program is too large: about 148"},
        {Main(nested), "1:7: program is too large: about 9223372036854775807 operations"},
    };
    for (const auto& [text, message] : refused) {
        const auto c = Compile(text);
        EXPECT_NE(c.Error.find(message), std::string::npos) << c.Error;
    }
    // The counterparts with a tenth of the work. By the same sum the nested loops come to 9 * 100
    // * 100 + 7 * 100 + 6 = 90706, just under 100000, so a heavier weight for any of these
    // operations can turn this row into a refusal.
    const std::string accepted[] = {
        Main("float s = 0;\nfor (int i = 0; i < 100; i++) { for (int j = 0; j < 100; j++) { s += 1; } }\nreturn half4(s);"),
        increments + Main(calls100 + "return half4(s);"),
    };
    for (const std::string& text : accepted) {
        const auto c = Compile(text);
        EXPECT_EQ(c.Error, "");
        // Being accepted is not enough: a count that forgot to multiply by the passes would accept
        // these too. The lower bound shows that the loops and calls were expanded in the figure.
        EXPECT_GT(c.Size, 50000.0);
    }
    // The outer loop makes 0 passes around 1000 * 1000 inner ones. Multiplying the inner loops out
    // first and ignoring the 0 would refuse it as too large.
    const auto never = Compile(Main(
        "float s = 0;\nfor (int i = 0; i < 0; i++) { for (int j = 0; j < 1000; j++) { for (int k = 0; k < 1000; k++) { s += 1; } } }\n"
        "return half4(s);"));
    EXPECT_EQ(never.Error, "");
    // Size and cost part ways here. The size still contains the loop's code once, so it is small
    // but not expected to be 0; the cost per pixel concerns what runs, and the body does not run
    // at all.
    EXPECT_LT(never.Size, 40.0);
    EXPECT_LT(never.CostPerPixel, 10.0);
    // A loop that never runs still has its calls compiled: they count.
    std::string big = "float f(float x) {\n";
    // The mirror of the text with many calls used earlier: 400 assignments called 40 times, again
    // 16000 when expanded, and the statement count of the text again stays below 500.
    for (int i = 0; i < 400; ++i) big += "x = fract(x * 1.5 + sin(x + 0.5));\n";
    big += "return x; }\n";
    // The calls stand inside a loop of 0 passes, so a count based only on what runs would find
    // next to nothing.
    std::string neverCalls = "float x = p.x;\nfor (int i = 0; i < 0; i++) {\n";
    for (int i = 0; i < 40; ++i) neverCalls += "x = f(x);\n";
    neverCalls += "}\nreturn half4(x);";
    // Must be refused although nothing in the loop runs. Scaling calls by the number of passes, as
    // the running cost may do, would give 0 and accept it.
    EXPECT_NE(Compile(big + Main(neverCalls)).Error.find("program is too large"), std::string::npos);
}

// SkSL's bound on nested calls: 50 functions on a chain, main included.
TEST(SkSLFrontEnd, CallsNestMostFiftyDeep)
{
    // Builds a chain of the given number of functions, main included: chain(50) has f1 to f49 and
    // main. Each function calls the one defined just before it, so no prototypes are needed, and
    // main calls the last. The argument must be at least 2, as main needs f1 to call.
    const auto chain = [](int functions) {
        std::string text = "float f1(float x) { return x + 1; }\n";
        for (int i = 2; i < functions; ++i)
            text += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1) + "(x) + 1; }\n";
        return text + Main("return half4(f" + std::to_string(functions - 1) + "(p.x));");
    };
    // 50 is the longest chain allowed, and the next check adds a single function, so the two
    // together fix the limit exactly. With 51, main is the first link and f1 the 51st, which is
    // why the position is 1:7.
    EXPECT_EQ(Compile(chain(50)).Error, "");
    EXPECT_EQ(Compile(chain(51)).Error.rfind("1:7: exceeded max function call depth: main -> f50 -> f49 -> ", 0), 0u);
    // Reported at the 51st function of the chain, from the first function
    // (in the text) that starts one, whether main reaches it or not.
    const std::string error = Compile(chain(52)).Error;
    // chain(52) has f1 to f51 before main. f51 alone already starts a chain of 51 and comes
    // earlier in the text, so the report begins with f51 and not with "main -> f51".
    EXPECT_EQ(error.rfind("1:7: exceeded max function call depth: f51 -> f50 -> ", 0), 0u) << error;
    // The last 8 characters are exactly "f2 -> f1", so the listed path runs to its end instead of
    // being cut off.
    EXPECT_EQ(error.substr(error.size() - 8), "f2 -> f1") << error;
    // Goes up to f52, one more than needed, to show that the report still starts at f51, the first
    // function in the text whose chain is too long.
    std::string unused = chain(53);
    // Cuts the old main away and adds one that calls nothing. The chain is then unreachable from
    // the entry point and must still be refused.
    unused = unused.substr(0, unused.find("half4 main")) + Main("return half4(1);");
    EXPECT_EQ(Compile(unused).Error.rfind("1:7: exceeded max function call depth: f51 -> ", 0), 0u);
}

// The rules SkSL's runtime effects hold that GLSL ES 3.00 alone would not
// refuse, each refused in SkSL's words.
TEST(SkSLFrontEnd, RefusesWhatSkSLRefusesInItsWords)
{
    // Several rows depend on a step before the check. A divisor is folded first, so a named
    // constant of value 0 is refused like a literal, and one zero component of int2(1, 0) is
    // enough. An int with mediump or lowp is named by its short type in the message, as 'short' or
    // 'short4'. The last rows separate reserved words from names the language holds as types,
    // which get a message of their own.
    const TRefusal rows[] = {
        {"bool uniform", "uniform bool b;\n" + Main("return half4(1);"), "1:14: variables of type 'bool' may not be uniform"},
        {"bool vector uniform array", "uniform bool3 b[2];\n" + Main("return half4(1);"), "1:15: variables of type 'bool3' may not be uniform"},
        {"mediump int uniform", "uniform mediump int k;\n" + Main("return half4(1);"), "1:21: variables of type 'short' may not be uniform"},
        {"lowp int vector uniform", "uniform lowp int4 k;\n" + Main("return half4(1);"), "1:19: variables of type 'short4' may not be uniform"},
        {"struct holding an array initialised", "struct S { float a[2]; };\n" + Main("S s1;\nS local_s = s1;\nreturn half4(1);"),
         "4:13: initializers are not permitted on arrays (or structs containing arrays)"},
        {"array initialised from an array", Main("float a[2];\nfloat b[2] = a;\nreturn half4(1);"),
         "3:14: initializers are not permitted on arrays (or structs containing arrays)"},
        {"global struct holding an array initialised", "struct S { float a[2]; };\nconst S s = S(0);\n" + Main("return half4(1);"),
         "2:13: initializers are not permitted on arrays (or structs containing arrays)"},
        {"float division by a constant zero", Main("return half4(p.x / 0.0);"), "2:18: division by zero"},
        {"int division by a constant zero", "const int zero = 0;\n" + Main("int i = int(p.x) / zero;\nreturn half4(1);"), "3:18: division by zero"},
        {"a zero component", Main("int2 i = int2(p) / int2(1, 0);\nreturn half4(1);"), "2:18: division by zero"},
        {"division assignment by zero", Main("float x = p.x;\nx /= 0;\nreturn half4(x);"), "3:3: division by zero"},
        {"GLSL's reserved word", Main("float input = 1;\nreturn half4(input);"), "2:7: 'input' is a reserved word"},
        {"gl_ prefix", Main("float gl_Thing = 1;\nreturn half4(1);"), "2:7: 'gl_Thing' is a reserved word"},
        {"reserved word as a field", "struct S { float union; };\n" + Main("return half4(1);"), "1:18: 'union' is a reserved word"},
        {"reserved word as a function", "float cast(float x) { return x; }\n" + Main("return half4(cast(1));"), "1:7: 'cast' is a reserved word"},
        {"private type as a variable", Main("float texture2D = 1;\nreturn half4(1);"), "2:7: expected an identifier, but found type 'texture2D'"},
        {"private type as a struct", "struct sampler { float x; };\n" + Main("return half4(1);"), "1:8: expected an identifier, but found type 'sampler'"},
        {"private type as a parameter", "float f(float subpassInput) { return 1; }\n" + Main("return half4(f(1));"), "1:15: expected an identifier, but found type 'subpassInput'"},
    };
    // For the declaration rows the position is that of the declared name, not of the type: in
    // "uniform bool b;" the b stands at column 14.
    ExpectRefused(rows);
}

// Names GLSL ES 3.00, its reference validator or the driver keep are
// renamed in the output, wherever the shader uses them.
TEST(SkSLFrontEnd, ReservedNamesAreRenamedInTheOutput)
{
    // These names mean nothing special in SkSL here, so the shader may declare them, but the GLSL
    // side would not accept them as identifiers. Some are the beginning of others, such as texture
    // and texture3D, so a plain substring search cannot check the output.
    const char* const words[] = {
        "dmat2x2", "dmat2x3", "dmat2x4", "dmat3x2", "dmat3x3", "dmat3x4", "dmat4x2", "dmat4x3", "dmat4x4",
        "image2DRect", "iimage2DRect", "uimage2DRect", "image2DMS", "imageCubeArray", "devicecoherent",
        "queuefamilycoherent", "workgroupcoherent", "subgroupcoherent", "nonprivate", "shadercallcoherent",
        "int64_t", "f16vec2", "imageLoad", "textureGather", "atomicAdd", "texture2DLodEXT", "texture3D", "fcoopmatNV",
        "coherent", "buffer", "texture", "sample"};
    // n as a whole word of the text
    const auto hasWord = [](const std::string& text, const std::string& n) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        const auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        // Looks at every occurrence, moving on by one character, since an early hit may be part of
        // a longer name and a later one a whole word. For n = "texture", "texture3D" is no match
        // because a 3 follows. The tests for position 0 and for the end of the text come first in
        // each condition, so no character outside the string is read.
        for (size_t at = text.find(n); at != std::string::npos; at = text.find(n, at + 1))
            if ((at == 0 || !ident(text[at - 1])) && (at + n.size() >= text.size() || !ident(text[at + n.size()]))) return true;
        return false;
    };
    for (const char* w : words) {
        SCOPED_TRACE(w);
        const std::string n = w;
        // One text for each place a name can stand: function, struct, field, uniform, parameter
        // and local variable. In the fourth, the parameter hides the uniform of the same name, so
        // both must be renamed without being mixed up, and the local with a 2 appended is a
        // different word that the search does not count.
        const std::string uses[] = {
            "float " + n + "(float x) { return x; }\n" + Main("return half4(" + n + "(1));"),
            "struct " + n + " { float x; };\n" + Main(n + " s = " + n + "(1);\nreturn half4(s.x);"),
            "struct S { float " + n + "; };\n" + Main("S s = S(1);\nreturn half4(s." + n + ");"),
            "uniform float " + n + ";\nfloat f(float " + n + ") { return " + n + "; }\n" + Main("float " + n + "2 = f(" + n + ");\nreturn half4(" + n + "2);"),
            Main("float " + n + " = 1;\nreturn half4(" + n + ");"),
        };
        for (const std::string& text : uses) {
            const auto c = Compile(text);
            // ASSERT, because a refused text has empty GLSL, in which no word can be found: the
            // next check would pass without having tested anything.
            ASSERT_EQ(c.Error, "") << text;
            // Says nothing of the new name, only that the old one is gone from declarations and
            // uses alike, so the scheme for renaming can change without touching this test.
            EXPECT_FALSE(hasWord(c.Glsl, n)) << c.Glsl;
        }
    }
}

// Constants fold as SkSL folds them: intrinsic calls, a column of a
// constant matrix, a ternary with a constant test; SkSL's int division
// wraps around.
TEST(SkSLFrontEnd, FoldsAsSkSLFolds)
{
    // Compiles a text that must be accepted and returns its GLSL. It uses EXPECT because the
    // ASSERT macros return without a value and cannot stand in a function that returns one.
    const auto ok = [](const std::string& text) {
        const auto c = Compile(text);
        EXPECT_EQ(c.Error, "") << text;
        return c.Glsl;
    };
    // Each size needs a fold of its own: max(-5.5, 2) is 2; sqrt(16) + length(3, 4) is 4 + 5 = 9,
    // inside the clamp; column 1 of float2x2(1, 2, 3, 4) is (3, 4), whose y is 4; the diagonal
    // element 2 plus the dot product 4 is 6. The elements read in the return are the last ones,
    // a[1], b[8], c[3] and d[5], so a size folded too small would be refused as out of range.
    const std::string sizes = ok(Main("float a[int(max(-5.5, 2.0))];\nfloat b[int(clamp(sqrt(16.0) + length(float2(3, 4)), 0, 20))];\n"
                                       "float c[int2(float2x2(1, 2, 3, 4)[1]).y];\nfloat d[int(float3x3(2)[1][1] + dot(float2(1), float2(2)))];\n"
                                       "switch (int(p.x)) { case int(max(-5.5, 3.0)): break; case int(floor(-0.5)): break; }\n"
                                       "return half4(a[1] + b[8] + c[3] + d[5]);"));
    // The case labels must be folded as well: max(-5.5, 3) gives 3, and floor(-0.5) gives -1, not
    // 0 as cutting off the fraction would.
    for (const char* want : {"float a[2];", "float b[9];", "float c[4];", "float d[6];", "case 3:", "case -1:"})
        EXPECT_NE(sizes.find(want), std::string::npos) << want << "\n" << sizes;
    // The branch taken by a constant test is an int literal, which converts
    // to half, written as one float literal.
    const std::string ternary = ok(Main("half x = 0;\nx = (12 > 2.0) ? (10*2/5+18-3) : 0;\nreturn half4(x);"));
    // In int arithmetic 10 * 2 / 5 is 4, and 4 + 18 - 3 is 19. The untaken branch leaves no trace,
    // and the .0 matters because GLSL ES does not convert an int to a float by itself.
    EXPECT_NE(ternary.find("(x = 19.0);"), std::string::npos) << ternary;
    // ... but not one of a test the shader computes.
    EXPECT_EQ(Compile(Main("half x = (p.x > 2.0) ? (1 + 1) : 0;\nreturn half4(x);")).Error, "2:22: expected 'half', but found 'int'");
    // INT_MIN / -1 is INT_MIN, as a value the driver reads without folding it.
    const std::string wrapped = ok("const int k = (-2147483647 - 1) / -1;\nconst int2 v = int2(-2147483647 - 1, 7) / -1;\n" +
                                   Main("float a[k == -2147483647 - 1 ? 2 : 3];\nreturn half4(float(k + v.y), a[1], 0, 1);"));
    // Written as a subtraction because 2147483648 is no valid int literal: the minus sign is an
    // operator applied afterwards, so -2147483648 would go out of range first.
    EXPECT_NE(wrapped.find("const int k = (-2147483647 - 1);"), std::string::npos) << wrapped;
    // Only the first component wraps; 7 / -1 is an ordinary -7. Vectors are therefore folded
    // component by component with the same rule.
    EXPECT_NE(wrapped.find("const ivec2 v = ivec2((-2147483647 - 1), (-7));"), std::string::npos) << wrapped;
    // The size depends on k == INT_MIN: 2 if the division wrapped as expected, 3 if not. It shows
    // that the folded value is used by later folds and not merely printed.
    EXPECT_NE(wrapped.find("float a[2];"), std::string::npos) << wrapped;
}

// An int division the front end cannot fold, whose divisor may be 0 or -1,
// goes through the guarding helper; one by another constant stays as it is.
TEST(SkSLFrontEnd, GuardsIntDivisionsThatCouldTrap)
{
    // a is a plain variable, so a / -1 is not folded although its value is visible in the text.
    // Dividing by 2 can neither trap nor overflow and needs no guard, while v /= int(p.x) has an
    // unknown divisor. In int3(1, -1, 3) the middle component alone calls for the guard, and in 7
    // / a it is the divisor that matters, not the constant dividend. The float division takes no
    // part in this.
    const auto c = Compile(Main("int a = -2147483647 - 1;\nint k = a / -1;\nint2 v = int2(p) / 2;\nv /= int(p.x);\n"
                                "int3 w = int3(p.xyx) / int3(1, -1, 3);\nk = 7 / a;\nfloat f = p.x / -1;\nreturn half4(float(k + v.x + w.y), f, 0, 1);"));
    ASSERT_EQ(c.Error, "");
    // The last string is the helper's definition, which must be in the output along with the
    // calls. A scalar divisor is widened to the vector type, so v gets ivec2(int(p.x)).
    for (const char* want : {"int k = _sk_idiv(a, (-1));", "ivec2 v = (ivec2(p) / 2);", "_sk_idiv_set(v, ivec2(int(p.x)));",
                             "ivec3 w = _sk_idiv(", "(k = _sk_idiv(7, a));", "float f = (p.x / (-1.0));", "int _sk_idiv(int a, int b) {"})
        EXPECT_NE(c.Glsl.find(want), std::string::npos) << want << "\n" << c.Glsl;
    // No helper where no division needs it.
    EXPECT_EQ(Compile(Main("int2 v = int2(p) / 2;\nreturn half4(float(v.x));")).Glsl.find("_sk_idiv"), std::string::npos);
}

// A constant initialised with what not every GLSL ES compiler folds
// (inverse, matrixCompMult) is written as a variable: a global one gets its
// value when the shader starts, with the globals initialised from it.
TEST(SkSLFrontEnd, ConstantsTheReferenceValidatorCannotFoldAreVariables)
{
    // Being a variable is passed on: m is initialised by matrixCompMult, k reads m and g reads k,
    // so all three need their values at run time. j and q depend on none of them and must stay
    // const, which shows that the change is limited to what needs it.
    const auto c = Compile("const float2x2 m = matrixCompMult(float2x2(1), float2x2(2));\nconst float k = m[0][0];\nfloat g = k * 2;\n"
                           "const float j = 3;\n" +
                           Main("const float2x2 n = inverse(m);\nconst float2 q = float2(1);\nreturn half4(n[0][0] + g + j + q.x);"));
    ASSERT_EQ(c.Error, "");
    // The order of the assignments in main is part of the check: k reads m and g reads k, so they
    // must follow the order of declaration. They also have to come before the body, which uses g
    // and, through inverse(m), m itself.
    for (const char* want : {"\nmat2 m;\nfloat k;\nfloat g;\nconst float j = 3.0;\n", "    mat2 n = inverse(m);", "    const vec2 q = vec2(1);",
                             "void main() {\n    m = matrixCompMult(mat2(1), mat2(2));\n    k = m[0][0];\n    g = (k * 2.0);\n"})
        EXPECT_NE(c.Glsl.find(want), std::string::npos) << want << "\n" << c.Glsl;
}

// A type with an array size followed by many declarators shares the size
// expression instead of copying it per declarator, and each declarator
// counts as a statement: the tree stays linear in the text.
TEST(SkSLFrontEnd, DeclaratorsShareTheirArraySize)
{
    // The value is 1, but the expression is a chain of 90 additions. That is large enough for a
    // copy per declarator to be costly and still within the expression depth of 96.
    std::string size = "1";
    for (int i = 0; i < 90; ++i) size += "+0";
    // Calls the parser directly with default limits, because sharing can be seen only in the tree;
    // the generated GLSL shows merely the folded number.
    const auto tree = platform::sksl::Parse("float[" + size + "] a, b, c;\n", platform::sksl::TLimits{});
    ASSERT_EQ(tree.Globals.size(), 1u);
    const auto& vars = tree.Globals[0].Vars;
    // ASSERT, as the lines below index the first three declarators and would read past the end if
    // there were fewer.
    ASSERT_EQ(vars.size(), 3u);
    // Without this the two comparisons that follow would also hold if no declarator had a size at
    // all.
    EXPECT_TRUE(vars[0]->TypeRef.ArraySize);
    EXPECT_EQ(vars[0]->TypeRef.ArraySize, vars[1]->TypeRef.ArraySize);
    EXPECT_EQ(vars[0]->TypeRef.ArraySize, vars[2]->TypeRef.ArraySize);

    std::string text = Main("float[" + size + "] v0");
    // Removes the brace and the line break that the wrapper put at the end, so the declaration can
    // be continued inside main and closed again by hand.
    text.resize(text.size() - 2);  // before the closing brace
    // Stops at 200 KB, below the limit of 256 KB on the text, so that the statement count is what
    // refuses it. A declarator takes at most 8 characters here, which makes more than 25000 of
    // them against the 500 allowed.
    for (int i = 1; text.size() < 200 * 1024; ++i) text += ", v" + std::to_string(i);
    text += ";\nreturn half4(1);\n}\n";
    EXPECT_NE(Compile(text).Error.find("the shader has more than 500 statements"), std::string::npos);
    // Within the limits, all declarators get the one size.
    const auto c = Compile("float[2 + 1] a, b;\n" + Main("a[2] = 1; b[2] = 2; return half4(a[2], b[2], 0, 1);"));
    EXPECT_EQ(c.Error, "");
    // b is the second declarator, so finding its size as the folded 3 shows that the shared
    // expression reaches more than the first name. Both indices in the text are 2, the last valid
    // one for that size.
    EXPECT_NE(c.Glsl.find("float b[3];"), std::string::npos);
}

// Running out of memory is a refusal, not the end of the program: the
// compile runs in a child process whose address space is nearly full.
TEST(SkSLFrontEndDeathTest, RunningOutOfMemoryIsARefusal)
{
    // In this style the child starts the test program anew and runs this test up to the death
    // statement, instead of going on from a fork of the parent, whose other threads would not
    // exist in the child. The setup below therefore runs in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string text = "uniform float u0";
    // Fills the text to about 250 KB, still under the size limit, with tens of thousands of
    // declarators, so that the compile needs far more memory than the text itself takes up.
    for (int i = 1; text.size() < 250 * 1024; ++i) text += ",u" + std::to_string(i);
    text += ";\n" + Main("return half4(1);");
    platform::sksl::TLimits limits;
    // Each declarator counts as a statement, so the default limit of 500 would refuse the text
    // long before memory became short.
    limits.MaxStatements = 1 << 30;
    // The child reads its address space in pages, the first number in statm, and sets the limit 8
    // MB above what is in use. Soft and hard limit are lowered together, which cannot be undone,
    // but it affects only the child. The compile must then return normally with an error: the exit
    // code is 3 if the message speaks of memory and 4 for any other result, so a crash or a wrong
    // message cannot pass for success. The parent also matches the message on stderr.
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
    // Opened as binary so the bytes reach the compiler unchanged. The folder macro has to be
    // defined by the build.
    std::ifstream in(fs::path(SOLVENDRA_SHADER_FOLDER) / "Picture Ripple.sksl", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    // A file that cannot be opened gives an empty text, and the loop below would then make no pass
    // and report success.
    ASSERT_FALSE(text.empty());
    // The whole shader must be accepted first; otherwise the prefixes might all fail on one early
    // mistake and never reach the later stages.
    EXPECT_TRUE(Compile(text).Error.empty()) << Compile(text).Error;
    // Starts with the empty text and grows by 3 characters at a time, which cuts inside names,
    // numbers, comments and brackets while needing a third of the compiles.
    for (size_t n = 0; n < text.size(); n += 3) {
        const auto c = Compile(text.substr(0, n));
        // Which of the two comes back is left open, as some prefixes could be complete. A result
        // with neither would leave the caller without output and without a reason.
        EXPECT_TRUE(!c.Error.empty() || !c.Glsl.empty());
    }
}

}  // namespace
