// Downloaded texture content for the texture steps' tests, made the way the
// packs are made: encoded pictures enciphered with the dvt cipher of the
// pixel toolbox, plus the pack's marker file. The fixture pack holds one
// brush style of each brush-stroke list ("DG1", row 0 of ListBox1, pack
// "TP22"; "MO1", row 0 of ListBox2, pack "TP25") with its 16 maps, the frame
// "Frame2", one watercolour pattern (the first item of "cbwp", pack "TP28")
// and the markers.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pixel/textures.h"
#include "platform/bitmap.h"
#include "platform/files/image_codec.h"

namespace steps3_support {

using platform::TBitmap;

inline void WriteDvt(const std::filesystem::path& path, const TBitmap& picture)
{
    std::vector<uint8_t> bytes;
    if (!platform::EncodeImage(picture, "png", bytes)) throw std::runtime_error("cannot encode " + path.string());
    const std::vector<uint8_t> enciphered = pixel::DvtEncipher(bytes);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(enciphered.data()), static_cast<std::streamsize>(enciphered.size()));
}

inline void WriteMarker(const std::filesystem::path& folder, const std::string& code)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (code + ".cfg")) << "installed\n";
}

// Brush map k: a 9 x 7 patch of its own colour with a lighter stripe.
inline TBitmap BrushMap(int k)
{
    TBitmap b(9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint32_t base = 0xFF000000u | static_cast<uint32_t>((k * 37) & 0xFF) << 16 |
                                  static_cast<uint32_t>((k * 91) & 0xFF) << 8 | static_cast<uint32_t>((k * 53) & 0xFF);
            b.SetPixel(x, y, y == 3 ? (base | 0x00404040u) : base);
        }
    return b;
}

// The frame: white inside, fading to black at the border (the brushes' alpha).
inline TBitmap Frame()
{
    TBitmap b(9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const int edge = std::min(std::min(x, 8 - x), std::min(y, 6 - y));
            const uint32_t v = edge == 0 ? 0x40u : 0xFFu;
            b.SetPixel(x, y, 0xFF000000u | v * 0x010101u);
        }
    return b;
}

// An asymmetric pattern: every pixel tells where it came from.
inline TBitmap Pattern(int width = 12, int height = 8, uint32_t tint = 0)
{
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.SetPixel(x, y,
                       0xFF000000u | ((static_cast<uint32_t>(x * 20) & 0xFF) << 16) |
                           ((static_cast<uint32_t>(y * 30) & 0xFF) << 8) | (tint & 0xFF));
    return b;
}

inline void InstallBrushStyle(const std::filesystem::path& textures, const std::string& code, int maps)
{
    WriteDvt(textures / "Frame2.dvt", Frame());
    for (int k = 1; k <= maps; ++k) WriteDvt(textures / (code + "-" + std::to_string(k) + ".dvt"), BrushMap(k));
}

inline const char* const kFirstPattern = "Abstract orange watercolor";

// The whole fixture pack in `textures`.
inline void InstallFixturePack(const std::filesystem::path& textures)
{
    InstallBrushStyle(textures, "DG1", 16);
    WriteMarker(textures, "TP22");
    InstallBrushStyle(textures, "MO1", 16);
    WriteMarker(textures, "TP25");
    WriteDvt(textures / (std::string(kFirstPattern) + ".dvt"), Pattern());
    WriteMarker(textures, "TP28");
}

}  // namespace steps3_support
