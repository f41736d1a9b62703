// The built-in textures drawn by make_textures at build time: every name the
// texture, glass and halftone steps open exists and decodes, and the textures
// that get tiled repeat without a seam.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/files/image_codec.h"

using platform::TBitmap;

namespace {

const std::string kFolder = SOLVENDRA_TEXTURES_DIR;

// The relief textures of the twenty texture steps, as the steps name them.
const std::vector<std::string> kReliefs = {
    "emboss0002.jpg", "Puzzle.jpg",       "emboss0003.jpg", "emboss0004.jpg",  "emboss0005.jpg",
    "emboss006.jpg",  "emboss009.jpg",    "emboss010.jpg",  "emboss011.jpg",   "emboss012.jpg",
    "Feathers.jpg",   "Footprints.jpg",   "Frosted Glass.jpg", "Glass007.jpg", "Lines.jpg",
    "Mountains 1.jpg", "Rust Flakes.jpg", "Snake Skin.jpg", "Strands 1.jpg",   "Stucco 2.jpg"};

std::vector<std::string> Numbered(const std::string& prefix, int first, int last, bool threeDigits)
{
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) {
        std::string n = std::to_string(i);
        if (threeDigits) n = std::string(3 - n.size(), '0') + n;
        names.push_back(prefix + n + ".jpg");
    }
    return names;
}

int Grey(const TBitmap& b, int x, int y) { return static_cast<int>(b.Pixel(x, y) & 0xFF); }

// Mean absolute step between neighbouring columns (rows when `vertical`):
// from the last to the first one (the seam of a tiling), and the largest such
// step between two neighbours inside the picture.
void Steps(const TBitmap& b, bool vertical, double& seam, double& largestInside)
{
    const int n = vertical ? b.Height() : b.Width();
    const int m = vertical ? b.Width() : b.Height();
    const auto at = [&](int i, int k) { return vertical ? Grey(b, k, i) : Grey(b, i, k); };
    const auto step = [&](int i, int j) {
        double s = 0;
        for (int k = 0; k < m; ++k) s += std::abs(at(i, k) - at(j, k));
        return s / m;
    };
    seam = step(n - 1, 0);
    largestInside = 0;
    for (int i = 1; i < n; ++i) largestInside = std::max(largestInside, step(i - 1, i));
}

}  // namespace

TEST(BuiltinTextures, EveryNamedTextureDecodes)
{
    std::vector<std::string> all = kReliefs;
    for (const auto& n : Numbered("Glass", 2, 22, true)) all.push_back(n);
    for (const auto& n : Numbered("Halftone", 1, 24, false)) all.push_back(n);
    for (const std::string& name : all) {
        TBitmap b;
        std::string error;
        ASSERT_TRUE(platform::DecodeImageFile(kFolder + "/" + name, b, &error)) << name << ": " << error;
        EXPECT_GE(b.Width(), 32) << name;
        EXPECT_GE(b.Height(), 32) << name;
        // Not a blank picture.
        int lo = 255, hi = 0;
        for (int y = 0; y < b.Height(); y += 3)
            for (int x = 0; x < b.Width(); x += 3) {
                lo = std::min(lo, Grey(b, x, y));
                hi = std::max(hi, Grey(b, x, y));
            }
        EXPECT_GT(hi - lo, 100) << name;
    }
}

TEST(BuiltinTextures, ReliefsAndHalftoneScreensTileWithoutSeams)
{
    std::vector<std::string> tiled = kReliefs;
    for (const auto& n : Numbered("Halftone", 1, 24, false)) tiled.push_back(n);
    for (const std::string& name : tiled) {
        TBitmap b;
        ASSERT_TRUE(platform::DecodeImageFile(kFolder + "/" + name, b)) << name;
        for (bool vertical : {false, true}) {
            double seam = 0, inside = 0;
            Steps(b, vertical, seam, inside);
            // Across the seam the picture changes no more than between any
            // two neighbours inside it (with room for compression noise).
            EXPECT_LE(seam, 1.1 * inside + 3.0) << name << (vertical ? " (rows)" : " (columns)");
        }
    }
}
