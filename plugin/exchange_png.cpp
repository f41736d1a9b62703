// The exchange file's pixels: the host's input buffer written as an 8-bit PNG,
// and the PNG the application leaves read back into the output buffer.
//
// libpng reports errors by a long jump. Every call into it happens inside the
// small functions WritePng, ReadPngHeader and ReadPngRows, whose frames hold
// no object with a destructor, so the jump skips no clean-up; the buffers they
// fill are owned by their callers.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "plugin/exchange.h"
#include "plugin/plugin_state.h"
#include "plugin/plugin_windows.h"
#include "plugin/sdk/held_suite.h"
#include "plugin/sdk/record_helpers.h"

namespace plugin {

using namespace sdk;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAlertMemory = "Photoshop cannot allocate enough memory\nTry to use smaller picture";

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The colour-space suite, held for the duration of one file operation.
class ColorSpaceSuite {
public:
    ColorSpaceSuite() : suite_(sSPBasic, kPSColorSpaceSuite, kPSColorSpaceSuiteVersion1) {}
    bool Available() const { return suite_.get() != nullptr && suite_->Convert8 != nullptr; }
    // Converts any number of colours, in calls of at most 32,767.
    bool Convert(int16_t from, int16_t to, Color8* colors, size_t count) const
    {
        while (count > 0) {
            const size_t n = std::min<size_t>(count, kMaxColorsPerConversion);
            if (suite_->Convert8(from, to, colors, static_cast<int16_t>(n)) != kSPNoError) return false;
            colors += n;
            count -= n;
        }
        return true;
    }

private:
    HeldSuite<PSColorSpaceSuite1> suite_;
};

struct PngErrorState {
    char message[200];
};

void PngError(png_structp png, png_const_charp text)
{
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (state != nullptr) std::snprintf(state->message, sizeof state->message, "%s", text);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

struct PngWriteJob {
    FILE* file;
    uint32_t width;
    uint32_t height;
    int colorType;
    uint32_t pixelsPerMetre;  // 0: no pHYs chunk
    png_bytep* rows;
};

bool WritePng(const PngWriteJob* job, PngErrorState* errors)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, errors, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, job->file);
    // Fast settings: stored deflate blocks and no row filters (with nothing
    // to compress, choosing a filter per row only costs time).
    png_set_compression_level(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    if (job->pixelsPerMetre != 0)
        png_set_pHYs(png, info, job->pixelsPerMetre, job->pixelsPerMetre, PNG_RESOLUTION_METER);
    png_set_IHDR(png, info, job->width, job->height, 8, job->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < job->height; ++y) png_write_row(png, job->rows[y]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngErrorState errors{};
    ~PngReader()
    {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    size_t rowBytes;
    int channels;
};

// Reads the header after the 8 signature bytes. Colour type and depth are
// only reported here: the caller decides before any row is read.
bool ReadPngHeader(PngReader* reader, FILE* file, PngHeader* header)
{
    reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader->errors, PngError, PngWarning);
    if (reader->png == nullptr) return false;
    reader->info = png_create_info_struct(reader->png);
    if (reader->info == nullptr) return false;
    if (setjmp(png_jmpbuf(reader->png))) return false;
    png_init_io(reader->png, file);
    png_set_sig_bytes(reader->png, 8);
    png_read_info(reader->png, reader->info);
    header->width = png_get_image_width(reader->png, reader->info);
    header->height = png_get_image_height(reader->png, reader->info);
    header->bitDepth = png_get_bit_depth(reader->png, reader->info);
    header->colorType = png_get_color_type(reader->png, reader->info);
    png_set_interlace_handling(reader->png);
    png_read_update_info(reader->png, reader->info);
    header->rowBytes = png_get_rowbytes(reader->png, reader->info);
    header->channels = png_get_channels(reader->png, reader->info);
    return true;
}

// Reads every row; the chunks after the image data are not needed and not read.
bool ReadPngRows(PngReader* reader, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(reader->png))) return false;
    png_read_image(reader->png, rows);
    return true;
}

// The layer's input and output buffers are there; otherwise the memory alert
// is shown and false returned.
bool HaveLayerBuffers(const FilterRecord* r)
{
    if (r->inData != nullptr && r->outData != nullptr) return true;
    DebugAlert(kAlertMemory);
    return false;
}

