// The syntax tree of an SkSL program, typed in place by the checker: after
// checking, every expression carries its type and every implicit conversion
// is an explicit Convert node.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sksl/lexer.h"

namespace platform::sksl {

enum class TBase { Void, Float, Half, Int, Bool, Shader, Struct };

struct TStructDef;

// A scalar (Cols = Rows = 1), a vector (Cols = 1, Rows = size), a matrix
// (Cols x Rows), a struct or a shader; ArraySize > 0 makes it an array.
struct TType {
    TBase Base = TBase::Void;
    int Cols = 1;
    int Rows = 1;
    int ArraySize = 0;
    const TStructDef* Struct = nullptr;

    bool IsNumeric() const { return ArraySize == 0 && (Base == TBase::Float || Base == TBase::Half || Base == TBase::Int); }
    bool IsFloat() const { return ArraySize == 0 && (Base == TBase::Float || Base == TBase::Half); }
    bool IsScalar() const { return ArraySize == 0 && Cols == 1 && Rows == 1 && Base != TBase::Struct && Base != TBase::Void && Base != TBase::Shader; }
    bool IsVector() const { return ArraySize == 0 && Cols == 1 && Rows > 1; }
    bool IsMatrix() const { return ArraySize == 0 && Cols > 1; }
    int Slots() const { return Cols * Rows; }
    TType Element() const
    {
        TType t = *this;
        t.ArraySize = 0;
        return t;
    }
};

bool SameType(const TType& a, const TType& b);
// Equal up to half and float, which the output writes alike.
bool SameShape(const TType& a, const TType& b);

struct TVarDecl;
struct TFunction;

enum class TExprKind {
    IntLit,
    FloatLit,
    BoolLit,
    Name,       // a variable (Var set by the checker)
    Binary,     // Text: operator, including assignments
    Unary,      // prefix operator in Text
    Postfix,    // ++ or --
    Ternary,
    Call,       // Text: callee name; constructor, intrinsic or user function
    Method,     // Args[0].Text(Args[1..]): a child's eval
    Index,
    Field,      // Args[0].Text: a struct field or a swizzle before checking
    Swizzle,    // Text: components from xyzw, constants 0 and 1 allowed
    Convert,    // Args[0] converted to Type
    Construct,  // Type(Args...), after checking
    Intrinsic,  // Text: intrinsic name, after checking
    UserCall,   // Fn: the user function, after checking
    ChildEval,  // Text: child name, Args[0] the coordinates
    FragCoord,  // sk_FragCoord
};

struct TExpr {
    TExprKind Kind = TExprKind::IntLit;
    TPos Pos;
    std::string Text;
    std::vector<std::unique_ptr<TExpr>> Args;
    TType Type;
    TVarDecl* Var = nullptr;
    TFunction* Fn = nullptr;
    bool Const = false;  // a constant expression
    bool GuardDivision = false;  // an int `/` or `/=` whose divisor may be 0 or -1: written through a helper
    int Depth = 1;       // levels of the tree below and including this node
};
using TExprPtr = std::unique_ptr<TExpr>;

// A deep copy of an unchecked expression (kind, position, text, arguments).
inline TExprPtr CloneExpr(const TExpr& e)
{
    auto c = std::make_unique<TExpr>();
    c->Kind = e.Kind;
    c->Pos = e.Pos;
    c->Text = e.Text;
    c->Depth = e.Depth;
    for (const auto& a : e.Args) c->Args.push_back(CloneExpr(*a));
    return c;
}

// An assignment operator: `=` or a compound one (`+=`...).
inline bool IsAssignment(const std::string& op)
{
    return op == "=" || (op.size() >= 2 && op.back() == '=' && op != "==" && op != "!=" && op != "<=" && op != ">=");
}

// An assignment target that selects its variable with '?:' on its path
// (`(b ? x : y)[i] = v`).
inline bool HasTernaryTarget(const TExpr& e)
{
    if (e.Kind == TExprKind::Ternary) return true;
    if ((e.Kind == TExprKind::Index || e.Kind == TExprKind::Field || e.Kind == TExprKind::Swizzle) && !e.Args.empty())
        return HasTernaryTarget(*e.Args[0]);
    return false;
}

// A type as written: a name with an optional array size. The declarators
// of one declaration (`float[N] a, b, c`) share the size expression, so the
// tree stays linear in the text.
struct TTypeRef {
    std::string Name;
    TPos Pos;
    std::shared_ptr<const TExpr> ArraySize;  // `T[N]` form
};

enum TModifier : unsigned {
    ModConst = 1,
    ModUniform = 2,
    ModIn = 4,
    ModOut = 8,
    ModInline = 16,
    ModNoInline = 32,
    ModLayoutColor = 64,
    ModLowp = 128,
    ModMediump = 256,
    ModHighp = 512,
    ModPrecision = ModLowp | ModMediump | ModHighp,
};

struct TVarDecl {
    std::string Name;  // empty for an unnamed parameter
    TPos Pos;
    unsigned Modifiers = 0;
    TTypeRef TypeRef;
    TExprPtr ArraySize;  // `name[N]` form
    TExprPtr Init;
    TType Type;
    std::string OutName;  // name in the written text
    bool Global = false;
    bool LoopIndex = false;
    bool HasConstValue = false;
    double ConstValue = 0.0;  // for scalar constants
    // The initial value holds a call not every GLSL ES compiler folds
    // (inverse, matrixCompMult): written without `const`, and a global's
    // value is assigned when the shader starts.
    bool RuntimeInit = false;
};

// Switch: Cond is the value, Body its Case statements; Case: Value the label
// (null for default), Body the statements up to the next label.
enum class TStmtKind { Block, Decl, Expr, If, For, While, Do, Return, Break, Continue, Discard, Empty, Switch, Case };

struct TStmt {
    TStmtKind Kind = TStmtKind::Empty;
    TPos Pos;
    std::vector<std::unique_ptr<TStmt>> Body;  // Block statements
    std::vector<std::unique_ptr<TVarDecl>> Vars;  // Decl
    TExprPtr Cond, Step, Value;
    std::unique_ptr<TStmt> Init, Then, Else;  // For init; If/loop bodies
    long long Trips = 0;  // For: iterations, computed by the checker
    bool Static = false;  // `@if` / `@switch`: the test is a constant expression
    long long Label = 0;  // Case: the label's value, computed by the checker
};
using TStmtPtr = std::unique_ptr<TStmt>;

struct TParam {
    std::unique_ptr<TVarDecl> Var;
};

struct TFunction {
    std::string Name;
    TPos Pos;
    unsigned Modifiers = 0;
    TTypeRef ReturnRef;
    TType Return;
    std::vector<std::unique_ptr<TVarDecl>> Params;
    TStmtPtr Body;  // null for a prototype
    TFunction* Definition = nullptr;  // a prototype's definition, set by the checker
    std::string OutName;
    std::vector<TFunction*> Calls;  // user functions called from the body
    double Cost = 0.0;  // operations run per call, loops and calls counted
    double Size = 0.0;      // size of the body with every loop unrolled (TLimits::MaxProgramSize), calls not expanded
    double CodeSize = 0.0;  // size of the body as the driver compiles it (short loops unrolled), calls not expanded
};

struct TStructDef {
    std::string Name;
    TPos Pos;
    std::string OutName;
    std::vector<std::unique_ptr<TVarDecl>> Fields;
};

// One top-level item, in the order of the text.
struct TGlobal {
    std::unique_ptr<TStructDef> Struct;
    std::unique_ptr<TFunction> Function;
    std::vector<std::unique_ptr<TVarDecl>> Vars;
    TPos Pos;
};

struct TProgramTree {
    std::vector<TGlobal> Globals;
    int Statements = 0;
};

}  // namespace platform::sksl
