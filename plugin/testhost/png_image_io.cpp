#include "plugin/testhost/png_image_io.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace plugin::testhost {

namespace {

png_uint_32 FormatOf(int channels)
{
    switch (channels) {
        case 1:
            return PNG_FORMAT_GRAY;
        case 2:
            return PNG_FORMAT_GA;
        case 3:
            return PNG_FORMAT_RGB;
        default:
            return PNG_FORMAT_RGBA;
    }
}

uint32_t BigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

bool ReadPng(const std::string& path, PngPicture* picture, int channels, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error) *error = image.message;
        return false;
    }
    if (channels == 0) channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    image.format = FormatOf(channels);
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->channels = channels;
    picture->data.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture->data.data(), 0, nullptr)) {
        if (error) *error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, const PngPicture& picture, PngVariant variant, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = FormatOf(picture.channels);
    const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
    bool ok = false;
    if (variant == PngVariant::Eight) {
        ok = png_image_write_to_file(&image, path.c_str(), 0, picture.data.data(), 0, nullptr);
    } else if (variant == PngVariant::Sixteen) {
        image.format |= PNG_FORMAT_FLAG_LINEAR;
        std::vector<uint16_t> wide(picture.data.size());
        for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint16_t>(picture.data[i] * 257);
        ok = png_image_write_to_file(&image, path.c_str(), 0, wide.data(), 0, nullptr);
    } else {
        // A palette of 256 greys indexed by each pixel's first sample.
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 256;
        std::vector<uint8_t> colormap(256 * 3);
        for (int i = 0; i < 256; ++i) colormap[3 * i] = colormap[3 * i + 1] = colormap[3 * i + 2] = uint8_t(i);
        std::vector<uint8_t> indices(pixels);
        for (size_t i = 0; i < pixels; ++i) indices[i] = picture.data[i * picture.channels];
        ok = png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, colormap.data());
    }
    if (!ok && error) *error = image.message;
    return ok;
}

bool ReadPngFacts(const std::string& path, PngFacts* facts)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
    size_t pos = 8;
    while (pos + 12 <= bytes.size()) {
        const uint32_t length = BigEndian32(&bytes[pos]);
        if (pos + 12 + length > bytes.size()) return false;
        const std::string type(reinterpret_cast<const char*>(&bytes[pos + 4]), 4);
        const unsigned char* body = &bytes[pos + 8];
        facts->chunks.push_back(type);
        if (type == "IHDR" && length >= 13) {
            facts->width = static_cast<int>(BigEndian32(body));
            facts->height = static_cast<int>(BigEndian32(body + 4));
            facts->bitDepth = body[8];
            facts->colorType = body[9];
            facts->interlace = body[12];
        } else if (type == "pHYs" && length >= 9) {
            facts->hasPhys = true;
            facts->physX = BigEndian32(body);
            facts->physY = BigEndian32(body + 4);
            facts->physUnit = body[8];
        }
        pos += 12 + length;
        if (type == "IEND") break;
    }
    return !facts->chunks.empty() && facts->chunks.front() == "IHDR";
}

}  // namespace plugin::testhost
