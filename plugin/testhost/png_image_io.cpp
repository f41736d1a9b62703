/*
 * Converts between PNG files and byte pictures with libpng, and inspects the raw structure of a
 * PNG without it. Reading uses the simplified png_image interface, with a size check between the
 * header and the pixels. Writing splits by variant: 8-bit files go through the low-level interface
 * and its long-jump error handling, the other two through the simplified one. The inspector walks
 * the chunks itself and inflates the image data with zlib, so it can report settings that decoded
 * pixels no longer show.
 */
#include "plugin/testhost/png_image_io.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "plugin/exchange.h"

namespace plugin::testhost {

namespace {

// Counts other than 1 to 3 fall through to RGBA, so a count of 0 has to be resolved before the
// call, as ReadPng does.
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

// The low-level writer takes a colour type where the simplified interface takes a format, so the
// same counts are mapped a second time.
int ColorTypeOf(int channels)
{
    switch (channels) {
        case 1:
            return PNG_COLOR_TYPE_GRAY;
        case 2:
            return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3:
            return PNG_COLOR_TYPE_RGB;
        default:
            return PNG_COLOR_TYPE_RGBA;
    }
}

// libpng requires that an error handler does not return, so this one saves the text and jumps to
// the setjmp in WriteFastPng. The limit of 200 matches the buffer in WritePng.
void FastPngError(png_structp png, png_const_charp text)
{
    if (auto* message = static_cast<char*>(png_get_error_ptr(png))) std::snprintf(message, 200, "%s", text);
    png_longjmp(png, 1);
}

// Discards warnings, which libpng would otherwise print to stderr.
void FastPngWarning(png_structp, png_const_charp) {}

// An 8-bit PNG with the exchange file's fast settings: stored deflate blocks
// and no row filters. libpng reports errors by a long jump: this frame holds
// no object with a destructor. `message` holds 200 characters.
bool WriteFastPng(FILE* file, png_uint_32 width, png_uint_32 height, int colorType, const uint8_t* const* rows,
                  char* message)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, FastPngError, FastPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Errors raised by the libpng calls below come back here with a non-zero value. It stands
    // after both structs exist, so that both can be freed, and before the first call that writes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, rows[y]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// PNG stores integers with the highest byte first: 0, 0, 1, 64 gives 256 + 64 = 320. Each byte is
// widened before the shift so that a value of 128 or more does not reach the sign bit of an int.
uint32_t BigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

// The picture is untouched when the header or the size check fails. When decoding fails, it
// already has its new size and a partly filled buffer.
bool ReadPng(const std::string& path, PngPicture* picture, int channels, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng refuses an image struct whose version is not set.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error) *error = image.message;
        return false;
    }
    // The declared size is checked before any pixel memory is taken.
    if (!plugin::WithinExchangeLimits(image.width, image.height)) {
        if (error)
            *error = "picture too large (" + std::to_string(image.width) + " x " + std::to_string(image.height) +
                     "): the plug-in takes at most " + std::to_string(plugin::kMaxExchangePixels) +
                     " pixels and " + std::to_string(plugin::kMaxExchangeSide) + " a side";
        // After a successful begin, libpng holds memory for the image, so leaving before the
        // finish call has to free it.
        png_image_free(&image);
        return false;
    }
    if (channels == 0) channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    // None of these formats has the linear or colour-map flag, so 16-bit and palette files also
    // arrive as plain 8-bit samples.
    image.format = FormatOf(channels);
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->channels = channels;
    // The size macro depends on image.format, so the format must be set first. The zeros matter
    // too: with no background given, libpng composes a picture that loses its alpha onto the
    // buffer's contents, here black.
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
        // Written as the plug-in writes the exchange file: fast settings.
        std::vector<const uint8_t*> rows(static_cast<size_t>(picture.height));
        for (int y = 0; y < picture.height; ++y)
            rows[static_cast<size_t>(y)] = picture.data.data() + static_cast<size_t>(y) * picture.width * picture.channels;
        // Starts empty so that a libpng error can be told from a failed close, which leaves no
        // text.
        char message[200] = "";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            if (error) *error = "cannot create " + path;
            return false;
        }
        ok = WriteFastPng(file, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                          ColorTypeOf(picture.channels), rows.data(), message);
        // Closing flushes buffered bytes, so a full disk may show up only here.
        if (std::fclose(file) != 0) ok = false;
        if (!ok && error) *error = message[0] != '\0' ? message : "cannot write " + path;
        return ok;
    } else if (variant == PngVariant::Sixteen) {
        // This flag makes the simplified interface take 16-bit samples, which is why the data is
        // widened first.
        image.format |= PNG_FORMAT_FLAG_LINEAR;
        std::vector<uint16_t> wide(picture.data.size());
        // Multiplying by 257 spreads 0..255 over the full range: 128 becomes 32896 and 255 becomes
        // 65535.
        for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint16_t>(picture.data[i] * 257);
        ok = png_image_write_to_file(&image, path.c_str(), 0, wide.data(), 0, nullptr);
    } else {
        // A palette of 256 greys indexed by each pixel's first sample.
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 256;
        std::vector<uint8_t> colormap(256 * 3);
        // Entry i is the grey (i, i, i), so a sample can serve directly as its own index.
        for (int i = 0; i < 256; ++i) colormap[3 * i] = colormap[3 * i + 1] = colormap[3 * i + 2] = uint8_t(i);
        std::vector<uint8_t> indices(pixels);
        for (size_t i = 0; i < pixels; ++i) indices[i] = picture.data[i * picture.channels];
        ok = png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, colormap.data());
    }
    if (!ok && error) *error = image.message;
    return ok;
}

