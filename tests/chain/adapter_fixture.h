// An engine with every registered step, for the tests of single adapters and
// of short chains: a picture to work on, control writers, one adapter run as
// the executor would call it, whole runs in each mode with no pauses, and a
// data folder of the test's own for texture files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chain/executor.h"
#include "chain/random_state.h"
#include "chain/step_run.h"
#include "chain/steps/steps.h"
#include "pixel/random.h"
#include "platform/files/image_codec.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"

namespace testing_support {

// An opaque picture with some structure: NoiseBitmap(w, h, seed) with every
// alpha set to 255.
inline platform::TBitmap OpaqueNoise(int w, int h, uint32_t seed)
{
    platform::TBitmap b = NoiseBitmap(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, b.Pixel(x, y) | 0xFF000000u);
    return b;
}

// A data folder (ToolsPath) with a Data/Textures folder, removed afterwards;
// ToolsPath is put back as it was.
class TextureFolder {
public:
    explicit TextureFolder(const std::string& name)
        : root_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))),
          saved_(chain::ToolsPath)
    {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(Textures());
        chain::ToolsPath = root_.string() + "/";
    }
    ~TextureFolder()
    {
        chain::ToolsPath = saved_;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TextureFolder(const TextureFolder&) = delete;
    TextureFolder& operator=(const TextureFolder&) = delete;

    std::filesystem::path Textures() const { return root_ / "Data" / "Textures"; }
    // Writes a picture as a JPEG of the texture folder (best quality).
    void Write(const std::string& fileName, const platform::TBitmap& picture) const
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::EncodeImage(picture, "jpg", bytes, nullptr, 100));
        ASSERT_TRUE(platform::WriteFileBytes((Textures() / fileName).string(), bytes));
    }
    void WriteBytes(const std::string& fileName, const std::string& bytes) const
    {
        std::vector<uint8_t> b(bytes.begin(), bytes.end());
        ASSERT_TRUE(platform::WriteFileBytes((Textures() / fileName).string(), b));
    }

private:
    std::filesystem::path root_;
    std::string saved_;
};

class AdapterFixture : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        chain::steps::RegisterAllSteps(registry_);
        Make();
        engine_->Internals().PauseBeforeStep = 0;
        engine_->Internals().PauseAfterStep = 0;
    }
    // The edited picture, and the step's input and its copy.
    void UsePicture(const platform::TBitmap& picture)
    {
        *engine_->Internals().FSourceEdit = picture;
        *engine_->Internals().FSource = picture;
        *engine_->Internals().FSource2 = picture;
    }
    // One adapter, called as the executor calls it: after Rnd was seeded and
    // the noise tables drawn from it (chain::InitRandom).
    platform::TBitmap Step(const std::string& name, chain::TRunMode mode = chain::TRunMode::Apply, uint32_t seed = 99)
    {
        pixel::Rnd::RandSeed = seed;
        chain::InitRandom();
        auto run = engine_->StepRun(mode, name);
        const chain::TStepAdapter* adapter = registry_.Find(name);
        EXPECT_NE(adapter, nullptr) << name;
        if (adapter) (*adapter)(run);
        return *engine_->Internals().FDest();
    }
    // One adapter in Preview mode with Rnd and the noise tables left as they
    // stand (for steps that draw no random numbers).
    platform::TBitmap UnseededPreviewStep(const std::string& name)
    {
        auto run = engine_->StepRun(chain::TRunMode::Preview, name);
        const chain::TStepAdapter* adapter = registry_.Find(name);
        EXPECT_NE(adapter, nullptr) << name;
        if (adapter) (*adapter)(run);
        return *engine_->Internals().FDest();
    }
    // A whole run of these step lines over the edited picture; the result.
    platform::TBitmap RunChain(const std::vector<std::string>& lines, chain::TRunMode mode)
    {
        SetChain(lines);
        Mode(mode);
        host_.RunPostedAtOnce = true;
        if (mode == chain::TRunMode::Preview) engine_->InitPreview(true);
        const chain::TRunRequest request = Request("");
        EXPECT_TRUE(request.Accepted);
        return *engine_->Internals().FDest();
    }
    void Set(const char* name, double value) { engine_->Controls.SetValue(name, value, chain::TWriter::Program); }
    void Check(const char* name, bool on) { engine_->Controls.SetChecked(name, on, chain::TWriter::Program); }
    void Select(const char* name, const char* item)
    {
        engine_->Controls.SelectItem(name, item, chain::TWriter::Program);
    }
};

}  // namespace testing_support
