// What the tools/chainrun tests share: a preset file written as the editor
// stores it, the sample photos (python3-skimage's, fetched into the test
// photo folder on first use), and a fixture with fresh services, every step
// registered and a folder of the test's own for its files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chain/steps/steps.h"
#include "pixel/resize.h"
#include "platform/files/image_codec.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "tools/chainrun.h"

namespace chainrun_test {

// A preset file: a stand-in thumbnail, the settings text (UTF-8 with its
// mark) holding `chainLines` as they stand, and the text's offset in the
// last four bytes.
inline void WritePreset(const std::string& path, const std::vector<std::string>& chainLines)
{
    std::string text = "\xEF\xBB\xBF[Info]\r\nVRQ=10060950\r\n[Data]\r\n";
    for (size_t i = 0; i < chainLines.size(); ++i) text += std::to_string(i) + "=" + chainLines[i] + "\r\n";
    const std::string thumb = "\xFF\xD8 thumbnail \xFF\xD9";
    std::ofstream out(path, std::ios::binary);
    out << thumb << text;
    const auto offset = static_cast<uint32_t>(thumb.size());
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((offset >> (8 * i)) & 0xFF));
}

// The lines as a preset stores them: a line without a double quote of its
// own is put in quotes, the others stand as they are.
inline std::vector<std::string> Quoted(const std::vector<std::string>& lines)
{
    std::vector<std::string> stored;
    for (const std::string& l : lines) stored.push_back(l.find('"') == std::string::npos ? "\"" + l + "\"" : l);
    return stored;
}

// The path of the sample photo `name` ("coffee.png", "astronaut.png",
// "chelsea.png"), fetched when it is not there yet; empty when it cannot be
// fetched (the caller skips).
inline std::string TestPhoto(const std::string& name)
{
    const std::string photos = SOLVENDRA_TEST_PHOTOS;
    const std::string photo = photos + "/" + name;
    if (!std::filesystem::exists(photo)) {
        const std::string command = std::string(SOLVENDRA_FETCH_PHOTOS) + " '" + photos + "'";
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(photo)) return {};
    }
    return photo;
}

// Fresh services, a registry of every step, the folder `folder` (removed
// afterwards), and the streams a chainrun::Main call may write to.
class ChainRunFixture : public testing_support::FreshServices {
protected:
    explicit ChainRunFixture(const std::string& folder) : dir_(folder) {}
    void SetUp() override
    {
        FreshServices::SetUp();
        chain::steps::RegisterAllSteps(registry_);
    }
    std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }
    // `picture` written as a PNG file `name` in the folder; its path.
    std::string WritePicture(const platform::TBitmap& picture, const std::string& name)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::EncodeImage(picture, "png", bytes));
        EXPECT_TRUE(platform::WriteFileBytes(Path(name), bytes));
        return Path(name);
    }
    // The picture file `photo` reduced to 512 pixels wide (smooth scaling,
    // the height in proportion, rounded down), written as `name`; its path
    // in `path`. A photo 512 pixels wide or less is a failure.
    void WriteReducedTo512Wide(const std::string& photo, const std::string& name, std::string& path)
    {
        platform::TBitmap picture;
        ASSERT_TRUE(platform::DecodeImageFile(photo, picture));
        ASSERT_GT(picture.Width(), 512);
        const int height = static_cast<int>(static_cast<int64_t>(picture.Height()) * 512 / picture.Width());
        pixel::SmoothResize(picture, 512, height);
        path = WritePicture(picture, name);
    }
    // chainrun::Main over `args` (the output file last) ends with status 0,
    // and its output keeps the size of `input` and differs from it.
    void ExpectRunChangesPicture(const std::vector<std::string>& args, const platform::TBitmap& input)
    {
        std::ostringstream out, err;
        ASSERT_EQ(chainrun::Main(args, registry_, out, err), 0) << err.str();
        platform::TBitmap result;
        ASSERT_TRUE(platform::DecodeImageFile(args.back(), result));
        EXPECT_EQ(result.Width(), input.Width());
        EXPECT_EQ(result.Height(), input.Height());
        EXPECT_FALSE(testing_support::SamePixels(result, input));
    }

    testing_support::ParamsFolder dir_;
    chain::TStepRegistry registry_;
    std::ostringstream out_, err_;
};

}  // namespace chainrun_test
