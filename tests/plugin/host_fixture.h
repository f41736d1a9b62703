// A test host with the built plug-in loaded, a temporary folder of its own
// (TMPDIR, so tests running side by side never share the exchange file) and
// the fake application set as the application to start.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "plugin/testhost/test_host.h"

namespace plugin_tests {

namespace fs = std::filesystem;
using plugin::testhost::Layer;
using plugin::testhost::TestHost;

// A layer of w x h pixels whose bytes all differ from their neighbours.
inline Layer PatternLayer(int w, int h, int planes, int seed = 0)
{
    Layer layer(w, h, planes);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int p = 0; p < planes; ++p)
                layer.Pixel(x, y)[p] = static_cast<uint8_t>(x * 7 + y * 13 + p * 50 + seed);
    return layer;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system's temporary folder, taken before any test points TMPDIR elsewhere.
        static const fs::path base = fs::temp_directory_path();
        std::string pattern = (base / "solvendra-plugin-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temp_ = pattern;
        ::setenv("TMPDIR", temp_.c_str(), 1);
        ::setenv("SOLVENDRA_FILTER_APP", SOLVENDRA_FAKE_APP, 1);
        ::setenv("SOLVENDRA_FAKE_MODE", "invert", 1);
        ::setenv("SOLVENDRA_FAKE_RECORD", RecordPath().c_str(), 1);
        ::unsetenv("SOLVENDRA_FAKE_COPY");
        host_ = std::make_unique<TestHost>(SOLVENDRA_FILTER_LIBRARY);
        ASSERT_TRUE(host_->Loaded()) << host_->LoadError();
    }
    void TearDown() override
    {
        host_.reset();
        std::error_code ec;
        fs::remove_all(temp_, ec);
    }

    TestHost& host() { return *host_; }
    fs::path PrivateFolder() const { return temp_ / ("solvendra-filter-" + std::to_string(::geteuid())); }
    fs::path ExchangeFile() const { return PrivateFolder() / "CorvantaTmpFile000.png"; }
    std::string RecordPath() const { return (temp_ / "launches.txt").string(); }
    // The lines the fake application wrote, one per launch.
    std::vector<std::string> Launches() const
    {
        std::vector<std::string> lines;
        std::ifstream in(RecordPath());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static void FakeMode(const std::string& mode) { ::setenv("SOLVENDRA_FAKE_MODE", mode.c_str(), 1); }

    void UseDocument(int16_t mode, const Layer& layer)
    {
        host().document.imageMode = mode;
        host().document.layer = layer;
    }

    fs::path temp_;
    std::unique_ptr<TestHost> host_;
};

}  // namespace plugin_tests
