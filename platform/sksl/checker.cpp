/*
 * Type-checks a parsed SkSL program in one pass over its globals, in text order, and rewrites the
 * tree in place into typed nodes. Check runs one TChecker, which keeps a stack of scopes, walks
 * statements down to expressions and converts operands with Coerce. Constants are folded on
 * demand; array sizes, loop bounds, indices and divisions rely on that. Checking a body also
 * records its calls with their repeat counts. After the last global these lists serve the
 * recursion test first, then the depth, cost and size measures, which would not end on a cycle.
 */
#include "platform/sksl/checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/sksl/parser.h"

namespace platform::sksl {

// Structs are compared by the address of their definition, so two structs with equal fields remain
// different types. Mapping half to float on both sides makes half3 and float3 alike, while float3
// and float4 still differ by Rows.
bool SameShape(const TType& a, const TType& b)
{
    const auto base = [](TBase x) { return x == TBase::Half ? TBase::Float : x; };
    return base(a.Base) == base(b.Base) && a.Cols == b.Cols && a.Rows == b.Rows && a.ArraySize == b.ArraySize &&
           a.Struct == b.Struct;
}

// Adds the base itself to the comparison, so half and float count as different here. Overloads are
// told apart by this test: f(half) and f(float) can both exist.
bool SameType(const TType& a, const TType& b) { return SameShape(a, b) && a.Base == b.Base; }

// Spells a type the way messages show it. The columns of a matrix come before its rows, so Cols 2
// and Rows 3 give float2x3, and an array size follows in brackets, as in half4[8].
std::string TypeName(const TType& t)
{
    std::string s;
    switch (t.Base) {
        case TBase::Void: s = "void"; break;
        case TBase::Float: s = "float"; break;
        case TBase::Half: s = "half"; break;
        case TBase::Int: s = "int"; break;
        case TBase::Bool: s = "bool"; break;
        case TBase::Shader: s = "shader"; break;
        case TBase::Struct: s = t.Struct ? t.Struct->Name : "struct"; break;
    }
    // Cols is tested first because a matrix has Rows above 1 as well and would otherwise be
    // printed as a vector.
    if (t.Cols > 1) s += std::to_string(t.Cols) + "x" + std::to_string(t.Rows);
    else if (t.Rows > 1) s += std::to_string(t.Rows);
    if (t.ArraySize > 0) s += "[" + std::to_string(t.ArraySize) + "]";
    return s;
}

namespace {

TType Scalar(TBase b) { return TType{b, 1, 1, 0, nullptr}; }
// With n = 1 this equals Scalar(b). ParamType depends on that when it builds a scalar or a vector
// from nothing but a row count.
TType Vec(TBase b, int n) { return TType{b, 1, n, 0, nullptr}; }

// Looks the name up in a table built on the first call. Matrices with unequal sides are in the
// table too, so that Resolve and Call can refuse float2x3 as unsupported instead of reporting an
// unknown name. Struct names are not found here; callers ask structs_ for those.
std::optional<TType> BuiltinType(const std::string& name)
{
    static const std::map<std::string, TType> types = [] {
        std::map<std::string, TType> r{{"void", Scalar(TBase::Void)},   {"float", Scalar(TBase::Float)},
                                       {"half", Scalar(TBase::Half)},   {"int", Scalar(TBase::Int)},
                                       {"bool", Scalar(TBase::Bool)},   {"shader", Scalar(TBase::Shader)}};
        const std::pair<const char*, TBase> bases[] = {
            {"float", TBase::Float}, {"half", TBase::Half}, {"int", TBase::Int}, {"bool", TBase::Bool}};
        for (int n = 2; n <= 4; ++n) {
            for (const auto& [name, base] : bases) r[name + std::to_string(n)] = Vec(base, n);
            // The first number of a matrix name is its columns and the second its rows, which is
            // the order of the TType fields: float2x4 has Cols 2 and Rows 4.
            for (int m = 2; m <= 4; ++m) {
                r["float" + std::to_string(n) + "x" + std::to_string(m)] = TType{TBase::Float, n, m, 0, nullptr};
                r["half" + std::to_string(n) + "x" + std::to_string(m)] = TType{TBase::Half, n, m, 0, nullptr};
                r["mat" + std::to_string(n) + "x" + std::to_string(m)] = TType{TBase::Float, n, m, 0, nullptr};
            }
            // the GLSL spellings SkSL accepts
            r["vec" + std::to_string(n)] = Vec(TBase::Float, n);
            r["ivec" + std::to_string(n)] = Vec(TBase::Int, n);
            r["bvec" + std::to_string(n)] = Vec(TBase::Bool, n);
            r["mat" + std::to_string(n)] = TType{TBase::Float, n, n, 0, nullptr};
        }
        return r;
    }();
    const auto it = types.find(name);
    if (it == types.end()) return std::nullopt;
    return it->second;
}

// Names the output must not use as they stand: every name GLSL ES 3.00
// reserves or defines (its keywords, the words reserved for later use, its
// built-in functions and macros, and the gl_, GL_ and double-underscore
// prefixes, names beyond its 1024 characters), SkSL's entry point, and the _sk prefix of the generated code.
bool ReservedInOutput(const std::string& n)
{
    // Adjacent literals join into one string, so within a list a line that has a continuation must
    // end with a space. Without it the last word of the line and the first of the next would merge
    // into one word and both would be lost.
    static const std::set<std::string> words = [] {
        std::set<std::string> r;
        const char* const lists[] = {
            // keywords
            "attribute const uniform varying layout centroid flat smooth break continue do for while switch case "
            "default if else in out inout float int void bool true false invariant discard return mat2 mat3 mat4 "
            "mat2x2 mat2x3 mat2x4 mat3x2 mat3x3 mat3x4 mat4x2 mat4x3 mat4x4 vec2 vec3 vec4 ivec2 ivec3 ivec4 bvec2 "
            "bvec3 bvec4 uint uvec2 uvec3 uvec4 lowp mediump highp precision sampler2D sampler3D samplerCube "
            "sampler2DShadow samplerCubeShadow sampler2DArray sampler2DArrayShadow isampler2D isampler3D "
            "isamplerCube isampler2DArray usampler2D usampler3D usamplerCube usampler2DArray struct",
            // reserved for future use
            "coherent volatile restrict readonly writeonly resource atomic_uint noperspective patch sample "
            "subroutine common partition active asm class union enum typedef template this goto inline noinline "
            "public static extern external interface long short double half fixed unsigned superp input output "
            "hvec2 hvec3 hvec4 dvec2 dvec3 dvec4 fvec2 fvec3 fvec4 sampler3DRect filter image1D image2D image3D "
            "imageCube iimage1D iimage2D iimage3D iimageCube uimage1D uimage2D uimage3D uimageCube image1DArray "
            "image2DArray iimage1DArray iimage2DArray uimage1DArray uimage2DArray imageBuffer iimageBuffer "
            "uimageBuffer sampler1D sampler1DShadow sampler1DArray sampler1DArrayShadow isampler1D "
            "isampler1DArray usampler1D usampler1DArray sampler2DRect sampler2DRectShadow isampler2DRect "
            "usampler2DRect samplerBuffer isamplerBuffer usamplerBuffer sampler2DMS isampler2DMS usampler2DMS "
            "sampler2DMSArray isampler2DMSArray usampler2DMSArray sizeof cast namespace using",
            // words of later versions and extensions that drivers also keep
            "buffer shared precise samplerCubeArray samplerCubeArrayShadow isamplerCubeArray usamplerCubeArray "
            "samplerExternalOES dmat2 dmat3 dmat4 dmat2x2 dmat2x3 dmat2x4 dmat3x2 dmat3x3 dmat3x4 dmat4x2 dmat4x3 dmat4x4 "
            "defined devicecoherent queuefamilycoherent workgroupcoherent subgroupcoherent nonprivate "
            "shadercallcoherent image2DRect iimage2DRect uimage2DRect image2DMS iimage2DMS uimage2DMS image2DMSArray "
            "iimage2DMSArray uimage2DMSArray imageCubeArray iimageCubeArray uimageCubeArray fcoopmatNV icoopmatNV "
            "ucoopmatNV",
            // the sized types of extensions, which the reference validator keeps
            "int8_t i8vec2 i8vec3 i8vec4 uint8_t u8vec2 u8vec3 u8vec4 int16_t i16vec2 i16vec3 i16vec4 uint16_t u16vec2 "
            "u16vec3 u16vec4 int32_t i32vec2 i32vec3 i32vec4 uint32_t u32vec2 u32vec3 u32vec4 int64_t i64vec2 i64vec3 "
            "i64vec4 uint64_t u64vec2 u64vec3 u64vec4 float16_t f16vec2 f16vec3 f16vec4 f16mat2 f16mat3 f16mat4 "
            "f16mat2x2 float32_t f32vec2 f32vec3 f32vec4 f32mat2 f32mat3 f32mat4 f32mat2x2 float64_t f64vec2 f64vec3 "
            "f64vec4 f64mat2 f64mat3 f64mat4 f64mat2x2",
            // built-in functions
            "radians degrees sin cos tan asin acos atan sinh cosh tanh asinh acosh atanh pow exp log exp2 log2 "
            "sqrt inversesqrt abs sign floor trunc round roundEven ceil fract mod modf min max clamp mix step "
            "smoothstep isnan isinf floatBitsToInt floatBitsToUint intBitsToFloat uintBitsToFloat packSnorm2x16 "
            "unpackSnorm2x16 packUnorm2x16 unpackUnorm2x16 packHalf2x16 unpackHalf2x16 length distance dot "
            "cross normalize faceforward reflect refract matrixCompMult outerProduct transpose determinant "
            "inverse lessThan lessThanEqual greaterThan greaterThanEqual equal notEqual any all not textureSize "
            "texture textureProj textureLod textureOffset texelFetch texelFetchOffset textureProjOffset "
            "textureLodOffset textureProjLod textureProjLodOffset textureGrad textureGradOffset textureProjGrad "
            "textureProjGradOffset dFdx dFdy fwidth",
            // built-in functions of later versions and extensions that the reference validator keeps
            "atomicAdd atomicAnd atomicCompSwap atomicExchange atomicMax atomicMin atomicOr atomicXor imageAtomicAdd "
            "imageAtomicAnd imageAtomicCompSwap imageAtomicExchange imageAtomicMax imageAtomicMin imageAtomicOr "
            "imageAtomicXor imageLoad imageStore memoryBarrier textureGather textureGatherOffset textureGatherOffsets "
            "beginInvocationInterlockARB endInvocationInterlockARB shadow2DEXT shadow2DProjEXT texture2DGradEXT "
            "texture2DLodEXT texture2DProjGradEXT texture2DProjLodEXT textureCubeGradEXT textureCubeLodEXT",
            // the texture functions of GLSL ES 1.00
            "texture2D texture2DProj texture2DLod texture2DProjLod textureCube textureCubeLod texture3D texture3DLod "
            "texture3DProj texture3DProjLod",
            // the entry point
            "main",
        };
        for (const char* list : lists) {
            const std::string text = list;
            // Cuts the list at its spaces. After the last word find gives npos, which min turns
            // into the length of the text; `at` then passes the end and the loop stops.
            size_t at = 0;
            while (at < text.size()) {
                const size_t end = std::min(text.find(' ', at), text.size());
                r.insert(text.substr(at, end - at));
                at = end + 1;
            }
        }
        return r;
    }();
    // rfind with position 0 can match at the start only, which makes it a prefix test, whereas the
    // double underscore counts anywhere. So `my__x` is reserved, and `my_gl_x` is not.
    return words.count(n) || n.size() > 1024 || n.rfind("gl_", 0) == 0 || n.rfind("GL_", 0) == 0 || n.find("__") != std::string::npos ||
           n.rfind("_sk", 0) == 0;
}

// Names SkSL keeps for itself, refused in its words: the words its lexer
// reserves (GLSL's reserved words and the gl_ prefix) and the types it
// keeps private to its own modules.
void CheckSkSLName(const std::string& n, TPos pos)
{
    // A word in these sets ends the check with an error. A word known to ReservedInOutput alone is
    // legal in the source and merely written under another name: `fixed` is refused here, `buffer`
    // passes and gets a new name from OutName.
    static const std::set<std::string> reserved = {
        "attribute", "varying",  "precision", "invariant", "asm",      "class",     "union",     "enum",
        "typedef",   "template", "this",      "packed",    "goto",     "volatile",  "public",    "static",
        "extern",    "external", "interface", "long",      "double",   "fixed",     "unsigned",  "superp",
        "input",     "output",   "hvec2",     "hvec3",     "hvec4",    "dvec2",     "dvec3",     "dvec4",
        "fvec2",     "fvec3",    "fvec4",     "sampler1D", "sampler3D", "sampler1DShadow", "sampler2DShadow",
        "sampler3DRect", "sampler2DRectShadow", "samplerCube", "sizeof", "cast", "namespace", "using"};
    static const std::set<std::string> privateTypes = {
        "sampler2D",   "samplerExternalOES", "sampler2DRect",      "subpassInput",      "subpassInputMS",
        "sampler",     "texture2D",          "textureExternalOES", "texture2DRect",     "readWriteTexture2D",
        "readonlyTexture2D", "writeonlyTexture2D", "atomicUint"};
    if (reserved.count(n) || n.rfind("gl_", 0) == 0) Fail(pos, "'" + n + "' is a reserved word");
    if (privateTypes.count(n)) Fail(pos, "expected an identifier, but found type '" + n + "'");
}

// One overload of an intrinsic. ParamType reads the entries of Params, trying the letters first
// and type names last, so `float3` or `half4` stand for themselves. IntrinsicCall decodes Return.
// Overloads of one name are separate rows, and BestOverload picks between them.
struct TSignature {
    const char* Name;
    std::vector<std::string> Params;
    std::string Return;
    bool Es3 = false;  // an overload only SkSL's ES3 modules offer: never called
};

// Intrinsics. G: float or half scalar or vector (one binding per call),
// I: int scalar or vector, B: bool scalar or vector, each of the size of the
// call's binding; f, i, b: scalars; V: a bool vector of the binding's size;
// F/N/K: G, I, B of at least two components; Q: a square matrix (the only
// matrices the ES2 profile has). The integer overloads and mix with a bool
// selector are ES3 overloads: a call that only they take is refused.
const std::vector<TSignature>& Intrinsics()
{
    static const std::vector<TSignature> table = [] {
        std::vector<TSignature> t;
        for (const char* n : {"radians", "degrees", "sin", "cos", "tan", "asin", "acos", "atan", "exp", "log", "exp2",
                              "log2", "sqrt", "inversesqrt", "floor", "ceil", "fract", "sign", "abs", "saturate",
                              "normalize"})
            t.push_back({n, {"G"}, "G"});
        t.push_back({"atan", {"G", "G"}, "G"});
        t.push_back({"pow", {"G", "G"}, "G"});
        t.push_back({"abs", {"I"}, "I", true});
        t.push_back({"sign", {"I"}, "I", true});
        t.push_back({"mod", {"G", "G"}, "G"});
        t.push_back({"mod", {"G", "f"}, "G"});
        for (const char* n : {"min", "max"}) {
            // For two floats this row and the next cost the same. BestOverload then keeps the
            // earlier one, and both return the same type. The second row is there for a vector
            // with a scalar, as in min(v, 1.0), where a scalar would not convert to the vector's
            // size.
            t.push_back({n, {"G", "G"}, "G"});
            t.push_back({n, {"G", "f"}, "G"});
            t.push_back({n, {"I", "I"}, "I", true});
            t.push_back({n, {"I", "i"}, "I", true});
        }
        t.push_back({"clamp", {"G", "G", "G"}, "G"});
        t.push_back({"clamp", {"G", "f", "f"}, "G"});
        t.push_back({"clamp", {"I", "I", "I"}, "I", true});
        t.push_back({"clamp", {"I", "i", "i"}, "I", true});
        t.push_back({"mix", {"G", "G", "G"}, "G"});
        t.push_back({"mix", {"G", "G", "f"}, "G"});
        t.push_back({"mix", {"G", "G", "B"}, "G", true});
        t.push_back({"step", {"G", "G"}, "G"});
        // step(0.5, v) with a float3 v ends up here. The row above would need both arguments in
        // one size, and ConversionCost neither widens 0.5 to three components nor narrows v.
        t.push_back({"step", {"f", "G"}, "G"});
        t.push_back({"smoothstep", {"G", "G", "G"}, "G"});
        t.push_back({"smoothstep", {"f", "f", "G"}, "G"});
        t.push_back({"length", {"G"}, "f"});
        t.push_back({"distance", {"G", "G"}, "f"});
        t.push_back({"dot", {"G", "G"}, "f"});
        t.push_back({"cross", {"float3", "float3"}, "float3"});
        t.push_back({"faceforward", {"G", "G", "G"}, "G"});
        t.push_back({"reflect", {"G", "G"}, "G"});
        t.push_back({"refract", {"G", "G", "f"}, "G"});
        t.push_back({"matrixCompMult", {"Q", "Q"}, "Q"});
        t.push_back({"inverse", {"Q"}, "Q"});
        for (const char* n : {"lessThan", "lessThanEqual", "greaterThan", "greaterThanEqual"}) {
            // F and N ask for at least two components, so lessThan(1.0, 2.0) on plain scalars
            // matches no row and is refused.
            t.push_back({n, {"F", "F"}, "V"});
            t.push_back({n, {"N", "N"}, "V"});
        }
        for (const char* n : {"equal", "notEqual"}) {
            t.push_back({n, {"F", "F"}, "V"});
            t.push_back({n, {"N", "N"}, "V"});
            t.push_back({n, {"K", "K"}, "V"});
        }
        // K asks for two components as well; a single bool is no argument for any, all or not.
        t.push_back({"any", {"K"}, "b"});
        t.push_back({"all", {"K"}, "b"});
        t.push_back({"not", {"K"}, "V"});
        t.push_back({"unpremul", {"half4"}, "half4"});
        t.push_back({"toLinearSrgb", {"half3"}, "half3"});
        t.push_back({"fromLinearSrgb", {"half3"}, "half3"});
        return t;
    }();
    return table;
}

bool IsIntrinsicName(const std::string& n)
{
    // Overloads repeat a name in the table, and the first hit is enough. Function refuses to
    // define a function of such a name, while a variable may take it: Declare then writes a local
    // one under a fresh name.
    for (const TSignature& s : Intrinsics())
        if (n == s.Name) return true;
    return false;
}

// Functions SkSL offers only in its ES3 modules, which the runtime-effect
// profile (strict ES2) refuses to call. They are no intrinsics here: a
// shader may define a function of such a name and call its own.
bool IsEs3OnlyFunction(const std::string& n)
{
    static const std::set<std::string> names = {
        "determinant", "transpose", "outerProduct", "round", "roundEven", "trunc", "sinh", "cosh", "tanh", "asinh",
        "acosh", "atanh", "isnan", "isinf", "modf", "floatBitsToInt", "floatBitsToUint", "intBitsToFloat",
        "uintBitsToFloat", "packSnorm2x16", "unpackSnorm2x16", "packUnorm2x16", "unpackUnorm2x16", "packHalf2x16",
        "unpackHalf2x16"};
    return names.count(n) > 0;
}

std::string Es3OnlyCall(const std::string& n) { return "call to '" + n + "' is not allowed"; }

// An integer literal, signed or not, or arithmetic of such literals only:
// SkSL types these as literals, which convert to a floating-point type.
bool IsIntLiteral(const TExpr& e)
{
    // The type test rules out vectors at once, so int2(1, 2) is no literal. After it, `-(2 * 3)`
    // counts as one down to its leaves, but `2 * n` does not, even for a const int n, because a
    // name ends the recursion with false.
    if (e.Type.Base != TBase::Int || !e.Type.IsScalar()) return false;
    if (e.Kind == TExprKind::IntLit) return true;
    if (e.Kind == TExprKind::Unary && (e.Text == "-" || e.Text == "+")) return IsIntLiteral(*e.Args[0]);
    if (e.Kind == TExprKind::Binary && (e.Text == "+" || e.Text == "-" || e.Text == "*" || e.Text == "/"))
        return IsIntLiteral(*e.Args[0]) && IsIntLiteral(*e.Args[1]);
    return false;
}

// Cost of converting a value implicitly; -1 when SkSL has no such
// conversion. SkSL converts between half and float freely, and an int to a
// floating-point type only when it is a literal: an int variable (scalar or
// vector) needs an explicit constructor, `float(i)`.
int ConversionCost(const TType& from, const TType& to, bool intLiteral)
{
    // The costs rank overloads: 0 for the same type, 1 between half and float, 2 for an int
    // literal that becomes floating-point. BestOverload and UserCall add them up over the
    // arguments and keep the smallest sum, and Coerce reads the number to see what it must do.
    // This test has to come first: equal arrays and equal structs are accepted here, before the
    // lines below refuse the rest.
    if (SameType(from, to)) return 0;
    // Sizes must agree exactly. A scalar is not spread over a vector by conversion, so 1.0 where a
    // float3 is wanted gives -1; mixing the two in arithmetic is handled by Arith instead.
    if (from.ArraySize || to.ArraySize || from.Cols != to.Cols || from.Rows != to.Rows) return -1;
    if (from.Base == TBase::Struct || to.Base == TBase::Struct) return -1;
    if (SameShape(from, to)) return 1;  // half and float
    if (from.Base == TBase::Int && to.IsFloat() && intLiteral) return 2;
    return -1;
}
// The literal flag comes from the expression, so two expressions of equal type can get different
// answers: for a float target, `1` costs 2 and an int variable gives -1.
int ConversionCost(const TExpr& from, const TType& to) { return ConversionCost(from.Type, to, IsIntLiteral(from)); }

// An array, or a struct with an array among its fields (at any depth): the
// values the ES2 profile allows nothing on but indexing.
bool ContainsArray(const TType& t)
{
    // Tests the type itself, then its fields in depth. The recursion ends because a struct can
    // only name structs registered before it.
    if (t.ArraySize) return true;
    if (t.Base == TBase::Struct && t.Struct)
        for (const auto& f : t.Struct->Fields)
            if (ContainsArray(f->Type)) return true;
    return false;
}

// A double as a float: beyond the float range it is an infinity (the
// conversion itself would be undefined).
float ToFloat(double v)
{
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    // The comparisons come before the cast, so 1e39 turns into infinity rather than reaching a
    // conversion whose result is undefined.
    if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// A count for a message, saturated at the largest long long.
std::string CountText(double v)
{
    // The limit lies a little below 2^63, about 9.223e18, so the cast at the end is defined.
    // Writing the test as a negated comparison sends a NaN into the first branch too.
    constexpr double top = 9.2e18;
    if (!(v < top)) return std::to_string(std::numeric_limits<long long>::max());
    if (!(v > -top)) return std::to_string(std::numeric_limits<long long>::min());
    return std::to_string(static_cast<long long>(v));
}

// SkSL's int arithmetic in constant folding: 32-bit two's complement; a
// value beyond every integer saturates first.
double WrapInt(double v)
{
    // The value is cut toward zero, reduced modulo 2^32 and read as a signed number: 2147483648
    // becomes -2147483648, and 4294967297 becomes 1. The clamp to 9e18 keeps the cast to long long
    // defined, and a NaN, which has no integer, gives 0.
    if (std::isnan(v)) return 0.0;
    const double t = std::trunc(std::clamp(v, -9.0e18, 9.0e18));
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<long long>(t)))));
}

