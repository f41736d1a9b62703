/*
 * Walks a checked tree once and appends GLSL ES 3.00 text to a single buffer, from the fixed
 * prelude through helpers and globals to a main that calls the user's entry point. Statements and
 * expressions recurse into each other and write straight to that buffer, so the order of calls is
 * the order of the text. Types, output names and division guards must already have been set by the
 * checker; the writer trusts them and reports no errors. Constructs GLSL lacks, such as assignment
 * to a '?:' or swizzles with constants, are rewritten on the way.
 */
#include "platform/sksl/glsl_writer.h"

#include "platform/sksl/compiler.h"

namespace platform::sksl {

// Float and Half share the float spellings, and whatever is neither of these nor Int, once
// structs, void and matrices are handled, is spelt as a bool type. Shader children must therefore
// not be passed here; GlobalVar writes them itself. A matrix name puts columns first: Cols 2 and
// Rows 3 give mat2x3.
std::string GlslTypeName(const TType& type)
{
    const TType t = type.Element();  // an array's element type; the size follows the name
    if (t.Base == TBase::Struct) return t.Struct->OutName;
    if (t.Base == TBase::Void) return "void";
    if (t.IsMatrix()) return t.Cols == t.Rows ? "mat" + std::to_string(t.Cols)
                                              : "mat" + std::to_string(t.Cols) + "x" + std::to_string(t.Rows);
    const bool isFloat = t.Base == TBase::Float || t.Base == TBase::Half;
    if (t.Rows == 1) return isFloat ? "float" : t.Base == TBase::Int ? "int" : "bool";
    const std::string n = std::to_string(t.Rows);
    return (isFloat ? "vec" : t.Base == TBase::Int ? "ivec" : "bvec") + n;
}

namespace {

// The version line has to open the shader, so this text goes out before anything else. A fragment
// shader has no default precision for float, and sampler2D would default to lowp, hence the
// precision lines.
const char* kPrelude =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "uniform vec2 _sk_origin;\n"
    "uniform int _sk_raw;\n"
    "out vec4 _sk_FragColor;\n";

// SkSL's colour intrinsics. unpremul divides by the alpha (at least 1e-4);
// the working colour space is sRGB, so toLinearSrgb and fromLinearSrgb are
// sRGB's transfer function and its inverse.
std::string HelperText(const std::string& name)
{
    if (name == "unpremul") return "vec4 _sk_unpremul(vec4 c) { return vec4(c.rgb / max(c.a, 0.0001), c.a); }\n";
    // mix with a bvec picks whole components, and an arm that is not picked has no effect on the
    // result. That keeps the undefined pow of a negative base, which small or negative inputs can
    // cause, out of the linear part of the curve.
    if (name == "toLinearSrgb")
        return "vec3 _sk_toLinearSrgb(vec3 c) {\n"
               "    return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThanEqual(c, vec3(0.04045)));\n"
               "}\n";
    if (name == "fromLinearSrgb")
        return "vec3 _sk_fromLinearSrgb(vec3 c) {\n"
               "    return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, c * 12.92, lessThanEqual(c, vec3(0.0031308)));\n"
               "}\n";
    if (name == "idiv") {
        // Integer division that no driver can trap on: the divisor reaching
        // `/` is never 0 or -1, even where the driver folds constants into
        // a branch not taken. x / -1 wraps around (INT_MIN / -1 is INT_MIN);
        // x / 0 is 0, as llvmpipe gives it.
        std::string text =
            "int _sk_idiv(int a, int b) {\n"
            "    int q = a / ((b == 0 || b == -1) ? 1 : b);\n"
            "    return b == 0 ? 0 : b == -1 ? -q : q;\n"
            "}\n"
            "int _sk_idiv_set(inout int a, int b) { a = _sk_idiv(a, b); return a; }\n";
        // The vector forms call the scalar one per component, so they must follow it in the text.
        // For ivec2 the parts are "_sk_idiv(a.x, b.x), _sk_idiv(a.y, b.y)". The _set forms stand
        // in for `/=`: they write through the inout parameter and also return the new value, so
        // they work inside a larger expression.
        for (const char* n : {"2", "3", "4"}) {
            const std::string v = std::string("ivec") + n;
            std::string parts;
            for (int i = 0; i < n[0] - '0'; ++i) {
                const std::string c(1, "xyzw"[i]);
                parts += std::string(i ? ", " : "") + "_sk_idiv(a." + c + ", b." + c + ")";
            }
            text += v + " _sk_idiv(" + v + " a, " + v + " b) { return " + v + "(" + parts + "); }\n";
            text += v + " _sk_idiv_set(inout " + v + " a, " + v + " b) { a = _sk_idiv(a, b); return a; }\n";
        }
        return text;
    }
    // A name without a helper adds no text.
    return "";
}

class TWriter {
public:
    explicit TWriter(const TCheckResult& checked) : checked_(checked) {}

