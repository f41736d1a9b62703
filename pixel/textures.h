// Texture images and the brush-stroke texture.
//
// Texture images (".dvt") are ordinary encoded pictures whose bytes are
// enciphered one by one with a 16-bit running key: the plain byte is the
// enciphered byte xor the key's high byte, then
//   key := ((enciphered byte + key) x kDvtMultiplier + kDvtAddend) mod 65536.
// The key advances with the enciphered byte. No header, length or checksum.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pixel/pixel_core.h"

namespace pixel {

// The cipher's fixed values. Every texture file shipped or downloaded is made
// with them (tools/dvt_tool): never change them.
inline constexpr uint16_t kDvtStartKey = 0x7C15;
inline constexpr uint16_t kDvtMultiplier = 0xA3B5;
inline constexpr uint16_t kDvtAddend = 0x2E6F;

std::vector<uint8_t> DvtEncipher(std::span<const uint8_t> plain);
std::vector<uint8_t> DvtDecipher(std::span<const uint8_t> enciphered);

// Reads the whole file, deciphers it and decodes the picture into `bitmap`.
// False (bitmap unchanged; `error`, when given, says why) for a file that
// cannot be read or does not decode.
bool LoadDVT(const std::string& fileName, TBitmap& bitmap, std::string* error = nullptr);

// False when the file does not exist or its extension, upper-cased, is not
// ".DVT"; otherwise LoadDVT's result. Loads nothing but texture images.
bool LoadImage(const std::string& fileName, TBitmap& bitmap);

// ParamsPath combined with "Textures", then "/" and `name`.
std::string GetTexturePath(const std::string& name);

// The grid factor of the brush-stroke texture: 0.6 + 0.15 x (1400 / M) as a
// single during a run over the whole picture (FlagOutEdit) when the larger
// side M is above 800, else 0.75.
float BrushGridFactor(int32_t width, int32_t height);

// Replaces the bitmap's pixels with brushes stamped on a grid over opaque
// white, one random brush (drawn from Rnd) per grid point. `scale` resizes the
// brushes; `maskName` (a file of the textures folder) gives their alpha by its
// intensity; `brushList` is a comma-separated list of brush files there.
// Returns with the bitmap unchanged when the list is empty, a name is not a
// plain file name, or a file is missing or does not decode. A stop (FlagEnd)
// ends the grid early, keeping the brushes drawn so far.
void BrushStrokeTextureEx(TBitmap& bitmap, float scale, const std::string& maskName, const std::string& brushList);

}  // namespace pixel
