/*
 * Turns a command line into one apply run of the engine and a PNG of the result. Main parses the
 * arguments, then sets the process-wide services, random state and folder paths, decodes the
 * picture, builds the engine over a ConsoleHost, loads the chain and runs it. These settings are
 * globals, so they are made before the engine exists. ConsoleHost only collects what the engine
 * reports; Main prints it after the run and derives the exit status from it. TempParams owns a
 * scratch settings folder that lasts until Main returns.
 */
#include "chainrun.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "chain/executor.h"
#include "chain/preset_reader.h"
#include "chain/random_state.h"
#include "chain/steps/colors_profile_steps.h"
#include "chain/steps/shader_steps.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/files/image_codec.h"
#include "platform/rtl_random.h"

namespace chainrun {

namespace {

// zlib level of the written PNG unless --compression says otherwise.
constexpr int kFastCompression = 1;

// Returns the exit status for wrong usage, so a caller can print and leave with one return
// statement.
int Usage(std::ostream& err)
{
    err << "usage: chainrun [--tools DIR] [--textures DIR] [--shaders DIR] [--compression N] [--seed N] <picture> "
           "<preset.vrx> <output.png>\n"
           "       chainrun [--tools DIR] [--textures DIR] [--shaders DIR] [--compression N] [--seed N] <picture> "
           "--lines <steps.txt | -> <output.png>\n"
           "  --seed N  seeds the random generator with N (0..4294967295) for a reproducible run;\n"
           "            without it the generator is seeded from the clock, as the program does\n";
    return 2;
}

// What the run did to the "windows": kept for the report.
class ConsoleHost : public chain::TEngineHost {
public:
    // An entry in Messages or Downloads makes the run count as failed; entries in Unknown only
    // produce warnings.
    std::vector<std::string> Messages, Downloads, Unknown;
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void RequestDownload(const std::string& caption) override { Downloads.push_back(caption); }
    void UnknownStep(const std::string& name) override { Unknown.push_back(name); }
};

// A settings folder of this run's own (the undo manager writes there).
class TempParams {
public:
    // mkdtemp replaces the XXXXXX inside the buffer itself, which is why it gets writable data. On
    // failure path_ stays empty, and the caller must ask Ok() before going on.
    TempParams()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "chainrun_XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        pixel::ParamsPath = path_.empty() ? std::string() : path_ + "/";
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    // remove_all deletes a symbolic link and not its target, so the user's texture folder linked
    // in by Main survives.
    ~TempParams()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    bool Ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Appends the steps of a text file, or of standard input for "-", to lines. An input without any
// step still returns true; only a file that cannot be opened is an error.
bool ReadLines(const std::string& file, std::vector<std::string>& lines, std::string& error)
{
    std::ifstream in;
    std::istream* stream = &std::cin;
    if (file != "-") {
        in.open(file, std::ios::binary);
        if (!in) {
            error = "cannot read \"" + file + "\"";
            return false;
        }
        stream = &in;
    }
    std::string line;
    bool first = true;
    while (std::getline(*stream, line)) {
        // A UTF-8 byte order mark can only stand at the start of the input; left in, it would
        // become part of the first step's text.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // This test follows the removal of the carriage return, so an empty line with a Windows
        // line ending is skipped too.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        lines.push_back(chain::TChainModel::StripLineQuotes(line));
    }
    return true;
}

// Writes beside the target and then renames, so an existing output file is replaced only once the
// new one is written in full. The extra file has the same folder, which keeps the rename within
// one file system.
bool WritePng(const platform::TBitmap& bitmap, const std::string& path, int compression, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!platform::EncodePng(bitmap, bytes, &error, compression)) return false;
    const std::string tmp = path + ".part";
    if (!platform::WriteFileBytes(tmp, bytes, &error)) return false;
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // The text is taken before the cleanup, because remove overwrites ec.
        error = ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

std::string DisplayName(const std::string& path)
{
    std::string name = std::filesystem::path(path).stem().string();
    if (const size_t at = name.find('@'); at != std::string::npos) name.erase(at);
    return name;
}

int Main(const std::vector<std::string>& args, const chain::TStepRegistry& registry, std::ostream& out,
         std::ostream& err)
{
    std::vector<std::string> positional;
    std::string tools, textures, shaders, linesFile;
    bool lines = false;
    std::optional<uint32_t> seed;
    int compression = kFastCompression;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--tools" && i + 1 < args.size()) {
            tools = args[++i];
        } else if (args[i] == "--compression" && i + 1 < args.size()) {
            const std::string& level = args[++i];
            // Exactly one digit is accepted, which limits the level to 0..9 without a range check.
            if (level.size() != 1 || level[0] < '0' || level[0] > '9') return Usage(err);
            compression = level[0] - '0';
        } else if (args[i] == "--textures" && i + 1 < args.size()) {
            textures = args[++i];
        } else if (args[i] == "--seed" && i + 1 < args.size()) {
            const std::string& text = args[++i];
            uint32_t value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars takes no sign or leading blank for an unsigned value and reports
            // overflow, so "-1" and "4294967296" fail. The comparison of end refuses trailing text
            // such as "12x".
            if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
                err << "chainrun: --seed takes a whole number from 0 to 4294967295, not \"" << text << "\"\n";
                return 2;
            }
            seed = value;
        } else if (args[i] == "--shaders" && i + 1 < args.size()) {
            shaders = args[++i];
        } else if (args[i] == "--lines" && i + 1 < args.size()) {
            lines = true;
            linesFile = args[++i];
            // The steps file takes its place among the positional arguments by order, so --lines
            // has to stand between the picture and the output.
            positional.push_back(linesFile);
        } else if (!args[i].empty() && args[i][0] == '-' && args[i] != "-") {
            // Also reached by a known option that comes last without its value, since each branch
            // above requires a following argument. A lone "-" is let through.
            return Usage(err);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 3) return Usage(err);
    const std::string& picturePath = positional[0];
    const std::string& chainPath = positional[1];
    const std::string& outputPath = positional[2];

