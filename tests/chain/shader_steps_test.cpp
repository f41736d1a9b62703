// The "Shader" step over shader files of a test's own folder: the sorted
// list, coordinates and uniforms as the shaders see them, the opaque option,
// stops between bands, and the faults mended (errors naming the file through
// the executor's common tail, the wait that never hangs, mismatched uniform
// types, names that reach outside the folder, no EGL, a driver crash, a GL
// worker that hangs or dies between steps, a stop during the compile).
#include "chain/steps/shader_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/files/image_codec.h"
#include "platform/gpu/egl_context.h"
#include "platform/gpu/runtime_effect.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"
#include "support/gl_workers.h"

namespace {

namespace fs = std::filesystem;
using chain::TRunMode;
using chain::TStepRun;
using chain::TWriter;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::Filled;

int Channel(TAlphaColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

const char* kProbe2 =
    "uniform float2 iResolution;\n"
    "half4 main(float2 p) { return half4(p / iResolution, 0.0, 1.0); }\n";
const char* kProbe3 =
    "uniform float3 iResolution;\n"
    "half4 main(float2 p) { return half4(p / iResolution.xy, iResolution.z, 1.0); }\n";
const char* kTime =
    "uniform float iTime;\n"
    "half4 main(float2 p) { return half4(iTime / 255.0, 0.0, 0.0, 1.0); }\n";
const char* kChild =
    "uniform shader iImage1;\n"
    "half4 main(float2 p) { return iImage1.eval(p); }\n";

class ShaderStepTest : public testing_support::EngineFixture {
protected:
    fs::path folder_;
    std::vector<int> pauses_;

    void SetUp() override
    {
        EngineFixture::SetUp();
        folder_ = params_.Path() / "Data" / "Shaders";
        fs::create_directories(folder_);
        chain::steps::GetShaderPath = [this] { return folder_.string() + "/"; };
        platform::Pause = [this](int ms) { pauses_.push_back(ms); };
        chain::steps::RegisterAllSteps(registry_);
        Make();
        E().Internals().FSourceEdit = std::make_shared<TBitmap>(Filled(8, 5, 0xFF204060u));
        E().Internals().FSource = std::make_shared<TBitmap>(Filled(8, 5, 0xFF204060u));
    }
    void TearDown() override
    {
        chain::steps::GetShaderPath = [] { return chain::ToolsPath + "Data/Shaders/"; };
        EngineFixture::TearDown();
    }
    chain::TExecutor& E() { return *engine_; }

    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    // Lists the folder and chooses the named shader with the page's values.
    void Choose(const std::string& name, double time = 1000, bool opaque = true)
    {
        chain::steps::InitShader(E().Controls);
        E().Controls.SelectItem("cbsh", name, TWriter::Program);
        E().Controls.SetValue("SpinBox1", time, TWriter::Program);
        E().Controls.SetChecked("CheckBox41", opaque, TWriter::Program);
    }
    // Runs the step's adapter directly, as the executor calls it.
    const TBitmap& RunStep()
    {
        TStepRun run = E().StepRun(TRunMode::Apply, "Shader");
        chain::steps::ExeShader(run);
        return *E().Internals().FDest();
    }
    // Runs a one-step chain of the current page through the executor (apply).
    void RunChain()
    {
        E().Codec.SelectFilter("Shader");
        SetChain({E().Codec.FilterToMacro()});
        Mode(TRunMode::Apply);
        ASSERT_TRUE(Request("Shader").Accepted);
        host_.RunPosted();
        EXPECT_EQ(pixel::FlagRun, 0);
    }
};

TEST_F(ShaderStepTest, ListIsSortedWithoutRegardToCase)
{
    for (const char* name : {"blobs.sksl", "BloodCells.sksl", "Base warp FBM.sksl", "notes.txt", "x.SKSL"})
        Write(name, kProbe2);
    fs::create_directories(folder_ / "sub.sksl");
    chain::steps::InitShader(E().Controls);
    const chain::TControl& list = E().Controls.At("cbsh");
    EXPECT_EQ(list.Items, (std::vector<std::string>{"Base warp FBM", "blobs", "BloodCells"}));
    EXPECT_EQ(list.ItemIndex, 0);
    EXPECT_TRUE(chain::steps::ShaderList((folder_ / "missing").string()).empty());
}

// The probe proves the top-left origin and pixel centres, with iResolution
// as float2 or float3; FlagShader is set and the wait is one pause.
TEST_F(ShaderStepTest, ProbeShowsOriginAndPixelCentres)
{
    Write("probe2.sksl", kProbe2);
    Write("probe3.sksl", kProbe3);
    for (const char* name : {"probe2", "probe3"}) {
        SCOPED_TRACE(name);
        pauses_.clear();
        Choose(name);
        const TBitmap& b = RunStep();
        ASSERT_EQ(b.Width(), 8);
        ASSERT_EQ(b.Height(), 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 8; ++x) {
                EXPECT_NEAR(Channel(b.Pixel(x, y), 16), (x + 0.5) / 8 * 255, 1.0);
                EXPECT_NEAR(Channel(b.Pixel(x, y), 8), (y + 0.5) / 5 * 255, 1.0);
                EXPECT_EQ(Channel(b.Pixel(x, y), 0), 0);
            }
        EXPECT_TRUE(E().Internals().FlagShader);
        EXPECT_EQ(pauses_, std::vector<int>{chain::steps::kShaderWaitMs});
    }
}

TEST_F(ShaderStepTest, ShaderTimeGivesITime)
{
    Write("time.sksl", kTime);
    for (auto [spin, red] : {std::pair{1000.0, 100}, {0.0, 0}, {2550.0, 255}}) {
        Choose("time", spin);
        EXPECT_EQ(Channel(RunStep().Pixel(3, 2), 16), red) << spin;
    }
}

// A TAB-indented file compiles; a shader whose uniforms have other types
// than the step expects is drawn with them left at zero.
TEST_F(ShaderStepTest, TabsAndMismatchedUniformTypes)
{
    Write("tabs.sksl",
          "uniform\tfloat2\tiResolution;\nhalf4\tmain(float2\tp)\t{\n\treturn\thalf4(0.0,\t1.0,\t0.0,\t1.0);\n}\n");
    Choose("tabs");
    EXPECT_EQ(RunStep().Pixel(0, 0), 0xFF00FF00u);
    Write("odd.sksl",
          "uniform float iResolution;\nuniform float4 iTime;\n"
          "half4 main(float2 p) { return half4(iResolution, iTime.x, iTime.w, 1.0); }\n");
    Choose("odd");
    EXPECT_EQ(RunStep().Pixel(0, 0), 0xFF000000u);
    EXPECT_TRUE(E().Internals().FlagShader);
}

// The child "iImage1" is the folder's picture, fetched at pixel p.
TEST_F(ShaderStepTest, ChildIsTheFolderPicture)
{
    TBitmap picture(2, 1);
    picture.SetPixel(0, 0, 0xFFFF0000u);
    picture.SetPixel(1, 0, 0xFF0000FFu);
    std::vector<uint8_t> png;
    ASSERT_TRUE(platform::EncodeImage(picture, "png", png));
    std::ofstream(folder_ / chain::steps::ShaderPictureName, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    Write("child.sksl", kChild);
    Choose("child");
    const TBitmap& b = RunStep();
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(1, 4), 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(7, 2), 0xFF0000FFu);  // edge-clamped
}

// Opaque composites over black; unchecked, the straight colour stays.
TEST_F(ShaderStepTest, OpaqueCompositesOverBlack)
{
    Write("half.sksl", "half4 main(float2 p) { return p.x < 4.0 ? half4(0.25, 0.0, 0.0, 0.5) : half4(0.0); }\n");
    Choose("half", 1000, true);
    const TBitmap opaque = RunStep();
    EXPECT_NEAR(Channel(opaque.Pixel(0, 0), 16), 64, 1);
    EXPECT_EQ(Channel(opaque.Pixel(0, 0), 24), 255);
    EXPECT_EQ(opaque.Pixel(6, 0), 0xFF000000u);
    Choose("half", 1000, false);
    const TBitmap straight = RunStep();
    EXPECT_NEAR(Channel(straight.Pixel(0, 0), 16), 128, 1);
    EXPECT_NEAR(Channel(straight.Pixel(0, 0), 24), 128, 1);
    EXPECT_EQ(straight.Pixel(6, 0), 0u);
}

// A stop between bands ends the draw there: the picture is the source copy
// (the rows drawn go back), FlagShader stays clear and the opaque pass is
// skipped.
TEST_F(ShaderStepTest, StopBetweenBands)
{
    const int height = 2 * platform::kShaderBandRows + 100;  // three bands
    E().Internals().FSource = std::make_shared<TBitmap>(Filled(4, height, 0xFF204060u));
    Write("white.sksl", "half4 main(float2 p) { return half4(1.0); }\n");
    Choose("white");
    int yields = 0;
    pixel::ApplicationProcessMessages = [&] {
        if (++yields == 2) pixel::FlagEnd = 1;  // the second band's yield
    };
    const TBitmap& b = RunStep();
    for (int y : {0, platform::kShaderBandRows, height - 1}) EXPECT_EQ(b.Pixel(0, y), 0xFF204060u) << y;
    EXPECT_FALSE(E().Internals().FlagShader);
    // The worker was left in order: the next run draws every band.
    pixel::FlagEnd = 0;
    const TBitmap& again = RunStep();
    EXPECT_EQ(again.Pixel(0, height - 1), 0xFFFFFFFFu);
    EXPECT_TRUE(E().Internals().FlagShader);
}

// A graphics driver that crashes on the shader (the GL worker raises a
// signal, at the compile or at the drawing) ends the run with a message;
// the program goes on and the next run draws.
TEST_F(ShaderStepTest, ADriverCrashEndsTheRunWithAMessage)
{
    Write("white.sksl", "half4 main(float2 p) { return half4(1.0); }\n");
    Choose("white");
    const std::pair<platform::TGLWorkerCrash, const char*> rows[] = {
        {platform::TGLWorkerCrash::Compile, platform::kShaderCompileCrashText},
        {platform::TGLWorkerCrash::Draw, platform::kShaderDrawCrashText},
    };
    for (const auto& [stage, text] : rows) {
        SCOPED_TRACE(text);
        host_.Messages.clear();
        platform::CrashGLWorkerAtNext(stage);
        RunChain();
        ASSERT_EQ(host_.Messages.size(), 1u);
        EXPECT_NE(host_.Messages[0].find(text), std::string::npos) << host_.Messages[0];
        EXPECT_FALSE(E().Internals().FlagShader);
        host_.Messages.clear();
        RunChain();
        EXPECT_TRUE(host_.Messages.empty());
        EXPECT_TRUE(E().Internals().FlagShader);
        EXPECT_EQ(host_.LastMainPicture.Pixel(2, 2), 0xFFFFFFFFu);
    }
}

// A GL worker killed between two Shader steps of one run (as the system's
// out-of-memory killer would) has its exit collected at once, leaving no
// zombie, and the second step draws in a new worker, without a message.
TEST_F(ShaderStepTest, AWorkerKilledBetweenStepsIsReplacedWithoutAMessage)
{
    Write("red.sksl", "half4 main(float2 p) { return half4(1, 0, 0, 1); }\n");
    Write("white.sksl", "half4 main(float2 p) { return half4(1.0); }\n");
    E().Codec.SelectFilter("Shader");
    Choose("red");
    const std::string red = E().Codec.FilterToMacro();
    Choose("white");
    const std::string white = E().Codec.FilterToMacro();
    int kills = 0;
    bool gone = false;
    registry_.Add("Kill GL Worker", [&](TStepRun& run) {
        run.CopySourceToDest();
        ++kills;
        gone = testing_support::KillGLWorkersAndWaitGone();
    });
    SetChain({red, "Kill GL Worker=Variant=0", white});
    Mode(TRunMode::Apply);
    ASSERT_TRUE(Request("Shader").Accepted);
    host_.RunPosted();
    EXPECT_EQ(kills, 1);
    EXPECT_TRUE(gone) << "the killed worker was left a zombie";
    EXPECT_TRUE(host_.Messages.empty()) << host_.Messages.front();
    EXPECT_TRUE(E().Internals().FlagShader);
    EXPECT_EQ(host_.LastMainPicture.Pixel(2, 2), 0xFFFFFFFFu);
}

// A GL worker that hangs (it never answers its start, or stops in the
// driver's compile, or in its code generation at the first draw) ends the
// run within the time limit and a grace, with a message naming the stage;
// the picture is the source copy and the next run draws.
TEST_F(ShaderStepTest, AHungWorkerEndsTheRunAtTheLimitNamingTheStage)
{
    // Short limits for the hung runs only: the runs after them start a new
    // worker, which a loaded machine may take a while to do.
    const auto shortLimits = [](bool shorten) {
        chain::steps::ShaderLimitSeconds = shorten ? 2.0 : platform::kShaderMaxSeconds;
        platform::GLWorkerStartSeconds = shorten ? 1.0 : platform::kGLWorkerStartSeconds;
    };
    struct TRestore {
        std::function<void(bool)> set;
        ~TRestore() { set(false); }
    } restore{shortLimits};
    Write("white.sksl", "half4 main(float2 p) { return half4(1.0); }\n");
    Choose("white");
    struct Row {
        const char* stage;
        std::function<void()> hang;
        double limit;
        std::string text;
    } rows[] = {
        {"start",
         [] {
             testing_support::KillGLWorkersAndWaitGone();
             platform::HangGLWorkerAtNextStart();
         },
         1.0, "' gave no answer within 1 s while starting the graphics driver"},
        {"compile", [] { platform::CrashGLWorkerAtNext(platform::TGLWorkerCrash::HangCompile); }, 2.0,
         "The shader reached the limit of 2 s while the graphics driver compiled it (about "},
        {"code generation", [] { platform::CrashGLWorkerAtNext(platform::TGLWorkerCrash::HangDraw); }, 2.0,
         "The shader reached the limit of 2 s while the graphics driver prepared it (generating its code, about "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stage);
        host_.Messages.clear();
        row.hang();
        shortLimits(true);
        const auto start = std::chrono::steady_clock::now();
        RunChain();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        shortLimits(false);
        EXPECT_LT(seconds, row.limit + platform::kShaderStopGraceSeconds + 2.0);
        ASSERT_EQ(host_.Messages.size(), 1u);
        EXPECT_NE(host_.Messages[0].find(row.text), std::string::npos) << host_.Messages[0];
        EXPECT_FALSE(E().Internals().FlagShader);
        EXPECT_EQ(E().Internals().FDest()->Pixel(2, 2), 0xFF204060u);
        host_.Messages.clear();
        RunChain();
        EXPECT_TRUE(host_.Messages.empty()) << host_.Messages.front();
        EXPECT_EQ(host_.LastMainPicture.Pixel(2, 2), 0xFFFFFFFFu);
    }
}

// A shader whose driver compile takes long (the largest kind the front end
// accepts, no shader cache): through the executor, the window's messages are
// pumped all along while the busy cursor and the compile's status text
// show; both are gone at the end. A stop asked for during the compile ends
// the step with the source copy, cleanly.
TEST_F(ShaderStepTest, ASlowCompileKeepsTheWindowRunningAndShowsTheBusyState)
{
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    const std::string salt = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
    std::string text = "float f(float v) {\n";
    for (int i = 0; i < 20; ++i) text += "v = fract(v * 1.5 + sin(v + 0.5) * 0.25);\n";
    text += "return v;\n}\nhalf4 main(float2 p) {\nfloat v = p.x / 64 + 0." + salt + ";\n";
    for (int i = 0; i < 20; ++i) text += "v = f(v);\n";
    Write("slow.sksl", text + "return half4(v, 0, 0, 1);\n}\n");
    Write("slow2.sksl", "// another text, compiled anew\n" + text + "return half4(0, v, 0, 1);\n}\n");
    Choose("slow");
    int compilePumps = 0, busyPumps = 0;
    bool stopInCompile = false;
    host_.OnProcessMessages = [&] {
        if (host_.LabelFilter.find("Compiling the shader \"") == std::string::npos) return;
        ++compilePumps;
        if (host_.BusyCursor) ++busyPumps;
        if (stopInCompile) pixel::FlagEnd = 1;
    };
    RunChain();
    EXPECT_TRUE(host_.Messages.empty());
    EXPECT_TRUE(E().Internals().FlagShader);
    EXPECT_GE(compilePumps, 2) << "the window waited without its messages";
    EXPECT_EQ(busyPumps, compilePumps);
    EXPECT_FALSE(host_.BusyCursor);
    EXPECT_EQ(host_.LabelFilter.find("Compiling"), std::string::npos);

    E().Controls.SelectItem("cbsh", "slow2", TWriter::Program);
    stopInCompile = true;
    compilePumps = 0;
    host_.BusyCursorHistory.clear();
    E().Internals().FSource = std::make_shared<TBitmap>(Filled(8, 5, 0xFF204060u));
    RunStep();
    EXPECT_GE(compilePumps, 1);
    EXPECT_EQ(E().Internals().FDest()->Pixel(3, 3), 0xFF204060u);
    EXPECT_FALSE(E().Internals().FlagShader);
    EXPECT_EQ(host_.BusyCursorHistory, (std::vector<bool>{true, false}));
}

// A stop asked for during a driver compile of a second or more (calls nested
// three deep, near SkSL's size limit) ends it within half a second: the
// worker is ended, the picture is the source copy, and the next run draws in
// a new worker.
TEST_F(ShaderStepTest, AStopDuringTheCompileEndsItWithinHalfASecond)
{
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    const std::string salt = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
    std::string text = "float f0(float v) {\n";
    for (int i = 0; i < 6; ++i) text += "v = fract(v * 1.5 + sin(v + 0.5) * 0.25);\n";
    text += "return v;\n}\n";
    for (int level = 1; level <= 3; ++level) {
        text += "float f" + std::to_string(level) + "(float v) {\n";
        for (int i = 0; i < 10; ++i) text += "v = f" + std::to_string(level - 1) + "(v) + 0.1;\n";
        text += "return v;\n}\n";
    }
    Write("slow.sksl", text + "half4 main(float2 p) {\nreturn half4(f3(p.x / 64 + 0." + salt + "), 0, 0, 1);\n}\n");
    Write("white.sksl", "half4 main(float2 p) { return half4(1.0); }\n");
    Choose("slow");
    std::chrono::steady_clock::time_point stoppedAt{};
    host_.OnProcessMessages = [&] {
        if (pixel::FlagEnd || host_.LabelFilter.find("Compiling the shader \"") == std::string::npos) return;
        stoppedAt = std::chrono::steady_clock::now();
        pixel::FlagEnd = 1;
    };
    RunStep();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedAt).count();
    ASSERT_EQ(pixel::FlagEnd, 1) << "no pump during the compile";
    EXPECT_LT(seconds, 0.5);
    EXPECT_EQ(E().Internals().FDest()->Pixel(3, 3), 0xFF204060u);
    EXPECT_FALSE(E().Internals().FlagShader);
    host_.OnProcessMessages = {};
    pixel::FlagEnd = 0;
    Choose("white");
    EXPECT_EQ(RunStep().Pixel(3, 3), 0xFFFFFFFFu);
}

// No chosen shader (empty list, a name the list does not hold, a name that
// would leave the folder) leaves the source copy, without hanging.
TEST_F(ShaderStepTest, NoChosenShaderGivesTheSourceCopy)
{
    Choose("anything");  // empty folder: empty list
    EXPECT_EQ(E().Controls.ItemIndex("cbsh"), -1);
    EXPECT_EQ(RunStep().Pixel(1, 1), 0xFF204060u);
    EXPECT_FALSE(E().Internals().FlagShader);

    Write("probe2.sksl", kProbe2);
    std::ofstream(params_.Path() / "Data" / "x.sksl") << "half4 main(float2 p) { return half4(1.0); }\n";
    chain::steps::InitShader(E().Controls);
    E().Codec.SelectFilter("Shader");
    E().Codec.MacroToFilter("Shader=\"cbsh=../x\",SpinBox1=1000,CheckBox41=1,,Variant=0", true);
    EXPECT_EQ(E().Controls.ItemIndex("cbsh"), -1);
    EXPECT_EQ(RunStep().Pixel(1, 1), 0xFF204060u);
    // Even when a list holds such an item, no file outside the folder opens.
    E().Controls.SetItems("cbsh", {"../x"}, 0);
    EXPECT_EQ(RunStep().Pixel(1, 1), 0xFF204060u);
    EXPECT_FALSE(E().Internals().FlagShader);
}

// Errors end the run through the common tail with the compiler's text (and
// the user's line) or a message naming the file; FlagShader stays clear.
TEST_F(ShaderStepTest, ErrorsNameTheFileOrTheLine)
{
    Write("broken.sksl", "uniform float iTime;\nhalf4 main(float2 p) {\n    float x = int2(1);\n    return half4(x);\n}\n");
    Write("gone.sksl", kProbe2);
    Write("huge.sksl", std::string(static_cast<size_t>(chain::steps::kMaxShaderFileBytes) + 1, ' ') + kProbe2);
    Write("child.sksl", kChild);
    chain::steps::InitShader(E().Controls);
    fs::remove(folder_ / "gone.sksl");
    struct Row {
        const char* shader;
        std::string expected;
    } rows[] = {
        {"broken", "3:15: expected 'float', but found 'int2'"},
        {"gone", (folder_ / "gone.sksl").string() + "' is not found"},
        {"huge", (folder_ / "huge.sksl").string() + "' is larger than"},
        {"child", chain::steps::ShaderPictureName},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shader);
        host_.Messages.clear();
        E().Controls.SelectItem("cbsh", row.shader, TWriter::Program);
        RunChain();
        ASSERT_EQ(host_.Messages.size(), 1u);
        EXPECT_NE(host_.Messages[0].find("\"Shader\""), std::string::npos) << host_.Messages[0];
        EXPECT_NE(host_.Messages[0].find(row.expected), std::string::npos) << host_.Messages[0];
        EXPECT_FALSE(E().Internals().FlagShader);
    }
    // An undecodable picture is named too.
    std::ofstream(folder_ / chain::steps::ShaderPictureName) << "not a picture";
    host_.Messages.clear();
    E().Controls.SelectItem("cbsh", "child", TWriter::Program);
    RunChain();
    ASSERT_EQ(host_.Messages.size(), 1u);
    EXPECT_NE(host_.Messages[0].find(chain::steps::ShaderPictureName), std::string::npos);
}

// The step through the executor: an empty list ends the run (no endless
// wait) with the source as the result.
TEST_F(ShaderStepTest, EmptyListRunEnds)
{
    chain::steps::InitShader(E().Controls);
    RunChain();
    EXPECT_TRUE(host_.Messages.empty());
    EXPECT_EQ(host_.LastMainPicture.Pixel(2, 2), 0xFF204060u);
}

// Without an EGL driver the step fails with a clear error and no crash. In a
// fresh process, so the driver has not been loaded yet.
TEST_F(ShaderStepTest, NoEglGivesAClearError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Write("probe2.sksl", kProbe2);
    Choose("probe2");
    EXPECT_EXIT(
        {
            setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/solvendra.json", 1);
            RunChain();
            const bool ok = host_.Messages.size() == 1 && host_.Messages[0].find("EGL") != std::string::npos &&
                            !E().Internals().FlagShader;
            if (!host_.Messages.empty()) std::fprintf(stderr, "%s\n", host_.Messages[0].c_str());
            std::exit(ok ? 3 : 4);
        },
        testing::ExitedWithCode(3), "EGL");
}

}  // namespace
