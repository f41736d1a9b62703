// The GL thread of platform/gpu/egl_context.h: a caller waiting for GL work
// keeps pumping (also through a driver compile of seconds), work asked for
// from inside a pump queues behind the work in progress instead of
// deadlocking, errors reach the caller, objects dropped on any thread are
// deleted in the GL worker, and the process exits cleanly with objects still
// alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/egl_context.h"
#include "platform/gpu/runtime_effect.h"
#include "platform/sksl/compiler.h"

namespace {

using platform::RunOnGLThread;
using platform::TBitmap;
using platform::TRuntimeEffect;
using platform::TRuntimeShaderBuilder;

// Puts the harmless pump back at the end of a test.
struct PumpGuard {
    ~PumpGuard() { platform::GLWaitPump = [] {}; }
};

// The GL work holds the GL thread until the caller has pumped five times:
// the caller pumps while it waits, on its own thread. A pump that asks for
// GL work itself waits (pumping again) and its work runs after the work in
// progress.
TEST(GLThread, TheWaitingCallerPumpsAndNestedWorkQueuesBehind)
{
    PumpGuard guard;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> pumps{0};
    std::vector<std::thread::id> pumpThreads;
    std::vector<std::string> order;
    std::thread::id workThread;
    platform::GLWaitPump = [&] {
        pumpThreads.push_back(std::this_thread::get_id());
        if (++pumps == 1) {
            ASSERT_TRUE(RunOnGLThread([&] { order.push_back("nested"); }));
        }
    };
    ASSERT_TRUE(RunOnGLThread([&] {
        workThread = std::this_thread::get_id();
        EXPECT_TRUE(platform::OnGLThread());
        while (pumps.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        order.push_back("outer");
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "nested"}));
    EXPECT_GE(pumps.load(), 5);
    EXPECT_NE(workThread, caller);
    EXPECT_FALSE(platform::OnGLThread());
    for (const std::thread::id id : pumpThreads) EXPECT_EQ(id, caller);

    // Work on the GL thread asking for more GL work runs it at once.
    int inner = 0;
    ASSERT_TRUE(RunOnGLThread([&] { RunOnGLThread([&] { ++inner; }); }));
    EXPECT_EQ(inner, 1);
    // An error raised by the work reaches the caller; the thread goes on.
    EXPECT_THROW(RunOnGLThread([] { throw std::runtime_error("refused"); }), std::runtime_error);
    std::string error;
    EXPECT_TRUE(platform::MakeGLContextCurrent(&error)) << error;
}

// The largest shaders the front end accepts (hundreds of statements, or
// calls of a long function, which the driver inlines): the caller pumps all
// through the driver's compile and first draw, which take up to seconds. The
// rate is printed as a figure, not asserted.
TEST(GLThread, ASlowCompileKeepsThePumpRunning)
{
    PumpGuard guard;
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    const std::string salt = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
    const std::string step = "v = fract(v * 1.5 + sin(v + 0.5) * 0.25);\n";
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string head = "half4 main(float2 p) {\nfloat v = p.x / 64 + 0." + salt + ";\n";
    const std::string tail = "return half4(v, 0, 0, 1);\n}\n";
    const std::function<std::string(int)> shapes[] = {
        [&](int n) { return head + repeat(step, n) + tail; },
        [&](int n) { return "float f(float v) {\n" + repeat(step, 20) + "return v;\n}\n" + head + repeat("v = f(v);\n", n) + tail; },
    };
    for (const auto& make : shapes) {
        int n = platform::sksl::TLimits{}.MaxStatements;
        while (n > 1 && !platform::sksl::Compile(make(n)).Error.empty()) n = n * 9 / 10;
        while (platform::sksl::Compile(make(n + 1)).Error.empty()) ++n;
        // Slow enough to pump, well within the drawing's time limit (at the
        // size limit llvmpipe takes about a minute for the calls).
        n = std::min(n, 120);
        int pumps = 0;
        platform::GLWaitPump = [&] { ++pumps; };
        const auto t0 = std::chrono::steady_clock::now();
        const auto made = TRuntimeEffect::MakeForShader(make(n));
        ASSERT_TRUE(made.Effect) << made.ErrorText;
        TBitmap b(8, 8);
        std::string error;
        EXPECT_TRUE(platform::DrawShader(*TRuntimeShaderBuilder(made.Effect).MakeShader(), b, &error)) << error;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("compile and first draw of %zu bytes: %.2f s, %d pumps (%.0f per second)\n", make(n).size(), seconds,
                    pumps, seconds > 0 ? pumps / seconds : 0.0);
        EXPECT_GE(pumps, 1) << "the caller waited without pumping";
    }
}

// Programs and textures dropped on another thread are deleted in the
// worker (with the next request): none is left behind.
TEST(GLThread, ObjectsDroppedOnAnyThreadAreDeletedInTheWorker)
{
    auto made = TRuntimeEffect::MakeForShader("uniform shader iImage1;\nhalf4 main(float2 p) { return iImage1.eval(p); }\n");
    ASSERT_TRUE(made.Effect) << made.ErrorText;
    TBitmap picture(2, 2);
    picture.Clear(0xFF336699u);
    auto image = platform::MakeImageShader(picture);
    TRuntimeShaderBuilder builder(made.Effect);
    ASSERT_TRUE(builder.SetChild("iImage1", image));
    auto shader = builder.MakeShader();
    TBitmap out(3, 3);
    std::string error;
    ASSERT_TRUE(platform::DrawShader(*shader, out, &error)) << error;
    EXPECT_EQ(out.Pixel(1, 1), 0xFF336699u);
    const auto before = platform::GLWorkerObjects();
    ASSERT_GE(before.first, 1);
    ASSERT_GE(before.second, 1);
    std::thread([&] {
        shader.reset();
        builder = TRuntimeShaderBuilder(nullptr);
        made.Effect.reset();
        image.reset();
    }).join();
    EXPECT_EQ(platform::GLWorkerObjects(), std::make_pair(before.first - 1, before.second - 1));
}

platform::TRuntimeEffectPtr gKeptPastExit;  // destroyed after the GL thread ended

// Objects still alive at exit, destroyed before and after the GL thread
// ends, leave the process with its own exit status. In a fresh process.
TEST(GLThreadDeathTest, ExitWithLiveObjectsIsClean)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            gKeptPastExit = TRuntimeEffect::MakeForShader("half4 main(float2 p) { return half4(1.0); }").Effect;
            static const auto keptLocal =
                TRuntimeEffect::MakeForShader("half4 main(float2 p) { return half4(0.5); }").Effect;
            TBitmap b(40, 40);
            const bool ok = gKeptPastExit && keptLocal &&
                            platform::DrawShader(*TRuntimeShaderBuilder(gKeptPastExit).MakeShader(), b) &&
                            b.Pixel(39, 39) == 0xFFFFFFFFu;
            std::exit(ok ? 7 : 8);
        },
        testing::ExitedWithCode(7), "");
}

}  // namespace