// Chunk names are appended, so pass a fresh PngFacts. A file that cannot be opened gives no bytes
// and fails the signature test. Checksums are not verified.
bool ReadPngFacts(const std::string& path, PngFacts* facts)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
    size_t pos = 8;
    std::string idat;
    // A chunk has at least 12 bytes: length, type and checksum, 4 each.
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
        // One zlib stream may be split over several IDAT chunks, so the pieces are joined before
        // anything is read from them.
        if (type == "IDAT") idat.append(reinterpret_cast<const char*>(body), length);
        pos += 12 + length;
        if (type == "IEND") break;
    }
    if (idat.size() >= 2) {
        // The level sits in the top two bits of the second header byte: 0x01 gives 0 and 0x9C
        // gives 2.
        facts->zlibLevel = (static_cast<unsigned char>(idat[1]) >> 6) & 3;
        // The rows' filter bytes, from the inflated image data.
        const int samples = facts->colorType == 0 ? 1 : facts->colorType == 4 ? 2 : facts->colorType == 2 ? 3 : 4;
        // Each row starts with one filter byte. An 8-bit RGBA row of 320 pixels takes 320 * 4 * 8
        // / 8 + 1 = 1281 bytes.
        const size_t rowBytes = static_cast<size_t>(facts->width) * samples * facts->bitDepth / 8 + 1;
        std::string raw(rowBytes * static_cast<size_t>(facts->height), '\0');
        uLongf rawSize = static_cast<uLongf>(raw.size());
        // Palette and interlaced files have a different row layout and are left out. If the data
        // does not inflate to exactly the expected size, filteredRows is not set, yet the function
        // can still succeed.
        if (facts->colorType != 3 && facts->interlace == 0 &&
            uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(idat.data()),
                       static_cast<uLong>(idat.size())) == Z_OK &&
            rawSize == raw.size()) {
            facts->filteredRows = 0;
            for (int y = 0; y < facts->height; ++y) facts->filteredRows += raw[static_cast<size_t>(y) * rowBytes] != 0;
        }
    }
    return !facts->chunks.empty() && facts->chunks.front() == "IHDR";
}

}  // namespace plugin::testhost