    // GLSL needs a name declared before its use, so helpers and _sk_fragcoord come before the
    // user's globals, and those keep their source order. The buffer is moved out at the end, which
    // makes a writer good for one program.
    std::string Program(const TProgramTree& tree)
    {
        out_ = kPrelude;
        for (const std::string& h : checked_.Helpers) out_ += HelperText(h);
        if (checked_.UsesFragCoord) out_ += "vec2 _sk_fragcoord;\n";
        for (const TGlobal& g : tree.Globals) {
            // One global can hold both a struct and variables, as in `struct S {...} s;`, so the
            // struct is written first.
            if (g.Struct) Struct(*g.Struct);
            for (const auto& v : g.Vars) GlobalVar(*v);
            if (g.Function) Function(*g.Function);
        }
        out_ += "\nvoid main() {\n";
        // Globals whose initialiser GLSL would not accept at global scope get their value here,
        // before the user's main can read them. They are assigned in the order of the list, so one
        // that reads another has to come after it.
        for (const TVarDecl* v : checked_.RuntimeGlobals) {
            out_ += "    " + v->OutName + " = ";
            Expr(*v->Init);
            out_ += ";\n";
        }
        // Moves the fragment's position from the tile to the whole drawing: with an origin of
        // (256, 0) the fragment at (0.5, 0.5) becomes (256.5, 0.5).
        out_ += "    vec2 _sk_p = gl_FragCoord.xy + _sk_origin;\n";
        if (checked_.UsesFragCoord) out_ += "    _sk_fragcoord = _sk_p;\n";
        // The entry point must have the output name _sk_user_main for this call to resolve. Unless
        // _sk_raw is set, the premultiplied result is turned into straight alpha: (0.25, 0, 0,
        // 0.5) is written as (0.5, 0, 0, 0.5). Colour above its alpha is capped at 1, and zero
        // alpha gives all zeros instead of a division by zero.
        out_ +=
            "    vec4 _sk_c = vec4(_sk_user_main(_sk_p));\n"
            "    if (_sk_raw == 0) {\n"
            "        _sk_c = clamp(_sk_c, 0.0, 1.0);\n"
            "        _sk_c = _sk_c.a > 0.0 ? vec4(min(_sk_c.rgb / _sk_c.a, vec3(1.0)), _sk_c.a) : vec4(0.0);\n"
            "    }\n"
            "    _sk_FragColor = _sk_c;\n"
            "}\n";
        return std::move(out_);
    }

private:
    // Held by reference, so the check result must outlive the writer.
    const TCheckResult& checked_;
    std::string out_;
    int indent_ = 0;
    // Counts up over the whole program and is not reset per function, so no two temporaries share
    // a name.
    int temps_ = 0;

    void Indent() { out_.append(static_cast<size_t>(indent_) * 4, ' '); }