    pixel::ResetServices();
    // Declared before the engine and therefore destroyed after it, so the settings folder exists
    // for the engine's whole life.
    TempParams params;
    if (!params.Ok()) {
        err << "chainrun: cannot make a temporary settings folder\n";
        return 2;
    }
    // Waits requested through this hook return at once.
    platform::Pause = [](int) {};
    // Seeded as the program seeds at its start: from the clock, or from the
    // number given for a run that can be repeated.
    pixel::Rnd::Randomize();  // both generators, from the clock
    // Must follow Randomize, which would otherwise overwrite the given seed. Both generators get
    // the same number.
    if (seed) {
        platform::rtl::RandSeed = *seed;
        pixel::Rnd::RandSeed = *seed;
    }
    chain::InitRandom();
    chain::ToolsPath = tools.empty() || tools.back() == '/' ? tools : tools + "/";
    if (!shaders.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(shaders, ec)) {
            err << "chainrun: no shader folder \"" << shaders << "\"\n";
            return 2;
        }
        const std::string folder = shaders.back() == '/' ? shaders : shaders + "/";
        // The folder is captured by value, because the global hook outlives this block.
        chain::steps::GetShaderPath = [folder] { return folder; };
    }
    if (!textures.empty()) {
        // The texture folder of the settings folder stands for the one given.
        std::error_code ec;
        // A relative link target would be resolved from the temporary folder that holds the link,
        // not from the working directory, so the path is made absolute first.
        const std::filesystem::path folder = std::filesystem::absolute(textures, ec);
        if (ec || !std::filesystem::is_directory(folder, ec)) {
            err << "chainrun: no texture folder \"" << textures << "\"\n";
            return 2;
        }
        std::filesystem::create_directory_symlink(folder, std::filesystem::path(params.Path()) / "Textures", ec);
        if (ec) {
            err << "chainrun: cannot use the texture folder \"" << textures << "\": " << ec.message() << "\n";
            return 2;
        }
    }

