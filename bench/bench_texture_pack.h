// The downloaded textures the application gives the steps that draw with
// them, made here as they are made: pictures encoded and enciphered as
// ".dvt" files in the texture folder (pixel::GetTexturePath). The packs of
// "Brush Stroke Texture", "Brush Stroke Texture 2" and "Watercolor Pattern"
// with their markers "<code>.cfg" (brushes of 256 x 256 with a soft round
// frame, a photo-sized watercolour paper), and the texture named after a
// preset that "Texture AI" and "Bokeh Texture" draw.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chain/controls.h"
#include "chain/painter_lists.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/texture_pack_steps.h"
#include "pixel/textures.h"
#include "platform/bitmap.h"
#include "platform/files/image_codec.h"

namespace bench_support {

// A streaky brush picture: colour bands along a slanted direction.
inline platform::TBitmap BrushPicture(int size, int seed)
{
    platform::TBitmap b(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double t = std::sin((x * (1 + seed % 3) + y * (2 + seed % 5)) * 0.05);
            const int v = static_cast<int>(127 + 120 * t);
            b.SetPixel(x, y,
                       0xFF000000u | (static_cast<uint32_t>(v) << 16) |
                           (static_cast<uint32_t>((v + seed * 30) & 0xFF) << 8) |
                           static_cast<uint32_t>((255 - v) & 0xFF));
        }
    return b;
}

// A grey disc fading to black at its rim: the brushes' alpha.
inline platform::TBitmap RoundMask(int size)
{
    platform::TBitmap b(size, size);
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c) / c;
            const int v = d >= 1 ? 0 : static_cast<int>(255 * (1 - d * d));
            b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u);
        }
    return b;
}

// Watercolour paper: soft washes of two colours with a fine grain.
inline platform::TBitmap Paper(int width, int height)
{
    platform::TBitmap b(width, height);
    uint32_t s = 99;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const double wash = 0.5 + 0.25 * std::sin(x * 0.004 + std::sin(y * 0.003) * 2) + 0.2 * std::cos(y * 0.005);
            const int grain = static_cast<int>(s >> 28) - 8;
            const auto channel = [&](double a, double b2) {
                return static_cast<uint32_t>(std::clamp(static_cast<int>(a + b2 * wash) + grain, 0, 255));
            };
            b.SetPixel(x, y, 0xFF000000u | channel(250, -60) << 16 | channel(170, 40) << 8 | channel(90, 120));
        }
    return b;
}

// The picture as a ".dvt" texture at `path`.
inline bool WriteTexture(const std::string& path, const platform::TBitmap& picture)
{
    std::vector<uint8_t> png;
    return platform::EncodeImage(picture, "png", png) && platform::WriteFileBytes(path, pixel::DvtEncipher(png));
}

// The packs of the three steps' chosen rows in `controls` (their catalogue
// defaults in a fresh engine): the brush style of "cbbs" and of "cbbs2"
// with 24 maps each and the frame, the chosen paper of "cbwp", and the
// packs' markers. False when a file cannot be written.
inline bool InstallChosenTexturePacks(const chain::TControls& controls)
{
    const std::filesystem::path folder = std::filesystem::path(pixel::GetTexturePath("x")).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto marker = [&](std::string_view code) {
        return static_cast<bool>(std::ofstream(folder / (std::string(code) + ".cfg")) << "installed\n");
    };
    bool ok = WriteTexture(pixel::GetTexturePath(chain::steps::BrushFrameName), RoundMask(256));
    const auto style = [&](const char* picker, std::string_view pack) {
        const chain::TControl& list = controls.At(picker);
        const int row = chain::steps::ChosenIndex(controls, picker);
        if (row >= static_cast<int>(list.Items.size())) return false;
        const std::string code = chain::SplitPainterEntry(list.Items[static_cast<size_t>(row)]).Code;
        bool written = marker(pack);
        for (int k = 1; k <= 24; ++k)
            written = written && WriteTexture(pixel::GetTexturePath(code + "-" + std::to_string(k) + ".dvt"),
                                              BrushPicture(256, k));
        return written;
    };
    const int row1 = chain::steps::ChosenIndex(controls, "cbbs"), row2 = chain::steps::ChosenIndex(controls, "cbbs2");
    ok = ok && style("cbbs", chain::PainterListPack(row1)) && style("cbbs2", chain::PainterList2Pack(row2));
    const chain::TControl& papers = controls.At("cbwp");
    const int paper = chain::steps::ChosenIndex(controls, "cbwp");
    ok = ok && paper < static_cast<int>(papers.Items.size()) && marker(chain::steps::WatercolorPack) &&
         WriteTexture(pixel::GetTexturePath(papers.Items[static_cast<size_t>(paper)] + ".dvt"), Paper(1920, 1280));
    return ok;
}

// The texture a preset named `preset` downloads for "Texture AI" and "Bokeh
// Texture": a photo-sized picture.
inline bool InstallPresetTexture(const std::string& preset)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(pixel::GetTexturePath("x")).parent_path(), ec);
    return WriteTexture(pixel::GetTexturePath(preset + ".dvt"), Paper(2048, 1365));
}

}  // namespace bench_support