// The exchange file is written to a temporary file of its own beside it
// (created afresh with mode 0600, never through a link), checked, fsync'ed
// and only then renamed over the path: a rename replaces whatever stands
// there (a stale file of an earlier run, a planted link, whose target stays
// untouched), and a write that fails (a full disk) leaves it as it was.
class ExchangeTempFile {
public:
    explicit ExchangeTempFile(const fs::path& path) : path_(path)
    {
        temp_ = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            temp_.clear();
            return;
        }
        ::fchmod(fd, 0600);
        file_.reset(::fdopen(fd, "wb"));
        if (!file_) {
            error_ = errno;
            ::close(fd);
        }
    }
    ~ExchangeTempFile()
    {
        file_.reset();
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }
    ExchangeTempFile(const ExchangeTempFile&) = delete;
    ExchangeTempFile& operator=(const ExchangeTempFile&) = delete;

    FILE* File() const { return file_.get(); }
    // Why the last step failed (an errno value; 0 while none did).
    int Error() const { return error_; }
    void Failed(int error) { error_ = error != 0 ? error : EIO; }

    // Flushes, fsyncs and closes the file, renames it over the path and
    // makes the rename durable. False (with the reason kept) on any failure.
    bool Commit()
    {
        FILE* f = file_.release();
        bool ok = std::fflush(f) == 0 && !std::ferror(f) && ::fsync(::fileno(f)) == 0;
        if (!ok) Failed(errno);
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            Failed(errno);
        }
        if (!ok) return false;
        if (::rename(temp_.c_str(), path_.c_str()) != 0) {
            Failed(errno);
            return false;
        }
        temp_.clear();
        const int dir = ::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }

private:
    fs::path path_;
    std::string temp_;
    FilePtr file_;
    int error_ = 0;
};

// The alert of an exchange file that could not be written: the path and why.
void WriteFailedAlert(const fs::path& path, int error)
{
    DebugAlert("The exchange file cannot be written.\n" + path.string() + ": " + std::strerror(error));
}

}  // namespace

int SaveLayerAsPNG(const fs::path& path)
{
    FilterRecord* r = gFilterRecord;
    if (!HaveLayerBuffers(r)) return 0;
    const VRect out = GetOutRect(r);
    const VRect in = GetInRect(r);
    const int32_t width = RectWidth(out);
    const int32_t height = RectHeight(out);
    const int planes = r->planes;
    if (!WithinExchangeLimits(width, height) || RectWidth(in) != width || RectHeight(in) != height ||
        r->inRowBytes < static_cast<int64_t>(width) * planes) {
        DebugAlert(kAlertMemory);
        return 0;
    }

    // Colour type and how the samples are gathered (see the layout table of
    // the exchange file).
    const int16_t mode = r->imageMode;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int channels = 4;
    bool direct = false;
    if (mode == plugInModeGrayScale) {
        if (planes == 1) {
            colorType = PNG_COLOR_TYPE_GRAY, channels = 1, direct = true;
        } else if (planes <= 3) {
            colorType = PNG_COLOR_TYPE_GRAY_ALPHA, channels = 2, direct = planes == 2;
        } else {
            direct = planes == 4;
        }
    } else if (mode == plugInModeRGBColor) {
        if (planes == 3)
            colorType = PNG_COLOR_TYPE_RGB, channels = 3, direct = true;
        else
            direct = planes == 4;
    }

    const auto* input = static_cast<const uint8_t*>(r->inData);
    std::vector<png_bytep> rows(height);
    std::vector<uint8_t> work;
    if (direct) {
        for (int32_t y = 0; y < height; ++y)
            rows[y] = const_cast<png_bytep>(input + static_cast<size_t>(y) * r->inRowBytes);
    } else {
        work.resize(static_cast<size_t>(width) * height * channels);
        for (int32_t y = 0; y < height; ++y) rows[y] = work.data() + static_cast<size_t>(y) * width * channels;
        if (mode == plugInModeCMYKColor) {
            // A host that offers no conversion or refuses one gets the alert
            // of the writer's other failures: the user learns why nothing ran.
            ColorSpaceSuite suite;
            if (!suite.Available()) {
                DebugAlert(kAlertMemory);
                return 0;
            }
            std::vector<Color8> colors(width);
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* src = input + static_cast<size_t>(y) * r->inRowBytes;
                for (int32_t x = 0; x < width; ++x) std::memcpy(colors[x].c, src + static_cast<size_t>(x) * planes, 4);
                if (!suite.Convert(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, colors.data(),
                                   colors.size())) {
                    DebugAlert(kAlertMemory);
                    return 0;
                }
                uint8_t* dst = rows[y];
                for (int32_t x = 0; x < width; ++x) {
                    dst[4 * x + 0] = colors[x].c[1];
                    dst[4 * x + 1] = colors[x].c[2];
                    dst[4 * x + 2] = colors[x].c[3];
                    dst[4 * x + 3] = planes >= 5 ? src[static_cast<size_t>(x) * planes + 4] : 255;
                }
            }
        } else {
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* src = input + static_cast<size_t>(y) * r->inRowBytes;
                uint8_t* dst = rows[y];
                for (int32_t x = 0; x < width; ++x)
                    std::memcpy(dst + static_cast<size_t>(x) * channels, src + static_cast<size_t>(x) * planes,
                                channels);
            }
        }
    }

    ExchangeTempFile file(path);
    if (file.File() == nullptr) {
        WriteFailedAlert(path, file.Error());
        return 0;
    }
    PngWriteJob job{};
    job.file = file.File();
    job.width = static_cast<uint32_t>(width);
    job.height = static_cast<uint32_t>(height);
    job.colorType = colorType;
    const int64_t dpi = r->imageHRes >> 16;
    job.pixelsPerMetre = dpi >= 1 ? static_cast<uint32_t>((dpi * 10000 + 127) / 254) : 0;
    job.rows = rows.data();
    PngErrorState errors{};
    errno = 0;
    bool ok = WritePng(&job, &errors);
    if (!ok) file.Failed(errno);
    if (ok) ok = file.Commit();
    if (!ok) {
        // The old file, if any, stays; the temporary file goes with `file`.
        if (errors.message[0] != '\0') Log(std::string("PNG writer: ") + errors.message);
        WriteFailedAlert(path, file.Error());
        return 0;
    }
    return 1;
}