    static std::string ArraySuffix(const TType& t) { return t.ArraySize ? "[" + std::to_string(t.ArraySize) + "]" : ""; }

    void Struct(const TStructDef& s)
    {
        out_ += "struct " + s.OutName + " {\n";
        for (const auto& f : s.Fields) out_ += "    " + GlslTypeName(f->Type) + " " + f->OutName + ArraySuffix(f->Type) + ";\n";
        out_ += "};\n";
    }

    void GlobalVar(const TVarDecl& v)
    {
        // A child becomes a sampler, a uniform with its size and a function to sample it.
        // Coordinates arrive in pixels and texture wants 0 to 1, so they are divided by the size:
        // (50, 25) in a 200 by 100 picture reads at (0.25, 0.25). The function's name must match
        // the one Expr writes for a ChildEval.
        if (v.Type.Base == TBase::Shader) {
            const std::string& n = v.OutName;
            const std::string size = SkSLChildSizeUniform(n);
            out_ += "uniform sampler2D " + n + "; uniform vec2 " + size + "; vec4 _sk_eval_" + n +
                    "(vec2 _sk_coord) { return texture(" + n + ", _sk_coord / " + size + "); }\n";
            return;
        }
        if (v.Modifiers & ModUniform) out_ += "uniform ";
        Decl(v);
        out_ += ";\n";
    }

    // Writes no semicolon; the caller adds it. GLSL ES accepts only a constant expression as the
    // initialiser of a const, so a variable with RuntimeInit loses the qualifier. A local one
    // still keeps its initialiser in place.
    void Decl(const TVarDecl& v)
    {
        if ((v.Modifiers & ModConst) && !v.RuntimeInit) out_ += "const ";
        out_ += GlslTypeName(v.Type) + " " + v.OutName + ArraySuffix(v.Type);
        if (v.Init && !(v.Global && v.RuntimeInit)) {  // such a global is assigned in main
            out_ += " = ";
            Expr(*v.Init);
        }
    }

    void Function(const TFunction& f)
    {
        out_ += GlslTypeName(f.Return) + " " + f.OutName + "(";
        for (size_t i = 0; i < f.Params.size(); ++i) {
            const TVarDecl& p = *f.Params[i];
            if (i) out_ += ", ";
            if ((p.Modifiers & ModConst)) out_ += "const ";
            // A plain `in` is not written because it is GLSL's default; only both flags together
            // make an inout.
            if ((p.Modifiers & (ModIn | ModOut)) == (ModIn | ModOut)) out_ += "inout ";
            else if (p.Modifiers & ModOut) out_ += "out ";
            out_ += GlslTypeName(p.Type) + " " + p.OutName + ArraySuffix(p.Type);
        }
        out_ += ")";
        // A function without a body is a prototype and ends with a semicolon.
        if (!f.Body) {
            out_ += ";\n";
            return;
        }
        out_ += " ";
        Statement(*f.Body);
        out_ += "\n";
    }

