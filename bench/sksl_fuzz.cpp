// A fuzz run of the SkSL front end: mutates SkSL texts (the shipped shaders
// and the shaders written in the SkSL tests) token by token, compiles each
// mutant, and hands the GLSL of every accepted one to Debian's
// glslangValidator as the GLSL ES 3.00 reference. A finding is a crash, an
// exception other than a refusal, a compile slower than a second, or an
// accepted shader whose GLSL the reference rejects; each is written to the
// output folder. With --driver 1, every accepted shader is also compiled by
// the GL driver (platform/gpu/runtime_effect.h). Built with the benchmarks
// and never run as a test: run it for a fixed budget,
//   bench_sksl_fuzz --seconds 600 [--seed N] [--out DIR] [--glslang PATH] [--root DIR] [--driver 1]
// from the source folder (or with --root naming it). --text FILE checks that
// one text instead (a finding again, say).
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sksl/compiler.h"
#include "platform/sksl/lexer.h"
#ifndef SOLVENDRA_FUZZ_FRONT_END_ONLY
#include "platform/gpu/runtime_effect.h"
#endif

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened comes back as an empty string, not as an error, so a caller sees no
// difference between a missing file and an empty one.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The C++ string literals of a source file, adjacent ones joined, that hold
// a shader's entry point.
std::vector<std::string> ShadersInSource(const std::string& src)
{
    std::vector<std::string> out;
    std::string current;
    bool open = false;  // a literal run is being joined
    size_t i = 0;
    while (i < src.size()) {
        const char c = src[i];
        if (c == '"') {
            ++i;
            while (i < src.size() && src[i] != '"') {
                // An escape takes two characters of the source and gives one: \" adds a plain
                // quote and does not end the literal, \n adds a line feed, and a pair of
                // backslashes adds one.
                if (src[i] == '\\' && i + 1 < src.size()) {
                    const char e = src[i + 1];
                    current += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    i += 2;
                } else {
                    current += src[i++];
                }
            }
            // Steps over the closing quote. The run stays open, so a literal that follows after
            // blanks, line breaks or a // comment is appended to the same text, as the C++
            // compiler joins them.
            ++i;
            open = true;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n') ++i;
        } else if (c == '\'' && i + 2 < src.size()) {
            // Skipped whole, 3 characters for 'a' and 4 for '\n', so that a quote character inside
            // it does not start a string.
            i += src[i + 1] == '\\' ? 4 : 3;  // a character literal
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            // Any other character, such as a comma, a semicolon or a bracket, ends the run. It is
            // kept only if it holds "main("; the other strings of the source are dropped here.
            if (open && current.find("main(") != std::string::npos) out.push_back(current);
            current.clear();
            open = false;
            ++i;
        }
    }
    return out;
}

// Words a mutation puts in: GLSL's reserved and built-in names, SkSL's
// keywords and types, the wrapper's own names, hostile literals.
const std::vector<std::string>& Dictionary()
{
    static const std::vector<std::string> words = {
        "texture", "min", "max", "clamp", "mix", "sin", "dot", "input", "output", "sample", "filter", "buffer",
        "shared", "common", "active", "partition", "resource", "GL_ES", "GL_foo", "__LINE__", "__x", "gl_Pos",
        "_sk_p", "_sk_c", "_sk_origin", "p", "coords", "main", "sk_FragCoord", "outerProduct", "texture2D",
        "isnan", "dFdx", "fwidth", "textureSize", "defined", "precision", "highp", "lowp", "mediump", "uint",
        "float", "half", "int", "bool", "float2", "half3", "int4", "bool2", "float2x2", "float3x3", "half4x4",
        "float2x3", "vec2", "mat3", "void", "struct", "S", "const", "uniform", "in", "out", "inout", "inline",
        "noinline", "shader", "for", "if", "else", "return", "break", "continue", "discard", "while", "do",
        "switch", "case", "default", "true", "false", "eval", "unpremul", "saturate", "toLinearSrgb", "x", "y",
        "xyzw", "rgba", "xy01", "0", "1", "2", "08", "0x", "0x1F", "2147483647", "2147483648", "1e30", "-1e30",
        "1e-30", "3.4e38", "1e39", ".5", "1.", "0.0", "65535", "4096", "4097", "(", ")", "{", "}", "[", "]", ";",
        ",", ".", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "+", "-", "*", "/", "%", "<",
        ">", "<=", ">=", "==", "!=", "&&", "||", "^^", "!", "~", "&", "|", "^", "<<", ">>", "?", ":", "++", "--"};
    return words;
}

