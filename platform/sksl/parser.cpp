/*
 * Turns SkSL text into a program tree by recursive descent over the tokens from Lex. Global tells
 * structs, functions and variables apart, function bodies go through Statement, and expressions
 * pass down from Expression through the precedence levels to Primary. The methods share one token
 * index that moves forward and never back; where a choice needs more than the current token, they
 * peek ahead. The first error ends the parse through Fail, so there is no recovery and no partial
 * tree. Counters for statements and nesting hold the input to the given limits.
 */
#include "platform/sksl/parser.h"

#include <set>

namespace platform::sksl {

bool IsBuiltinTypeName(const std::string& name)
{
    static const std::set<std::string> names = [] {
        std::set<std::string> r{"void", "float", "half", "int", "bool", "shader"};
        for (int n = 2; n <= 4; ++n) {
            const std::string d = std::to_string(n);
            for (const char* b : {"float", "half", "int", "bool", "vec", "ivec", "bvec", "mat"}) r.insert(b + d);
            for (int m = 2; m <= 4; ++m) {
                r.insert("float" + d + "x" + std::to_string(m));
                r.insert("half" + d + "x" + std::to_string(m));
                r.insert("mat" + d + "x" + std::to_string(m));
            }
        }
        return r;
    }();
    return names.count(name) != 0;
}

// These names are known only so that they can be refused clearly: TypeRef reports them as
// unsupported rather than unknown, and AtDeclaration uses them to send a statement such as "uint
// x;" to TypeRef instead of the expression parser.
bool IsUnsupportedTypeName(const std::string& name)
{
    static const std::set<std::string> names = [] {
        std::set<std::string> r{"uint", "double", "sampler", "atomic_uint", "subpassInput"};
        for (int n = 2; n <= 4; ++n) {
            const std::string d = std::to_string(n);
            for (const char* b : {"uint", "uvec", "dvec", "short", "ushort"}) r.insert(b + d);
        }
        for (const char* prefix : {"", "i", "u"})
            for (const char* kind : {"sampler1D", "sampler2D", "sampler3D", "samplerCube", "sampler2DArray", "sampler2DRect",
                                     "samplerBuffer", "sampler2DMS", "samplerExternalOES", "image1D", "image2D", "image3D",
                                     "imageCube", "image2DArray", "imageBuffer"})
                r.insert(std::string(prefix) + kind);
        for (const char* shadow : {"sampler1DShadow", "sampler2DShadow", "samplerCubeShadow", "sampler2DArrayShadow",
                                   "sampler2DRectShadow"})
            r.insert(shadow);
        return r;
    }();
    return names.count(name) != 0;
}

namespace {

class TParser {
public:
    TParser(std::vector<TToken> tokens, const TLimits& limits) : t_(std::move(tokens)), limits_(limits) {}

    TProgramTree Program()
    {
        TProgramTree tree;
        while (Peek().Kind != TTok::End) {
            if (Accept(";")) continue;
            tree.Globals.push_back(Global());
        }
        tree.Statements = statements_;
        return tree;
    }

private:
    // The list is not changed after construction, so the token references that Peek, Expect and
    // Ident hand out stay valid while i_ moves on.
    std::vector<TToken> t_;
    size_t i_ = 0;
    const TLimits& limits_;
    // Names of the structs parsed so far. They decide whether an identifier reads as a type, so a
    // struct has to be defined above its first use.
    std::set<std::string> structs_;
    int statements_ = 0;
    int blockDepth_ = 0;
    int exprDepth_ = 0;

