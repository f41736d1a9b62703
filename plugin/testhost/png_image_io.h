// Small PNG reading and writing for the test host and the fake application
// (libpng's simplified interface; not used by the plug-in itself).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plugin::testhost {

struct PngPicture {
    int width = 0;
    int height = 0;
    int channels = 0;           // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    std::vector<uint8_t> data;  // rows of width x channels bytes
};

enum class PngVariant { Eight, Sixteen, Palette };

// channels 0 keeps the file's own layout; 1 to 4 converts to that layout. A
// file whose declared size is beyond the plug-in's limits
// (plugin::WithinExchangeLimits) is refused before any pixel memory is taken.
bool ReadPng(const std::string& path, PngPicture* picture, int channels = 0, std::string* error = nullptr);
// The 8-bit variant is written as the plug-in writes the exchange file: no
// row filters, deflate level 0.
bool WritePng(const std::string& path, const PngPicture& picture, PngVariant variant = PngVariant::Eight,
              std::string* error = nullptr);

// What a PNG file declares in its header and chunks, read without libpng's
// transformations: for checking files the plug-in writes.
struct PngFacts {
    int width = 0, height = 0, bitDepth = 0, colorType = -1, interlace = -1;
    bool hasPhys = false;
    uint32_t physX = 0, physY = 0;
    int physUnit = -1;
    std::vector<std::string> chunks;  // chunk types in file order
    int zlibLevel = -1;               // FLEVEL of the image data's zlib header: 0 fastest .. 3 best
    int filteredRows = -1;            // rows whose filter is not None (-1: not inflated)
};
bool ReadPngFacts(const std::string& path, PngFacts* facts);

}  // namespace plugin::testhost