    platform::TBitmap picture;
    std::string error;
    if (!platform::DecodeImageFile(picturePath, picture, &error)) {
        err << "chainrun: cannot read the picture \"" << picturePath << "\": " << error << "\n";
        return 2;
    }

    ConsoleHost host;
    chain::TExecutor engine(registry, host);
    engine.Internals().PauseBeforeStep = 0;
    engine.Internals().PauseAfterStep = 0;
    // As the editor does when it is created: the shader list of the data folder.
    chain::steps::InitShader(engine.Controls);
    chain::steps::InitCommonColor(engine.Controls);

    // As the preset browser does when a preset is picked.
    const std::string clickHint = DisplayName(chainPath == "-" ? std::string("stdin") : chainPath);
    // Only loading is guarded here. An exception gives status 1, while a load that reports its own
    // failure gives 2.
    try {
        if (lines) {
            std::vector<std::string> chainLines;
            if (!ReadLines(chainPath, chainLines, error)) {
                err << "chainrun: " << error << "\n";
                return 2;
            }
            engine.LoadChain(chainLines, clickHint);
        } else {
            const chain::TPresetLoad load = engine.LoadChain(chainPath, clickHint);
            // Tested before the general failure so that a preset from a newer program gets its own
            // message.
            if (load.Status == chain::TPresetStatus::Refused) {
                err << "chainrun: the preset \"" << chainPath << "\" was written by a newer program\n";
                return 2;
            }
            if (!load) {
                err << "chainrun: " << load.Error << "\n";
                return 2;
            }
        }
    } catch (const std::exception& e) {
        err << "chainrun: " << e.what() << "\n";
        return 1;
    }
    // Relies on the final-stage line being in the list: 6 lines give 5 steps, but an empty list
    // would wrap the unsigned subtraction.
    const size_t steps = engine.Chain.SourceList.size() - 1;  // without the final-stage line

    *engine.Internals().FSourceEdit = std::move(picture);
    const chain::TRunRequest request = engine.Run(chain::TRunMode::Apply, engine.Codec.FilterName);

    for (const std::string& m : host.Messages) err << "message: " << m << "\n";
    for (const std::string& d : host.Downloads) {
        // What the download page would fetch: the single texture of the
        // preset, or the pack the step named.
        err << "download requested: " << d;
        // The single texture is named in preference to a pack code when either flag is set.
        if (engine.Internals().FlagTextureAI || engine.Internals().FlagBokehTex)
            err << " (texture \"" << engine.Internals().ClickHint << ".dvt\")";
        else if (!chain::CodeTPack.empty())
            err << " (pack " << chain::CodeTPack << ")";
        err << "\n";
    }
    // As the executor does, a step without an adapter is skipped: a warning
    // names it, and the run still counts as done.
    for (const std::string& u : host.Unknown) err << "chainrun: warning: no step \"" << u << "\"; skipped\n";
    // Completion alone is not enough: a message or download request turns the status to 1 even if
    // the run reached its end.
    const bool ok = request.Accepted && request.Completed && host.Messages.empty() && host.Downloads.empty();
    if (!request.Accepted)
        err << "chainrun: the run was refused\n";
    else if (!request.Completed)
        err << "chainrun: the run was stopped\n";

    // A stopped run still writes the destination picture as it stands, and its report line says
    // "not completed". A refused run writes no file.
    if (request.Accepted) {
        if (!WritePng(*engine.Internals().FDest(), outputPath, compression, error)) {
            err << "chainrun: cannot write \"" << outputPath << "\": " << error << "\n";
            return 1;
        }
        out << outputPath << ": " << engine.Internals().FDest()->Width() << " x "
            << engine.Internals().FDest()->Height() << ", " << steps << " steps" << (ok ? "" : ", not completed")
            << "\n";
    }
    return ok ? 0 : 1;
}

}  // namespace chainrun