    // Writes one statement with its own closing semicolon or brace, but no indent before it and no
    // newline after it; the enclosing block or switch supplies those.
    void Statement(const TStmt& s)
    {
        switch (s.Kind) {
            case TStmtKind::Block:
                out_ += "{\n";
                ++indent_;
                for (const auto& b : s.Body) {
                    Indent();
                    Statement(*b);
                    out_ += "\n";
                }
                --indent_;
                Indent();
                out_ += "}";
                return;
            case TStmtKind::Decl:
                // Decl writes the full type each time, so `int a, b;` comes out as two
                // declarations on one line, "int a; int b;".
                for (size_t i = 0; i < s.Vars.size(); ++i) {
                    if (i) out_ += " ";
                    Decl(*s.Vars[i]);
                    out_ += ";";
                }
                return;
            case TStmtKind::Expr:
                // A GLSL '?:' cannot be assigned to. `(b ? x : y) += f();` becomes "{ float _sk_t0
                // = f(...); (b ? (x += _sk_t0) : (y += _sk_t0)); }" for a float value, and the
                // braces keep the temporary local to the statement.
                if (s.Value->Kind == TExprKind::Binary && IsAssignment(s.Value->Text) && HasTernaryTarget(*s.Value->Args[0])) {
                    // the value once, then assigned to the arm taken
                    const std::string temp = "_sk_t" + std::to_string(temps_++);
                    const TExpr& value = *s.Value->Args[1];
                    out_ += "{ " + GlslTypeName(value.Type) + " " + temp + " = ";
                    Expr(value);
                    out_ += "; ";
                    if (!s.Value->GuardDivision) {
                        TernaryTarget(*s.Value->Args[0], {}, "", " " + s.Value->Text + " " + temp);
                    } else {
                        // The helper's two parameters have the same type and GLSL converts no
                        // arguments, so a scalar value for an ivec3 target is passed as
                        // "ivec3(_sk_t0)".
                        const TType& target = s.Value->Args[0]->Type;
                        const bool widen = value.Type.IsScalar() && !target.IsScalar();
                        TernaryTarget(*s.Value->Args[0], {}, "_sk_idiv_set(",
                                      ", " + (widen ? GlslTypeName(target) + "(" + temp + ")" : temp) + ")");
                    }
                    out_ += "; }";
                    return;
                }
                Expr(*s.Value);
                out_ += ";";
                return;
            case TStmtKind::Switch:
                out_ += "switch (";
                Expr(*s.Cond);
                out_ += ") {\n";
                for (const auto& c : s.Body) {
                    Indent();
                    // A null Value marks the default case. For the others the number in Label is
                    // written, not the expression the user gave, so the checker has to have set
                    // it.
                    out_ += c->Value ? "case " + std::to_string(c->Label) + ":\n" : std::string("default:\n");
                    ++indent_;
                    for (const auto& b : c->Body) {
                        Indent();
                        Statement(*b);
                        out_ += "\n";
                    }
                    // GLSL ES wants a statement after the last label
                    if (c == s.Body.back() && c->Body.empty()) {
                        Indent();
                        out_ += "break;\n";
                    }
                    --indent_;
                }
                // A switch without cases is kept, since its condition may have side effects, and
                // is given a default with a break as its body.
                if (s.Body.empty()) {
                    Indent();
                    out_ += "default:\n";
                    Indent();
                    out_ += "    break;\n";
                }
                Indent();
                out_ += "}";
                return;
            case TStmtKind::Case:
                return;  // written by the switch
            case TStmtKind::If:
                out_ += "if (";
                Expr(*s.Cond);
                out_ += ") ";
                Statement(*s.Then);
                if (s.Else) {
                    out_ += " else ";
                    Statement(*s.Else);
                }
                return;
            case TStmtKind::For:
                out_ += "for (";
                // Init is a statement and brings its own semicolon, so only a space follows it;
                // the condition is a bare expression and needs one added.
                Statement(*s.Init);
                out_ += " ";
                Expr(*s.Cond);
                out_ += "; ";
                Expr(*s.Step);
                out_ += ") ";
                Statement(*s.Then);
                return;
            case TStmtKind::Return:
                out_ += "return";
                if (s.Value) {
                    out_ += " ";
                    Expr(*s.Value);
                }
                out_ += ";";
                return;
            case TStmtKind::Break:
                out_ += "break;";
                return;
            case TStmtKind::Continue:
                out_ += "continue;";
                return;
            case TStmtKind::Discard:
                out_ += "discard;";
                return;
            case TStmtKind::Empty:
            case TStmtKind::While:
            case TStmtKind::Do:
                out_ += ";";
                return;
        }
    }

