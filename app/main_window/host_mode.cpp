/*
 * Decides from an argument's extension what it asks for, reads exchange pictures, and writes the
 * edited result back over them. Reading goes through one descriptor that is checked before its
 * bytes are decoded. Writing has two stages: the encoded picture is first prepared in a TSafeFile,
 * and only a commit replaces the old file. WriteHandBack uses that split to prepare picture and
 * mask before committing either. Failures return false with the reason in error, which may be
 * null.
 */
#include "app/main_window/host_mode.h"

#include "app/common/picture_scale.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QImage>
#include <QString>
#include <cerrno>
#include <cstring>
#include <vector>

#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "platform/files/image_codec.h"
#include "platform/files/safe_file_writer.h"

namespace app {

namespace {

// Only the part after the last dot counts, so "/x/art.old.jpeg" gives ".JPEG". A name without an
// extension gives an empty string, which matches none of the extensions compared here.
std::string UpperExtension(const std::string& path)
{
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix();
    return suffix.isEmpty() ? std::string() : "." + suffix.toUpper().toStdString();
}

// The writer's format for a path's extension (PNG when it names none we write).
std::string FormatFor(const std::string& path)
{
    const std::string e = UpperExtension(path);
    if (e == ".BMP") return "bmp";
    if (e == ".JPG" || e == ".JPEG") return "jpg";
    if (e == ".TIF" || e == ".TIFF") return "tiff";
    if (e == ".WEBP") return "webp";
    return "png";
}

// Returns false in every case, so a caller can store the reason and leave in one statement.
bool Fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

}  // namespace

TArgumentKind ArgumentKind(const std::string& argument)
{
    return UpperExtension(argument) == ".VRXBP" ? TArgumentKind::BonusPack : TArgumentKind::Picture;
}

bool IsSecondHostMode(const std::string& argument) { return UpperExtension(argument) == ".VRQX2"; }

std::string MaskFileName(const std::string& argument)
{
    const size_t slash = argument.find_last_of('/');
    const size_t dot = argument.find_last_of('.');
    // A dot counts only after the last slash. "/tmp/art.vrqx2" has its slash at 4 and its dot at 8
    // and becomes "/tmp/art.bmp"; in "/jobs.v2/art" the dot at 5 lies before the slash at 8, so
    // the result is "/jobs.v2/art.bmp".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? argument.substr(0, dot) : argument) + ".bmp";
}

bool ApplyHostMask(platform::TBitmap& picture, const platform::TBitmap& mask, std::string* error)
{
    // Tested before any pixel is changed, so a refused mask leaves the picture as it was.
    if (mask.Width() != picture.Width() || mask.Height() != picture.Height())
        return Fail(error, "The mask (" + std::to_string(mask.Width()) + " x " + std::to_string(mask.Height()) +
                               ") does not have the size of the picture (" + std::to_string(picture.Width()) +
                               " x " + std::to_string(picture.Height()) + "); it is not applied.");
    pixel::IntensityToAlpha2(picture, mask);
    return true;
}

bool ReadExchangePicture(const std::string& path, platform::TBitmap& picture, std::string* error)
{
    // O_NOFOLLOW makes a link as the last path component fail with ELOOP, which gets its own
    // message. O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the
    // regular-file test below then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Fail(error, errno == ELOOP ? "\"" + path + "\" is a symbolic link; it is not opened."
                                          : "Cannot open \"" + path + "\": " + std::strerror(errno));
    struct stat st{};
    std::vector<uint8_t> bytes;
    // The open descriptor is examined, not the path, so the file tested is the file read even if
    // the name changes meanwhile. The size limit comes before the buffer is allocated.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= platform::kMaxImageFileBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A read may deliver less than asked, so the loop continues from done. If the size was
            // 10 and the reads give 6 and then 0, the file has become shorter and the result is a
            // failure. An empty file skips the loop and is left to DecodeImage.
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (!ok) return Fail(error, "\"" + path + "\" is not a plain picture file that can be read.");
    return platform::DecodeImage(bytes, picture, error);
}

