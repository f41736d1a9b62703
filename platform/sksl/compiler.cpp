/*
 * Runs SkSL text through parsing, checking and writing, and returns the GLSL together with what a
 * caller needs to set its uniforms and children. The stages work on one tree: the checker
 * annotates it, the writer reads those annotations, and the checker's result points into the tree,
 * so the tree has to outlive both. A compile error or a lack of memory comes back as text in Error
 * instead of an exception.
 */
#include "platform/sksl/compiler.h"

#include <new>
#include <stdexcept>

#include "platform/sksl/checker.h"
#include "platform/sksl/glsl_writer.h"
#include "platform/sksl/parser.h"

namespace platform {

std::string SkSLChildSizeUniform(const std::string& child) { return "_sk_size_" + child; }

int SkSLTypeComponents(TSkSLType type)
{
    switch (type) {
        case TSkSLType::Float:
        case TSkSLType::Int:
        case TSkSLType::Bool:
            return 1;
        case TSkSLType::Float2:
        case TSkSLType::Int2:
            return 2;
        case TSkSLType::Float3:
        case TSkSLType::Int3:
            return 3;
        case TSkSLType::Float4:
        case TSkSLType::Int4:
        case TSkSLType::Float2x2:
            return 4;
        case TSkSLType::Float3x3:
            return 9;
        case TSkSLType::Float4x4:
            return 16;
        case TSkSLType::Other:
            return 0;
    }
    return 0;
}

}  // namespace platform

namespace platform::sksl {

namespace {

// Arrays are judged by their element, so int2[4] gives Int2 and the length is reported apart.
// Non-square matrices and bool vectors have no value of their own and give Other.
TSkSLType UniformType(const TType& t)
{
    const TType e = t.Element();
    if (e.IsFloat()) {
        if (e.IsMatrix()) {
            if (e.Cols != e.Rows) return TSkSLType::Other;
            return e.Cols == 2 ? TSkSLType::Float2x2 : e.Cols == 3 ? TSkSLType::Float3x3 : TSkSLType::Float4x4;
        }
        // Rows runs from 1 for a scalar to 4, hence the index Rows - 1.
        const TSkSLType f[] = {TSkSLType::Float, TSkSLType::Float2, TSkSLType::Float3, TSkSLType::Float4};
        return f[e.Rows - 1];
    }
    if (e.Base == TBase::Int) {
        const TSkSLType i[] = {TSkSLType::Int, TSkSLType::Int2, TSkSLType::Int3, TSkSLType::Int4};
        return i[e.Rows - 1];
    }
    if (e.Base == TBase::Bool && e.IsScalar()) return TSkSLType::Bool;
    return TSkSLType::Other;
}

}  // namespace

TCompiled Compile(const std::string& text, const TLimits& limits)
{
    TCompiled out;
    try {
        if (text.size() > limits.MaxTextBytes)
            Fail(TPos{1, 1}, "the shader text is larger than " + std::to_string(limits.MaxTextBytes / 1024) + " KB");
        TProgramTree tree = Parse(text, limits);
        const TCheckResult checked = Check(tree, limits);
        out.Glsl = WriteGlsl(tree, checked);
        // ArraySize is 0 for a plain uniform, which is reported as a count of 1.
        for (const TVarDecl* u : checked.Uniforms)
            out.Uniforms.push_back({u->Name, UniformType(u->Type), u->Type.ArraySize ? u->Type.ArraySize : 1, u->OutName});
        for (const TVarDecl* c : checked.Children) {
            out.Children.push_back(c->Name);
            out.ChildGlslNames.push_back(c->OutName);
        }
        out.CostPerPixel = checked.Cost;
        out.Size = checked.Size;
        out.Statements = tree.Statements;
    } catch (const TCompileError& e) {
        // Starts again from an empty result, so that nothing filled in before the throw is
        // returned beside the error.
        out = TCompiled{};
        out.Error = e.what();
    } catch (const std::bad_alloc&) {
        // The tree and the text are released by now; the refusal needs
        // little memory.
        out = TCompiled{};
        out.Error = "1:1: the shader needs more memory than there is to compile it";
    } catch (const std::length_error&) {
        out = TCompiled{};
        out.Error = "1:1: the shader needs more memory than there is to compile it";
    }
    return out;
}

}  // namespace platform::sksl