    // Looking past the end gives the last token, which is End because Lex closes its list with
    // one, so callers can peek any distance without a bounds check.
    const TToken& Peek(size_t ahead = 0) const { return t_[std::min(i_ + ahead, t_.size() - 1)]; }
    bool Is(const char* text, size_t ahead = 0) const
    {
        const TToken& k = Peek(ahead);
        // End and Bad tokens never match, so Accept and Expect cannot move past them.
        return (k.Kind == TTok::Punct || k.Kind == TTok::Ident) && k.Text == text;
    }
    bool Accept(const char* text)
    {
        if (!Is(text)) return false;
        ++i_;
        return true;
    }
    [[noreturn]] void Unexpected(const std::string& wanted) const
    {
        const TToken& k = Peek();
        if (k.Kind == TTok::End) Fail(k.Pos, "expected " + wanted + ", but the text ends");
        if (k.Kind == TTok::Bad) Fail(k.Pos, "invalid token '" + k.Text + "'");
        Fail(k.Pos, "expected " + wanted + ", but found '" + k.Text + "'");
    }
    const TToken& Expect(const char* text)
    {
        if (!Is(text)) Unexpected(std::string("'") + text + "'");
        return t_[i_++];
    }
    const TToken& Ident(const char* what)
    {
        if (Peek().Kind != TTok::Ident) Unexpected(what);
        return t_[i_++];
    }
    bool IsTypeName(size_t ahead = 0) const
    {
        const TToken& k = Peek(ahead);
        return k.Kind == TTok::Ident && (IsBuiltinTypeName(k.Text) || structs_.count(k.Text));
    }
    static bool IsModifier(const TToken& k)
    {
        static const std::set<std::string> m{"const", "uniform", "in",   "out",  "inout",        "inline",
                                             "noinline", "highp", "mediump", "lowp", "layout", "flat",
                                             "noperspective"};
        return k.Kind == TTok::Ident && m.count(k.Text);
    }

    unsigned Modifiers()
    {
        unsigned mods = 0;
        // Modifiers may come in any order. The set catches repeats by word, not by bit, so "in
        // out" is accepted and gives the same bits as "inout", while "const const" fails.
        std::set<std::string> seen;
        while (IsModifier(Peek())) {
            const TToken k = t_[i_++];
            if (!seen.insert(k.Text).second) Fail(k.Pos, "'" + k.Text + "' appears more than once");
            if (k.Text == "const") mods |= ModConst;
            else if (k.Text == "uniform") mods |= ModUniform;
            else if (k.Text == "in") mods |= ModIn;
            else if (k.Text == "out") mods |= ModOut;
            else if (k.Text == "inout") mods |= ModIn | ModOut;
            else if (k.Text == "inline") mods |= ModInline;
            else if (k.Text == "noinline") mods |= ModNoInline;
            else if (k.Text == "flat" || k.Text == "noperspective") Fail(k.Pos, "'" + k.Text + "' is not allowed here");
            else if (k.Text == "layout") {
                Expect("(");
                const TToken& what = Ident("a layout qualifier");
                if (what.Text != "color") Fail(what.Pos, "layout qualifier '" + what.Text + "' is not supported; only 'color' is");
                Expect(")");
                mods |= ModLayoutColor;
            }
            // precision qualifiers change nothing: every value is computed in full precision
            else if (k.Text == "lowp") mods |= ModLowp;
            else if (k.Text == "mediump") mods |= ModMediump;
            else if (k.Text == "highp") mods |= ModHighp;
        }
        return mods;
    }

    TTypeRef TypeRef()
    {
        TTypeRef r;
        const TToken& k = Peek();
        if (!IsTypeName()) {
            if (k.Kind == TTok::Ident && IsUnsupportedTypeName(k.Text)) Fail(k.Pos, "type '" + k.Text + "' is not supported");
            if (k.Kind == TTok::Ident && (k.Text == "colorFilter" || k.Text == "blender"))
                Fail(k.Pos, "type '" + k.Text + "' is not supported: the Shader step binds shader children only");
            if (k.Kind == TTok::Ident) Fail(k.Pos, "unknown type '" + k.Text + "'");
            Unexpected("a type");
        }
        r.Name = k.Text;
        r.Pos = k.Pos;
        ++i_;
        if (Accept("[")) {
            // The size may be any expression and is stored without being evaluated. A size written
            // after the variable's name is kept apart, in the ArraySize of the TVarDecl.
            r.ArraySize = Expression();
            Expect("]");
        }
        return r;
    }

    TGlobal Global()
    {
        TGlobal g;
        g.Pos = Peek().Pos;
        if (Is("struct")) {
            g.Struct = Struct();
            // `struct S { ... } x, y;`
            if (!Accept(";")) {
                TTypeRef type;
                type.Name = g.Struct->Name;
                type.Pos = g.Struct->Pos;
                const TToken name = Ident("a name");
                Declarators(0, std::move(type), name, g.Vars);
                Expect(";");
            }
            return g;
        }
        const unsigned mods = Modifiers();
        TTypeRef type = TypeRef();
        // A variable and a function begin alike, with modifiers, type and name; the "(" that may
        // follow tells them apart. That is why Declarators and Function take the first name as an
        // argument instead of reading it.
        const TToken name = Ident("a name");
        if (Is("(")) {
            g.Function = Function(mods, std::move(type), name);
            return g;
        }
        Declarators(mods, std::move(type), name, g.Vars);
        Expect(";");
        return g;
    }