// Both bounds are exact in a double. A NaN fails the first comparison and therefore counts as out
// of range.
bool InIntRange(double v) { return v >= -2147483648.0 && v <= 2147483647.0; }

// One arithmetic operator on constants: ints wrap around as 32-bit two's
// complement (INT_MIN / -1 is INT_MIN, x % -1 is 0), floats round to float.
// No value for a division by zero.
std::optional<double> FoldArithmetic(const std::string& op, double a, double b, bool isInt)
{
    if (isInt && (op == "+" || op == "-" || op == "*")) {  // exact: a product of ints passes 2^53
        // Unsigned arithmetic wraps by definition, where signed overflow would be undefined.
        // 2147483647 + 1 gives -2147483648 and 65536 * 65536 gives 0. The operands are whole
        // numbers in the int range already, so the casts to int64_t lose nothing.
        const auto x = static_cast<uint32_t>(static_cast<int64_t>(a)), y = static_cast<uint32_t>(static_cast<int64_t>(b));
        const uint32_t r = op == "+" ? x + y : op == "-" ? x - y : x * y;
        return static_cast<double>(static_cast<int32_t>(r));
    }
    double r = 0.0;
    if (op == "+") r = a + b;
    else if (op == "-") r = a - b;
    else if (op == "*") r = a * b;
    else if (op == "/" || op == "%") {
        // Holds for floats as well as ints, and for -0.0, which compares equal to zero. Callers
        // take the missing value as not foldable.
        if (b == 0.0) return std::nullopt;
        if (!isInt) r = op == "/" ? a / b : std::fmod(a, b);
        else if (b == -1.0) r = op == "/" ? -a : 0.0;
        else r = op == "/" ? std::trunc(a / b) : std::fmod(a, b);
    } else {
        return std::nullopt;
    }
    // Floats are computed in double and rounded to float after this one operation, so folding
    // keeps float precision step by step: 16777216.0 + 1.0 gives 16777216.0.
    return isInt ? WrapInt(r) : static_cast<double>(ToFloat(r));
}