namespace {

// What each plane of the layer takes from a pixel of the returned file, as
// the file of that layer was written (see the layout table of the exchange
// file): a colour or the alpha of the file's pixel, a CMYK ink converted from
// its colour, or the plane's own input value where the file carries none.
enum class TPlaneFrom : uint8_t { Red, Green, Blue, Alpha, Ink1, Ink2, Ink3, Ink4, Input };

struct TPlaneMap {
    TPlaneFrom from[6]{};
};

TPlaneMap PlaneMapOf(int16_t mode, int planes)
{
    using P = TPlaneFrom;
    TPlaneMap map;
    for (P& p : map.from) p = P::Input;
    auto set = [&](std::initializer_list<P> list) {
        int i = 0;
        for (P p : list) map.from[i++] = p;
    };
    if (mode == plugInModeCMYKColor) {
        set({P::Ink1, P::Ink2, P::Ink3, P::Ink4, P::Alpha});  // a sixth plane keeps its input
    } else if (mode == plugInModeGrayScale && planes <= 3) {
        set({P::Red, P::Alpha});  // grey is the file's grey, or its red; a third plane keeps its input
    } else if (mode == plugInModeGrayScale && planes == 4) {
        set({P::Red});  // planes 2 to 4 keep their input
    } else {
        set({P::Red, P::Green, P::Blue, P::Alpha});  // RGB, and grey with 5 or 6 planes
    }
    return map;
}

// A file pixel as red, green, blue and alpha: a grey sample stands for all
// three colours, and a file without alpha is opaque.
inline void FileRgba(const uint8_t* s, int channels, uint8_t rgba[4])
{
    switch (channels) {
        case 1:
            rgba[0] = rgba[1] = rgba[2] = s[0], rgba[3] = 255;
            break;
        case 2:
            rgba[0] = rgba[1] = rgba[2] = s[0], rgba[3] = s[1];
            break;
        case 3:
            rgba[0] = s[0], rgba[1] = s[1], rgba[2] = s[2], rgba[3] = 255;
            break;
        default:
            rgba[0] = s[0], rgba[1] = s[1], rgba[2] = s[2], rgba[3] = s[3];
            break;
    }
}

// The returned file opened for reading, refused at once when it is not a
// regular file: a link is not followed, and a FIFO or a device at the name
// is never waited on (the open does not block; the type is checked on the
// open descriptor before anything is read).
FilePtr OpenRegularFile(const fs::path& path, std::string* why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? "it is a symbolic link, not a regular file" : std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "it is not a regular file";
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FilePtr file(::fdopen(fd, "rb"));
    if (!file) {
        *why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

std::string ColourTypeName(int colorType)
{
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
            return "grey";
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return "grey and alpha";
        case PNG_COLOR_TYPE_RGB:
            return "RGB";
        case PNG_COLOR_TYPE_RGBA:
            return "RGBA";
        case PNG_COLOR_TYPE_PALETTE:
            return "palette";
        default:
            return "colour type " + std::to_string(colorType);
    }
}

// The alert of a returned picture the layer cannot take: the file and why.
int RefuseReturnedFile(const fs::path& path, const std::string& why)
{
    DebugAlert("The picture handed back cannot be taken into the layer.\n" + path.string() + ": " + why);
    return 0;
}

}  // namespace

int ReadPNTinLayer(const fs::path& path)
{
    FilterRecord* r = gFilterRecord;
    std::string why;
    FilePtr file = OpenRegularFile(path, &why);
    if (!file) return RefuseReturnedFile(path, why);
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return RefuseReturnedFile(path, "it is not a PNG file");

    PngReader reader;
    PngHeader header{};
    if (!ReadPngHeader(&reader, file.get(), &header))
        return RefuseReturnedFile(path, std::string("the PNG is damaged (") + reader.errors.message + ")");
    const bool typeTaken = header.colorType == PNG_COLOR_TYPE_GRAY || header.colorType == PNG_COLOR_TYPE_RGB ||
                           header.colorType == PNG_COLOR_TYPE_GRAY_ALPHA || header.colorType == PNG_COLOR_TYPE_RGBA;
    if (header.bitDepth != 8 || !typeTaken)
        return RefuseReturnedFile(path, "it holds " + std::to_string(header.bitDepth) + "-bit " +
                                            ColourTypeName(header.colorType) +
                                            " pixels; the layer takes 8-bit grey, grey and alpha, RGB or RGBA");
    if (!HaveLayerBuffers(r)) return 0;
    const VRect out = GetOutRect(r);
    const int32_t width = RectWidth(out);
    const int32_t height = RectHeight(out);
    if (static_cast<int64_t>(header.width) != width || static_cast<int64_t>(header.height) != height)
        return RefuseReturnedFile(path, "the picture is " + std::to_string(header.width) + " x " +
                                            std::to_string(header.height) + " pixels, the layer " +
                                            std::to_string(width) + " x " + std::to_string(height));
    const int C = header.channels;
    if (C < 1 || C > 4 || header.rowBytes != static_cast<size_t>(width) * C)
        return RefuseReturnedFile(path, "its rows do not match its header");

    // Only now, with the size known to be the layer's, are rows allocated.
    std::vector<uint8_t> pixels(header.rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (int32_t y = 0; y < height; ++y) rows[y] = pixels.data() + header.rowBytes * y;
    if (!ReadPngRows(&reader, rows.data()))
        return RefuseReturnedFile(path, std::string("the PNG is damaged (") + reader.errors.message + ")");
    file.reset();

    const int16_t mode = r->imageMode;
    const int planes = r->planes;
    const TPlaneMap map = PlaneMapOf(mode, planes);

    // CMYK: every row converted before any is written, so a host that
    // refuses a conversion leaves the layer whole.
    std::vector<Color8> inks;
    if (mode == plugInModeCMYKColor) {
        ColorSpaceSuite suite;
        if (!suite.Available()) return RefuseReturnedFile(path, "the host offers no conversion to CMYK");
        inks.resize(static_cast<size_t>(width) * height);
        for (int32_t y = 0; y < height; ++y) {
            Color8* row = inks.data() + static_cast<size_t>(y) * width;
            for (int32_t x = 0; x < width; ++x) {
                uint8_t rgba[4];
                FileRgba(rows[y] + static_cast<size_t>(x) * C, C, rgba);
                row[x] = Color8{{255, rgba[0], rgba[1], rgba[2]}};
            }
            if (!suite.Convert(plugIncolorServicesRGBSpace, plugIncolorServicesCMYKSpace, row, width))
                return RefuseReturnedFile(path, "the host refused the conversion to CMYK");
        }
    }

    const auto* input = static_cast<const uint8_t*>(r->inData);
    auto* output = static_cast<uint8_t*>(r->outData);
    // A file whose samples are the layer's planes one for one: rows copied whole.
    const bool sameLayout = planes == C && (mode == plugInModeRGBColor ? planes >= 3 && planes <= 4
                                                                         : mode == plugInModeGrayScale && planes <= 2);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* o = output + static_cast<size_t>(y) * r->outRowBytes;
        if (sameLayout) {
            std::memcpy(o, rows[y], static_cast<size_t>(width) * planes);
            continue;
        }
        const uint8_t* i = input + static_cast<size_t>(y) * r->inRowBytes;
        const uint8_t* s = rows[y];
        const Color8* ink = inks.empty() ? nullptr : inks.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x, o += planes, i += planes, s += C) {
            uint8_t rgba[4];
            FileRgba(s, C, rgba);
            for (int p = 0; p < planes; ++p) {
                const TPlaneFrom from = map.from[p];
                switch (from) {
                    case TPlaneFrom::Red:
                    case TPlaneFrom::Green:
                    case TPlaneFrom::Blue:
                    case TPlaneFrom::Alpha:
                        o[p] = rgba[static_cast<int>(from)];
                        break;
                    case TPlaneFrom::Ink1:
                    case TPlaneFrom::Ink2:
                    case TPlaneFrom::Ink3:
                    case TPlaneFrom::Ink4:
                        o[p] = ink[x].c[static_cast<int>(from) - static_cast<int>(TPlaneFrom::Ink1)];
                        break;
                    case TPlaneFrom::Input:
                        o[p] = i[p];
                        break;
                }
            }
        }
    }
    return 1;
}

}  // namespace plugin
