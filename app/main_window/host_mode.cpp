#include "app/main_window/host_mode.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>

#include "pixel/alpha.h"
#include "pixel/grey_keying.h"

namespace app {

namespace {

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
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? argument.substr(0, dot) : argument) + ".bmp";
}

bool ApplyHostMask(platform::TBitmap& picture, const platform::TBitmap& mask, std::string* error)
{
    if (mask.Width() != picture.Width() || mask.Height() != picture.Height())
        return Fail(error, "The mask (" + std::to_string(mask.Width()) + " x " + std::to_string(mask.Height()) +
                               ") does not have the size of the picture (" + std::to_string(picture.Width()) +
                               " x " + std::to_string(picture.Height()) + "); it is not applied.");
    pixel::IntensityToAlpha2(picture, mask);
    return true;
}

platform::TBitmap ScaleTo(const platform::TBitmap& picture, int width, int height)
{
    if (picture.Width() == width && picture.Height() == height) return picture;
    const QImage scaled =
        picture.AsQImage().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return platform::TBitmap::FromQImage(scaled);
}

bool WritePictureFile(const platform::TBitmap& picture, const std::string& path, const std::string& format,
                      std::string* error)
{
    if (picture.IsEmpty()) return Fail(error, "There is no picture to write to \"" + path + "\".");
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, "Cannot write \"" + path + "\": " + file.errorString().toStdString());
    QImageWriter writer(&file, QByteArray::fromStdString(format));
    // PNG: quality 100 is compression level 0 (stored blocks).
    if (format == "png") writer.setQuality(100);
    if (!writer.write(picture.AsQImage())) {
        file.cancelWriting();
        return Fail(error, "Cannot write \"" + path + "\": " + writer.errorString().toStdString());
    }
    if (!file.commit()) return Fail(error, "Cannot write \"" + path + "\": " + file.errorString().toStdString());
    return true;
}

bool WriteHandBack(const platform::TBitmap& displayed, int savWidth, int savHeight, const std::string& fileNameOpen,
                   bool secondMode, std::string* error)
{
    if (displayed.IsEmpty() || savWidth <= 0 || savHeight <= 0)
        return Fail(error, "There is no picture to hand back.");
    const platform::TBitmap result = ScaleTo(displayed, savWidth, savHeight);
    if (!secondMode) return WritePictureFile(result, fileNameOpen, FormatFor(fileNameOpen), error);
    // Second host mode: the picture as BMP under the exchange file's name,
    // then the grey picture of its alpha as the new mask.
    if (!WritePictureFile(result, fileNameOpen, "bmp", error)) return false;
    platform::TBitmap grey;
    pixel::AlphaToGrayscale(grey, result);
    return WritePictureFile(grey, MaskFileName(fileNameOpen), "bmp", error);
}

}  // namespace app