// One token of a text under mutation. Ident tells the mutations which tokens are names that can be
// renamed or declared.
struct TToken {
    std::string Text;
    bool Ident = false;
};

std::vector<TToken> Tokens(const std::string& text)
{
    std::vector<TToken> out;
    // The end marker is left out, so that mutations can delete, copy and splice without moving it
    // into the middle of a text.
    for (const auto& t : platform::sksl::Lex(text))
        if (t.Kind != platform::sksl::TTok::End) out.push_back({t.Text, t.Kind == platform::sksl::TTok::Ident});
    return out;
}

// Puts a separator after each token so that neighbours do not fuse when the text is lexed again:
// "+" followed by "=" becomes "+ =" and does not turn into "+=".
std::string Join(const std::vector<TToken>& tokens)
{
    std::string s;
    for (const TToken& t : tokens) {
        s += t.Text;
        s += (t.Text == ";" || t.Text == "{" || t.Text == "}") ? '\n' : ' ';
    }
    return s;
}

// Makes mutants from a fixed list of seed texts. Every choice comes from one generator, so the
// same seed number repeats the same mutants only if the seed texts are also the same and in the
// same order.
class TMutator {
public:
    TMutator(std::vector<std::vector<TToken>> seeds, unsigned seed) : seeds_(std::move(seeds)), rng_(seed) {}

    std::string Next()
    {
        // A copy: the seeds stay unchanged, so mutations do not pile up from one mutant to the
        // next.
        std::vector<TToken> t = seeds_[Pick(seeds_.size())];
        // One mutant in three gets two mutations, the others one. The loop below stops early when
        // a deletion has left no tokens, because Mutate needs at least one.
        const size_t n = Pick(3) == 0 ? 2 : 1;
        for (size_t k = 0; k < n && !t.empty(); ++k) Mutate(t);
        return Join(t);
    }

private:
    std::vector<std::vector<TToken>> seeds_;
    std::mt19937 rng_;

    // A uniform index from 0 to n - 1. For n = 0 it gives 0, since n - 1 would wrap round to the
    // largest size_t; the caller has to know that an element exists before using the index.
    size_t Pick(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng_) : 0; }
    TToken Word()
    {
        const std::string& w = Dictionary()[Pick(Dictionary().size())];
        // A word that starts with a letter or an underscore counts as a name, so "float" and "if"
        // do too, while "1e30" and ".5" do not.
        return {w, std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_'};
    }

    void Mutate(std::vector<TToken>& t)
    {
        const size_t at = Pick(t.size());
        // One to three tokens, cut at the end of the text: with 10 tokens and at = 9, len is 1. at
        // + len therefore stays within the vector for the erase and the copy below.
        const size_t len = std::min(t.size() - at, 1 + Pick(3));
        // Renames, declarations and literals keep the syntax: they weigh more.
        static const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 6, 6, 7, 7, 8, 8};
        // The table has 13 entries, so a rename comes up 3 times in 13, a declaration or a literal
        // 2 in 13 each, and every other kind 1 in 13. Kind 8 lands in the default branch.
        switch (kinds[Pick(std::size(kinds))]) {
            case 0:  // delete a few tokens
                t.erase(t.begin() + static_cast<long>(at), t.begin() + static_cast<long>(at + len));
                break;
            case 1: {  // duplicate a few tokens
                // Copied out first, because a vector must not be given a range of its own elements
                // to insert.
                std::vector<TToken> copy(t.begin() + static_cast<long>(at), t.begin() + static_cast<long>(at + len));
                t.insert(t.begin() + static_cast<long>(at), copy.begin(), copy.end());
                break;
            }
            case 2:  // swap two tokens
                std::swap(t[at], t[Pick(t.size())]);
                break;
            case 3:  // replace one token
                t[at] = Word();
                break;
            case 4:  // insert one token
                t.insert(t.begin() + static_cast<long>(at), Word());
                break;
            case 5: {  // splice a piece of another seed
                // This may be the very seed that t was made from. That does no harm, as t is a
                // separate copy and the inserted range does not point into it.
                const auto& other = seeds_[Pick(seeds_.size())];
                if (other.empty()) break;
                const size_t from = Pick(other.size());
                const size_t n = std::min(other.size() - from, 1 + Pick(12));
                t.insert(t.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                         other.begin() + static_cast<long>(from + n));
                break;
            }
            case 6: {  // rename an identifier everywhere
                // Holds positions, not distinct names, so a name used often is picked more often:
                // with p at three places and v at one, p is chosen three times in four.
                std::vector<size_t> idents;
                for (size_t i = 0; i < t.size(); ++i)
                    if (t[i].Ident) idents.push_back(i);
                if (idents.empty()) break;
                // A copy of the text, not a reference: the loop below overwrites the token it came
                // from and would then compare the rest with the new name.
                const std::string from = t[idents[Pick(idents.size())]].Text;
                TToken to = Word();
                // A drawn operator or number cannot stand as a name; the text then stays as it is.
                if (!to.Ident) break;
                for (TToken& k : t)
                    if (k.Ident && k.Text == from) k = to;
                break;
            }
            case 7: {  // declare a name after an opening brace
                // Takes the first brace at or after the chosen position. If there is none, the
                // text is left unchanged.
                for (size_t i = at; i < t.size(); ++i)
                    if (t[i].Text == "{") {
                        TToken name = Word();
                        if (!name.Ident) name = {"x", true};
                        // With the word "sin" the text goes on as "{ float sin = 1.0 ;", so that
                        // later uses of the name in that block meet a variable.
                        const std::vector<TToken> decl = {{"float", true}, name, {"=", false}, {"1.0", false}, {";", false}};
                        t.insert(t.begin() + static_cast<long>(i + 1), decl.begin(), decl.end());
                        // Leaves the search loop, so only one declaration is added; the break
                        // after the loop leaves the switch.
                        break;
                    }
                break;
            }
            default: {  // a hostile literal in place of a number
                // Looks for the first token from the chosen position on that starts with a digit;
                // ".5" is passed over.
                for (size_t i = at; i < t.size(); ++i)
                    if (!t[i].Text.empty() && std::isdigit(static_cast<unsigned char>(t[i].Text[0]))) {
                        static const char* literals[] = {"0",  "08",   "0x",   "2147483648", "1e30", "1e39",
                                                         "-0", "4097", "1e-45", "65536",     "3e38", "0x7FFFFFFF"};
                        // Only the text changes. The mutant is joined and lexed afresh, so an
                        // entry like "-0" need not be a single token.
                        t[i].Text = literals[Pick(std::size(literals))];
                        break;
                    }
                break;
            }
        }
    }
};