    std::unique_ptr<TStructDef> Struct()
    {
        Expect("struct");
        auto s = std::make_unique<TStructDef>();
        const TToken& name = Ident("a struct name");
        s->Name = name.Text;
        s->Pos = name.Pos;
        if (IsBuiltinTypeName(s->Name) || structs_.count(s->Name)) Fail(name.Pos, "type '" + s->Name + "' is already defined");
        Expect("{");
        while (!Accept("}")) {
            const unsigned mods = Modifiers();
            if (mods & ~ModPrecision) Fail(Peek().Pos, "struct fields take no modifiers but a precision qualifier");
            TTypeRef type = TypeRef();
            const TToken field = Ident("a field name");
            std::vector<std::unique_ptr<TVarDecl>> vars;
            Declarators(mods, std::move(type), field, vars);
            for (auto& v : vars) {
                // Declarators accepts an initial value whoever calls it, so fields have to be
                // checked afterwards.
                if (v->Init) Fail(v->Pos, "struct fields take no initial value");
                s->Fields.push_back(std::move(v));
            }
            Expect(";");
        }
        // Registered after the closing brace, so a field of the struct's own type is refused as an
        // unknown type.
        structs_.insert(s->Name);
        return s;
    }

    // `name [N] [= init] {, name [N] [= init]}` after the type.
    void Declarators(unsigned mods, TTypeRef type, TToken name, std::vector<std::unique_ptr<TVarDecl>>& out)
    {
        for (;;) {
            auto v = std::make_unique<TVarDecl>();
            v->Name = name.Text;
            v->Pos = name.Pos;
            v->Modifiers = mods;
            v->TypeRef.Name = type.Name;
            v->TypeRef.Pos = type.Pos;
            // In "float[3] a, b[2];" both variables carry the size 3 in TypeRef.ArraySize, and b
            // also has 2 in its own ArraySize.
            v->TypeRef.ArraySize = type.ArraySize;
            if (Accept("[")) {
                v->ArraySize = Expression();
                Expect("]");
            }
            // Assignment and not Expression, because a comma here starts the next declarator: in
            // "int a = 1, b = 2;" Expression would take the comma as an operator.
            if (Accept("=")) v->Init = Assignment();
            out.push_back(std::move(v));
            if (!Accept(",")) return;
            name = Ident("a name");
            CountStatement(name.Pos);  // a declaration of its own in the output
        }
    }


    std::unique_ptr<TFunction> Function(unsigned mods, TTypeRef type, const TToken& name)
    {
        auto f = std::make_unique<TFunction>();
        f->Name = name.Text;
        f->Pos = name.Pos;
        f->Modifiers = mods;
        f->ReturnRef = std::move(type);
        Expect("(");
        // Both "f()" and "f(void)" give an empty parameter list. Two tokens are checked so that
        // only a lone void counts; a void followed by a name goes on to the parameter loop.
        if (!(Is("void") && Is(")", 1)) && !Is(")")) {
            do {
                const unsigned pm = Modifiers();
                TTypeRef pt = TypeRef();
                auto v = std::make_unique<TVarDecl>();
                v->Modifiers = pm;
                v->Pos = pt.Pos;
                v->TypeRef = std::move(pt);
                if (!Is(",") && !Is(")")) {  // the name may be left out
                    const TToken& pn = Ident("a parameter name");
                    v->Name = pn.Text;
                    v->Pos = pn.Pos;
                }
                if (Accept("[")) {
                    v->ArraySize = Expression();
                    Expect("]");
                }
                f->Params.push_back(std::move(v));
            } while (Accept(","));
        } else {
            Accept("void");
        }
        Expect(")");
        // A semicolon in place of the body makes a prototype, which leaves Body null.
        if (!Accept(";")) f->Body = Block();
        return f;
    }