namespace {

// The picture encoded in `format` into `file`; nothing replaces the old file
// until the caller commits.
bool PrepareHandBackFile(const platform::TBitmap& picture, const std::string& format, platform::TSafeFile& file,
                         std::string* error)
{
    // The constructor returns no result, so a file that could not be set up is noticed here,
    // before any encoding.
    if (!file.Ok()) return Fail(error, "Cannot write the hand-back file: " + file.Error());
    if (picture.IsEmpty()) return Fail(error, "There is no picture to write to \"" + file.Path() + "\".");
    std::vector<uint8_t> bytes;
    std::string why;
    // PNG: quality 100 is compression level 0 (stored blocks).
    if (!platform::EncodeImage(picture, format, bytes, &why, format == "png" ? 100 : -1))
        return Fail(error, "Cannot write \"" + file.Path() + "\": " + why);
    if (!file.Write(bytes) || !file.Finish()) return Fail(error, "Cannot write the hand-back file: " + file.Error());
    return true;
}

// A hand-back file is written only as a plain file of the exchange folder: a
// link put in its place is refused, never followed.
platform::TSafeWriteOptions HandBackOptions()
{
    platform::TSafeWriteOptions options;
    options.RefuseLink = true;
    return options;
}

// The picture encoded in `format` replaces the file at `path`.
bool WriteOnePictureFile(const platform::TBitmap& picture, const std::string& path, const std::string& format,
                         const platform::TSafeWriteOptions& options, std::string* error)
{
    platform::TSafeFile file(path, options);
    // Leaving here skips the commit, so the old file stays in place.
    if (!PrepareHandBackFile(picture, format, file, error)) return false;
    if (!file.Commit()) return Fail(error, "Cannot write the hand-back file: " + file.Error());
    return true;
}

}  // namespace

bool WritePictureFile(const platform::TBitmap& picture, const std::string& path, const std::string& format,
                      std::string* error)
{
    return WriteOnePictureFile(picture, path, format, {}, error);
}

bool WriteHandBack(const platform::TBitmap& displayed, int savWidth, int savHeight, const std::string& fileNameOpen,
                   bool secondMode, std::string* error)
{
    if (displayed.IsEmpty() || savWidth <= 0 || savHeight <= 0)
        return Fail(error, "There is no picture to hand back.");
    // The displayed picture may be a reduced one: a 7000 x 5000 original is worked on smaller, but
    // goes back as 7000 x 5000.
    const platform::TBitmap result = ScaleTo(displayed, savWidth, savHeight);
    if (!secondMode)
        return WriteOnePictureFile(result, fileNameOpen, FormatFor(fileNameOpen), HandBackOptions(), error);
    // Second host mode: the picture as BMP under the exchange file's name and
    // the grey picture of its alpha as the new mask. Both are written in full
    // before either replaces its old file.
    platform::TSafeFile picture(fileNameOpen, HandBackOptions());
    // The same name rule is used when the mask is loaded, so the pair that was read is the pair
    // replaced.
    platform::TSafeFile mask(MaskFileName(fileNameOpen), HandBackOptions());
    if (!PrepareHandBackFile(result, "bmp", picture, error)) return false;
    platform::TBitmap grey;
    // The mask is made from the scaled result, not from displayed, so its size equals that of the
    // written picture, as ApplyHostMask demands when the pair is loaded again.
    pixel::AlphaToGrayscale(grey, result);
    if (!PrepareHandBackFile(grey, "bmp", mask, error)) return false;
    platform::TSafeFile* const both[] = {&picture, &mask};
    std::string why;
    // Both files are complete by now; an encoding or write error in the mask has already returned
    // with the old picture untouched.
    if (!platform::CommitAll(both, &why)) return Fail(error, "Cannot write the hand-back file: " + why);
    return true;
}

}  // namespace app