// An intrinsic applied to one component of its arguments (args: the
// arguments' values at that component); no value for the intrinsics that
// do not work component by component and for results beyond the float range.
std::optional<double> FoldComponentwise(const std::string& f, const std::vector<double>& x)
{
    constexpr double pi = 3.14159265358979323846;
    double r = 0.0;
    // The number of values picks the group, which lets `atan` have a form with one argument and
    // another with two. Functions that read a whole vector at once, such as normalize, are not in
    // the lists and get no value.
    if (x.size() == 1) {
        const double v = x[0];
        if (f == "radians") r = v * pi / 180.0;
        else if (f == "degrees") r = v * 180.0 / pi;
        else if (f == "sin") r = std::sin(v);
        else if (f == "cos") r = std::cos(v);
        else if (f == "tan") r = std::tan(v);
        else if (f == "asin") r = std::asin(v);
        else if (f == "acos") r = std::acos(v);
        else if (f == "atan") r = std::atan(v);
        else if (f == "exp") r = std::exp(v);
        else if (f == "log") r = std::log(v);
        else if (f == "exp2") r = std::exp2(v);
        else if (f == "log2") r = std::log2(v);
        else if (f == "sqrt") r = std::sqrt(v);
        else if (f == "inversesqrt") r = 1.0 / std::sqrt(v);
        else if (f == "floor") r = std::floor(v);
        else if (f == "ceil") r = std::ceil(v);
        else if (f == "fract") r = v - std::floor(v);
        else if (f == "sign") r = v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0;
        else if (f == "abs") r = std::fabs(v);
        else return std::nullopt;
    } else if (x.size() == 2) {
        // For atan, a is y and b is x. mod follows the sign of b: mod(-1, 3) is -1 - 3 *
        // floor(-1/3) = 2, and with b = 0 the result is not finite and is dropped at the end. For
        // step, a is the edge, and a value equal to it gives 1.
        const double a = x[0], b = x[1];
        if (f == "atan") r = std::atan2(a, b);
        else if (f == "pow") r = std::pow(a, b);
        else if (f == "mod") r = a - b * std::floor(a / b);
        else if (f == "min") r = std::min(a, b);
        else if (f == "max") r = std::max(a, b);
        else if (f == "step") r = b < a ? 0.0 : 1.0;
        else return std::nullopt;
    } else if (x.size() == 3) {
        // The third value has a different part in each function: the upper bound for clamp, the
        // weight for mix, and the position for smoothstep, whose edges come first. smoothstep(0,
        // 2, 1) has t = 0.5 and gives 0.25 * 2 = 0.5.
        const double a = x[0], b = x[1], c = x[2];
        if (f == "clamp") r = std::min(std::max(a, b), c);
        else if (f == "mix") r = a + (b - a) * c;
        else if (f == "smoothstep") {
            const double t = std::clamp((c - a) / (b - a), 0.0, 1.0);
            r = t * t * (3.0 - 2.0 * t);
        } else return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Arguments outside a function's domain end here: sqrt(-1) is NaN and inversesqrt(0) is
    // infinite, so neither gets a value. The test against the float maximum also keeps the cast on
    // the next line defined.
    if (!std::isfinite(r) || std::fabs(r) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<double>(static_cast<float>(r));
}

std::string FloatText(double v)
{
    // Nine significant digits are enough to read back the same float. %g prints a whole value
    // without a point, so 2 comes out as `2` and gets `.0`, since it would read as an int
    // otherwise. A text such as `1e+10` has its exponent and stays as it is; the `n` in the search
    // set leaves inf and nan alone.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(ToFloat(v)));
    std::string s = buf;
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

// One level of variable names. The declarations belong to the tree, not to the scope, so popping a
// scope only forgets the names; the Var links in expressions checked earlier stay valid.
struct TScope {
    std::map<std::string, TVarDecl*> Vars;
};

// Holds the state of one check and serves for one program, since Run moves its result out. Names
// live in three places: variables in scopes_, structs in structs_ and functions in functions_.
// Where one kind may hide another, the code asks these in turn, so a new kind of name has to be
// added to those tests too.
class TChecker {
public:
    TChecker(TProgramTree& tree, const TLimits& limits) : tree_(tree), limits_(limits) {}

    TCheckResult Run()
    {
        // The global scope. It stays until the end of the run, so scopes_ is not empty while names
        // are looked up, and a size of 1 means global level.
        scopes_.emplace_back();
        for (TGlobal& g : tree_.Globals) {
            // Within one item the struct goes first, so that variables declared along with it can
            // already use its name.
            if (g.Struct) Struct(*g.Struct);
            for (auto& v : g.Vars) GlobalVar(*v);
            if (g.Function) Function(*g.Function);
        }
        // The entry point.
        for (TFunction* f : functions_["main"]) {
            // Prototypes are passed over. An overload of main that has a body must have the entry
            // point's shape as well: one with other parameters is an error, not ignored.
            if (!f->Body) continue;
            // IsFloat takes half and float alike, so `float4 main(half2 p)` is accepted too. Rows
            // and Cols are tested apart because a matrix with four rows would pass on Rows alone.
            const bool ret = f->Return.ArraySize == 0 && f->Return.IsFloat() && f->Return.Rows == 4 && f->Return.Cols == 1;
            const bool arg = f->Params.size() == 1 && f->Params[0]->Type.IsFloat() && f->Params[0]->Type.Rows == 2 &&
                             f->Params[0]->Type.IsVector() && !(f->Params[0]->Modifiers & ModOut);
            if (!ret || !arg) Fail(f->Pos, "the entry point must be 'half4 main(float2 coords)'");
            result_.Main = f;
        }
        // main may have been only declared, or not at all; looking it up in functions_ then added
        // an empty list. Main stays null in both cases. As no declaration is there to point at,
        // the error goes to the start of the text.
        if (!result_.Main) Fail(TPos{1, 1}, "the shader has no entry point 'half4 main(float2 coords)'");
        // used_ holds the overload UserCall picked, which can be a prototype, and Definition tells
        // whether a body came later. A prototype that nothing calls may stay undefined. The test
        // has to wait for the last global, because a definition can follow its callers.
        for (auto& [name, list] : functions_)
            for (TFunction* f : list)
                if (!f->Body && !f->Definition && used_.count(f))
                    Fail(f->Pos, "function '" + name + "' is declared but never defined");
        // Must run before CallDepth and Expanded: both follow the call lists recursively and would
        // not end if a function could reach itself.
        Recursion();
        CallDepth();
        // Cost weighs a call by how often it runs per pixel; the two sizes below weigh it by how
        // many copies of it are made. Hence three separate call lists, and each measure has to be
        // expanded with its own.
        result_.Cost = Expanded(result_.Main, &TFunction::Cost, callCounts_);
        // SkSL's count, and the code the driver compiles where that is more
        // (a loop that never runs)
        result_.Size = std::max(Expanded(result_.Main, &TFunction::Size, expansions_),
                                Expanded(result_.Main, &TFunction::CodeSize, codeExpansions_));
        if (result_.Size > limits_.MaxProgramSize)
            Fail(result_.Main->Pos, "program is too large: about " + CountText(result_.Size) +
                                        " operations once calls are expanded and loops unrolled, more than " +
                                        CountText(limits_.MaxProgramSize));
        // Copied from a set, so a helper used many times appears once, and the names come in
        // sorted order.
        result_.Helpers.assign(helpers_.begin(), helpers_.end());
        return std::move(result_);
    }

private:
    TProgramTree& tree_;
    const TLimits& limits_;
    TCheckResult result_;
    // Innermost level last. Function bodies, blocks, branches, loops and switches push a level and
    // pop it when they are done.
    std::vector<TScope> scopes_;
    // A struct enters here after its fields are checked and is then known by name to Resolve and
    // Call.
    std::map<std::string, const TStructDef*> structs_;
    // Declarations by name, in text order. A prototype and its definition are two entries in one
    // list, linked by Definition and sharing an OutName.
    std::map<std::string, std::vector<TFunction*>> functions_;
    std::set<TFunction*> used_;
    // Names of the helper functions the checked program needs: idiv is added by Division, the
    // colour conversions and unpremul by IntrinsicCall.
    std::set<std::string> helpers_;
    std::set<std::string> outNames_;
    // Array sizes already worked out, by the address of the size expression that several
    // declarators share. The tree keeps those expressions alive, so the addresses stay unique
    // during the check.
    std::map<const TExpr*, int> sharedSizes_;
    // The function whose body is being checked, null between functions. Return statements take
    // their expected type from it, and Count may run only while it is set.
    TFunction* current_ = nullptr;
    // Product of the iteration counts of the loops around the current statement: 1 at the top of a
    // body, 8 in a loop of 8, and 32 in a loop of 4 nested in that one.
    double multiplier_ = 1.0;
    // Points to the current function's list in callCounts_. A std::map does not move its elements
    // when others are added, so the pointer stays valid for the whole body.
    std::vector<std::pair<TFunction*, double>>* calls_ = nullptr;
    // The calls in each body, with the times each runs per call of that function. Recursion and
    // CallDepth use the same lists and ignore the numbers.
    std::map<TFunction*, std::vector<std::pair<TFunction*, double>>> callCounts_;
    // Calls of each function with the number of copies made of them: every
    // loop unrolled (SkSL's count), or as the driver compiles it.
    std::map<TFunction*, std::vector<std::pair<TFunction*, double>>> expansions_;
    std::map<TFunction*, std::vector<std::pair<TFunction*, double>>> codeExpansions_;
    std::vector<TVarDecl*> loopIndices_;
    // Number of loops around the current statement. `continue` needs one; `break` is also content
    // with a switch.
    int loopDepth_ = 0;
    int switchDepth_ = 0;
    // Components of const variables worked out so far, by declaration and slot. Failures are kept
    // too, as an empty value, so a constant that cannot be folded is not walked again on its next
    // use.
    std::map<std::pair<const TVarDecl*, int>, std::optional<double>> constSlots_;
    // One counter serves the _skn, _skp, _skv and _sko names, so no number is given out twice in a
    // program. A shader's own `_skn0` cannot collide with them: ReservedInOutput catches the _sk
    // prefix and that name is replaced as well.
    int nextName_ = 0;
    // Statement sets this right before it calls Expr. The first Expr call compares and clears it,
    // so nested expressions do not take themselves for the statement.
    const TExpr* statementValue_ = nullptr;  // the expression of the statement being checked
    bool statementLevel_ = false;            // the expression now checked is that whole expression

    std::string OutName(const std::string& name)
    {
        // A reserved name gets a new number on each call, so this must be asked once per
        // declaration and the answer kept in OutName; uses of the name read it from there.
        if (!ReservedInOutput(name)) return name;
        return "_skn" + std::to_string(nextName_++);
    }

    TType Resolve(const TTypeRef& ref, const TExpr* arraySize)
    {
        // Builds the type from its name and then adds an array size, which may be written as
        // `float[3] a`, held in ref, or as `float a[3]`, passed as arraySize. Built-in names are
        // tried before structs. With no size ArraySize stays 0, which TType reads as no array.
        TType t;
        if (auto b = BuiltinType(ref.Name)) {
            t = *b;
        } else if (auto it = structs_.find(ref.Name); it != structs_.end()) {
            // The struct exists, but a variable of the same name is in reach and hides it, so the
            // name no longer means a type at this point.
            if (Lookup(ref.Name)) Fail(ref.Pos, "'" + ref.Name + "' is a variable here, not a type");
            t.Base = TBase::Struct;
            t.Struct = it->second;
        } else {
            Fail(ref.Pos, "unknown type '" + ref.Name + "'");
        }
        if (t.Cols > 1 && t.Cols != t.Rows) Fail(ref.Pos, "type '" + ref.Name + "' is not supported");
        // `float[2] a[3]` sets both sizes and is refused on the next line; past that, at most one
        // of them is present.
        const TExpr* size = ref.ArraySize ? ref.ArraySize.get() : arraySize;
        if (ref.ArraySize && arraySize) Fail(arraySize->Pos, "arrays of arrays are not allowed");
        if (size) {
            if (t.Base == TBase::Void || t.Base == TBase::Shader) Fail(ref.Pos, "arrays of '" + ref.Name + "' are not allowed");
            // The declarators of one declaration share the size: it is
            // checked once, so the work stays linear in the text.
            if (size == ref.ArraySize.get())
                if (auto known = sharedSizes_.find(size); known != sharedSizes_.end()) {
                    // Only the number is taken from the cache. The base type was resolved again
                    // above, so the name is still checked for this declarator.
                    t.ArraySize = known->second;
                    return t;
                }
            // Expr rewrites the nodes it checks, and the written size is const and may be shared
            // between declarators, so the check works on a copy that is thrown away afterwards.
            TExprPtr copy = CloneExpr(*size);
            Expr(*copy);
            const auto v = ConstValue(*copy);
            // All three are needed: `float a[2.0]` has a value but not the type, an int variable
            // has the type but no value, and int2(1, 2) is not a scalar.
            if (copy->Type.Base != TBase::Int || !copy->Type.IsScalar() || !v)
                Fail(size->Pos, "array size must be a constant integer");
            // The limits are inclusive. Zero must not get through, because an ArraySize of 0 would
            // quietly make the variable a plain value instead of an array.
            if (*v < 1 || *v > 4096) Fail(size->Pos, "array size must be from 1 to 4096");
            t.ArraySize = static_cast<int>(*v);
            // Only a size in the type itself can be shared. One written after a name belongs to
            // that declarator alone and is not looked up again.
            if (size == ref.ArraySize.get()) sharedSizes_[size] = t.ArraySize;
        }
        return t;
    }


    // Enters v into the innermost scope and settles its name in the output. Callers do this after
    // checking the initial value, so in `float x = x;` the x on the right is an outer one.
    void Declare(TVarDecl& v)
    {
        // An unnamed parameter still needs a name in the output, but it enters no scope, as the
        // body has no means to refer to it.
        if (v.Name.empty()) {  // an unnamed parameter
            v.OutName = "_skp" + std::to_string(nextName_++);
            return;
        }
        TScope& s = scopes_.back();
        // Only the innermost scope counts here. A name from a scope further out may be hidden.
        if (s.Vars.count(v.Name)) Fail(v.Pos, "'" + v.Name + "' is already declared");
        // At global level variables share their names with structs and functions. A local variable
        // may hide those, which is why the test asks for the first scope.
        if (scopes_.size() == 1 && (structs_.count(v.Name) || functions_.count(v.Name)))
            Fail(v.Pos, "'" + v.Name + "' is already declared");
        CheckSkSLName(v.Name, v.Pos);
        if (IsBuiltinTypeName(v.Name) || IsUnsupportedTypeName(v.Name) || v.Name == "sk_FragCoord") Fail(v.Pos, "'" + v.Name + "' is a reserved name");
        // A local that hides another name gets a name of its own: GLSL's
        // scopes differ from SkSL's (a for loop's body and its index, a
        // variable named like the type of its initial value).
        const bool hides = scopes_.size() > 1 && (Lookup(v.Name) || functions_.count(v.Name) || structs_.count(v.Name) ||
                                                  IsIntrinsicName(v.Name));
        // Entered after `hides` is known; otherwise Lookup would find v itself and each local
        // would be renamed. A local x below a global x is then written as _skv followed by a
        // number, while a local that hides nothing keeps its name if the output allows it.
        s.Vars[v.Name] = &v;
        v.OutName = hides ? "_skv" + std::to_string(nextName_++) : OutName(v.Name);
    }

    TVarDecl* Lookup(const std::string& name)
    {
        // Searches from the innermost scope outward, so the nearest declaration wins. Null means
        // no variable has the name; it can still be a function, a struct or an intrinsic, which
        // callers test for themselves.
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
            if (auto f = it->Vars.find(name); f != it->Vars.end()) return f->second;
        return nullptr;
    }

    void Struct(TStructDef& s)
    {
        CheckSkSLName(s.Name, s.Pos);
        if (structs_.count(s.Name) || functions_.count(s.Name)) Fail(s.Pos, "'" + s.Name + "' is already declared");
        // Field names need to differ only within their own struct. They do not go through Declare,
        // so a field may share its name with a variable.
        std::set<std::string> names;
        for (auto& f : s.Fields) {
            CheckSkSLName(f->Name, f->Pos);
            // The struct's own name is not registered yet at this point, so a field of that type
            // is an unknown type here.
            f->Type = Resolve(f->TypeRef, f->ArraySize.get());
            CheckPrecision(f->Modifiers, f->Type, f->Pos);
            if (f->Type.Base == TBase::Void || f->Type.Base == TBase::Shader)
                Fail(f->Pos, "a struct field cannot be of type '" + TypeName(f->Type) + "'");
            if (!names.insert(f->Name).second) Fail(f->Pos, "field '" + f->Name + "' is declared twice");
            f->OutName = OutName(f->Name);
        }
        if (s.Fields.empty()) Fail(s.Pos, "struct '" + s.Name + "' has no fields");
        s.OutName = OutName(s.Name);
        // Registered last, which is what keeps a struct from holding itself and makes walks
        // through nested fields, such as ContainsArray, come to an end.
        structs_[s.Name] = &s;
    }

    void GlobalVar(TVarDecl& v)
    {
        // Checks come in the order type, modifiers, initial value, name. A uniform leaves the
        // function halfway: it takes no value, and it is listed for the caller either as a child
        // shader or as a uniform, in text order.
        v.Global = true;
        v.Type = Resolve(v.TypeRef, v.ArraySize.get());
        CheckPrecision(v.Modifiers, v.Type, v.Pos);
        if (v.Modifiers & (ModIn | ModOut)) Fail(v.Pos, "'in' and 'out' variables are not allowed in a shader");
        if (v.Modifiers & (ModInline | ModNoInline)) Fail(v.Pos, "'inline' applies to functions only");
        // Tested ahead of the uniform branch, so the qualifier is refused on ordinary globals too.
        // IsVector is false for arrays, which rules out an array of colours.
        if ((v.Modifiers & ModLayoutColor) &&
            !((v.Modifiers & ModUniform) && v.Type.IsFloat() && v.Type.IsVector() && v.Type.Rows >= 3))
            Fail(v.Pos, "'layout(color)' applies to uniforms of type half3, half4, float3 or float4 only");
        if (v.Type.Base == TBase::Void) Fail(v.Pos, "a variable cannot be of type 'void'");
        if (v.Modifiers & ModUniform) {
            if (v.Init) Fail(v.Init->Pos, "a uniform takes no initial value");
            if (v.Modifiers & ModConst) Fail(v.Pos, "a uniform cannot be 'const'");
            if (v.Type.Base == TBase::Struct) Fail(v.Pos, "uniforms of struct type are not supported");
            // SkSL has no bool uniforms; a low or medium precision int is its 'short', no uniform either
            const TType e = v.Type.Element();
            // e is the element type, so `uniform bool b[2]` is caught like a single bool.
            if (e.Base == TBase::Bool) Fail(v.Pos, "variables of type '" + TypeName(e) + "' may not be uniform");
            if (e.Base == TBase::Int && (v.Modifiers & (ModLowp | ModMediump)))
                Fail(v.Pos, "variables of type 'short" + (e.Rows > 1 ? std::to_string(e.Rows) : std::string()) +
                                "' may not be uniform");
            // Gives the variable its OutName. Method later copies that name into the node of an
            // eval call, so it must be settled before function bodies are checked.
            Declare(v);
            if (v.Type.Base == TBase::Shader) {
                if (v.Type.ArraySize) Fail(v.Pos, "arrays of shaders are not allowed");
                result_.Children.push_back(&v);
            } else {
                result_.Uniforms.push_back(&v);
            }
            return;
        }
        if (v.Type.Base == TBase::Shader) Fail(v.Pos, "a shader must be declared 'uniform'");
        if (v.Init) {
            NoArrayInitializer(v);
            Expr(*v.Init);
            // Coerce takes the expression over and returns the one to keep, which can be a new
            // node around the old one. Its result has to be stored back, and v.Init is empty in
            // between.
            v.Init = Coerce(std::move(v.Init), v.Type);
            // Applies to globals without `const` as well.
            if (!v.Init->Const) Fail(v.Init->Pos, "a global variable's initial value must be a constant expression");
            // Looks at the converted expression, since Folded depends on the marks that checking
            // leaves behind.
            v.RuntimeInit = !Folded(*v.Init);
            // The list is in text order, and an initial value can only name constants declared
            // before it, so assigning in list order sets a value before another one reads it.
            if (v.RuntimeInit) result_.RuntimeGlobals.push_back(&v);
        } else if (v.Modifiers & ModConst) {
            Fail(v.Pos, "'const' variable '" + v.Name + "' needs an initial value");
        }
        // Stores the folded value of a scalar constant before later code can name it. Array sizes
        // and loop bounds that use the constant read it from there.
        SetConst(v);
        Declare(v);
    }

    // The ES2 profile initialises no array, nor a struct holding one.
    static void NoArrayInitializer(const TVarDecl& v)
    {
        if (ContainsArray(v.Type)) Fail(v.Init->Pos, "initializers are not permitted on arrays (or structs containing arrays)");
    }

    // False when the value calls what not every GLSL ES compiler folds in a
    // constant expression (inverse, matrixCompMult, the division helper),
    // directly or through a constant initialised so.
    static bool Folded(const TExpr& e)
    {
        // Needs a checked expression: before checking these calls are still of kind Call, and
        // GuardDivision is not set.
        if (e.Kind == TExprKind::Intrinsic && (e.Text == "inverse" || e.Text == "matrixCompMult")) return false;
        if (e.GuardDivision) return false;
        // One step is enough, because the flag of that constant already covers whatever it was
        // built from.
        if (e.Kind == TExprKind::Name && e.Var && e.Var->RuntimeInit) return false;
        for (const auto& a : e.Args)
            if (!Folded(*a)) return false;
        return true;
    }

    // At most one of lowp, mediump and highp, on a float or int type only
    // (the output computes everything in high precision).
    static void CheckPrecision(unsigned modifiers, const TType& type, TPos pos)
    {
        const unsigned p = modifiers & ModPrecision;
        if (!p) return;
        // p & (p - 1) clears the lowest set bit, so something is left only when two qualifiers are
        // present: lowp with highp is 640, and 640 & 639 is 512.
        if (p & (p - 1)) Fail(pos, "only one precision qualifier can be used");
        const TType e = type.Element();
        // Arrays are judged by their element type. half is refused here along with bool, structs
        // and shaders.
        if (e.Base != TBase::Float && e.Base != TBase::Int)
            Fail(pos, "type '" + TypeName(e) + "' does not support precision qualifiers");
    }

    void SetConst(TVarDecl& v)
    {
        // Only scalars are stored. Constant vectors and matrices are read component by component
        // from Init through ConstSlot. A constant without a value, such as sqrt(-1.0), leaves the
        // flag unset, and code that needs its value then reports an error of its own.
        if ((v.Modifiers & ModConst) && v.Init && v.Type.IsScalar())
            if (auto c = ConstValue(*v.Init)) {
                v.HasConstValue = true;
                v.ConstValue = *c;
            }
    }

    // Exact types are compared, so parameters that differ by half and float make two overloads.
    // Names and qualifiers are left out on purpose: Function compares the qualifiers afterwards
    // and can then name the parameter at fault.
    static bool SameParams(const TFunction& a, const TFunction& b)
    {
        if (a.Params.size() != b.Params.size()) return false;
        for (size_t i = 0; i < a.Params.size(); ++i)
            if (!SameType(a.Params[i]->Type, b.Params[i]->Type)) return false;
        return true;
    }

    void Function(TFunction& f)
    {
        // Signature first, then the link to an earlier declaration, then registration, and the
        // body last. A body can therefore call its own function, which Recursion refuses later,
        // and calling a function defined further down needs a prototype above.
        CheckSkSLName(f.Name, f.Pos);
        // Another function of the same name is missing from this test, since that is an overload
        // or a redeclaration and is sorted out below.
        if (IsIntrinsicName(f.Name) || IsBuiltinTypeName(f.Name) || structs_.count(f.Name) ||
            scopes_[0].Vars.count(f.Name) || f.Name == "sk_FragCoord")
            Fail(f.Pos, "'" + f.Name + "' is already declared");
        if ((f.Modifiers & ~(ModInline | ModNoInline | ModPrecision)) != 0)
            Fail(f.Pos, "functions take no modifiers but 'inline' and 'noinline'");
        if ((f.Modifiers & ModInline) && (f.Modifiers & ModNoInline))
            Fail(f.Pos, "a function cannot be both 'inline' and 'noinline'");
        f.Return = Resolve(f.ReturnRef, nullptr);
        CheckPrecision(f.Modifiers, f.Return, f.ReturnRef.Pos);
        if (f.Return.ArraySize) Fail(f.ReturnRef.Pos, "functions cannot return arrays");
        if (ContainsArray(f.Return))
            Fail(f.ReturnRef.Pos, "functions may not return type '" + TypeName(f.Return) + "', a struct containing an array");
        if (f.Return.Base == TBase::Shader) Fail(f.ReturnRef.Pos, "functions cannot return shaders");
        std::set<std::string> names;
        for (auto& p : f.Params) {
            p->Type = Resolve(p->TypeRef, p->ArraySize.get());
            if (p->Type.Base == TBase::Void) Fail(p->Pos, "a parameter cannot be of type 'void'");
            if (p->Type.Base == TBase::Shader) Fail(p->Pos, "shaders cannot be passed to functions");
            if (p->Modifiers & ~(ModIn | ModOut | ModConst | ModPrecision)) Fail(p->Pos, "this modifier is not allowed on a parameter");
            CheckPrecision(p->Modifiers, p->Type, p->Pos);
            if ((p->Modifiers & ModConst) && (p->Modifiers & ModOut)) Fail(p->Pos, "an 'out' parameter cannot be 'const'");
            // Unnamed parameters are exempt, so several of them can stand in one list.
            if (!p->Name.empty() && !names.insert(p->Name).second) Fail(p->Pos, "parameter '" + p->Name + "' is declared twice");
        }
        // The first function of a name creates an empty list here. The choice of OutName below
        // depends on that emptiness.
        auto& overloads = functions_[f.Name];
        TFunction* prior = nullptr;
        for (TFunction* g : overloads)
            if (SameParams(*g, f)) prior = g;
        if (prior) {
            if (!SameType(prior->Return, f.Return))
                Fail(f.Pos, "function '" + f.Name + "' is declared again with another return type");
            // Two prototypes may repeat each other, and a prototype may come before its
            // definition; only a second body is an error.
            if (prior->Body && f.Body) Fail(f.Pos, "function '" + f.Name + "' is defined twice");
            // const, out and inout must match (GLSL refuses the pair otherwise); a
            // lone 'in' is the default.
            const auto qualifiers = [](unsigned m) { return m & ModOut ? m & (ModIn | ModOut | ModConst) : m & ModConst; };
            // With `out` present the in, out and const bits are compared, so `out` and `in` plus
            // `out` differ. Without it only const counts, so `in float x` in the prototype matches
            // a plain `float x` in the definition.
            for (size_t i = 0; i < f.Params.size(); ++i)
                if (qualifiers(prior->Params[i]->Modifiers) != qualifiers(f.Params[i]->Modifiers))
                    Fail(f.Params[i]->Pos, "modifiers on parameter " + std::to_string(i + 1) +
                                               " differ between declaration and definition");
            // Calls checked earlier hold a pointer to the prototype, and this link is how
            // DefinitionOf gets from there to the body.
            if (f.Body) prior->Definition = &f;
            // Prototype and definition must be written under one name or the output would declare
            // one function and define another.
            f.OutName = prior->OutName;
        } else {
            // main gets a fixed name. The first overload of another name keeps it if the output
            // allows, and later ones with other parameters get a numbered name: f(float) stays
            // `f`, while f(float2) is written as _sko and a number.
            f.OutName = f.Name == "main" ? std::string("_sk_user_main")
                                         : (overloads.empty() ? OutName(f.Name) : "_sko" + std::to_string(nextName_++));
        }
        // Comes after the name is chosen, because an empty list marks the first overload, and
        // before the body, so that calls in it can find this function.
        overloads.push_back(&f);
        if (!f.Body) return;

        current_ = &f;
        calls_ = &callCounts_[&f];
        // Each body is measured on its own, for a single call. Run weighs the bodies against each
        // other later, when the call lists are complete.
        multiplier_ = 1.0;
        f.Cost = 0.0;
        f.Size = 0.0;
        scopes_.emplace_back();
        for (auto& p : f.Params) Declare(*p);
        // No scope of its own for the body: it shares the one holding the parameters, so a local
        // that repeats a parameter's name is a redeclaration and not a hidden name.
        Block(*f.Body, false);
        // Measured after the body is checked, since it needs the trip counts from For and the
        // functions chosen by UserCall. Both calls also append to the expansion lists, so each
        // must run exactly once per body.
        f.Size = SizeOf(*f.Body, &f, true);
        f.CodeSize = SizeOf(*f.Body, &f, false);
        scopes_.pop_back();
        // Flow reads the labels that the check stored in static tests, so this too has to follow
        // Block.
        if (f.Return.Base != TBase::Void && !Flow(*f.Body).Return)
            Fail(f.Pos, "function '" + f.Name + "' can end without returning a value");
        current_ = nullptr;
        calls_ = nullptr;
    }

    // How a statement ends on every path, by SkSL's rule: a block ends at
    // its first statement that surely returns, breaks or continues; an `if`
    // returns when both branches do and breaks or continues when either may;
    // a loop is assumed to run at least once, so it returns when its body
    // does; a switch returns when it has a default and every case returns or
    // falls through into one that does, none breaking or continuing first.
    struct TFlow {
        // The three flags are independent, because an `if` may break on one branch and continue on
        // the other. With none set, control runs on into the next statement.
        bool Return = false, Break = false, Continue = false;
        bool Exits() const { return Return || Break || Continue; }
    };

    // Expects a statement that has been checked. It is static and reads nothing but the tree.
    static TFlow Flow(const TStmt& s)
    {
        switch (s.Kind) {
            case TStmtKind::Return:
                return {true, false, false};
            case TStmtKind::Break:
                return {false, true, false};
            case TStmtKind::Continue:
                return {false, false, true};
            case TStmtKind::Block:
                // The first statement that exits decides and what follows it is not looked at, so
                // `break; return x;` counts as a break and not as a return.
                for (const auto& b : s.Body)
                    if (const TFlow f = Flow(*b); f.Exits()) return f;
                return {};
            case TStmtKind::If: {
                if (s.Static) {  // only the branch taken is compiled
                    // Label holds 1 or 0 here, the value of the constant test as stored by
                    // Statement. A false test without an else leaves nothing to run.
                    const TStmt* taken = s.Label ? s.Then.get() : s.Else.get();
                    return taken ? Flow(*taken) : TFlow{};
                }
                const TFlow a = Flow(*s.Then);
                const TFlow b = s.Else ? Flow(*s.Else) : TFlow{};
                // In `if (b) return x;` the missing else counts as running on, so Return is false.
                // With `if (b) return x; else break;` Return is false and Break is true.
                return {a.Return && b.Return, a.Break || b.Break, a.Continue || b.Continue};
            }
            case TStmtKind::For:
                // A break or continue belongs to this loop and is not passed on. It still matters,
                // because a body that reaches one before its return has Return false.
                return {Flow(*s.Then).Return, false, false};
            case TStmtKind::Switch: {
                if (s.Static) {  // runs from the case selected (or the default) on
                    // Body.size() stands for no case found. The first loop looks for the matching
                    // label, and the second takes the default only if there was none. Testing
                    // Value keeps the default, whose Label stays 0, from being taken for `case 0`.
                    size_t from = s.Body.size();
                    for (size_t i = 0; i < s.Body.size(); ++i)
                        if (s.Body[i]->Value && s.Body[i]->Label == s.Label) from = std::min(from, i);
                    for (size_t i = 0; i < s.Body.size() && from == s.Body.size(); ++i)
                        if (!s.Body[i]->Value) from = i;
                    for (size_t i = from; i < s.Body.size(); ++i) {
                        const TFlow f = Flow(*s.Body[i]);
                        // Cases fall through until one exits. A break leaves the switch and
                        // nothing more, so it is reported as not returning, and the code after the
                        // switch decides.
                        if (f.Exits()) return {f.Return, false, false};
                    }
                    return {};
                }
                bool hasDefault = false, lastReturns = false;
                for (const auto& c : s.Body) {
                    const TFlow f = Flow(*c);
                    if (f.Break || f.Continue) return {};
                    hasDefault = hasDefault || !c->Value;
                    // Overwritten by each case, so the last one counts. An empty `case 0:` before
                    // a default that returns is fine, since it falls into it, while a last case
                    // without a return lets control out of the switch.
                    lastReturns = f.Return;
                }
                return {hasDefault && lastReturns, false, false};
            }
            case TStmtKind::Case:
                for (const auto& b : s.Body)
                    if (const TFlow f = Flow(*b); f.Exits()) return f;
                return {};
            default:
                return {};
        }
    }

    // Definition of a function named by a call (a prototype's body).
    static TFunction* DefinitionOf(TFunction* f) { return f->Body ? f : f->Definition; }

    void Recursion()
    {
        // Depth-first walk along the calls. Meeting a function in state 1 means it is still on the
        // path that led here: if f calls g and g calls f, the visit of g finds f in state 1.
        std::map<TFunction*, int> state;  // 1: on the path, 2: done
        std::function<void(TFunction*)> visit = [&](TFunction* f) {
            state[f] = 1;
            for (auto& [callee, n] : callCounts_[f]) {
                TFunction* d = DefinitionOf(callee);
                if (!d) continue;
                if (state[d] == 1)
                    Fail(d->Pos, "function '" + d->Name + "' calls itself (directly or through other functions); recursion is not allowed");
                if (state[d] == 0) visit(d);
            }
            state[f] = 2;
        };
        // Starts from the functions with a body, whether or not main reaches them, so recursion in
        // unused code is refused as well.
        for (auto& [name, list] : functions_)
            for (TFunction* f : list)
                if (f->Body && state[f] == 0) visit(f);
    }

    // SkSL's bound on nested calls: no chain of calls holds more than
    // MaxCallDepth functions (the program is free of recursion by now).
    void CallDepth()
    {
        // depth is the number of functions on the longest chain that starts at f: 1 when it calls
        // none, 3 for main calling f calling g. Kept per function, so a callee shared by many
        // callers is measured once.
        std::map<TFunction*, int> depth;
        std::function<int(TFunction*)> of = [&](TFunction* f) {
            if (auto it = depth.find(f); it != depth.end()) return it->second;
            int d = 1;
            for (auto& [callee, n] : callCounts_[f])
                if (TFunction* c = DefinitionOf(callee)) d = std::max(d, 1 + of(c));
            depth[f] = d;
            return d;
        };
        // Goes by the text and not by the name-sorted map, so the function reported is the first
        // one in the source that is too deep.
        for (TGlobal& g : tree_.Globals) {
            TFunction* f = g.Function.get();
            if (!f || !f->Body || of(f) <= limits_.MaxCallDepth) continue;
            std::vector<TFunction*> chain{f};
            // Builds an example for the message, one function longer than the limit. Stepping to a
            // callee exactly one level shallower works each time, because a depth is one more than
            // that of the deepest callee. The error is placed at the function that goes past the
            // limit.
            while (static_cast<int>(chain.size()) <= limits_.MaxCallDepth)
                for (auto& [callee, n] : callCounts_[chain.back()])
                    if (TFunction* c = DefinitionOf(callee); c && depth[c] == depth[chain.back()] - 1) {
                        chain.push_back(c);
                        break;
                    }
            std::string names;
            for (TFunction* c : chain) names += (names.empty() ? "" : " -> ") + c->Name;
            Fail(chain.back()->Pos, "exceeded max function call depth: " + names);
        }
    }

    // The program's size (TLimits::MaxProgramSize) as SkSL counts it: every
    // expression node one, every statement but a declaration, an expression
    // statement and a loop one, a loop's condition, step and body once per
    // iteration, a call the size of its function (recorded with its number
    // of copies in `expansions_`). A matrix product counts its
    // multiplications and an inverse its arithmetic, which the driver
    // expands. With unrollAll false it is the code the driver compiles: it
    // unrolls a loop of at most kUnrolledTrips iterations whose unrolled
    // body stays within kUnrolledSize and keeps any other loop once.
    static constexpr long long kUnrolledTrips = 32;
    // In the units of SizeOf, for the body with its condition and step, times the iterations.
    static constexpr double kUnrolledSize = 1024.0;

    double SizeOf(const TExpr& e, TFunction* f, bool unrollAll)
    {
        // A user call counts nothing itself, though its arguments do. The size of the callee is
        // added by Expanded.
        double n = e.Kind == TExprKind::UserCall ? 0.0 : 1.0;
        if (e.Kind == TExprKind::Binary && e.Args.size() == 2 && e.Args[0]->Type.IsMatrix() &&
            (e.Text == "*" || e.Text == "*=") && !e.Args[1]->Type.IsScalar())
            n = static_cast<double>(e.Type.Slots() * e.Args[0]->Type.Cols);
        if (e.Kind == TExprKind::Intrinsic && e.Text == "inverse" && !e.Args.empty()) {
            const double side = e.Args[0]->Type.Cols;
            // For a 4x4 matrix this adds 8 * 64 = 512 to the 1 of the node.
            n += 8.0 * side * side * side;
        }
        // Recorded as one copy. A loop around the call multiplies this number afterwards, in the
        // overload for statements.
        if (e.Kind == TExprKind::UserCall && e.Fn) (unrollAll ? expansions_ : codeExpansions_)[f].push_back({e.Fn, 1.0});
        for (const auto& a : e.Args) n += SizeOf(*a, f, unrollAll);
        return n;
    }

    double SizeOf(const TStmt& s, TFunction* f, bool unrollAll)
    {
        const bool counted = s.Kind != TStmtKind::Decl && s.Kind != TStmtKind::Expr && s.Kind != TStmtKind::Empty &&
                             s.Kind != TStmtKind::For;
        // Parts that run once are added to n: nested statements, initial values, the value and the
        // else branch. What a loop repeats is gathered in `body` further down, together with the
        // condition and first branch of an `if`, which are not multiplied.
        double n = counted ? 1.0 : 0.0;
        for (const auto& b : s.Body) n += SizeOf(*b, f, unrollAll);
        for (const auto& v : s.Vars)
            if (v->Init) n += SizeOf(*v->Init, f, unrollAll);
        if (s.Init) n += SizeOf(*s.Init, f, unrollAll);
        // A case label is a constant in the switch and not work of its own, so it is left out.
        if (s.Value && s.Kind != TStmtKind::Case) n += SizeOf(*s.Value, f, unrollAll);
        if (s.Else) n += SizeOf(*s.Else, f, unrollAll);
        auto& calls = (unrollAll ? expansions_ : codeExpansions_)[f];
        // Calls recorded from here on come from the condition, the step and the body. Those of the
        // loop's initial statement are already in the list below this position and are not
        // multiplied.
        const size_t first = calls.size();
        double body = 0.0;
        for (const TExpr* e : {s.Cond.get(), s.Step.get()})
            if (e) body += SizeOf(*e, f, unrollAll);
        if (s.Then) body += SizeOf(*s.Then, f, unrollAll);
        if (s.Kind == TStmtKind::For) {
            const double trips = static_cast<double>(s.Trips);
            // A loop of 32 iterations with a body of 32 gives 1024 and is unrolled; with a body of
            // 33 it gives 1056 and is counted once. With unrollAll a loop of no iterations counts
            // nothing, whereas the other count keeps its body once.
            const bool unrolled = unrollAll || (s.Trips > 1 && s.Trips <= kUnrolledTrips && body * trips <= kUnrolledSize);
            if (unrolled) {
                body *= trips;
                // Runs from the inner loop outward, so the factors multiply: a call in a loop of 4
                // inside a loop of 3 ends with 12 copies.
                for (size_t i = first; i < calls.size(); ++i) calls[i].second *= trips;
            }
        }
        return n + body;
    }

    // A function's measure with its calls expanded: each call weighs the
    // callee's whole measure times its copies (or runs).
    double Expanded(TFunction* f, double TFunction::*own, std::map<TFunction*, std::vector<std::pair<TFunction*, double>>>& calls)
    {
        // Remembers finished functions. Without it a program in which each function calls the next
        // one twice would take time that doubles with each level.
        std::map<TFunction*, double> memo;
        std::function<double(TFunction*)> total = [&](TFunction* g) -> double {
            if (auto it = memo.find(g); it != memo.end()) return it->second;
            double c = g->*own;
            // A function of 10 that calls another of 5 four times comes to 10 + 4 * 5 = 30. The
            // sums are doubles because expansion can go far beyond the integer range; CountText
            // takes care of that in messages.
            for (auto& [callee, n] : calls[g])
                if (TFunction* d = DefinitionOf(callee)) c += n * total(d);
            memo[g] = c;
            return c;
        };
        return total(f);
    }

    // The work per pixel: a statement counts one, and what it computes
    // counts besides (Work): the components of an intrinsic's widest value,
    // the multiplications of a matrix product, an inverse's arithmetic.
    void Count() { current_->Cost += multiplier_; }
    void Work(double ops)
    {
        // Initial values of globals are checked outside a function and count nothing.
        if (current_) current_->Cost += multiplier_ * ops;
    }
    void WorkOfProduct(const TExpr& e)
    {
        const TType& a = e.Args[0]->Type;
        const TType& b = e.Args[1]->Type;
        if (!a.IsMatrix() && !b.IsMatrix()) return;
        // Two 3x3 matrices give 9 * 3 = 27, and a 4x4 matrix with a vector gives 16, the larger of
        // 16 and 4. Values without a matrix returned above: the statement's own count stands for
        // them.
        Work(a.IsMatrix() && b.IsMatrix() ? static_cast<double>(a.Slots() * b.Cols) : static_cast<double>(std::max(a.Slots(), b.Slots())));
    }

    void Block(TStmt& b, bool scope)
    {
        if (scope) scopes_.emplace_back();
        // The statements are visited through references to their owning pointers and are changed
        // in place; the list itself keeps its length and order.
        for (auto& s : b.Body) Statement(*s);
        if (scope) scopes_.pop_back();
    }

    void Statement(TStmt& s)
    {
        // A block is free, so putting braces around statements does not change the cost. A loop's
        // own statement counts once, at the multiplier outside it.
        if (s.Kind != TStmtKind::Block) Count();
        switch (s.Kind) {
            case TStmtKind::Block:
                Block(s, true);
                return;
            case TStmtKind::Decl:
                for (auto& v : s.Vars) LocalVar(*v);
                return;
            case TStmtKind::Expr:
                // Lets Binary tell `(b ? x : y) = f();` as a whole statement from the same
                // assignment inside a larger expression, where the output may not repeat f().
                statementValue_ = s.Value.get();
                Expr(*s.Value);
                statementValue_ = nullptr;
                return;
            case TStmtKind::If:
                Expr(*s.Cond);
                s.Cond = Coerce(std::move(s.Cond), Scalar(TBase::Bool));
                if (s.Static) {
                    const auto v = ConstValue(*s.Cond);
                    if (!v || !s.Cond->Const) Fail(s.Cond->Pos, "static if has non-static test");
                    // Stored as 1 or 0 for Flow, which follows only the branch taken.
                    s.Label = *v != 0.0;
                }
                // Both branches are checked and counted even if the test is static, so the one
                // left out must be valid code too.
                Scoped(*s.Then);
                if (s.Else) Scoped(*s.Else);
                return;
            case TStmtKind::Switch:
                Switch(s);
                return;
            case TStmtKind::Case:
                return;  // checked by Switch
            case TStmtKind::For:
                For(s);
                return;
            case TStmtKind::While:
                // Fail does not come back, which is why this case and the others that end in it
                // need no return of their own.
                Fail(s.Pos, "'while' loops are not allowed in a shader; use a 'for' loop with a constant start, bound and step");
            case TStmtKind::Do:
                Fail(s.Pos, "'do' loops are not allowed in a shader; use a 'for' loop with a constant start, bound and step");
            case TStmtKind::Return:
                if (!s.Value) {
                    if (current_->Return.Base != TBase::Void)
                        Fail(s.Pos, "function '" + current_->Name + "' must return a value of type '" +
                                        TypeName(current_->Return) + "'");
                    return;
                }
                if (current_->Return.Base == TBase::Void)
                    Fail(s.Value->Pos, "function '" + current_->Name + "' returns no value");
                Expr(*s.Value);
                // The written value takes on the function's return type, so `return 1;` in a float
                // function becomes 1.0, and `return i;` with an int variable is an error.
                s.Value = Coerce(std::move(s.Value), current_->Return);
                return;
            case TStmtKind::Break:
                if (loopDepth_ == 0 && switchDepth_ == 0) Fail(s.Pos, "'break' is only allowed inside a loop or a switch");
                return;
            case TStmtKind::Continue:
                if (loopDepth_ == 0) Fail(s.Pos, "'continue' is only allowed inside a loop");
                return;
            case TStmtKind::Discard:
                Fail(s.Pos, "discard statement is only permitted in fragment shaders");
            case TStmtKind::Empty:
                return;
        }
    }

    // The value is an int; each label a constant integer, none twice; the
    // cases share one scope (a declaration in one case is seen by the next).
    void Switch(TStmt& s)
    {
        Expr(*s.Cond);
        // Nothing converts to int, so this accepts an int and refuses the rest, bool and float
        // included.
        s.Cond = Coerce(std::move(s.Cond), Scalar(TBase::Int));
        if (s.Static) {
            const auto v = ConstValue(*s.Cond);
            if (!v || !s.Cond->Const) Fail(s.Cond->Pos, "static switch has non-static test");
            // Flow compares this with the labels of the cases to find where a static switch
            // starts.
            s.Label = static_cast<long long>(*v);
        }
        // One level for the whole switch. The loop below checks the statements of a case directly
        // instead of through Block, which would open a level per case.
        scopes_.emplace_back();
        ++switchDepth_;
        // a continue in a case belongs to a loop around the switch, if any
        std::set<long long> labels;
        bool hasDefault = false;
        for (auto& c : s.Body) {
            if (c->Value) {
                Expr(*c->Value);
                const auto v = c->Value->Type.Base == TBase::Int && c->Value->Type.IsScalar() && c->Value->Const
                                   ? ConstValue(*c->Value)
                                   : std::nullopt;
                if (!v) Fail(c->Value->Pos, "case value must be a constant integer");
                c->Label = static_cast<long long>(*v);
                // Compared after folding, so `case 2:` and `case 1 + 1:` clash.
                if (!labels.insert(c->Label).second) Fail(c->Pos, "duplicate case value '" + std::to_string(c->Label) + "'");
            } else {
                if (hasDefault) Fail(c->Pos, "duplicate default case");
                hasDefault = true;
            }
            for (auto& b : c->Body) {
                Statement(*b);
                // Starts as unconditional and outside a loop: a break at the top of a case is the
                // normal way out and passes.
                if (s.Static) NoConditionalExit(*b, false, false);
            }
        }
        --switchDepth_;
        scopes_.pop_back();
    }

    // A static switch keeps the statements of the case it selects, which
    // must leave it unconditionally if at all: no break, continue or return
    // under an `if` (loops and switches inside keep their own breaks and
    // continues).
    static void NoConditionalExit(const TStmt& s, bool conditional, bool inLoop)
    {
        // A return leaves the switch from inside a nested loop as well, so it counts at whatever
        // depth, while break and continue stop counting once inLoop is set.
        const bool exit = s.Kind == TStmtKind::Return ||
                          (!inLoop && (s.Kind == TStmtKind::Break || s.Kind == TStmtKind::Continue));
        if (exit && conditional) Fail(s.Pos, "static switch contains non-static conditional exit");
        const bool loop = inLoop || s.Kind == TStmtKind::For || s.Kind == TStmtKind::Switch;
        // A plain block is missing from the list: `{ break; }` is as unconditional as `break;`,
        // whereas the same break under an `if` is refused.
        const bool cond = conditional || s.Kind == TStmtKind::If || s.Kind == TStmtKind::For || s.Kind == TStmtKind::Switch;
        for (const auto& b : s.Body) NoConditionalExit(*b, cond, loop);
        for (const TStmt* b : {s.Then.get(), s.Else.get()})
            if (b) NoConditionalExit(*b, cond, loop);
    }

    void Scoped(TStmt& s)
    {
        // Gives a branch or a loop body a scope even without braces, so a declaration standing
        // alone there does not leak out. For a loop this level lies inside the one of the index,
        // so the body may declare a variable of the index's name.
        scopes_.emplace_back();
        Statement(s);
        scopes_.pop_back();
    }

    void LocalVar(TVarDecl& v)
    {
        // The same order as for globals: type, modifiers, value, name.
        v.Type = Resolve(v.TypeRef, v.ArraySize.get());
        if (v.Modifiers & ~(ModConst | ModPrecision)) Fail(v.Pos, "a local variable takes no modifier but 'const'");
        CheckPrecision(v.Modifiers, v.Type, v.Pos);
        if (v.Type.Base == TBase::Void) Fail(v.Pos, "a variable cannot be of type 'void'");
        if (v.Type.Base == TBase::Shader) Fail(v.Pos, "a shader must be declared 'uniform'");
        if (v.Init) {
            NoArrayInitializer(v);
            Expr(*v.Init);
            v.Init = Coerce(std::move(v.Init), v.Type);
            // A local without `const` may start from any value of the right type; only a constant
            // must be computable.
            if ((v.Modifiers & ModConst) && !v.Init->Const)
                Fail(v.Init->Pos, "'const' variable '" + v.Name + "' needs a constant initial value");
            // Only constants need the flag, since it decides whether `const` can be written.
            // Folded also reads it when another constant is built from this one.
            v.RuntimeInit = (v.Modifiers & ModConst) && !Folded(*v.Init);
        } else if (v.Modifiers & ModConst) {
            Fail(v.Pos, "'const' variable '" + v.Name + "' needs an initial value");
        }
        SetConst(v);
        Declare(v);
    }

    // for (T i = start; i op bound; step): all constant, the index untouched
    // by the body; the number of iterations is computed here.
    void For(TStmt& s)
    {
        const char* form = "a loop must have the form 'for (int i = start; i < bound; i++)' with constant start, bound and step";
        // The index lives in a scope of its own, which stays open for the condition, the step and
        // the body and is popped at the end.
        scopes_.emplace_back();
        // `int i = 0, j = 0` has two variables and is refused, as is a loop that uses an index
        // declared earlier.
        if (!s.Init || s.Init->Kind != TStmtKind::Decl || s.Init->Vars.size() != 1) Fail(s.Pos, form);
        TVarDecl& index = *s.Init->Vars[0];
        LocalVar(index);
        // Float indices are allowed. The initial value is required because the count below starts
        // from it.
        if (!index.Type.IsScalar() || !index.Type.IsNumeric() || !index.Init) Fail(index.Pos, form);
        const auto start = ConstValue(*index.Init);
        if (!start) Fail(index.Init->Pos, "the loop's start value must be a constant expression");
        if (!s.Cond) Fail(s.Pos, "the loop needs a condition with a constant bound");
        Expr(*s.Cond);
        TExpr& c = *s.Cond;
        static const std::set<std::string> rel{"<", "<=", ">", ">=", "==", "!="};
        // The index must stand on the left, so `10 > i` is refused even though it means the same.
        // Comparing Var with the declaration, and not the text, makes sure it is this loop's
        // index.
        if (c.Kind != TExprKind::Binary || !rel.count(c.Text) || c.Args[0]->Kind != TExprKind::Name ||
            c.Args[0]->Var != &index)
            Fail(c.Pos, "the loop condition must compare the loop index with a constant");
        // Read after Expr has converted the operands, so for a float index a bound written as 10
        // is already 10.0.
        const auto bound = ConstValue(*c.Args[1]);
        if (!bound) Fail(c.Args[1]->Pos, "the loop bound must be a constant expression");
        if (!s.Step) Fail(s.Pos, "the loop needs a step ('i++', 'i--', 'i += c' or 'i -= c')");
        Expr(*s.Step);
        TExpr& st = *s.Step;
        double step = 0.0;
        // Accepts `i++` and `++i` alike; the value of the step expression is not used, so they are
        // the same here.
        if ((st.Kind == TExprKind::Postfix || st.Kind == TExprKind::Unary) && (st.Text == "++" || st.Text == "--") &&
            st.Args[0]->Kind == TExprKind::Name && st.Args[0]->Var == &index) {
            step = st.Text == "++" ? 1.0 : -1.0;
        } else if (st.Kind == TExprKind::Binary && (st.Text == "+=" || st.Text == "-=") &&
                   st.Args[0]->Kind == TExprKind::Name && st.Args[0]->Var == &index) {
            const auto v = ConstValue(*st.Args[1]);
            if (!v) Fail(st.Args[1]->Pos, "the loop step must be a constant expression");
            // A subtraction is turned into a negative step, so the count below only has to add.
            step = st.Text == "+=" ? *v : -*v;
        } else {
            Fail(st.Pos, "the loop step must be 'i++', 'i--', 'i += c' or 'i -= c' on the loop index");
        }
        const bool isInt = index.Type.Base == TBase::Int;
        long long trips = 0;
        {
            // The count is found by running the loop on its constants and not by a formula, which
            // also covers `!=`, fractional steps and ints that wrap around. From 0 below 10 in
            // steps of 3, i takes 0, 3, 6 and 9: four trips.
            const auto holds = [&](double i) {
                if (c.Text == "<") return i < *bound;
                if (c.Text == "<=") return i <= *bound;
                if (c.Text == ">") return i > *bound;
                if (c.Text == ">=") return i >= *bound;
                if (c.Text == "==") return i == *bound;
                return i != *bound;
            };
            double i = *start;
            while (holds(i)) {
                // Exactly MaxLoopTrips iterations are allowed and one more is refused. A loop that
                // does not end, such as one with a step of 0, stops here as well.
                if (++trips > limits_.MaxLoopTrips)
                    Fail(s.Pos, "loop must guarantee termination in fewer than " + std::to_string(limits_.MaxLoopTrips + 1) +
                                    " iterations");
                // A float index is rounded after each addition, as a float variable would be.
                // Adding in double would drift differently and could count one trip too many or
                // too few near the bound.
                i = isInt ? WrapInt(i + step) : static_cast<double>(ToFloat(static_cast<double>(ToFloat(i)) + ToFloat(step)));
            }
        }
        s.Trips = trips;
        // Set only now, after the step was checked: `i++` passes through CheckAssignable, which
        // refuses to change a variable marked as a loop index. From here to the end of the body an
        // assignment to it is an error.
        index.LoopIndex = true;
        loopIndices_.push_back(&index);
        // Restored after the body, so statements behind the loop count at the outer rate again.
        const double saved = multiplier_;
        multiplier_ *= static_cast<double>(trips);  // a loop that never runs costs nothing inside
        ++loopDepth_;
        Scoped(*s.Then);
        --loopDepth_;
        multiplier_ = saved;
        loopIndices_.pop_back();
        scopes_.pop_back();
    }

    // ----- expressions -----

    TExprPtr Coerce(TExprPtr e, const TType& to)
    {
        // Takes the expression over and returns the one to use in its place. A cost of 0 returns
        // it untouched, 1 only relabels its type, and 2, an int literal for a floating-point
        // target, rewrites it below.
        const int cost = ConversionCost(*e, to);
        if (cost < 0)
            Fail(e->Pos, "expected '" + TypeName(to) + "', but found '" + TypeName(e->Type) + "'");
        if (cost == 0) return e;
        if (cost == 1) {
            e->Type = to;  // half and float are written alike
            return e;
        }
        // An int literal (`-1`, `2 * 3` too, folded as ints) is written as
        // one float literal.
        if (const auto v = ConstValue(*e)) {
            // The node is reused: `2 * 3` for a float parameter becomes the single literal 6.0 and
            // its operands are dropped. The arithmetic was done in ints, so `7 / 2` becomes 3.0
            // and not 3.5.
            e->Kind = TExprKind::FloatLit;
            e->Text = FloatText(*v);
            e->Type = to;
            e->Args.clear();
            return e;
        }
        auto c = std::make_unique<TExpr>();
        c->Kind = TExprKind::Convert;
        c->Pos = e->Pos;
        c->Type = to;
        c->Const = e->Const;
        c->Args.push_back(std::move(e));
        return c;
    }

    // Value of a checked scalar expression, or none if it is not constant or cannot be folded.
    // Ints, floats and bools all travel as double: a 32-bit int is exact in it, and a bool is 0 or
    // 1. ConstSlot does the same for one component of a larger value, and the two call each other.
    std::optional<double> ConstValue(const TExpr& e)
    {
        const auto intOf = WrapInt;
        switch (e.Kind) {
            case TExprKind::IntLit:
            case TExprKind::FloatLit: {
                // Base 0 follows the prefix: `0x10` is 16 and `010` is 8. Expr has checked the
                // range of literals from the source, so stoll does not throw here.
                if (e.Kind == TExprKind::IntLit) return static_cast<double>(std::stoll(e.Text, nullptr, 0));
                // Read as a float and widened, so 0.1 has the value a float variable would hold
                // and not the closer double.
                return static_cast<double>(std::strtof(e.Text.c_str(), nullptr));
            }
            case TExprKind::BoolLit:
                return e.Text == "true" ? 1.0 : 0.0;
            case TExprKind::Name:
                // SetConst stored this for scalar constants when they were declared, so a chain of
                // constants is not followed again.
                if (e.Var && e.Var->HasConstValue) return e.Var->ConstValue;
                return std::nullopt;
            case TExprKind::Convert:
                return ConstValue(*e.Args[0]);
            case TExprKind::Swizzle:
            case TExprKind::Index:
            case TExprKind::Field:
                // a component of a constant vector, a field of a constant struct
                if (!e.Const || !e.Type.IsScalar()) return std::nullopt;
                return ConstSlot(e, 0);
            case TExprKind::Construct:
                if (e.Type.IsScalar() && e.Args.size() == 1) {
                    auto v = ConstValue(*e.Args[0]);
                    if (!v) return v;
                    // int(2.7) is 2 and int(-2.7) is -2. For a bool target, 0.5 counts as true,
                    // since anything other than zero does.
                    if (e.Type.Base == TBase::Int) return std::trunc(*v);
                    if (e.Type.Base == TBase::Bool) return *v != 0.0 ? 1.0 : 0.0;
                    return v;
                }
                return std::nullopt;
            case TExprKind::Unary: {
                auto v = ConstValue(*e.Args[0]);
                if (!v) return v;
                // Negating the smallest int wraps back to itself through WrapInt; a float only
                // changes its sign.
                if (e.Text == "-") return e.Type.Base == TBase::Int ? intOf(-*v) : -*v;
                if (e.Text == "+") return v;
                if (e.Text == "!") return *v == 0.0 ? 1.0 : 0.0;
                return std::nullopt;
            }
            case TExprKind::Ternary: {
                auto c = ConstValue(*e.Args[0]);
                if (!c) return c;
                // Only the arm taken needs a value; the other one may be something that does not
                // fold.
                return ConstValue(*e.Args[*c != 0.0 ? 1 : 2]);
            }
            case TExprKind::Binary: {
                if (!e.Type.IsScalar()) return std::nullopt;
                // Both sides are folded before the operator is looked at, so `false && x` has no
                // value when x has none.
                auto a = ConstValue(*e.Args[0]);
                auto b = ConstValue(*e.Args[1]);
                if (!a || !b) return std::nullopt;
                // Arith has given both operands one base by now, so the left one speaks for both.
                // This makes 7 / 2 fold to 3 and 7.0 / 2.0 to 3.5.
                const bool isInt = e.Args[0]->Type.Base == TBase::Int;
                const std::string& op = e.Text;
                if (op == "+" || op == "-" || op == "*" || op == "/" || op == "%") return FoldArithmetic(op, *a, *b, isInt);
                if (op == "<") return *a < *b ? 1.0 : 0.0;
                if (op == "<=") return *a <= *b ? 1.0 : 0.0;
                if (op == ">") return *a > *b ? 1.0 : 0.0;
                if (op == ">=") return *a >= *b ? 1.0 : 0.0;
                if (op == "==") return *a == *b ? 1.0 : 0.0;
                if (op == "!=") return *a != *b ? 1.0 : 0.0;
                if (op == "&&") return (*a != 0.0 && *b != 0.0) ? 1.0 : 0.0;
                if (op == "||") return (*a != 0.0 || *b != 0.0) ? 1.0 : 0.0;
                if (op == "^^") return ((*a != 0.0) != (*b != 0.0)) ? 1.0 : 0.0;
                return std::nullopt;
            }
            case TExprKind::Intrinsic:
                // IntrinsicCall leaves Const unset for calls that must not be folded, such as
                // saturate.
                return e.Const ? FoldIntrinsic(e, 0) : std::nullopt;
            default:
                return std::nullopt;
        }
    }

    // Component k of a constant intrinsic call.
    std::optional<double> FoldIntrinsic(const TExpr& e, int k)
    {
        const std::string& f = e.Text;
        // A scalar argument serves for whichever component is asked: component 2 of clamp(v, 0.0,
        // 1.0) uses v's third value with the same two bounds.
        const auto arg = [&](const TExpr& a, int i) { return a.Type.IsScalar() ? ConstValue(a) : ConstSlot(a, i); };
        // These turn whole vectors into one number, so k plays no part. For length(float2(3, 4))
        // the sum is 9 + 16 = 25 and the root 5. The sum is kept in double and rounded once at the
        // end.
        if (f == "length" || f == "distance" || f == "dot") {
            const TExpr& a = *e.Args[0];
            double sum = 0.0;
            for (int i = 0; i < a.Type.Slots(); ++i) {
                auto x = arg(a, i);
                std::optional<double> y = f == "length" ? x : arg(*e.Args[1], i);
                if (!x || !y) return std::nullopt;
                sum += f == "dot" ? *x * *y : f == "length" ? *x * *x : (*x - *y) * (*x - *y);
            }
            return static_cast<double>(ToFloat(f == "dot" ? sum : std::sqrt(sum)));
        }
        if (f == "any" || f == "all") {
            const TExpr& a = *e.Args[0];
            bool any = false, all = true;
            // Goes through the whole vector even when one component already decides, so an unknown
            // component leaves the call without a value.
            for (int i = 0; i < a.Type.Slots(); ++i) {
                const auto x = arg(a, i);
                if (!x) return std::nullopt;
                any = any || *x != 0.0;
                all = all && *x != 0.0;
            }
            return (f == "any" ? any : all) ? 1.0 : 0.0;
        }
        if (f == "not") {
            const auto x = arg(*e.Args[0], k);
            return x ? std::optional<double>(*x == 0.0 ? 1.0 : 0.0) : std::nullopt;
        }
        static const std::map<std::string, std::function<bool(double, double)>> compare = {
            {"lessThan", std::less<double>()},          {"lessThanEqual", std::less_equal<double>()},
            {"greaterThan", std::greater<double>()},    {"greaterThanEqual", std::greater_equal<double>()},
            {"equal", std::equal_to<double>()},         {"notEqual", std::not_equal_to<double>()}};
        // The comparisons work per component and give 1 or 0: lessThan(float2(1, 5), float2(3, 3))
        // is 1 for k = 0 and 0 for k = 1.
        if (auto c = compare.find(f); c != compare.end()) {
            const auto x = arg(*e.Args[0], k), y = arg(*e.Args[1], k);
            if (!x || !y) return std::nullopt;
            return c->second(*x, *y) ? 1.0 : 0.0;
        }
        // Collects component k of each argument, so for max(float2(1, 5), 3.0) and k = 1 the list
        // is 5 and 3, and the answer 5.
        std::vector<double> x;
        for (const auto& a : e.Args) {
            const auto v = arg(*a, k);
            if (!v) return std::nullopt;
            x.push_back(*v);
        }
        return FoldComponentwise(f, x);
    }

    // The struct value a constant expression of struct type stands for.
    const TExpr* ConstStruct(const TExpr& e)
    {
        // Follows constants and field selections back to the constructor call, whose arguments are
        // the field values. Other forms, a '?:' among them, give null, and the caller then has no
        // value.
        if (e.Kind == TExprKind::Construct) return &e;
        if (e.Kind == TExprKind::Name && e.Var && (e.Var->Modifiers & ModConst) && e.Var->Init) return ConstStruct(*e.Var->Init);
        if (e.Kind == TExprKind::Field && e.Var) {
            const TExpr* whole = ConstStruct(*e.Args[0]);
            if (!whole) return nullptr;
            // Call puts the constructor's arguments in the order of the fields, so the field's
            // index is the argument's index too.
            return ConstStruct(*whole->Args[FieldIndex(e)]);
        }
        return nullptr;
    }

    static size_t FieldIndex(const TExpr& field)
    {
        // The comparison is by address: Field stored the declaration it found in this same struct,
        // so the search meets it.
        const auto& fields = field.Args[0]->Type.Struct->Fields;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].get() == field.Var) return i;
        return 0;
    }

    // Component k of a constant scalar, vector or matrix expression (a
    // matrix column by column).
    std::optional<double> ConstSlot(const TExpr& e, int k)
    {
        // The range test also covers a k that a caller computed from an index. Slots run down the
        // columns: in a 3x3 matrix, k = 4 is row 1 of column 1, counting from 0.
        if (!e.Const || e.Type.ArraySize || e.Type.Base == TBase::Struct || k < 0 || k >= e.Type.Slots()) return std::nullopt;
        // The parts of a constructor can have another base than the result, so each is brought to
        // it: int2(1.7, 2.2) gives 1 and 2.
        const auto as = [&](std::optional<double> v) -> std::optional<double> {
            if (!v) return v;
            if (e.Type.Base == TBase::Int) return std::trunc(*v);
            if (e.Type.Base == TBase::Bool) return *v != 0.0 ? 1.0 : 0.0;
            return v;
        };
        switch (e.Kind) {
            case TExprKind::Name: {
                // An initial value alone is not enough: a variable without `const` can have been
                // assigned since.
                if (!e.Var || !(e.Var->Modifiers & ModConst) || !e.Var->Init) return std::nullopt;
                // remembered: constants built from constants are read once each
                const auto key = std::make_pair(static_cast<const TVarDecl*>(e.Var), k);
                if (auto it = constSlots_.find(key); it != constSlots_.end()) return it->second;
                const auto v = ConstSlot(*e.Var->Init, k);
                constSlots_[key] = v;
                return v;
            }
            case TExprKind::Convert:
                return as(ConstSlot(*e.Args[0], k));
            case TExprKind::Swizzle: {
                // Swizzle has rewritten the text to xyzw, whichever letters were used. `v.b1` is
                // stored as `z1`, so k = 0 reads slot 2 of v and k = 1 is the constant 1.
                const char c = e.Text[static_cast<size_t>(k)];
                if (c == '0' || c == '1') return c == '0' ? 0.0 : 1.0;
                const TExpr& base = *e.Args[0];
                return base.Type.IsScalar() ? ConstValue(base) : ConstSlot(base, static_cast<int>(std::string("xyzw").find(c)));
            }
            case TExprKind::Index: {
                const TExpr& base = *e.Args[0];
                const auto i = ConstValue(*e.Args[1]);
                // Column i starts at slot i * Rows, so component 1 of m[2] in a 3x3 matrix is slot
                // 2 * 3 + 1 = 7. A vector element is a single slot, with a factor of 1 and k = 0.
                if (!i || !(base.Type.IsVector() || base.Type.IsMatrix())) return std::nullopt;
                // a matrix's column i
                return ConstSlot(base, static_cast<int>(*i) * (base.Type.IsMatrix() ? base.Type.Rows : 1) + k);
            }
            case TExprKind::Ternary: {
                const auto c = ConstValue(*e.Args[0]);
                if (!c) return std::nullopt;
                return ConstSlot(*e.Args[*c != 0.0 ? 1 : 2], k);
            }
            case TExprKind::Unary: {
                // UnaryOp has dropped a leading `+` by now, so apart from the minus only scalar
                // operators such as `!` remain.
                if (e.Text != "-") return e.Type.IsScalar() ? ConstValue(e) : std::nullopt;
                const auto v = ConstSlot(*e.Args[0], k);
                if (!v) return v;
                return e.Type.Base == TBase::Int ? WrapInt(-*v) : -*v;
            }
            case TExprKind::Binary: {
                // component by component: no matrix product
                const TExpr& a = *e.Args[0];
                const TExpr& b = *e.Args[1];
                const std::string& op = e.Text;
                if (op != "+" && op != "-" && op != "*" && op != "/") return e.Type.IsScalar() ? ConstValue(e) : std::nullopt;
                // In a product of two matrices, or of a matrix and a vector, one slot depends on
                // several others, so no value is given. A matrix times a scalar goes on, slot by
                // slot.
                if (op == "*" && (a.Type.IsMatrix() || b.Type.IsMatrix()) && !a.Type.IsScalar() && !b.Type.IsScalar())
                    return std::nullopt;
                // A scalar operand is used for each slot: in 2.0 * v, slot k is 2 times v's slot
                // k.
                const auto x = a.Type.IsScalar() ? ConstValue(a) : ConstSlot(a, k);
                const auto y = b.Type.IsScalar() ? ConstValue(b) : ConstSlot(b, k);
                if (!x || !y) return std::nullopt;
                return FoldArithmetic(op, *x, *y, a.Type.Base == TBase::Int);
            }
            case TExprKind::Intrinsic:
                return FoldIntrinsic(e, k);
            case TExprKind::Field: {
                const TExpr* whole = ConstStruct(*e.Args[0]);
                if (!whole) return std::nullopt;
                return ConstSlot(*whole->Args[FieldIndex(e)], k);
            }
            case TExprKind::Construct: {
                if (e.Type.Base == TBase::Struct) return std::nullopt;
                if (e.Type.IsMatrix() && e.Args.size() == 1) {
                    // a scalar on the diagonal; a matrix's columns and rows as
                    // far as they reach, the identity beyond
                    const TExpr& a = *e.Args[0];
                    // For a 3x3 matrix made from 2.0, k = 4 is column 1, row 1, and gives 2.0,
                    // while k = 1 is column 0, row 1, and gives 0.
                    const int col = k / e.Type.Rows, row = k % e.Type.Rows;
                    if (a.Type.IsScalar()) return col == row ? ConstValue(a) : std::optional<double>(0.0);
                    if (a.Type.IsMatrix()) {
                        // The source has a column length of its own, so the slot is computed anew.
                        // A 3x3 matrix made from a 2x2 one reads slot 1 * 2 + 1 = 3 for k = 4, and
                        // k = 8 lies outside the source and gives 1.
                        if (col < a.Type.Cols && row < a.Type.Rows) return ConstSlot(a, col * a.Type.Rows + row);
                        return col == row ? 1.0 : 0.0;
                    }
                }
                // A single scalar fills the whole vector, as in float3(0.5), so k does not matter.
                if (e.Args.size() == 1 && e.Args[0]->Type.IsScalar()) return as(ConstValue(*e.Args[0]));
                // The arguments lie end to end. In half4(c, 1.0) with a half3 c, k = 3 passes over
                // the three slots of c and takes the 1.0; k = 1 is slot 1 of c.
                int at = 0;
                for (const auto& a : e.Args) {
                    const int n = a->Type.Slots();
                    if (k < at + n) return as(a->Type.IsScalar() ? ConstValue(*a) : ConstSlot(*a, k - at));
                    at += n;
                }
                return std::nullopt;
            }
            default:
                return e.Type.IsScalar() ? ConstValue(e) : std::nullopt;
        }
    }

    static bool AllConst(const TExpr& e, size_t from = 0)
    {
        // Only the direct operands are asked, since each already carries the answer for its own
        // part of the tree. They must have been through Expr before.
        for (size_t i = from; i < e.Args.size(); ++i)
            if (!e.Args[i]->Const) return false;
        return true;
    }

    void Expr(TExpr& e)
    {
        // Checks one expression, operands before the operator, and fills in Type and Const. A node
        // may change its kind or be replaced by one of its operands, so a reference to an operand
        // taken before the call cannot be relied on afterwards.
        statementLevel_ = statementValue_ == &e;
        // Cleared before the operands are visited, so statementLevel_ becomes false for them.
        statementValue_ = nullptr;
        switch (e.Kind) {
            case TExprKind::IntLit: {
                long long v = 0;
                try {
                    size_t used = 0;
                    v = std::stoll(e.Text, &used, 0);
                } catch (...) {
                    // stoll throws when the text does not fit even 64 bits. A literal carries no
                    // sign, so -1 can stand for that failure and runs into the same error as a
                    // value that is too large.
                    v = -1;
                }
                // The minus of -2147483648 is an operator applied to 2147483648, which is beyond
                // the limit, so the smallest int cannot be written that way.
                if (v < 0 || v > 2147483647LL) Fail(e.Pos, "integer '" + e.Text + "' is out of range for type 'int'");
                e.Type = Scalar(TBase::Int);
                e.Const = true;
                return;
            }
            case TExprKind::FloatLit: {
                const float v = std::strtof(e.Text.c_str(), nullptr);
                // Too large a value reads as infinity: 1e39 is refused here instead of turning up
                // as infinity in later folding.
                if (!std::isfinite(v)) Fail(e.Pos, "floating-point value '" + e.Text + "' is out of range");
                e.Type = Scalar(TBase::Float);
                e.Const = true;
                return;
            }
            case TExprKind::BoolLit:
                e.Type = Scalar(TBase::Bool);
                e.Const = true;
                return;
            case TExprKind::Name:
                Name(e);
                return;
            case TExprKind::Binary:
                Binary(e);
                return;
            case TExprKind::Unary:
            case TExprKind::Postfix:
                UnaryOp(e);
                return;
            case TExprKind::Ternary: {
                for (auto& a : e.Args) Expr(*a);
                e.Args[0] = Coerce(std::move(e.Args[0]), Scalar(TBase::Bool));
                // In `b ? 1 : 2.0` the float cannot become an int but the literal 1 can become a
                // float, so the result is a float and the first arm turns into 1.0.
                TType t = Common(*e.Args[1], *e.Args[2], e.Pos, "?:");
                e.Args[1] = Coerce(std::move(e.Args[1]), t);
                e.Args[2] = Coerce(std::move(e.Args[2]), t);
                if (ContainsArray(t)) Fail(e.Pos, "ternary operator result may not be an array (or struct containing an array)");
                if (t.Base == TBase::Void || t.Base == TBase::Shader) Fail(e.Pos, "the branches of '?:' cannot be of type '" + TypeName(t) + "'");
                e.Type = t;
                e.Const = AllConst(e);
                // A constant test selects its branch, as SkSL folds it: an
                // int literal stays one (and converts to a float type).
                if (const auto c = e.Args[0]->Const ? ConstValue(*e.Args[0]) : std::nullopt) {
                    // Moved out to a local first: e owns the branch, and assigning from it
                    // directly would destroy the source in the middle of the move.
                    TExpr taken = std::move(*e.Args[*c != 0.0 ? 1 : 2]);
                    e = std::move(taken);
                }
                return;
            }
            case TExprKind::Call:
                Call(e);
                return;
            case TExprKind::Method:
                Method(e);
                return;
            case TExprKind::Index:
                Index(e);
                return;
            case TExprKind::Field:
                Field(e);
                return;
            default:
                return;  // already checked
        }
    }

    void Name(TExpr& e)
    {
        // Declare and Function refuse this name, so no declaration can hide it. Const stays false,
        // since the value differs from pixel to pixel.
        if (e.Text == "sk_FragCoord") {
            e.Kind = TExprKind::FragCoord;
            e.Type = Vec(TBase::Float, 4);
            result_.UsesFragCoord = true;
            return;
        }
        TVarDecl* v = Lookup(e.Text);
        if (!v) {
            // All ways through here end in an error; the tests only choose the message that fits
            // what the name really is.
            if (functions_.count(e.Text) || IsIntrinsicName(e.Text)) Fail(e.Pos, "'" + e.Text + "' is a function; call it with arguments");
            if (BuiltinType(e.Text) || structs_.count(e.Text)) Fail(e.Pos, "'" + e.Text + "' is a type, not a value");
            Fail(e.Pos, "unknown identifier '" + e.Text + "'");
        }
        e.Var = v;
        e.Type = v->Type;
        // A `const` parameter has the modifier but no initial value, so it can be used but does
        // not count as a constant expression.
        e.Const = (v->Modifiers & ModConst) && v->Init && v->Init->Const;
    }

    // The common type of two operands after SkSL's implicit conversions.
    TType Common(const TExpr& a, const TExpr& b, TPos pos, const std::string& op)
    {
        // toA is the cost of bringing b to the type of a. At equal cost the left type wins: a half
        // compared with a float is 1 either way and yields half. For `1 == x` with a float x, only
        // the literal can move, so the type is float.
        const int toA = ConversionCost(b, a.Type), toB = ConversionCost(a, b.Type);
        if (toA >= 0 && (toB < 0 || toA <= toB)) return a.Type;
        if (toB >= 0) return b.Type;
        Fail(pos, "type mismatch: '" + op + "' cannot operate on '" + TypeName(a.Type) + "', '" + TypeName(b.Type) + "'");
    }

    // Float base of two numeric operands (int when both are int).
    static TBase ArithBase(const TType& a, const TType& b)
    {
        // Float wins over half, and half over int, whichever side it is on.
        if (a.Base == TBase::Float || b.Base == TBase::Float) return TBase::Float;
        if (a.Base == TBase::Half || b.Base == TBase::Half) return TBase::Half;
        return TBase::Int;
    }

    void CheckAssignable(const TExpr& e)
    {
        // Walks from the target down to the variable at its root, so `c.xy`, `a[1]` and `s.f` are
        // judged by c, a and s. A target with no variable at its root, such as a literal or the
        // result of a call, falls through to the error at the end.
        switch (e.Kind) {
            case TExprKind::Name: {
                const TVarDecl* v = e.Var;
                if (v->Modifiers & ModUniform) Fail(e.Pos, "cannot assign to uniform '" + v->Name + "'");
                if (v->Modifiers & ModConst) Fail(e.Pos, "cannot modify 'const' variable '" + v->Name + "'");
                // The flag is set once the loop header is checked, so this concerns the body and
                // not the step.
                if (v->LoopIndex) Fail(e.Pos, "loop index '" + v->Name + "' cannot be modified inside the loop");
                return;
            }
            case TExprKind::Index:
            case TExprKind::Field:
                CheckAssignable(*e.Args[0]);
                return;
            case TExprKind::Swizzle: {
                std::set<char> seen;
                // `v.xx = w` would write one component twice with different values, and a 0 or 1
                // is no place to store to. Letters are compared after Swizzle has normalized them,
                // so `v.rr` is caught too.
                for (char c : e.Text)
                    if (c == '0' || c == '1' || !seen.insert(c).second)
                        Fail(e.Pos, "cannot assign to this swizzle (it repeats or has constant components)");
                CheckAssignable(*e.Args[0]);
                return;
            }
            case TExprKind::Convert:
                CheckAssignable(*e.Args[0]);
                return;
            case TExprKind::Ternary:  // `(b ? x : y) = v` assigns the arm taken
                // The arm is chosen at run time, so both must be assignable and of the very same
                // type, half and float not mixed.
                if (!SameType(e.Args[1]->Type, e.Args[2]->Type)) Fail(e.Pos, "cannot assign to this expression");
                CheckAssignable(*e.Args[1]);
                CheckAssignable(*e.Args[2]);
                return;
            default:
                Fail(e.Pos, "cannot assign to this expression");
        }
    }

    // A value the output may repeat for each arm of a '?:' target: a
    // constant or a variable.
    static bool SimpleValue(const TExpr& e)
    {
        if (e.Kind == TExprKind::Convert) return SimpleValue(*e.Args[0]);
        return e.Kind == TExprKind::IntLit || e.Kind == TExprKind::FloatLit || e.Kind == TExprKind::BoolLit ||
               e.Kind == TExprKind::Name;
    }

    // Result type of an arithmetic operator; the operands are converted.
    TType Arith(TExpr& e, const std::string& op)
    {
        // Brings both operands to one base and then derives the result from their shapes: linear
        // algebra for a product with a matrix, equal sizes otherwise, and a scalar with anything.
        // The references are to the owning pointers, because a conversion may put another node in
        // their place.
        TExprPtr& a = e.Args[0];
        TExprPtr& b = e.Args[1];
        const TType& ta = a->Type;
        const TType& tb = b->Type;
        auto mismatch = [&]() -> TType {
            Fail(e.Pos, "type mismatch: '" + op + "' cannot operate on '" + TypeName(ta) + "', '" + TypeName(tb) + "'");
        };
        if (!ta.IsNumeric() || !tb.IsNumeric()) mismatch();
        const TBase base = ArithBase(ta, tb);
        if (base == TBase::Int && op == "%") {
        } else if (op == "%") {
            Fail(e.Pos, "'%' applies to integers only; use mod() for floating-point values");
        }
        if ((ta.IsMatrix() || tb.IsMatrix()) && base == TBase::Int) mismatch();
        auto convert = [&](TExprPtr& x) {
            TType t = x->Type;
            // Only the base changes; the operand keeps its own shape, which is compared further
            // down. `2 * h` with a half h turns the literal into 2.0 of type half, while `i * 2.0`
            // with an int variable i is a mismatch.
            t.Base = base;
            if (x->Type.Base == TBase::Int && base != TBase::Int && !IsIntLiteral(*x)) mismatch();
            if (x->Type.Base == TBase::Int && base != TBase::Int) x = Coerce(std::move(x), t);
            else if (x->Type.Base != base) x->Type.Base = base;
        };
        convert(a);
        convert(b);
        // Read again here, since the conversions above have changed the types.
        const TType& A = a->Type;
        const TType& B = b->Type;
        if (A.IsMatrix() && B.IsMatrix()) {
            if (op == "*") {
                // The left columns must match the right rows, and the result has the right one's
                // columns and the left one's rows. Operators other than `*` work slot by slot and
                // need equal sizes.
                if (A.Cols != B.Rows) mismatch();
                return TType{base, B.Cols, A.Rows, 0, nullptr};
            }
            if (A.Cols != B.Cols || A.Rows != B.Rows) mismatch();
            return A;
        }
        if (A.IsMatrix() && B.IsVector()) {
            // A vector on the right must be as long as the matrix has columns, and the result is
            // as long as a column. Adding a vector to a matrix is refused.
            if (op != "*" || B.Rows != A.Cols) mismatch();
            return Vec(base, A.Rows);
        }
        if (A.IsVector() && B.IsMatrix()) {
            // On the left the vector acts as a row, so its length is compared with the matrix's
            // rows and the result has one component per column.
            if (op != "*" || A.Rows != B.Rows) mismatch();
            return Vec(base, B.Cols);
        }
        // A scalar takes on the shape of the other operand, matrix or vector: 2.0 * m has the type
        // of m. Two vectors are left after this and must be of one length.
        if (A.IsScalar()) return B;
        if (B.IsScalar()) return A;
        if (A.Rows != B.Rows) mismatch();
        return A;
    }

    void Binary(TExpr& e)
    {
        // Copied before the operands are checked, because each nested Expr call overwrites the
        // member.
        const bool statement = statementLevel_;
        const std::string& op = e.Text;
        // The ES2 profile of runtime effects has no integer bit operations
        // and no remainder.
        static const std::set<std::string> es3Only{"%", "&", "|", "^", "<<", ">>", "%=", "&=", "|=", "^=", "<<=", ">>="};
        if (es3Only.count(op)) Fail(e.Pos, "operator '" + op + "' is not allowed");
        Expr(*e.Args[0]);
        Expr(*e.Args[1]);
        TExprPtr& a = e.Args[0];
        TExprPtr& b = e.Args[1];
        if (ContainsArray(a->Type) || ContainsArray(b->Type))
            Fail(e.Pos, "operator '" + op + "' can not operate on arrays (or structs containing arrays)");
        if (op == ",") {  // the sequence: the right value, void included
            if (a->Type.Base == TBase::Shader || b->Type.Base == TBase::Shader)
                Fail(e.Pos, "type mismatch: ',' cannot operate on '" + TypeName(a->Type) + "', '" + TypeName(b->Type) + "'");
            // Const stays false, so a sequence is no constant expression even when made of
            // literals.
            e.Type = b->Type;
            return;
        }
        if (a->Type.Base == TBase::Void || b->Type.Base == TBase::Void) Fail(e.Pos, "a 'void' value cannot be used");
        // The output may repeat the value for each arm. For `y = ((b ? p : q) = f())` that would
        // mean calling f twice, so only values that cost nothing to repeat are let through inside
        // a larger expression.
        if (IsAssignment(op) && HasTernaryTarget(*a) && !statement && !SimpleValue(*b))
            Fail(e.Pos, "an assignment to a '?:' target must be a statement of its own or assign a variable or a constant");
        if (op == "=") {
            CheckAssignable(*a);
            if (a->Type.Base == TBase::Shader) Fail(e.Pos, "shaders cannot be assigned");
            b = Coerce(std::move(b), a->Type);
            e.Type = a->Type;
            return;
        }
        if (op.size() >= 2 && op.back() == '=' && op != "==" && op != "!=" && op != "<=" && op != ">=") {
            CheckAssignable(*a);
            // `a += b` is checked as `a + b`, and the result must fit back into a.
            const std::string base = op.substr(0, op.size() - 1);
            if (base == "&" || base == "|" || base == "^" || base == "<<" || base == ">>") {
                const TType t = IntOp(e, base);
                if (!SameShape(t, a->Type))
                    Fail(e.Pos, "type mismatch: '" + op + "' cannot operate on '" + TypeName(a->Type) + "', '" +
                                    TypeName(e.Args[1]->Type) + "'");
            } else {
                // A copy and not a reference, because Arith may relabel the left operand, and the
                // messages and the comparison need the type as it was.
                const TType left = a->Type;
                const TType t = Arith(e, base);
                // With a scalar f, `f *= v` gives the type of v, which does not fit into f and is
                // refused. Half against float passes, since SameShape treats them alike.
                if (!SameShape(t, left)) Fail(e.Pos, "type mismatch: '" + op + "' cannot operate on '" + TypeName(left) + "', '" + TypeName(e.Args[1]->Type) + "'");
                if (a->Kind == TExprKind::Convert) Fail(e.Pos, "type mismatch: '" + op + "' cannot operate on '" + TypeName(left) + "', '" + TypeName(e.Args[1]->Type) + "'");
                WorkOfProduct(e);
            }
            e.Type = a->Type;
            // Comes after e.Type is set. The assignment itself is not constant, so Division can
            // check its divisor or guard it but does not fold it.
            if (base == "/") Division(e);
            return;
        }
        if (op == "&&" || op == "||" || op == "^^") {
            a = Coerce(std::move(a), Scalar(TBase::Bool));
            b = Coerce(std::move(b), Scalar(TBase::Bool));
            e.Type = Scalar(TBase::Bool);
        } else if (op == "==" || op == "!=") {
            // Vectors, matrices and structs compare as a whole and give one bool; the comparison
            // per component is what the intrinsics equal and notEqual are for.
            const TType t = Common(*a, *b, e.Pos, op);
            if (t.ArraySize || t.Base == TBase::Shader || t.Base == TBase::Void)
                Fail(e.Pos, "'" + op + "' cannot compare values of type '" + TypeName(t) + "'");
            a = Coerce(std::move(a), t);
            b = Coerce(std::move(b), t);
            e.Type = Scalar(TBase::Bool);
        } else if (op == "<" || op == ">" || op == "<=" || op == ">=") {
            if (!a->Type.IsScalar() || !b->Type.IsScalar() || !a->Type.IsNumeric() || !b->Type.IsNumeric())
                Fail(e.Pos, "type mismatch: '" + op + "' cannot operate on '" + TypeName(a->Type) + "', '" + TypeName(b->Type) + "'");
            // Called for its conversions only, so that `x < 1` with a float x becomes a comparison
            // with 1.0. The type it returns is dropped, since a comparison gives a bool.
            Arith(e, op);
            e.Type = Scalar(TBase::Bool);
        } else if (op == "&" || op == "|" || op == "^" || op == "<<" || op == ">>") {
            e.Type = IntOp(e, op);
        } else {
            e.Type = Arith(e, op);
            WorkOfProduct(e);
        }
        // Must be set before Division looks at the node: it folds only what is marked constant,
        // and ConstSlot refuses a node without the mark.
        e.Const = AllConst(e);
        if (op == "/") Division(e);
    }

    // `/` and `/=`: a divisor with a constant zero is refused, as SkSL
    // refuses it. An int division whose divisor may be 0 or -1 at run time
    // (INT_MIN / -1 and x / 0 trap in a driver that folds or runs them
    // plainly) is folded here when constant, with SkSL's wrap-around, and
    // written through a guarding helper otherwise.
    void Division(TExpr& e)
    {
        const TExpr& d = *e.Args[1];
        bool safe = true;
        // Looks at the divisor slot by slot, so one zero in float2(1.0, 0.0) is enough for the
        // error. The flag survives only if each slot has a known value other than -1; a divisor
        // known at run time only clears it.
        for (int k = 0; k < d.Type.Slots(); ++k) {
            const auto v = ConstSlot(d, k);
            if (v && *v == 0.0) Fail(e.Pos, "division by zero");
            safe = safe && v && *v != -1.0;
        }
        // Floats need no guard, and neither does an int division by a known number such as 4.
        if (safe || e.Args[0]->Type.Base != TBase::Int) return;
        if (e.Text == "/" && e.Const) {
            std::vector<TExprPtr> values;
            // `-7 / -1` becomes the literal 7. If a slot has no value the loop stops early, the
            // list stays short, and the division goes on to the helper instead.
            for (int k = 0; k < e.Type.Slots(); ++k) {
                const auto v = ConstSlot(e, k);
                if (!v) break;
                auto lit = std::make_unique<TExpr>();
                lit->Kind = TExprKind::IntLit;
                lit->Pos = e.Pos;
                // The text can be negative here, as for -2147483648. ConstValue reads that back,
                // although Expr would not accept it as a literal in the source.
                lit->Text = std::to_string(static_cast<long long>(*v));
                lit->Type = Scalar(TBase::Int);
                lit->Const = true;
                values.push_back(std::move(lit));
            }
            if (static_cast<int>(values.size()) == e.Type.Slots()) {
                if (e.Type.IsScalar()) {
                    TExpr folded = std::move(*values[0]);
                    e = std::move(folded);
                } else {
                    // A vector result becomes a constructor call on the folded literals. Type and
                    // Const stay as they were, so what encloses it sees no difference.
                    e.Kind = TExprKind::Construct;
                    e.Text.clear();
                    e.Args = std::move(values);
                }
                return;
            }
        }
        // Folded also reads this mark: a constant that needs the helper counts as not foldable in
        // the output.
        e.GuardDivision = true;
        helpers_.insert("idiv");
    }

    TType IntOp(TExpr& e, const std::string& op)
    {
        const TType& a = e.Args[0]->Type;
        const TType& b = e.Args[1]->Type;
        if (a.Base != TBase::Int || b.Base != TBase::Int || a.ArraySize || b.ArraySize || a.IsMatrix() ||
            (!a.IsScalar() && !b.IsScalar() && a.Rows != b.Rows) || ((op == "<<" || op == ">>") && a.IsScalar() && !b.IsScalar()))
            Fail(e.Pos, "type mismatch: '" + op + "' cannot operate on '" + TypeName(a) + "', '" + TypeName(b) + "'");
        return a.IsScalar() ? b : a;
    }

    void UnaryOp(TExpr& e)
    {
        if (e.Text == "~") Fail(e.Pos, "operator '~' is not allowed");
        Expr(*e.Args[0]);
        if (e.Text == "+" && e.Args[0]->Type.IsNumeric()) {
            // `+x` is x itself, so it may be assigned (`+a[0] += 1`)
            TExpr operand = std::move(*e.Args[0]);
            // Through a local for the same reason as with a folded '?:', since e owns its operand.
            // The node now is the operand, with its kind, type and constness.
            e = std::move(operand);
            return;
        }
        const TType& t = e.Args[0]->Type;
        const std::string& op = e.Text;
        if (op == "!") {
            if (!(t.IsScalar() && t.Base == TBase::Bool)) Fail(e.Pos, "'!' cannot operate on '" + TypeName(t) + "'");
        } else if (op == "~") {
            if (t.Base != TBase::Int || t.ArraySize) Fail(e.Pos, "'~' cannot operate on '" + TypeName(t) + "'");
        } else {
            if (!t.IsNumeric()) Fail(e.Pos, "'" + op + "' cannot operate on '" + TypeName(t) + "'");
            // Both operators write to their operand, so the rules for assignment targets apply.
            if (op == "++" || op == "--") CheckAssignable(*e.Args[0]);
        }
        e.Type = t;
        // A sign change of a constant is constant, but `++` and `--` change a variable and are
        // not, whatever they are applied to.
        e.Const = (op != "++" && op != "--") && AllConst(e);
    }

    void Index(TExpr& e)
    {
        Expr(*e.Args[0]);
        Expr(*e.Args[1]);
        const TType& t = e.Args[0]->Type;
        const TType& i = e.Args[1]->Type;
        if (!(i.IsScalar() && i.Base == TBase::Int)) Fail(e.Args[1]->Pos, "an index must be of type 'int', not '" + TypeName(i) + "'");
        int size = 0;
        // One level is taken off per index. With `float3 a[2]`, a[1] is a float3 and its limit is
        // 2; indexing that again gives a float with a limit of 3. Indexing a matrix gives a
        // column, as long as the matrix has rows.
        if (t.ArraySize) {
            e.Type = t.Element();
            size = t.ArraySize;
        } else if (t.IsMatrix()) {
            e.Type = Vec(t.Base, t.Rows);
            size = t.Cols;
        } else if (t.IsVector()) {
            e.Type = Scalar(t.Base);
            size = t.Rows;
        } else {
            Fail(e.Pos, "'" + TypeName(t) + "' cannot be indexed");
        }
        // An index built from a loop index has no value here, so it passes over the range test and
        // is judged by its form on the next line.
        if (auto v = ConstValue(*e.Args[1]))
            if (*v < 0 || *v >= size) Fail(e.Args[1]->Pos, "index " + CountText(*v) + " is out of range for type '" + TypeName(t) + "'");
        if (!ConstantIndex(*e.Args[1])) Fail(e.Args[1]->Pos, "index expression must be constant");
        e.Const = AllConst(e);
    }

    // The ES2 profile's constant-index-expression: constants, loop indices
    // and operators or built-in functions of them (no user function, no
    // other variable, no side effect).
    static bool ConstantIndex(const TExpr& e)
    {
        // `i * 2 + 1` passes for a loop index i, since each part does. A plain int variable fails,
        // and so does a user function, which has kind UserCall by now and ends in the default
        // case.
        if (e.Const) return true;
        switch (e.Kind) {
            case TExprKind::Name:
                return e.Var && e.Var->LoopIndex;
            case TExprKind::Binary:
                if (IsAssignment(e.Text)) return false;
                [[fallthrough]];
            case TExprKind::Unary:
            case TExprKind::Ternary:
            case TExprKind::Convert:
            case TExprKind::Construct:
            case TExprKind::Swizzle:
            case TExprKind::Intrinsic:
            case TExprKind::Index:
                // The kinds share one body, so operators that must not pass are picked out by
                // their text: `++` and `--` write, and the comma sequence is not allowed in an
                // index.
                if (e.Kind == TExprKind::Unary && (e.Text == "++" || e.Text == "--")) return false;
                if (e.Text == ",") return false;
                for (const auto& a : e.Args)
                    if (!ConstantIndex(*a)) return false;
                return true;
            default:
                return false;
        }
    }

    void Field(TExpr& e)
    {
        Expr(*e.Args[0]);
        const TType& t = e.Args[0]->Type;
        // The parser cannot tell `.x` on a vector from a field x, so the type of the operand
        // decides here. An array has neither and ends in the last error.
        if (t.Base == TBase::Struct && !t.ArraySize) {
            for (const auto& f : t.Struct->Fields)
                if (f->Name == e.Text) {
                    e.Type = f->Type;
                    // Links the node to the field's declaration, which is how FieldIndex finds the
                    // value in a constant struct.
                    e.Var = f.get();
                    e.Const = AllConst(e);
                    return;
                }
            Fail(e.Pos, "type '" + TypeName(t) + "' has no field named '" + e.Text + "'");
        }
        // Scalars take part too, so `f.xxx` makes a vector of three from a float.
        if (t.ArraySize == 0 && (t.IsScalar() || t.IsVector()) && t.Base != TBase::Struct) {
            Swizzle(e);
            return;
        }
        Fail(e.Pos, "type '" + TypeName(t) + "' has no field named '" + e.Text + "'");
    }

    void Swizzle(TExpr& e)
    {
        const TType& t = e.Args[0]->Type;
        // one set per swizzle (LTRB: a rectangle's left, top, right, bottom),
        // the constants 0 and 1 with any
        static const char* sets[] = {"xyzw", "rgba", "stpq", "LTRB"};
        const std::string& s = e.Text;
        if (s.empty() || s.size() > 4) Fail(e.Pos, "invalid swizzle '" + s + "'");
        int set = -1;
        // The text translated to xyzw: `c.bgr0` becomes `zyx0`. Code that runs after this depends
        // on that form and does not know the other letter sets.
        std::string norm;
        bool real = false;
        for (char c : s) {
            if (c == '0' || c == '1') {
                norm += c;
                continue;
            }
            int found = -1, idx = -1;
            // Finds the set and the position of the letter. strchr also matches the end of a
            // string for a zero character, hence the extra test of c.
            for (int k = 0; k < 4; ++k)
                if (const char* p = std::strchr(sets[k], c); p && c) {
                    found = k;
                    idx = static_cast<int>(p - sets[k]);
                }
            // The first letter fixes the set, so `v.xg` is refused though both letters are valid
            // on their own. The digits were handled above and fix no set.
            if (found < 0 || (set >= 0 && found != set)) Fail(e.Pos, "invalid swizzle '" + s + "'");
            set = found;
            // A scalar has Rows 1, so only the first letter of a set can be used on it.
            if (idx >= t.Rows) Fail(e.Pos, "swizzle '" + s + "' reads a component that '" + TypeName(t) + "' does not have");
            norm += "xyzw"[idx];
            real = true;
        }
        if (!real) Fail(e.Pos, "swizzle '" + s + "' must read at least one component");
        e.Kind = TExprKind::Swizzle;
        e.Text = norm;
        // s refers to e.Text, which has just been replaced, but norm has one character per
        // character of the original, so the length is the same.
        e.Type = s.size() == 1 ? Scalar(t.Base) : Vec(t.Base, static_cast<int>(s.size()));
        e.Const = AllConst(e);
    }

    void Method(TExpr& e)
    {
        for (auto& a : e.Args) Expr(*a);
        const TExpr& obj = *e.Args[0];
        // The child must be named directly, because the output calls it by its name and the node
        // keeps nothing else of it.
        if (obj.Type.Base != TBase::Shader || obj.Kind != TExprKind::Name)
            Fail(e.Pos, "type '" + TypeName(obj.Type) + "' has no method '" + e.Text + "'");
        if (e.Text != "eval") Fail(e.Pos, "a shader has no method '" + e.Text + "'; use 'eval'");
        if (e.Args.size() != 2) Fail(e.Pos, "'eval' takes one argument, the coordinates (float2)");
        e.Args[1] = Coerce(std::move(e.Args[1]), Vec(TBase::Float, 2));
        e.Kind = TExprKind::ChildEval;
        // Copied before the erase on the next line, which destroys the node obj refers to. After
        // it the coordinates are the only argument.
        e.Text = obj.Var->OutName;
        e.Args.erase(e.Args.begin());
        e.Type = Vec(TBase::Half, 4);
    }

    void Call(TExpr& e)
    {
        // The arguments come first, because the choice of an overload depends on their types.
        for (auto& a : e.Args) Expr(*a);
        for (auto& a : e.Args)
            if (a->Type.Base == TBase::Void) Fail(a->Pos, "a 'void' value cannot be used");
        if (auto t = BuiltinType(e.Text)) {
            if (t->Cols > 1 && t->Cols != t->Rows) Fail(e.Pos, "type '" + e.Text + "' is not supported");
            Construct(e, *t);
            return;
        }
        // SkSL's scopes: a variable hides a function or a type of its name.
        if (Lookup(e.Text)) Fail(e.Pos, "'" + e.Text + "' is a variable here, not a function");
        if (auto it = structs_.find(e.Text); it != structs_.end()) {
            TType t;
            t.Base = TBase::Struct;
            t.Struct = it->second;
            const auto& fields = it->second->Fields;
            if (e.Args.size() != fields.size())
                Fail(e.Pos, "'" + e.Text + "' takes " + std::to_string(fields.size()) + " values, not " + std::to_string(e.Args.size()));
            // Exactly one value per field, in the order of the fields; ConstStruct relies on this
            // when it looks a field up by its index.
            for (size_t i = 0; i < fields.size(); ++i) e.Args[i] = Coerce(std::move(e.Args[i]), fields[i]->Type);
            e.Kind = TExprKind::Construct;
            e.Type = t;
            e.Const = AllConst(e);
            return;
        }
        // Comes before the intrinsics, but the two cannot compete: Function does not let a shader
        // define an intrinsic's name.
        if (auto it = functions_.find(e.Text); it != functions_.end()) {
            UserCall(e, it->second);
            return;
        }
        if (IsIntrinsicName(e.Text)) {
            IntrinsicCall(e);
            return;
        }
        // Reached after the shader's own functions, so a `round` it defines is called normally and
        // only an undefined one ends up here.
        if (IsEs3OnlyFunction(e.Text)) Fail(e.Pos, Es3OnlyCall(e.Text));
        if (e.Text == "eval" || e.Text == "sample") Fail(e.Pos, "call a child shader as 'child.eval(coords)'");
        Fail(e.Pos, "unknown function '" + e.Text + "'");
    }

    std::string ArgList(const TExpr& e) const
    {
        std::string s;
        for (const auto& a : e.Args) s += (s.empty() ? "" : ", ") + TypeName(a->Type);
        return s;
    }

    void Construct(TExpr& e, const TType& t)
    {
        if (t.Base == TBase::Void || t.Base == TBase::Shader) Fail(e.Pos, "cannot construct '" + TypeName(t) + "'");
        if (e.Args.empty()) Fail(e.Pos, "'" + TypeName(t) + "' needs values to construct it");
        // Structs and arrays give no components to build from. Bools, ints and floats are all
        // accepted, since a constructor is also an explicit conversion.
        for (const auto& a : e.Args)
            if (!(a->Type.IsScalar() || a->Type.IsVector() || a->Type.IsMatrix()) || a->Type.Base == TBase::Struct)
                Fail(a->Pos, "'" + TypeName(t) + "' cannot be made from '" + TypeName(a->Type) + "'");
        const int want = t.Slots();
        if (t.IsMatrix()) {
            // One scalar or one matrix is taken whatever its size; ConstSlot shows how the result
            // is filled from it.
            if (e.Args.size() == 1 && (e.Args[0]->Type.IsScalar() || e.Args[0]->Type.IsMatrix())) {
            } else {
                int have = 0;
                for (const auto& a : e.Args) {
                    if (a->Type.IsMatrix()) Fail(a->Pos, "a matrix is made from one matrix or from scalars and vectors");
                    // With no matrix among the arguments the components must add up exactly: two
                    // float2 values make a float2x2, since 2 + 2 = 4.
                    have += a->Type.Slots();
                }
                if (have != want)
                    Fail(e.Pos, "invalid arguments to '" + TypeName(t) + "' constructor (expected " + std::to_string(want) +
                                    " values, but found " + std::to_string(have) + ")");
            }
        } else if (!(e.Args.size() == 1 && e.Args[0]->Type.IsScalar())) {
            int have = 0;
            for (const auto& a : e.Args) {
                // The one exception is a 2x2 matrix as the only argument of a vector of four,
                // which takes its four slots.
                if (a->Type.IsMatrix() && !(t.Rows == 4 && a->Type.Slots() == 4 && e.Args.size() == 1))
                    Fail(a->Pos, "'" + TypeName(t) + "' cannot be made from '" + TypeName(a->Type) + "'");
                have += a->Type.Slots();
            }
            if (t.IsScalar() && e.Args.size() != 1) Fail(e.Pos, "'" + TypeName(t) + "' takes one value");
            // A scalar made from one float3 has 3 values for 1 and passes both tests. A float2
            // from a float3 passes this one, having a single argument, and is refused by the next.
            // Too few values, as in float3(v2), fail here.
            if (have != want && !(e.Args.size() == 1 && have > want))
                Fail(e.Pos, "invalid arguments to '" + TypeName(t) + "' constructor (expected " + std::to_string(want) +
                                " values, but found " + std::to_string(have) + ")");
            if (have > want && e.Args.size() == 1 && !t.IsScalar())
                Fail(e.Pos, "invalid arguments to '" + TypeName(t) + "' constructor (expected " + std::to_string(want) +
                                " values, but found " + std::to_string(have) + ")");
        }
        // The fraction is cut before the range test. The constant is a float already, so
        // int(2147483647.0) is refused: the nearest float is 2147483648, one past the limit.
        // Values known only at run time are not concerned.
        if (t.Base == TBase::Int)
            for (const auto& a : e.Args)
                if (a->Type.IsFloat())
                    if (const auto v = ConstValue(*a); v && !InIntRange(std::trunc(*v)))
                        Fail(a->Pos, "value " + FloatText(*v) + " is out of range for type 'int'");
        e.Kind = TExprKind::Construct;
        e.Type = t;
        e.Const = AllConst(e);
    }

    // What the generic letters of one call stand for. G holds the base and size proposed by one
    // argument, and the other parameters are then measured against it. A signature without generic
    // letters leaves Bound false.
    struct TBinding {
        TType G;  // the call's generic type
        bool Bound = false;
    };

    // Converts a parameter letter into a type under the binding; false when
    // the argument does not fit.
    static std::optional<TType> ParamType(const std::string& p, const TType& arg, TBinding& bind, bool first)
    {
        // Used in two rounds. With `first` set and nothing bound, the argument proposes the
        // binding. Later the binding is fixed, the argument's own type is ignored, and the letter
        // is simply turned into the type the argument must convert to.
        auto generic = [&](TBase want, bool vectorOnly) -> std::optional<TType> {
            if (!bind.Bound && first) {
                if (arg.ArraySize || arg.IsMatrix() || arg.Base == TBase::Struct) return std::nullopt;
                TBase base = want;
                if (want == TBase::Float) {
                    if (!arg.IsNumeric()) return std::nullopt;
                    // An int proposes float here. For sqrt(4) the literal then converts at cost 2,
                    // while an int variable makes the same proposal but has no conversion, and the
                    // overload drops out when the costs are added.
                    base = arg.Base == TBase::Half ? TBase::Half : TBase::Float;
                } else if (arg.Base != want) {
                    return std::nullopt;
                }
                if (vectorOnly && arg.Rows < 2) return std::nullopt;
                bind.G = Vec(base, arg.Rows);
                bind.G.Rows = arg.Rows;
                bind.Bound = true;
            }
            if (!bind.Bound) return std::nullopt;
            TType t = bind.G;
            t.Base = want == TBase::Float ? (bind.G.IsFloat() ? bind.G.Base : TBase::Float) : want;
            if (want == TBase::Float && !bind.G.IsFloat()) return std::nullopt;
            // Keeps a letter for ints or bools from accepting a binding made for another base.
            if (want != TBase::Float && bind.G.Base != want) return std::nullopt;
            return t;
        };
        if (p == "G") return generic(TBase::Float, false);
        if (p == "F") return generic(TBase::Float, true);
        if (p == "I") return generic(TBase::Int, false);
        if (p == "N") return generic(TBase::Int, true);
        if (p == "K") return generic(TBase::Bool, true);
        if (p == "B") {
            if (!bind.Bound) return std::nullopt;
            return Vec(TBase::Bool, bind.G.Rows);
        }
        // The scalar follows the binding: in min(h, 1.0) with a half3 h, the 1.0 is wanted as
        // half, so the call stays in half.
        if (p == "f") return Scalar(bind.Bound && bind.G.Base == TBase::Half ? TBase::Half : TBase::Float);
        if (p == "i") return Scalar(TBase::Int);
        if (p == "Q") {
            // Only a square float or half matrix can start this binding, and the other matrix of
            // the call must then convert to the same size.
            if (!bind.Bound) {
                if (!arg.IsMatrix() || !arg.IsFloat() || arg.Cols != arg.Rows) return std::nullopt;
                bind.G = arg;
                bind.Bound = true;
            }
            return bind.G;
        }
        if (auto b = BuiltinType(p)) return *b;
        return std::nullopt;
    }

    static bool IsGenericLetter(const std::string& p)
    {
        // Lists the letters whose argument may propose a binding. B is missing because a bool
        // selector takes its size from the other arguments, and f and i have a fixed size.
        return p == "G" || p == "F" || p == "I" || p == "N" || p == "K" || p == "Q";
    }

    struct TOverload {
        // Null means nothing matched. Otherwise it points into the static table of Intrinsics and
        // stays valid.
        const TSignature* Signature = nullptr;
        TBinding Bind;
    };

    // The cheapest overload of the call among the ES2 ones (es3: among the
    // ES3 ones); no signature when none takes the arguments.
    TOverload BestOverload(const TExpr& e, bool es3) const
    {
        TOverload best;
        int bestCost = 1 << 30;
        for (const TSignature& s : Intrinsics()) {
            if (e.Text != s.Name || s.Params.size() != e.Args.size() || s.Es3 != es3) continue;
            // Each argument at a generic position proposes a binding; the
            // cheapest conversion of all arguments wins.
            std::vector<TBinding> candidates;
            // Arguments may propose different bindings, so each proposal is tried. In max(1, h)
            // with a half h, the literal proposes float, at 2 + 1 = 3, and h proposes half, at 2 +
            // 0 = 2, so the call is done in half.
            for (size_t i = 0; i < s.Params.size(); ++i) {
                if (!IsGenericLetter(s.Params[i])) continue;
                TBinding b;
                if (ParamType(s.Params[i], e.Args[i]->Type, b, true)) candidates.push_back(b);
            }
            bool hasGeneric = false;
            for (const std::string& p : s.Params) hasGeneric = hasGeneric || IsGenericLetter(p);
            // A signature of plain type names, such as that of cross, needs one empty binding, or
            // the loop below would not measure it at all.
            if (!hasGeneric) candidates.push_back(TBinding{});
            for (const TBinding& c : candidates) {
                int cost = 0;
                for (size_t i = 0; i < s.Params.size() && cost >= 0; ++i) {
                    // A copy per argument, because ParamType takes the binding by reference and
                    // could change it for the next one.
                    TBinding b = c;
                    auto t = ParamType(s.Params[i], e.Args[i]->Type, b, false);
                    const int k = t ? ConversionCost(*e.Args[i], *t) : -1;
                    cost = k < 0 ? -1 : cost + k;
                }
                // A cost of -1 means an argument did not fit. With a strict comparison, equal
                // costs keep the earlier row and, within a row, the earlier argument's proposal.
                if (cost >= 0 && cost < bestCost) {
                    best = {&s, c};
                    bestCost = cost;
                }
            }
        }
        return best;
    }

    // The profile never calls an ES3 overload: an int literal argument
    // converts and reaches the float overload (`abs(-1)` is a float), and
    // only a call no ES2 overload takes is refused as an ES3 one.
    void IntrinsicCall(TExpr& e)
    {
        const TOverload chosen = BestOverload(e, false);
        if (!chosen.Signature) {
            // abs(i) with an int variable i gets here: the float row cannot take it and the ES3
            // row can, so the message says the call is not allowed and not that nothing matches.
            if (BestOverload(e, true).Signature) Fail(e.Pos, Es3OnlyCall(e.Text));
            Fail(e.Pos, "no match for " + e.Text + "(" + ArgList(e) + ")");
        }
        const TSignature* best = chosen.Signature;
        TBinding bind = chosen.Bind;
        for (size_t i = 0; i < e.Args.size(); ++i) {
            TBinding b = bind;
            // Repeats for the chosen binding what BestOverload has already done with success, so t
            // has a value and Coerce finds a conversion.
            auto t = ParamType(best->Params[i], e.Args[i]->Type, b, false);
            e.Args[i] = Coerce(std::move(e.Args[i]), *t);
        }
        const std::string& r = best->Return;
        if (r == "G" || r == "I" || r == "Q") e.Type = bind.G;
        else if (r == "f") e.Type = Scalar(bind.Bound && bind.G.Base == TBase::Half ? TBase::Half : TBase::Float);
        else if (r == "b") e.Type = Scalar(TBase::Bool);
        else if (r == "V") e.Type = Vec(TBase::Bool, bind.G.Rows);
        else e.Type = *BuiltinType(r);
        e.Kind = TExprKind::Intrinsic;
        // The arguments count as well as the result: dot of two float4 values gives one number but
        // is charged as four.
        int widest = e.Type.Slots();
        for (const auto& a : e.Args) widest = std::max(widest, a->Type.Slots());
        Work(static_cast<double>(widest));
        if (e.Text == "inverse" && !e.Args.empty())
            Work(8.0 * e.Args[0]->Type.Cols * e.Args[0]->Type.Cols * e.Args[0]->Type.Cols);
        const bool helper = e.Text == "unpremul" || e.Text == "toLinearSrgb" || e.Text == "fromLinearSrgb";
        // Calls written through helper functions, and saturate, do not count as constant, so the
        // initial value of a global or a const variable cannot use them.
        e.Const = AllConst(e) && !helper && e.Text != "saturate";
        if (helper) helpers_.insert(e.Text);
    }

    void UserCall(TExpr& e, const std::vector<TFunction*>& overloads)
    {
        TFunction* best = nullptr;
        int bestCost = 1 << 30;
        for (TFunction* f : overloads) {
            if (f->Params.size() != e.Args.size()) continue;
            int cost = 0;
            for (size_t i = 0; i < e.Args.size() && cost >= 0; ++i) {
                // An `out` argument is written back by the function, so no conversion is possible:
                // its type must match, with half and float treated as one.
                const int c = (f->Params[i]->Modifiers & ModOut) ? (SameShape(e.Args[i]->Type, f->Params[i]->Type) ? 0 : -1)
                                                                 : ConversionCost(*e.Args[i], f->Params[i]->Type);
                cost = c < 0 ? -1 : cost + c;
            }
            // Equal cost keeps the earlier overload. For a function declared and then defined that
            // is the prototype, from which DefinitionOf leads to the body.
            if (cost >= 0 && cost < bestCost) {
                best = f;
                bestCost = cost;
            }
        }
        if (!best) Fail(e.Pos, "no match for " + e.Text + "(" + ArgList(e) + ")");
        for (size_t i = 0; i < e.Args.size(); ++i) {
            if (best->Params[i]->Modifiers & ModOut) {
                CheckAssignable(*e.Args[i]);
                if (HasTernaryTarget(*e.Args[i]))
                    Fail(e.Args[i]->Pos, "a '?:' cannot be passed as an 'out' argument; pass a variable");
                // Half and float are written alike, so giving the argument the parameter's type is
                // enough and no conversion node comes between the variable and the call.
                e.Args[i]->Type = best->Params[i]->Type;
            } else {
                e.Args[i] = Coerce(std::move(e.Args[i]), best->Params[i]->Type);
            }
        }
        e.Kind = TExprKind::UserCall;
        e.Fn = best;
        e.Type = best->Return;
        used_.insert(best);
        // In a loop that never runs multiplier_ is 0. The call is listed even so: it adds nothing
        // to the cost, but Recursion and CallDepth still see it. There is no list while the
        // initial value of a global is checked.
        if (calls_) calls_->push_back({best, multiplier_});
    }
};

}  // namespace

// The checker lives for this call only, but the result holds pointers into the tree, for Main, the
// uniforms and the children among others, so the tree must outlive it. The tree is rewritten on
// the way and is meant to be checked once.
TCheckResult Check(TProgramTree& tree, const TLimits& limits)
{
    TChecker checker(tree, limits);
    return checker.Run();
}

}  // namespace platform::sksl