    // Holds one level of nesting for as long as the guard lives, so a return at any point gives
    // the level back. Deeper input means deeper C++ recursion, so the limits also bound the
    // parser's use of the stack. The guard keeps a reference, so the counter has to outlive it;
    // the counters used here are fields of the parser.
    struct TDepthGuard {
        int& depth;
        TDepthGuard(int& d, int limit, TPos pos, const char* what) : depth(d)
        {
            if (++depth > limit)
                Fail(pos, std::string(what) + " nested more than " + std::to_string(limit) + " levels deep");
        }
        ~TDepthGuard() { --depth; }
    };

    TStmtPtr Block()
    {
        // The node is made directly and not by New, so a pair of braces does not count as a
        // statement.
        auto b = std::make_unique<TStmt>();
        b->Kind = TStmtKind::Block;
        b->Pos = Expect("{").Pos;
        TDepthGuard guard(blockDepth_, limits_.MaxBlockDepth, b->Pos, "blocks are");
        while (!Accept("}")) {
            // Without this test a missing brace would be reported by Primary as a missing
            // expression.
            if (Peek().Kind == TTok::End) Unexpected("'}'");
            b->Body.push_back(Statement());
        }
        return b;
    }

    void CountStatement(TPos pos)
    {
        if (++statements_ > limits_.MaxStatements)
            Fail(pos, "the shader has more than " + std::to_string(limits_.MaxStatements) + " statements");
    }

    TStmtPtr New(TStmtKind kind, TPos pos)
    {
        // Empty statements and case labels count as well. "for (int i = 0; i < 4; ++i) { x += 1.0;
        // }" comes to three: the loop, the declaration and the assignment.
        CountStatement(pos);
        auto s = std::make_unique<TStmt>();
        s->Kind = kind;
        s->Pos = pos;
        return s;
    }

    // Decides by lookahead alone, without moving i_. "float3 c" is a type followed by a name and
    // so a declaration; "float3(1.0)" is not, and is left to the expression parser.
    bool AtDeclaration() const
    {
        if (IsModifier(Peek())) return true;
        if (Peek().Kind == TTok::Ident && IsUnsupportedTypeName(Peek().Text)) return true;  // refused by TypeRef
        if (!IsTypeName()) return false;
        if (Peek(1).Kind == TTok::Ident) return true;
        // `T[N] name`
        if (Is("[", 1)) {
            // The scan starts behind the first bracket and stops behind its partner. In
            // "float[a[1]] x" depth goes 1, 2, 1, 0 and k ends at 7, the token x. The test for End
            // is needed because Peek repeats the last token without end when a bracket is left
            // open.
            size_t k = 2;
            int depth = 1;
            while (depth > 0 && Peek(k).Kind != TTok::End) {
                if (Is("[", k)) ++depth;
                if (Is("]", k)) --depth;
                ++k;
            }
            return Peek(k).Kind == TTok::Ident;
        }
        return false;
    }

    TStmtPtr Declaration()
    {
        const TPos pos = Peek().Pos;
        const unsigned mods = Modifiers();
        TTypeRef type = TypeRef();
        const TToken name = Ident("a variable name");
        auto s = New(TStmtKind::Decl, pos);
        Declarators(mods, std::move(type), name, s->Vars);
        Expect(";");
        return s;
    }

    // A statement that is a body of if, for, while or do: nested one level.
    TStmtPtr Nested()
    {
        // Block takes its own level, so the guard below is for a body without braces; either form
        // costs one level. An "else if" is such a body, so a chain of them goes one level deeper
        // with each else.
        if (Is("{")) return Block();
        TDepthGuard guard(blockDepth_, limits_.MaxBlockDepth, Peek().Pos, "blocks are");
        return Statement();
    }

