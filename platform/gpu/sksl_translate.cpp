/*
 * Turns a shader text into a complete GLSL ES 3.00 fragment shader by rewriting its tokens in
 * place, without building a syntax tree. Tokenize cuts the text up, TranslateSkSL looks for the
 * entry point and then makes three passes over the same token vector, and the joined tokens go
 * between the prelude and the epilogue. The order of the steps matters: the entry is matched on
 * type names before they are mapped, and children are recorded before their eval calls are
 * rewritten. Unwanted tokens are blanked rather than erased, so indices held by a pass stay valid.
 */
#include "platform/gpu/sksl_translate.h"

#include <cctype>
#include <map>
#include <set>

namespace platform {

namespace {

// The kind decides how a pass treats a token: Space, Newline and Comment count as blank and are
// stepped over, and the last pass renames Ident tokens alone.
enum class TTok { Ident, Number, Space, Newline, Comment, Punct };

struct TToken {
    TTok Kind;
    std::string Text;
};

// The casts are needed because the cctype functions are undefined for negative values, which bytes
// above 127 give where char is signed.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits the text into tokens; comments keep their newlines (so line numbers
// hold) with bytes outside printable ASCII turned into blanks, which GLSL ES
// compilers may refuse even inside comments.
std::vector<TToken> Tokenize(const std::string& s)
{
    std::vector<TToken> out;
    size_t i = 0;
    const size_t n = s.size();
    auto clean = [](std::string t) {
        for (char& c : t)
            if (c != '\n' && (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)) c = ' ';
        return t;
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            out.push_back({TTok::Newline, "\n"});
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            size_t j = i;
            while (j < n && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\f' || s[j] == '\v')) ++j;
            // Tabs, carriage returns and the like become the same number of spaces, so columns
            // keep their place and a CRLF line end turns into a space and a newline.
            out.push_back({TTok::Space, std::string(j - i, ' ')});
            i = j;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            // The comment stops before its newline, which becomes a token of its own in the next
            // round.
            size_t j = i;
            while (j < n && s[j] != '\n') ++j;
            out.push_back({TTok::Comment, clean(s.substr(i, j - i))});
            i = j;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t j = s.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
            out.push_back({TTok::Comment, clean(s.substr(i, j - i))});
            i = j;
        } else if (IsIdentStart(c)) {
            size_t j = i;
            while (j < n && IsIdentChar(s[j])) ++j;
            out.push_back({TTok::Ident, s.substr(i, j - i)});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t j = i;
            // Keeps a literal with its suffix, hex digits or signed exponent in one token: 1.5e-3
            // stays whole, while 2-x gives 2, - and x. The first character passes one of the first
            // two tests, so s[j - 1] is not read before the token's start.
            while (j < n && (IsIdentChar(s[j]) || s[j] == '.' ||
                             ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
                ++j;
            out.push_back({TTok::Number, s.substr(i, j - i)});
            i = j;
        } else {
            // Operators are cut into single characters, so == gives two tokens; joining the tokens
            // later puts them together again.
            out.push_back({TTok::Punct, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

bool IsBlank(const TToken& t) { return t.Kind == TTok::Space || t.Kind == TTok::Newline || t.Kind == TTok::Comment; }

// Index of the next token that is not blank, from i on (n when none).
size_t NextSolid(const std::vector<TToken>& t, size_t i)
{
    while (i < t.size() && IsBlank(t[i])) ++i;
    // An i already beyond the end comes back as it is, so callers compare the result with t.size()
    // before they read a token.
    return i;
}

// Index of the previous non-blank token before i (npos when none).
size_t PrevSolid(const std::vector<TToken>& t, size_t i)
{
    while (i > 0) {
        --i;
        if (!IsBlank(t[i])) return i;
    }
    return std::string::npos;
}

// Built on the first call and shared afterwards. With n = 2 and m = 3 the loops add float2, half2,
// int2 and bool2, and map both float2x3 and half2x3 to mat2x3.
const std::map<std::string, std::string>& TypeMap()
{
    static const std::map<std::string, std::string> m = [] {
        std::map<std::string, std::string> r{{"half", "float"}};
        for (int n = 2; n <= 4; ++n) {
            const std::string d = std::to_string(n);
            r["float" + d] = "vec" + d;
            r["half" + d] = "vec" + d;
            r["int" + d] = "ivec" + d;
            r["bool" + d] = "bvec" + d;
            for (int m = 2; m <= 4; ++m) {
                const std::string e = std::to_string(m);
                r["float" + d + "x" + e] = "mat" + d + "x" + e;
                r["half" + d + "x" + e] = "mat" + d + "x" + e;
            }
        }
        return r;
    }();
    return m;
}

// Names without an entry come back unchanged, so the last pass can hand over variables, functions
// and GLSL's own type names too.
std::string MapType(const std::string& name)
{
    const auto it = TypeMap().find(name);
    return it == TypeMap().end() ? name : it->second;
}

// Maps to the GLSL name first, so one table serves both spellings: half3 becomes vec3 and then
// Float3, float2x2 becomes mat2x2 and then Float2x2. Types outside the table, such as bool2 or
// float2x3, give Other.
TSkSLType TypeOf(const std::string& skslName)
{
    static const std::map<std::string, TSkSLType> m{
        {"float", TSkSLType::Float},     {"vec2", TSkSLType::Float2},     {"vec3", TSkSLType::Float3},
        {"vec4", TSkSLType::Float4},     {"mat2", TSkSLType::Float2x2},   {"mat2x2", TSkSLType::Float2x2},
        {"mat3", TSkSLType::Float3x3},   {"mat3x3", TSkSLType::Float3x3}, {"mat4", TSkSLType::Float4x4},
        {"mat4x4", TSkSLType::Float4x4}, {"int", TSkSLType::Int},         {"ivec2", TSkSLType::Int2},
        {"ivec3", TSkSLType::Int3},      {"ivec4", TSkSLType::Int4},      {"bool", TSkSLType::Bool},
    };
    const auto it = m.find(MapType(skslName));
    return it == m.end() ? TSkSLType::Other : it->second;
}

bool IsEntryReturnType(const std::string& s) { return s == "half4" || s == "float4" || s == "vec4"; }
bool IsEntryParamType(const std::string& s) { return s == "float2" || s == "vec2"; }

// Fragment shaders in GLSL ES have no default precision for float, so one must be set before the
// first float declaration. The saturate overloads stand in for a function GLSL lacks. The uniform
// names must match kSkSLOriginUniform and kSkSLRawUniform, through which the drawing code finds
// them.
const char* kPrelude =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "float saturate(float x) { return clamp(x, 0.0, 1.0); }\n"
    "vec2 saturate(vec2 x) { return clamp(x, 0.0, 1.0); }\n"
    "vec3 saturate(vec3 x) { return clamp(x, 0.0, 1.0); }\n"
    "vec4 saturate(vec4 x) { return clamp(x, 0.0, 1.0); }\n"
    "uniform vec2 _sk_origin;\n"
    "uniform int _sk_raw;\n"
    "out vec4 _sk_FragColor;\n"
    "#line 1\n";

// The entry wrapper: pixel centres with a top-left origin (the drawn tile's
// row 0 is the picture's row _sk_origin.y, and rows are read back in the same
// order), then the colour as returned (raw) or clamped and turned into
// straight alpha, transparent where alpha is 0.
const char* kEpilogue =
    "\nvoid main() {\n"
    "    vec2 _sk_p = gl_FragCoord.xy + _sk_origin;\n"
    "    vec4 _sk_c = vec4(_sk_user_main(_sk_p));\n"
    "    if (_sk_raw == 0) {\n"
    "        _sk_c = clamp(_sk_c, 0.0, 1.0);\n"
    "        _sk_c = _sk_c.a > 0.0 ? vec4(min(_sk_c.rgb / _sk_c.a, vec3(1.0)), _sk_c.a) : vec4(0.0);\n"
    "    }\n"
    "    _sk_FragColor = _sk_c;\n"
    "}\n";

}  // namespace

// The generated declaration takes its name from here as well, so a change of the prefix reaches
// both sides.
std::string SkSLChildSizeUniform(const std::string& child) { return "_sk_size_" + child; }

// Matrices count their cells, so Float3x3 gives 9. An array needs this number times its Count.
int SkSLTypeComponents(TSkSLType type)
{
    switch (type) {
        case TSkSLType::Float:
            return 1;
        case TSkSLType::Float2:
            return 2;
        case TSkSLType::Float3:
            return 3;
        case TSkSLType::Float4:
            return 4;
        case TSkSLType::Float2x2:
            return 4;
        case TSkSLType::Float3x3:
            return 9;
        case TSkSLType::Float4x4:
            return 16;
        case TSkSLType::Int:
            return 1;
        case TSkSLType::Int2:
            return 2;
        case TSkSLType::Int3:
            return 3;
        case TSkSLType::Int4:
            return 4;
        case TSkSLType::Bool:
            return 1;
        case TSkSLType::Other:
            return 0;
    }
    return 0;
}

TSkSLTranslation TranslateSkSL(const std::string& text)
{
    TSkSLTranslation result;
    std::vector<TToken> t = Tokenize(text);

    // The entry point, judged on the SkSL names.
    bool entry = false;
    // Tries one main after another until the pattern of return type, name, bracket, parameter
    // type, parameter name and bracket fits. Blanks between the parts do not matter, but a
    // qualifier before the parameter type or a second parameter breaks the match.
    for (size_t i = 0; i < t.size() && !entry; ++i) {
        if (t[i].Kind != TTok::Ident || t[i].Text != "main") continue;
        const size_t r = PrevSolid(t, i);
        if (r == std::string::npos || !IsEntryReturnType(t[r].Text)) continue;
        size_t k = NextSolid(t, i + 1);
        if (k >= t.size() || t[k].Text != "(") continue;
        k = NextSolid(t, k + 1);
        if (k >= t.size() || !IsEntryParamType(t[k].Text)) continue;
        k = NextSolid(t, k + 1);
        if (k >= t.size() || t[k].Kind != TTok::Ident) continue;
        k = NextSolid(t, k + 1);
        entry = k < t.size() && t[k].Text == ")";
    }
    if (!entry) {
        result.Error = "error: the shader has no entry point 'half4 main(float2 p)'";
        return result;
    }

    // `layout(color)` goes (its tokens become blanks, newlines stay).
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].Kind != TTok::Ident || t[i].Text != "layout") continue;
        const size_t a = NextSolid(t, i + 1);
        const size_t b = a < t.size() ? NextSolid(t, a + 1) : t.size();
        const size_t c = b < t.size() ? NextSolid(t, b + 1) : t.size();
        // c is inside the vector only when a and b are too, so this one test covers the three
        // reads. Other layout qualifiers, such as layout(location = 0), are left to the GLSL
        // compiler.
        if (c < t.size() && t[a].Text == "(" && t[b].Text == "color" && t[c].Text == ")")
            for (size_t j = i; j <= c; ++j)
                if (t[j].Kind != TTok::Newline) t[j] = {TTok::Space, " "};
    }

    // Uniform declarations: record them, and turn children into samplers.
    std::set<std::string> children;
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].Kind == TTok::Punct && (t[i].Text == "{" || t[i].Text == "(")) ++depth;
        if (t[i].Kind == TTok::Punct && (t[i].Text == "}" || t[i].Text == ")")) --depth;
        // Only declarations outside brackets and braces count, so the word inside a function body
        // or parameter list is passed over.
        if (depth != 0 || t[i].Kind != TTok::Ident || t[i].Text != "uniform") continue;
        size_t k = NextSolid(t, i + 1);
        while (k < t.size() && (t[k].Text == "lowp" || t[k].Text == "mediump" || t[k].Text == "highp"))
            k = NextSolid(t, k + 1);
        if (k >= t.size() || t[k].Kind != TTok::Ident) continue;
        const size_t typeIndex = k;
        const std::string type = t[k].Text;
        std::vector<size_t> names;
        k = NextSolid(t, k + 1);
        // Walks the names of one declaration: uniform float2 a, b[3]; records a with Count 1 and b
        // with Count 3, both as Float2.
        while (k < t.size() && t[k].Kind == TTok::Ident) {
            names.push_back(k);
            TSkSLUniform u{t[k].Text, TypeOf(type), 1};
            k = NextSolid(t, k + 1);
            if (k < t.size() && t[k].Text == "[") {
                const size_t nIndex = NextSolid(t, k + 1);
                // An array length that is not a plain number, such as a named constant, leaves
                // Count at 0 and makes the uniform Other below.
                u.Count = 0;
                if (nIndex < t.size() && t[nIndex].Kind == TTok::Number) {
                    try {
                        u.Count = std::stoi(t[nIndex].Text);
                    } catch (...) {
                        u.Count = 0;
                    }
                }
                if (u.Count <= 0) u.Type = TSkSLType::Other;
                while (k < t.size() && t[k].Text != "]") ++k;
                // Without a closing bracket k is now past the end, which the bounds tests that
                // follow allow for.
                k = NextSolid(t, k + 1);
            }
            if (type != "shader") result.Uniforms.push_back(u);
            if (k < t.size() && t[k].Text == ",") k = NextSolid(t, k + 1);
        }
        if (type == "shader" && names.size() == 1 && k < t.size() && t[k].Text == ";") {
            const std::string name = t[names[0]].Text;
            result.Children.push_back(name);
            children.insert(name);
            const std::string size = SkSLChildSizeUniform(name);
            t[typeIndex].Text = "sampler2D";
            // The helper is written into the semicolon's token, all on the same line, so later
            // lines keep their numbers. It is a Punct token, so the last pass does not touch the
            // names in it. The division turns pixels into texture coordinates: x = 0.5 in a
            // picture 100 wide gives 0.005, the centre of the first texel.
            t[k].Text = "; uniform vec2 " + size + "; vec4 _sk_eval_" + name + "(vec2 p) { return texture(" + name +
                        ", p / " + size + "); }";
        }
    }

    // Child evaluations, removed words, type names and the renamed entry.
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].Kind != TTok::Ident) continue;
        const size_t prev = PrevSolid(t, i);
        if (prev != std::string::npos && t[prev].Text == ".") continue;  // a field or method name
        if (children.count(t[i].Text)) {
            const size_t dot = NextSolid(t, i + 1);
            const size_t eval = dot < t.size() ? NextSolid(t, dot + 1) : t.size();
            // With a child named image, image.eval(p) becomes _sk_eval_image(p). A child's name in
            // another place, as in its own declaration, stays as it is.
            if (eval < t.size() && t[dot].Text == "." && t[eval].Text == "eval") {
                t[i].Text = "_sk_eval_" + t[i].Text;
                for (size_t j = i + 1; j <= eval; ++j)
                    if (t[j].Kind != TTok::Newline) t[j] = {TTok::Space, ""};
            }
            continue;
        }
        if (t[i].Text == "inline")
            t[i] = {TTok::Space, ""};
        else if (t[i].Text == "main")
            t[i].Text = "_sk_user_main";
        else
            t[i].Text = MapType(t[i].Text);
    }

    std::string body;
    // The 256 is spare room for the helpers added per child; a longer text just makes the string
    // grow.
    body.reserve(text.size() + 256);
    for (const TToken& tok : t) body += tok.Text;
    result.Glsl = std::string(kPrelude) + body + kEpilogue;
    return result;
}

}  // namespace platform