    // A target with '?:' on its path (`(b ? x : y)[i] op= v`): the
    // assignment is moved into each arm, `(b ? (x[i] op= v) : (y[i] op= v))`.
    // path: the index, field and swizzle nodes between this node and the
    // whole target, outermost first; head and tail: what is written before
    // and after the target (a prefix `++`; the operator and the value).
    void TernaryTarget(const TExpr& e, std::vector<const TExpr*> path, const std::string& head, const std::string& tail)
    {
        // The condition is written once and only the arm taken runs, so the assignment happens
        // once. Both arms get the same path, and an arm that is itself a '?:' is split again by
        // the recursion.
        if (e.Kind == TExprKind::Ternary) {
            out_ += "(";
            Expr(*e.Args[0]);
            out_ += " ? ";
            TernaryTarget(*e.Args[1], path, head, tail);
            out_ += " : ";
            TernaryTarget(*e.Args[2], path, head, tail);
            out_ += ")";
            return;
        }
        if ((e.Kind == TExprKind::Index || e.Kind == TExprKind::Field || e.Kind == TExprKind::Swizzle) &&
            HasTernaryTarget(e)) {
            // Index, field and swizzle nodes are put aside on the way down to the '?:' and written
            // again after the arm. In `(b ? x : y)[i] = v` the index is stored here, and the arms
            // become "(x[i] = v)" and "(y[i] = v)".
            path.push_back(&e);
            TernaryTarget(*e.Args[0], std::move(path), head, tail);
            return;
        }
        out_ += "(" + head;
        Expr(e);
        // The path was collected from the outside in, so it is written backwards: for `(b ? x :
        // y).f[i]` it holds the index, then the field, and the arm has to read "x.f[i]".
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const TExpr& p = **it;
            if (p.Kind == TExprKind::Swizzle && p.Args[0]->Type.IsScalar()) continue;  // `.x` of a scalar is the scalar
            if (p.Kind == TExprKind::Index) {
                out_ += "[";
                Expr(*p.Args[1]);
                out_ += "]";
            } else {
                out_ += "." + (p.Kind == TExprKind::Field ? p.Var->OutName : p.Text);
            }
        }
        out_ += tail + ")";
    }

    void Args(const TExpr& e, size_t from = 0)
    {
        out_ += "(";
        for (size_t i = from; i < e.Args.size(); ++i) {
            if (i > from) out_ += ", ";
            Expr(*e.Args[i]);
        }
        out_ += ")";
    }

    // A swizzle with constant components: the read components in one
    // swizzle (the base is evaluated once), the constants after them, then
    // one reordering swizzle when the order differs.
    void Swizzle(const TExpr& e)
    {
        const TExpr& base = *e.Args[0];
        const std::string& s = e.Text;
        const bool constants = s.find_first_of("01") != std::string::npos;
        // GLSL ES has no swizzles on scalars. One component is the scalar itself, and more become
        // a constructor, so `v.xxx` on a float is "vec3(v)".
        if (!constants && base.Type.IsScalar()) {
            if (s.size() == 1) {
                Expr(base);
            } else {
                out_ += GlslTypeName(e.Type) + "(";
                Expr(base);
                out_ += ")";
            }
            return;
        }
        if (!constants) {
            Expr(base);  // every compound expression is written in parentheses
            out_ += "." + s;
            return;
        }
        std::string reads, order;
        std::string consts;
        for (char c : s)
            if (c != '0' && c != '1') reads += c;
        // Each component is given its place in the constructor, where reads come first and
        // constants follow. For `v.x0y1` the reads are "xy", so constants start at index 2 and the
        // order becomes "xzyw", giving "vec4(v.xy, 0.0, 1.0).xzyw".
        int nextRead = 0, nextConst = static_cast<int>(reads.size());
        for (char c : s) {
            if (c == '0' || c == '1') {
                order += "xyzw"[nextConst++];
                consts += std::string(", ") + (c == '0' ? "0.0" : "1.0");
            } else {
                order += "xyzw"[nextRead++];
            }
        }
        TType readType = e.Type;
        readType.Rows = static_cast<int>(reads.size());
        const bool isFloat = e.Type.IsFloat();
        const bool isInt = e.Type.Base == TBase::Int;
        // The constants must have the type of the result, because GLSL ES has no implicit
        // conversions: an int swizzle gets "0" and "1", a bool one "false" and "true". They keep
        // the order in which they appear.
        if (!isFloat) {
            consts.clear();
            for (char c : s)
                if (c == '0' || c == '1') consts += std::string(", ") + (isInt ? (c == '0' ? "0" : "1") : (c == '0' ? "false" : "true"));
        }
        out_ += GlslTypeName(e.Type) + "(";
        // A scalar base is repeated through a constructor instead of a swizzle, so `v.xx01` on a
        // float is "vec4(vec2(v), 0.0, 1.0)".
        if (base.Type.IsScalar()) {
            if (reads.size() > 1) out_ += GlslTypeName(readType) + "(";
            Expr(base);
            if (reads.size() > 1) out_ += ")";
        } else {
            Expr(base);
            out_ += "." + reads;
        }
        out_ += consts + ")";
        // With the constants already last, as in `.rgb1`, the order is "xyzw" and no second
        // swizzle is needed.
        const std::string identity = std::string("xyzw").substr(0, s.size());
        if (order != identity) out_ += "." + order;
    }

