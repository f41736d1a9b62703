// Picture decoding and encoding through Qt's image codecs, PNG through libspng
// and zlib.
//
// The format is always sniffed from the bytes (a file's extension plays no
// part), the decoded size is limited before any pixel memory is taken, and a
// failure comes back as `false` with a reason, never as an exception: pixel
// routines that load pictures hand the failure on as their own result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace platform {

// Largest picture the decoder accepts: both sides and the pixel count.
inline constexpr int kMaxDecodedSide = 32768;
inline constexpr int64_t kMaxDecodedPixels = 250'000'000;  // about 1 GB as 32-bit pixels
// Memory a decode may take for its pixels: the bitmap (4 bytes a pixel) and
// the codec's own picture (its declared format's bytes a pixel, 8 when it
// declares none). 1 GiB: an 8-bit picture of up to 134 million pixels.
inline constexpr int64_t kDecodeMemoryBudget = int64_t{1} << 30;
// Largest file read whole into memory for decoding.
inline constexpr int64_t kMaxImageFileBytes = int64_t{1} << 30;

struct TDecodeLimits {
    int MaxSide = kMaxDecodedSide;
    int64_t MaxPixels = kMaxDecodedPixels;
    int64_t MaxBytes = kDecodeMemoryBudget;
};

// The picture formats the program reads, named as Qt names them: "png",
// "jpeg", "gif", "bmp", "tiff", "webp". No other codec installed with Qt is
// ever reached.
const std::vector<std::string>& OfferedImageFormats();

// Decodes an encoded picture (a format of OfferedImageFormats, recognised by
// its first bytes) into `bitmap` as 32-bit ARGB. PNG pictures have every
// chunk CRC of their image data and the stream's checksum checked; a large
// one is decoded by two threads when there are two workers (thread_pool.h). The size the picture
// declares is checked against `limits` before any pixel memory is taken (a
// picture that declares no size is refused); the pixels are held at most
// twice (the codec's picture and the bitmap, converted band by band). On
// failure returns false, leaves `bitmap` as it was and, when `error` is
// given, says why.
bool DecodeImage(std::span<const uint8_t> bytes, TBitmap& bitmap, std::string* error = nullptr,
                 const TDecodeLimits& limits = {});

// Reads the whole file (at most kMaxImageFileBytes) and decodes it as above.
bool DecodeImageFile(const std::string& fileName, TBitmap& bitmap, std::string* error = nullptr,
                     const TDecodeLimits& limits = {});

// Reads a whole file into `bytes`. False (with a reason) when it cannot be
// opened or read, or is larger than `maxBytes`.
bool ReadFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes, std::string* error = nullptr,
                   int64_t maxBytes = kMaxImageFileBytes);

// Writes `bytes` to a file, replacing it, through the one safe writer
// (safe_file_writer.h). False (with a reason) on failure; the old file is
// then unchanged.
bool WriteFileBytes(const std::string& fileName, std::span<const uint8_t> bytes, std::string* error = nullptr);

// Encodes a bitmap in a format Qt writes ("png", "jpg", "bmp"...). False
// (with a reason) for an empty bitmap or a format without a writer. PNG goes
// through EncodePng; a `quality` of 0..100 chooses its compression as Qt's
// PNG writer does (100: level 0, stored; 0: level 9), none the default.
bool EncodeImage(const TBitmap& bitmap, const std::string& format, std::vector<uint8_t>& bytes,
                 std::string* error = nullptr, int quality = -1);

// Encodes a bitmap as an 8-bit RGBA PNG (straight alpha, as the bitmap holds
// it). `compression` is zlib's level 0..9 (-1: zlib's default, 6); levels up
// to 2 also pick a cheaper row filter. Stripes of rows are compressed on the
// workers (thread_pool.h) and joined into one stream: the file is the same
// for any number of workers. False (with a reason) for an empty bitmap or a
// failure of the encoder.
bool EncodePng(const TBitmap& bitmap, std::vector<uint8_t>& bytes, std::string* error = nullptr, int compression = -1);

}  // namespace platform
