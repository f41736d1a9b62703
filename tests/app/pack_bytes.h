// Bytes of the texture packs the download tests serve: a small picture
// enciphered as a texture image, a ZIP archive of named entries, and random
// bytes (deflate cannot shrink them, so a throttled transfer lasts).
#pragma once

#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pixel/textures.h"
#include "platform/files/zip_archive.h"
#include "temp_home.h"

namespace app_test {

// An 8 x 6 picture of one colour, PNG, enciphered as a texture image.
inline std::string TextureBytes(uint32_t colour)
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const auto* p = reinterpret_cast<const uint8_t*>(png.constData());
    const std::vector<uint8_t> dvt = pixel::DvtEncipher({p, static_cast<size_t>(png.size())});
    return std::string(dvt.begin(), dvt.end());
}

// The bytes of a ZIP archive holding `entries` (written through a temporary
// file of this process, removed again).
inline std::string Zip(const std::vector<platform::TZipEntry>& entries)
{
    const std::filesystem::path tmp =
        std::filesystem::temp_directory_path() / ("solvendra-zip-" + std::to_string(::getpid()) + ".zip");
    std::string error;
    EXPECT_TRUE(platform::WriteZipArchive(tmp.string(), entries, &error)) << error;
    const std::string bytes = ReadFile(tmp.string());
    std::filesystem::remove(tmp);
    return bytes;
}

// `n` random bytes from a Mersenne twister seeded with `seed`.
inline std::string Noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

}  // namespace app_test