    TStmtPtr Statement()
    {
        // The reference stays on the statement's first token while i_ moves. Keywords are plain
        // identifiers to the lexer, so they are tested before the declaration and expression cases
        // at the end.
        const TToken& k = Peek();
        const TPos pos = k.Pos;
        if (Is("{")) return Block();
        if (Accept(";")) return New(TStmtKind::Empty, pos);
        if (Is("if") || Is("@if")) {
            auto s = New(TStmtKind::If, pos);
            s->Static = t_[i_++].Text == "@if";
            Expect("(");
            s->Cond = Expression();
            Expect(")");
            s->Then = Nested();
            if (Accept("else")) s->Else = Nested();
            return s;
        }
        if (Accept("for")) {
            auto s = New(TStmtKind::For, pos);
            Expect("(");
            // Each of the three parts may be missing, which leaves Init, Cond or Step null.
            // Declaration consumes its own semicolon, unlike the expression form, which has to
            // expect one here.
            if (Accept(";")) {
            } else if (AtDeclaration()) {
                s->Init = Declaration();
            } else {
                auto e = New(TStmtKind::Expr, Peek().Pos);
                e->Value = Expression();
                Expect(";");
                s->Init = std::move(e);
            }
            if (!Is(";")) s->Cond = Expression();
            Expect(";");
            if (!Is(")")) s->Step = Expression();
            Expect(")");
            s->Then = Nested();
            return s;
        }
        if (Is("switch") || Is("@switch")) return Switch();
        // Switch consumes its labels itself, so a label that arrives here stands outside a switch
        // or inside an inner statement or block of one.
        if (Is("case") || Is("default")) Fail(pos, "'" + k.Text + "' is only allowed inside a switch");
        if (Accept("while")) {
            auto s = New(TStmtKind::While, pos);
            Expect("(");
            s->Cond = Expression();
            Expect(")");
            s->Then = Nested();
            return s;
        }
        if (Accept("do")) {
            auto s = New(TStmtKind::Do, pos);
            s->Then = Nested();
            Expect("while");
            Expect("(");
            s->Cond = Expression();
            Expect(")");
            Expect(";");
            return s;
        }
        if (Accept("return")) {
            auto s = New(TStmtKind::Return, pos);
            if (!Is(";")) s->Value = Expression();
            Expect(";");
            return s;
        }
        if (Accept("break")) {
            Expect(";");
            return New(TStmtKind::Break, pos);
        }
        if (Accept("continue")) {
            Expect(";");
            return New(TStmtKind::Continue, pos);
        }
        if (Accept("discard")) {
            Expect(";");
            return New(TStmtKind::Discard, pos);
        }
        if (Is("struct")) Fail(pos, "structs are declared outside functions");
        if (AtDeclaration()) return Declaration();
        auto s = New(TStmtKind::Expr, pos);
        s->Value = Expression();
        Expect(";");
        return s;
    }

    // switch (value) { case label: statements... default: statements... }
    TStmtPtr Switch()
    {
        auto s = New(TStmtKind::Switch, Peek().Pos);
        s->Static = t_[i_++].Text == "@switch";
        Expect("(");
        s->Cond = Expression();
        Expect(")");
        const TPos open = Expect("{").Pos;
        TDepthGuard guard(blockDepth_, limits_.MaxBlockDepth, open, "blocks are");
        while (!Accept("}")) {
            const TPos at = Peek().Pos;
            // Labels are kept in source order, each with the statements up to the next one. "case
            // 1: case 2: x = 0.0;" gives two Case nodes, the first with an empty Body. A default
            // label is a Case whose Value is null.
            auto c = New(TStmtKind::Case, at);
            if (Accept("case")) {
                c->Value = Expression();
            } else if (!Accept("default")) {
                Unexpected("'case', 'default' or '}'");
            }
            Expect(":");
            while (!Is("case") && !Is("default") && !Is("}")) {
                if (Peek().Kind == TTok::End) Unexpected("'}'");
                c->Body.push_back(Statement());
            }
            s->Body.push_back(std::move(c));
        }
        return s;
    }

    TExprPtr Make(TExprKind kind, TPos pos, std::string text, std::vector<TExprPtr> args = {})
    {
        auto e = std::make_unique<TExpr>();
        e->Kind = kind;
        e->Pos = pos;
        e->Text = std::move(text);
        e->Args = std::move(args);
        // Depth is measured on the finished tree because some trees grow without recursion: "a + b
        // + c + d" is built by the loop in BinaryLevel, which exprDepth_ does not see, yet each
        // operator puts the tree one level deeper.
        for (const auto& a : e->Args) e->Depth = std::max(e->Depth, a->Depth + 1);
        if (e->Depth > limits_.MaxExpressionDepth)
            Fail(pos, "the expression is nested more than " + std::to_string(limits_.MaxExpressionDepth) + " levels deep");
        return e;
    }
    TExprPtr Make2(TExprKind kind, TPos pos, std::string text, TExprPtr a, TExprPtr b)
    {
        std::vector<TExprPtr> args;
        args.push_back(std::move(a));
        args.push_back(std::move(b));
        return Make(kind, pos, std::move(text), std::move(args));
    }

