#include "chain/steps/shader_steps.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "chain/engine_host.h"
#include "chain/executor.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/files/image_codec.h"
#include "platform/gpu/runtime_effect.h"
#include "platform/files/utf16.h"

namespace chain::steps {

namespace fs = std::filesystem;

std::function<std::string()> GetShaderPath = [] { return chain::ToolsPath + "Data/Shaders/"; };
double ShaderLimitSeconds = platform::kShaderMaxSeconds;

namespace {

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text of a shader file: its byte-order mark decides the encoding, line
// ends become LF and every TAB a blank. Raises with the file's name when it
// is missing, unreadable or too large.
std::string LoadShaderText(const std::string& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw std::runtime_error("The shader file '" + path + "' is not found.");
    const auto size = fs::file_size(path, ec);
    if (ec) throw std::runtime_error("The shader file '" + path + "' cannot be read.");
    if (size > static_cast<uintmax_t>(kMaxShaderFileBytes))
        throw std::runtime_error("The shader file '" + path + "' is larger than " +
                                 std::to_string(kMaxShaderFileBytes / 1024) + " KB.");
    const auto bytes = platform::ReadFileBytes(path);
    if (!bytes) throw std::runtime_error("The shader file '" + path + "' cannot be read.");
    const auto text = platform::DecodeText(*bytes);
    if (!text) throw std::runtime_error("The shader file '" + path + "' is not valid text.");
    std::string joined;
    for (const std::string& line : platform::SplitTextLines(*text)) {
        joined += line;
        joined += '\n';
    }
    std::replace(joined.begin(), joined.end(), '\t', ' ');
    return joined;
}

platform::TImageShaderPtr LoadShaderPicture(const std::string& folder)
{
    const std::string path = folder + ShaderPictureName;
    platform::TBitmap picture;
    std::string error;
    if (!platform::DecodeImageFile(path, picture, &error))
        throw std::runtime_error("The shader picture '" + path + "' cannot be loaded: " + error);
    return platform::MakeImageShader(picture, true, true);
}

void StepUp() { pixel::ProgessBarStepUp(); }

std::string CompilingShaderText(const std::string& name) { return "Compiling the shader \"" + name + "\"..."; }

}  // namespace

std::vector<std::string> ShaderList(const std::string& folder)
{
    std::vector<fs::path> paths;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return {};
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const std::string name = p.filename().string();
        const std::string ext = ShaderExt;
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
            paths.push_back(p);
    }
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return Lower(a.string()) < Lower(b.string()); });
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const fs::path& p : paths) {
        const std::string name = p.filename().string();
        names.push_back(name.substr(0, name.size() - std::string(ShaderExt).size()));
    }
    return names;
}

void InitShader(TControls& controls) { controls.SetItems("cbsh", ShaderList(GetShaderPath()), 0); }

void ExeShader2(TStepRun& run)
{
    run.CopySourceToDest();
    if (run.Stopped()) return;
    const int index = run.Controls.ItemIndex("cbsh");
    const std::string name = run.Controls.ItemText("cbsh");
    const double time = run.Controls.Value("SpinBox1") / 10000.0;
    run.Engine.FlagOpaque = run.Controls.Checked("CheckBox41");
    run.RefreshFilter();
    for (int i = 0; i < 3; ++i) StepUp();

    // No shader chosen: the source copy is the result. A name from a step
    // line that is not a plain file name never opens a file.
    if (index < 0 || name.empty() || !IsPlainFileName(name)) return;
    // Over the whole picture the main window's picture shows the busy
    // cursor until the drawing ends, also when it fails.
    struct TBusyCursor {
        TStepRun& run;
        bool shown;
        ~TBusyCursor()
        {
            if (shown) run.Host.SetBusyCursor(false);
        }
    } busy{run, run.WholePicture()};
    if (busy.shown) run.Host.SetBusyCursor(true);
    const std::string folder = GetShaderPath();
    const std::string path = folder + name + ShaderExt;
    const std::string text = LoadShaderText(path);

    // The driver's compile runs in the GL worker while the window keeps
    // running; the status panel tells what the wait is for. A stop ends it
    // at once; its time counts against the drawing's limit.
    if (busy.shown) run.Host.SetStatusLabels(run.Engine.ToolName + ". ", CompilingShaderText(name));
    const auto compileStart = std::chrono::steady_clock::now();
    platform::TShaderCompileOptions compile;
    compile.StopRequested = [&] { return run.Stopped(); };
    compile.MaxSeconds = ShaderLimitSeconds;
    const auto made = platform::TRuntimeEffect::MakeForShader(text, compile);
    const double compileSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - compileStart).count();
    if (busy.shown) run.Host.SetStatusLabels(run.Engine.ToolName + ". ", run.Engine.MessagePanelCaption);
    // A stop asked for during the compile: the source copy is the result.
    if (made.Stopped || run.Stopped()) return;
    if (!made.Effect) throw std::runtime_error(made.ErrorText);
    const platform::TRuntimeEffect& effect = *made.Effect;
    platform::TRuntimeShaderBuilder builder(made.Effect);
    if (effect.FindChild("iImage1")) builder.SetChild("iImage1", LoadShaderPicture(folder));
    const float width = static_cast<float>(run.FDest->Width());
    const float height = static_cast<float>(run.FDest->Height());
    if (const platform::TSkSLUniform* u = effect.FindUniform("iResolution")) {
        // Set only with the declared type; any other type stays zero.
        if (u->Type == platform::TSkSLType::Float3)
            builder.SetUniform("iResolution", width, height, 0.0f);
        else
            builder.SetUniform("iResolution", width, height);
    }
    if (effect.FindUniform("iTime")) builder.SetUniform("iTime", static_cast<float>(time * 1000.0));
    StepUp();

    // The shader writes every pixel. A stop during the drawing leaves the
    // source copy: DrawShader puts back what it drew. A stop asked for while
    // a band is drawn is watched too, so a long band is cut short.
    platform::TShaderDrawOptions options;
    options.BetweenBands = [&] {
        if (run.YieldStopped()) return false;
        StepUp();
        return true;
    };
    options.StopRequested = [&] { return run.Stopped(); };
    options.MaxSeconds = ShaderLimitSeconds;
    options.SecondsSpent = compileSeconds;
    std::string error;
    if (!platform::DrawShader(*builder.MakeShader(), *run.FDest, &error, options)) throw std::runtime_error(error);
    if (run.Stopped()) return;
    StepUp();
    run.Engine.FlagShader = true;
}

void CreateShader(TStepRun& run) { ExeShader2(run); }

void ExeShader(TStepRun& run)
{
    run.Engine.FlagShader = false;
    CreateShader(run);
    // The drawing is synchronous: one wait, then one pass of the loop that
    // waited for it.
    platform::Pause(kShaderWaitMs);
    if (run.Stopped())
        pixel::ApplicationProcessMessages();
    else
        StepUp();
    if (run.Engine.FlagShader && run.Engine.FlagOpaque) {
        pixel::ApplicationProcessMessages();
        CompositeOverBlack(*run.FDest);
    }
}

void CompositeOverBlack(platform::TBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height(); ++y) {
        platform::TAlphaColor* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const uint32_t c = row[x];
            const uint32_t a = c >> 24;
            if (a == 255) continue;
            const uint32_t r = (((c >> 16) & 0xFF) * a + 127) / 255;
            const uint32_t g = (((c >> 8) & 0xFF) * a + 127) / 255;
            const uint32_t b = ((c & 0xFF) * a + 127) / 255;
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

void RegisterShaderSteps(TStepRegistry& r) { r.Add("Shader", ExeShader); }

}  // namespace chain::steps