    // An operand of a helper taking `type`: a scalar for a vector is made one.
    void Operand(const TExpr& x, const TType& type)
    {
        // The built-in `/` mixes scalars and vectors, but a call to the helper does not, so the
        // widening has to be spelt out.
        const bool widen = x.Type.IsScalar() && !type.IsScalar();
        if (widen) out_ += GlslTypeName(type) + "(";
        Expr(x);
        if (widen) out_ += ")";
    }

    // Operators are written inside their own parentheses, so the tree's grouping survives without
    // any table of precedences. An operand can then be followed directly by an index, a field or a
    // swizzle.
    void Expr(const TExpr& e)
    {
        switch (e.Kind) {
            // The parentheses also stop a minus in front of a negative literal from reading as
            // "--". INT_MIN needs its sum because GLSL sees a minus applied to 2147483648, which
            // does not fit an int.
            case TExprKind::IntLit:
            case TExprKind::FloatLit:
            case TExprKind::BoolLit:
                // a folded value may be negative; INT_MIN has no literal
                if (e.Text == "-2147483648") out_ += "(-2147483647 - 1)";
                else if (e.Text[0] == '-') out_ += "(" + e.Text + ")";
                else out_ += e.Text;
                return;
            case TExprKind::Name:
                out_ += e.Var->OutName;
                return;
            case TExprKind::FragCoord:
                out_ += "vec4(_sk_fragcoord, 0.0, 1.0)";
                return;
            case TExprKind::Binary:
                // Inside an expression there is no place to declare a temporary as Statement does,
                // so the value's text goes into both arms: `(b ? p : q) += 2` gives "(b ? (p += 2)
                // : (q += 2))".
                if (IsAssignment(e.Text) && HasTernaryTarget(*e.Args[0])) {
                    // the value is a constant or a variable (checked): it is repeated
                    std::string value;
                    // Expr can only write to out_, so the buffer is swapped for an empty one, the
                    // value is written there, and the second swap restores the program text and
                    // leaves the value's text in `value`.
                    std::swap(value, out_);
                    Expr(*e.Args[1]);
                    std::swap(value, out_);
                    const TType& target = e.Args[0]->Type;
                    if (e.GuardDivision && e.Args[1]->Type.IsScalar() && !target.IsScalar())
                        value = GlslTypeName(target) + "(" + value + ")";
                    if (e.GuardDivision) TernaryTarget(*e.Args[0], {}, "_sk_idiv_set(", ", " + value + ")");
                    else TernaryTarget(*e.Args[0], {}, "", " " + e.Text + " " + value);
                    return;
                }
                if (e.GuardDivision) {  // through the helper, a scalar operand made a vector
                    // Both operands take the type of the result for `/` and of the target for an
                    // assignment. With an ivec2 v, `v / 2` becomes "_sk_idiv(v, ivec2(2))" and `6
                    // / v` becomes "_sk_idiv(ivec2(6), v)".
                    const TType& type = e.Text == "/" ? e.Type : e.Args[0]->Type;
                    out_ += e.Text == "/" ? "_sk_idiv(" : "_sk_idiv_set(";
                    Operand(*e.Args[0], type);
                    out_ += ", ";
                    Operand(*e.Args[1], type);
                    out_ += ")";
                    return;
                }
                out_ += "(";
                Expr(*e.Args[0]);
                out_ += " " + e.Text + " ";
                Expr(*e.Args[1]);
                out_ += ")";
                return;
            case TExprKind::Unary:
                // The operator goes in as the head, so it lands before each arm's target: "(b ?
                // (++x) : (++y))". The postfix form below passes it as the tail instead.
                if ((e.Text == "++" || e.Text == "--") && HasTernaryTarget(*e.Args[0])) {  // of a '?:' target
                    TernaryTarget(*e.Args[0], {}, e.Text, "");
                    return;
                }
                out_ += "(" + e.Text;
                Expr(*e.Args[0]);
                out_ += ")";
                return;
            case TExprKind::Postfix:
                if (HasTernaryTarget(*e.Args[0])) {
                    TernaryTarget(*e.Args[0], {}, "", e.Text);
                    return;
                }
                out_ += "(";
                Expr(*e.Args[0]);
                out_ += e.Text + ")";
                return;
            case TExprKind::Ternary:
                out_ += "(";
                Expr(*e.Args[0]);
                out_ += " ? ";
                Expr(*e.Args[1]);
                out_ += " : ";
                Expr(*e.Args[2]);
                out_ += ")";
                return;
            case TExprKind::Index:
                Expr(*e.Args[0]);
                out_ += "[";
                Expr(*e.Args[1]);
                out_ += "]";
                return;
            case TExprKind::Field:
                Expr(*e.Args[0]);
                out_ += "." + e.Var->OutName;
                return;
            case TExprKind::Swizzle:
                Swizzle(e);
                return;
            // Conversions the checker recorded are written as constructor calls, since GLSL ES
            // would reject an int where a float is wanted.
            case TExprKind::Convert:
            case TExprKind::Construct:
                out_ += GlslTypeName(e.Type);
                Args(e);
                return;
            case TExprKind::Intrinsic:
                if (e.Text == "saturate") {
                    out_ += "clamp(";
                    Expr(*e.Args[0]);
                    out_ += ", 0.0, 1.0)";
                    return;
                }
                // These three are not GLSL built-ins. The prefixed names must match the functions
                // in HelperText, and the checker must have listed them in Helpers, or the call has
                // no definition.
                if (e.Text == "unpremul" || e.Text == "toLinearSrgb" || e.Text == "fromLinearSrgb") out_ += "_sk_";
                out_ += e.Text;
                Args(e);
                return;
            case TExprKind::UserCall:
                out_ += e.Fn->OutName;
                Args(e);
                return;
            case TExprKind::ChildEval:
                out_ += "_sk_eval_" + e.Text;
                Args(e);
                return;
            case TExprKind::Call:
            case TExprKind::Method:
                return;  // replaced by the checker
        }
    }
};

}  // namespace

// The tree must have been through Check, and `checked` must be the result for that same tree. Each
// call uses a new writer, so temporaries are numbered from 0 again.
std::string WriteGlsl(const TProgramTree& tree, const TCheckResult& checked)
{
    TWriter writer(checked);
    return writer.Program(tree);
}

}  // namespace platform::sksl