// Kind becomes the start of the file names, Text is the shader as compiled, and Detail says what
// went wrong.
struct TFinding {
    std::string Kind;
    std::string Text;
    std::string Detail;
};

// Checks texts one after another and keeps the totals for Summary. Its working files, named
// "current", are overwritten by each case, while findings get numbered files of their own.
class TRun {
public:
    TRun(fs::path out, std::string glslang, bool driver)
        : out_(std::move(out)), glslang_(std::move(glslang)), driver_(driver)
    {
        // Has to come before the first case, which writes into this folder. Numbering starts at 0
        // in each run, so findings of an earlier run in the same folder can be overwritten.
        fs::create_directories(out_);
    }

    // Runs one text through the checks in order: exception, time, refusal, reference and, if asked
    // for, driver. An exception or a refusal ends the case, since there is no GLSL to check; the
    // other findings do not, so one text can give several.
    void Case(const std::string& text)
    {
        ++cases_;
        // The text in hand, for a crash.
        std::ofstream(out_ / "current.sksl", std::ios::binary) << text;
        platform::sksl::TCompiled c;
        const auto start = std::chrono::steady_clock::now();
        try {
            c = platform::sksl::Compile(text);
        } catch (const std::exception& e) {
            Report({"exception", text, e.what()});
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        slowest_ = std::max(slowest_, seconds);
        if (seconds > 1.0) Report({"slow", text, std::to_string(seconds) + " s"});
        if (!c.Error.empty()) {
            // Drops everything up to the first space and keeps at most 40 characters, so that
            // refusals differing only in their first word are counted together: "3:7: unknown
            // name" would count as "unknown name". Without a space, find gives npos, npos + 1
            // wraps to 0, and the message is kept from its start.
            ++refused_[c.Error.substr(c.Error.find(' ') + 1, 40)];
            return;
        }
        ++accepted_;
        const fs::path glsl = out_ / "current.frag";
        std::ofstream(glsl, std::ios::binary) << c.Glsl;
        const fs::path log = out_ / "current.log";
        // The quotes keep a path with spaces in one piece for the shell. 2>&1 has to follow the
        // redirection to the log, or the error stream would not go there.
        const std::string command = "'" + glslang_ + "' -S frag '" + glsl.string() + "' > '" + log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        // The status is that of the shell. A program it cannot find makes it exit with 127, so a
        // wrong --glslang path shows up as a "glsl" finding for every accepted shader.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Report({"glsl", text, ReadFile(log) + "\n" + c.Glsl});
#ifndef SOLVENDRA_FUZZ_FRONT_END_ONLY
        if (driver_) {
            const auto made = platform::TRuntimeEffect::MakeForShader(text);
            if (!made.Effect) Report({"driver", text, made.ErrorText + "\n" + c.Glsl});
        }
#endif
    }

    void Summary() const
    {
        std::cout << cases_ << " texts, " << accepted_ << " accepted, " << findings_ << " findings, slowest compile "
                  << slowest_ * 1000.0 << " ms\n";
        // The count goes first in the pair so that sorting goes by count. Sorting through reverse
        // iterators puts the largest in front: 3, 9, 5 becomes 9, 5, 3.
        std::vector<std::pair<int, std::string>> top;
        for (const auto& [message, n] : refused_) top.push_back({n, message});
        std::sort(top.rbegin(), top.rend());
        for (size_t i = 0; i < std::min<size_t>(top.size(), 12); ++i)
            std::cout << "  refused " << top[i].first << " x: " << top[i].second << "\n";
    }
    int Findings() const { return findings_; }

private:
    fs::path out_;
    std::string glslang_;
    bool driver_ = false;
    long cases_ = 0;
    long accepted_ = 0;
    int findings_ = 0;
    // In seconds; Summary prints it in milliseconds.
    double slowest_ = 0.0;
    std::map<std::string, int> refused_;

    void Report(const TFinding& f)
    {
        // One counter serves all kinds, so the names run on like slow-0, glsl-1, glsl-2. The .sksl
        // file can be given to --text as it is.
        const fs::path base = out_ / (f.Kind + "-" + std::to_string(findings_++));
        std::ofstream(base.string() + ".sksl", std::ios::binary) << f.Text;
        std::ofstream(base.string() + ".txt", std::ios::binary) << f.Detail;
        // Flushed at once, so the line is out even if a later text crashes the process.
        std::cout << f.Kind << ": " << base.string() << "\n" << std::flush;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 60.0;
    unsigned seed = 1;
    fs::path out = fs::temp_directory_path() / "sksl_fuzz";
    std::string glslang = "/usr/bin/glslangValidator";
    fs::path root = fs::current_path();
    bool driver = false;
    fs::path single;
    // Options come in pairs of name and value. A last option without a value is ignored, and an
    // unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (a == "--seed") seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        else if (a == "--out") out = argv[i + 1];
        else if (a == "--glslang") glslang = argv[i + 1];
        else if (a == "--root") root = argv[i + 1];
        else if (a == "--driver") driver = std::atoi(argv[i + 1]) != 0;
        else if (a == "--text") single = argv[i + 1];
    }
    // A single text needs no seeds, so the source folder is not read in this mode.
    if (!single.empty()) {
        TRun run(out, glslang, driver);
        run.Case(ReadFile(single));
        run.Summary();
        return run.Findings() ? 1 : 0;
    }
    std::vector<std::vector<TToken>> seeds;
    // A missing shader folder makes directory_iterator throw, which ends the program here; a
    // missing test file below only reads as empty and adds no seeds.
    for (const auto& e : fs::directory_iterator(root / "resources/archive/Corvanta QX/Data/Shaders"))
        if (e.path().extension() == ".sksl") seeds.push_back(Tokens(ReadFile(e.path())));
    for (const char* test : {"tests/platform/sksl/sksl_corpus_test.cpp", "tests/platform/sksl/sksl_frontend_test.cpp",
                             "tests/platform/gpu/runtime_effect_test.cpp"})
        for (const std::string& s : ShadersInSource(ReadFile(root / test))) seeds.push_back(Tokens(s));
    // Printed before the seeds are moved into the mutator, while their count can still be read.
    std::cout << seeds.size() << " seed texts, " << seconds << " s, seed " << seed << ", findings in " << out.string()
              << "\n";
    TRun run(out, glslang, driver);
    TMutator mutator(std::move(seeds), seed);
    // The clock is looked at only between cases, so the last one may run past the budget.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) run.Case(mutator.Next());
    run.Summary();
    // The exit code is 1 as soon as there is one finding, so a script can tell the outcome without
    // reading the output.
    return run.Findings() ? 1 : 0;
}