    // Assignments joined by the comma operator, evaluated left to right.
    TExprPtr Expression()
    {
        // Meant for places where a comma is an operator; argument lists and initial values call
        // Assignment instead, so that the comma separates them.
        TExprPtr e = Assignment();
        while (Is(",")) {
            const TPos pos = t_[i_++].Pos;
            TExprPtr right = Assignment();
            e = Make2(TExprKind::Binary, pos, ",", std::move(e), std::move(right));
        }
        return e;
    }

    TExprPtr Assignment()
    {
        TDepthGuard guard(exprDepth_, limits_.MaxExpressionDepth, Peek().Pos, "expressions are");
        TExprPtr left = Ternary();
        static const std::set<std::string> ops{"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
        const TToken& k = Peek();
        if (k.Kind == TTok::Punct && ops.count(k.Text)) {
            const TToken op = t_[i_++];
            // The recursion makes assignment right-associative: "a = b = c" becomes a = (b = c).
            // The left side may be any ternary-level expression; whether it can be assigned to is
            // not checked in the parser.
            TExprPtr right = Assignment();
            return Make2(TExprKind::Binary, op.Pos, op.Text, std::move(left), std::move(right));
        }
        return left;
    }

    TExprPtr Ternary()
    {
        TExprPtr cond = BinaryLevel(0);
        if (!Is("?")) return cond;
        const TPos pos = t_[i_++].Pos;
        // This guard and the one in Assignment both count, so a ternary inside another's branch
        // takes two more levels. The last branch is an Assignment too, so "c ? x : y = 1" reads as
        // c ? x : (y = 1).
        TDepthGuard guard(exprDepth_, limits_.MaxExpressionDepth, pos, "expressions are");
        TExprPtr a = Assignment();
        Expect(":");
        TExprPtr b = Assignment();
        std::vector<TExprPtr> args;
        args.push_back(std::move(cond));
        args.push_back(std::move(a));
        args.push_back(std::move(b));
        return Make(TExprKind::Ternary, pos, "?", std::move(args));
    }

    // Binary operators by precedence, lowest first; each level is left-associative.
    TExprPtr BinaryLevel(int level)
    {
        // A row's index is its precedence, and one past the last row leads to the unary operators.
        // For "a - b - c * d" level 9 reads a, joins b into (a - b), then receives c * d whole
        // from level 10 and gives (a - b) - (c * d). Moving a row therefore changes how shaders
        // are grouped.
        static const std::vector<std::vector<std::string>> levels{
            {"||"}, {"^^"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"},
            {"+", "-"}, {"*", "/", "%"}};
        if (level == static_cast<int>(levels.size())) return Unary();
        TExprPtr left = BinaryLevel(level + 1);
        for (;;) {
            const TToken& k = Peek();
            bool match = false;
            if (k.Kind == TTok::Punct)
                for (const std::string& op : levels[static_cast<size_t>(level)]) match = match || k.Text == op;
            if (!match) return left;
            const TToken op = t_[i_++];
            TExprPtr right = BinaryLevel(level + 1);
            left = Make2(TExprKind::Binary, op.Pos, op.Text, std::move(left), std::move(right));
        }
    }

    TExprPtr Unary()
    {
        const TToken& k = Peek();
        if (k.Kind == TTok::Punct &&
            (k.Text == "-" || k.Text == "+" || k.Text == "!" || k.Text == "~" || k.Text == "++" || k.Text == "--")) {
            const TToken op = t_[i_++];
            TDepthGuard guard(exprDepth_, limits_.MaxExpressionDepth, op.Pos, "expressions are");
            std::vector<TExprPtr> args;
            // The operand is read by Unary again, so "-!x" nests, and suffixes bind tighter:
            // "-a.x" is -(a.x). A negative number is a minus node over a literal, as the lexer
            // puts no sign into numbers.
            args.push_back(Unary());
            return Make(TExprKind::Unary, op.Pos, op.Text, std::move(args));
        }
        return Postfix();
    }

    TExprPtr Postfix()
    {
        TExprPtr e = Primary();
        for (;;) {
            const TPos pos = Peek().Pos;
            if (Accept("[")) {
                TExprPtr index = Expression();
                Expect("]");
                e = Make2(TExprKind::Index, pos, "[]", std::move(e), std::move(index));
            } else if (Accept(".")) {
                const TToken* name = &Peek();
                // `.xy01`-style swizzles lex as an identifier possibly followed by digits
                std::string text;
                TPos at = name->Pos;
                // Int and Bad are needed when a blank follows the dot. In "v. 0x" the lexer stores
                // the dot alone and then reads "0x" as a number without digits, a Bad token, whose
                // text still serves as the field name.
                if (name->Kind == TTok::Ident || name->Kind == TTok::Int || name->Kind == TTok::Bad) {
                    text = name->Text;
                    ++i_;
                } else {
                    Unexpected("a field name");
                }
                if (Is("(")) {
                    ++i_;
                    std::vector<TExprPtr> args;
                    // The object becomes the first argument: "s.eval(p)" gives a Method node with
                    // "eval" in Text and s and p in Args.
                    args.push_back(std::move(e));
                    if (!Is(")")) {
                        do args.push_back(Assignment());
                        while (Accept(","));
                    }
                    Expect(")");
                    e = Make(TExprKind::Method, at, text, std::move(args));
                } else {
                    std::vector<TExprPtr> args;
                    args.push_back(std::move(e));
                    e = Make(TExprKind::Field, at, text, std::move(args));
                }
            } else if (Is("++") || Is("--")) {
                const TToken op = t_[i_++];
                std::vector<TExprPtr> args;
                args.push_back(std::move(e));
                e = Make(TExprKind::Postfix, op.Pos, op.Text, std::move(args));
            } else {
                return e;
            }
        }
    }

    TExprPtr Primary()
    {
        const TToken k = Peek();
        switch (k.Kind) {
            case TTok::Int:
                ++i_;
                return Make(TExprKind::IntLit, k.Pos, k.Text);
            case TTok::Float:
                ++i_;
                return Make(TExprKind::FloatLit, k.Pos, k.Text);
            case TTok::Ident: {
                ++i_;
                if (k.Text == "true" || k.Text == "false") return Make(TExprKind::BoolLit, k.Pos, k.Text);
                if (Is("(")) {
                    ++i_;
                    TDepthGuard guard(exprDepth_, limits_.MaxExpressionDepth, k.Pos, "expressions are");
                    std::vector<TExprPtr> args;
                    if (!Is(")")) {
                        do args.push_back(Assignment());
                        while (Accept(","));
                    }
                    Expect(")");
                    // Constructors such as "float3(1.0)" and calls of functions give the same Call
                    // node; the parser does not tell them apart.
                    return Make(TExprKind::Call, k.Pos, k.Text, std::move(args));
                }
                if (Is("[") && (IsBuiltinTypeName(k.Text) || structs_.count(k.Text))) {
                    // The message for "float[3](...)" names "float[3]", but a size that is not a
                    // lone integer is left blank, as "float[]".
                    const std::string size = Peek(1).Kind == TTok::Int && Is("]", 2) ? Peek(1).Text : "";
                    Fail(k.Pos, "construction of array type '" + k.Text + "[" + size +
                                    "]' is not allowed; runtime effects have no array constructors");
                }
                return Make(TExprKind::Name, k.Pos, k.Text);
            }
            case TTok::Punct:
                if (k.Text == "(") {
                    ++i_;
                    TDepthGuard guard(exprDepth_, limits_.MaxExpressionDepth, k.Pos, "expressions are");
                    TExprPtr e = Expression();
                    Expect(")");
                    // Parentheses leave no node of their own. The grouping lives on in the shape
                    // of the tree, so code that prints the tree has to add them again where they
                    // matter.
                    return e;
                }
                break;
            case TTok::Bad:
                Fail(k.Pos, "invalid token '" + k.Text + "'");
            case TTok::End:
                break;
        }
        Unexpected("an expression");
    }
};

}  // namespace

TProgramTree Parse(const std::string& text, const TLimits& limits)
{
    // The whole text is lexed before parsing starts, but a Bad token is reported only when the
    // parser reaches it, so a syntax error further up comes first.
    TParser parser(Lex(text), limits);
    return parser.Program();
}

}  // namespace platform::sksl
