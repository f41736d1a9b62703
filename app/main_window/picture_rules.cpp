/*
 * Opens, scales and saves pictures and works out the file names, command states and view
 * rectangles that go with them, without touching a widget. A save asks EncoderFormatOf for the
 * format, takes the scaled image from DeliveredImage, sends it through FlattenedOver for JPEG and
 * BMP, and encodes it in memory before the file is written. Opening takes its limit from
 * DecodeBudget. Both report failure by returning false with a message, and leave the message
 * untouched on success. No state is kept here, but each opening sets Qt's process-wide image
 * allocation limit.
 */
#include "app/main_window/picture_rules.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "app/common/picture_scale.h"
#include "platform/draw/canvas.h"
#include "platform/files/image_codec.h"
#include "platform/files/safe_file_writer.h"
#include "platform/memory_room.h"
#include "platform/numeric.h"

namespace app {

std::optional<TPictureSize> ReducedSize(int width, int height)
{
    const int larger = std::max(width, height);
    if (larger <= kResizeLimit) return std::nullopt;
    // For 7000 x 4000 the factor is 0.5, which gives 3500 x 2000. For 10000 x 1 the short side
    // rounds to 0 and is raised to 1, so the copy never has an empty side.
    const double factor = static_cast<double>(kResizeLimit) / larger;
    auto scale = [&](int side) {
        // The larger side takes the limit directly, so floating-point rounding cannot move it off
        // 3500.
        return side == larger ? kResizeLimit : std::max(1, static_cast<int>(std::nearbyint(side * factor)));
    };
    return TPictureSize{scale(width), scale(height)};
}

platform::TBitmap ResizeDstImage(const platform::TBitmap& displayed, bool reduced, const platform::TBitmap& fullSize)
{
    // With no full-size picture there is no size to scale up to, so the displayed picture is
    // returned as it is.
    if (!reduced || fullSize.IsEmpty()) return displayed;
    platform::TBitmap dst(fullSize.Width(), fullSize.Height());
    platform::DrawBitmap(dst, displayed, platform::BoundsOf(displayed), platform::BoundsOf(dst), 1.0, false);
    return dst;
}

platform::TBitmap ReduceWorkingCopy(const platform::TBitmap& raw, TPictureSize size)
{
    platform::TBitmap out(size.Width, size.Height);
    // The steps below write through target while out is what gets returned, so this depends on
    // target sharing out's pixels.
    QImage target = out.AsQImage();
    target.fill(Qt::black);
    {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, size.Width, size.Height), raw.AsQImage());
    }
    // Full opacity, as the canvas draws it.
    for (int y = 0; y < out.Height(); ++y) {
        // The mask sets the top byte of each pixel, so it needs a 32-bit format that keeps alpha
        // there.
        auto* row = reinterpret_cast<uint32_t*>(target.scanLine(y));
        for (int x = 0; x < out.Width(); ++x) row[x] |= 0xFF000000u;
    }
    return out;
}

int64_t DecodeBudget(int64_t availableBytes)
{
    if (availableBytes < 0) availableBytes = std::max<int64_t>(0, platform::ReadMemoryFacts().Available);
    const int64_t lo = int64_t{1} << 30, hi = int64_t{2} << 30;
    // With 3 GiB available the result is 1.5 GiB; with 1 GiB the half is raised to 1 GiB, and with
    // 16 GiB it is cut to 2 GiB.
    return std::clamp(availableBytes / 2, lo, hi);
}

bool OpenPictureFile(const std::string& path, platform::TBitmap& picture, std::string& message)
{
    platform::TDecodeLimits limits;
    limits.MaxBytes = DecodeBudget();
    // Qt's own allocation limit (128 MB by default) follows the same budget.
    QImageReader::setAllocationLimit(static_cast<int>(limits.MaxBytes >> 20));
    // Decoding goes into a local bitmap, so a failure partway leaves the caller's picture as it
    // was.
    platform::TBitmap decoded;
    std::string error;
    if (!platform::DecodeImageFile(path, decoded, &error, limits)) {
        message = "The picture \"" + QFileInfo(QString::fromStdString(path)).fileName().toStdString() +
                  "\" cannot be opened: " + error;
        return false;
    }
    picture = std::move(decoded);
    return true;
}

bool IsBonusPackFile(const std::string& path)
{
    const std::string ext = ".vrxbp";
    // The size test comes first because the subtraction would wrap around for a path shorter than
    // the extension.
    return path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
}

namespace {

std::string NamePart(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension with its dot, "" when the name part has none.
std::string Extension(const std::string& path)
{
    // Searching the name part alone keeps a dot in a folder name from counting: "a.b/photo" has no
    // extension.
    const std::string name = NamePart(path);
    const size_t dot = name.find_last_of('.');
    // A dot in first place belongs to the name, so ".png" has no extension and SaveTarget turns it
    // into ".png.jpg".
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

std::string Upper(std::string s)
{
    // Changes ASCII letters alone, so the result does not depend on the locale and other bytes
    // pass through.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

std::string ProposeSaveName(const std::string& openDialogFile, const std::string& fileNameOpen)
{
    if (!openDialogFile.empty()) return NamePart(openDialogFile);
    std::string name = NamePart(fileNameOpen);
    // The 6 characters cut off are the length of ".VRQX2": "photo.vrqx2" becomes "photo.jpg".
    if (Upper(Extension(name)) == ".VRQX2") name = name.substr(0, name.size() - 6) + ".jpg";
    return name;
}

std::string SaveTarget(const std::string& dialogFile)
{
    return Extension(dialogFile).empty() ? dialogFile + ".jpg" : dialogFile;
}

std::string EncoderFormatOf(const std::string& path)
{
    std::string ext = Extension(path);
    if (ext.empty()) return std::string();
    ext = ext.substr(1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The list comes from Qt at run time, so the answer depends on the image plugins that are
    // present. An extension has to match an entry in full, after lowering its letters.
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    for (const QByteArray& f : formats)
        if (f.toStdString() == ext) return ext;
    return std::string();
}

QImage DeliveredImage(const platform::TBitmap& picture, int width, int height)
{
    // A deep copy: the resampled bitmap ends with this call.
    return ScaleTo(picture, width, height).AsQImage().copy();
}

QImage FlattenedOver(const QImage& picture, QRgb background)
{
    // RGB32 has no alpha channel, so the filled background is what remains under transparent
    // parts.
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(background);
    QPainter p(&flat);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, picture);
    // Painting is ended before the image is handed back, so no painter is still active on it.
    p.end();
    return flat;
}

bool SavePictureFile(const platform::TBitmap& picture, int width, int height, const std::string& path,
                     std::string& message)
{
    // The format is settled before any scaling or encoding, so a file type that cannot be written
    // is reported without that work.
    const std::string format = EncoderFormatOf(path);
    if (format.empty()) {
        message = "No encoder writes the file type of \"" + NamePart(path) + "\". Choose .png, .jpg or .bmp.";
        return false;
    }
    if (picture.IsEmpty() || width <= 0 || height <= 0) {
        message = "There is no picture to save.";
        return false;
    }
    QImage image = DeliveredImage(picture, width, height);
    // This has to come before the encoding, as these formats would otherwise lose the alpha
    // without the background showing through.
    if (format == "jpg" || format == "jpeg" || format == "bmp") image = FlattenedOver(image, kPictureBackground);
    // Encoded in memory first; the one safe writer then replaces the file,
    // so a full disk leaves the old file and is reported. PNG goes through
    // the program's own encoder, which compresses on every worker.
    QByteArray bytes;
    if (format == "png") {
        std::vector<uint8_t> png;
        std::string why;
        if (!platform::EncodePng(platform::TBitmap::FromQImage(image), png, &why)) {
            message = "The picture could not be encoded as png: " + why;
            return false;
        }
        bytes = QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, QByteArray::fromStdString(format));
        if (!writer.write(image)) {
            message = "The picture could not be encoded as " + format + ": " + writer.errorString().toStdString();
            return false;
        }
    }
    std::string error;
    if (!platform::WriteFileSafely(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                   &error)) {
        message = "The picture was not saved: " + error;
        return false;
    }
    return true;
}

TMainEnabling ActionListRules(const TMainState& s)
{
    TMainEnabling e;
    e.Remove = !s.DisplayedEmpty;
    e.Save = e.ToolPalette = e.Explore = !s.RawEmpty;
    e.Valid = s.FlagDrawOK;
    e.CancelVisible = s.HostMode;
    // While a picture comes in, nothing acts on the one it replaces.
    if (s.Loading) e.Remove = e.Save = e.ToolPalette = e.Explore = e.Valid = false;
    return e;
}

TViewRect ZoomBy(const TViewRect& c, double delta)
{
    const double cx = c.X + c.Width / 2, cy = c.Y + c.Height / 2;
    // Each side is held at the minimum separately, so the proportions may change there. A control
    // at X 100 with width 200 and delta -180 would get 20, is raised to 50, and lands at X 175
    // with its centre still at 200.
    const double w = std::max(kMinZoomSide, c.Width + delta), h = std::max(kMinZoomSide, c.Height + delta);
    return TViewRect{cx - w / 2, cy - h / 2, w, h};
}

TViewRect DoubleClickRect(const TViewRect& c, double areaWidth, double areaHeight, int pictureWidth,
                          int pictureHeight)
{
    double w, h;
    // In an 800 x 600 area with a 4000 x 3000 picture, a 1000 x 750 control goes to 800 x 600. The
    // next double-click finds it no longer larger than the area and goes to 4000 x 3000 at X
    // -1600, Y -1200, so repeated double-clicks alternate between the two.
    if (c.Width > areaWidth && c.Height > areaHeight) {
        w = areaWidth;
        h = areaHeight;
    } else {
        w = pictureWidth;
        h = pictureHeight;
    }
    // Catches a picture that exceeds the area on one side only: 1000 x 400 in 800 x 600 would
    // overflow in width, so the control takes the area's size.
    if ((areaWidth > pictureWidth || areaHeight > pictureHeight) && (w > areaWidth || h > areaHeight)) {
        w = areaWidth;
        h = areaHeight;
    }
    return TViewRect{(areaWidth - w) / 2, (areaHeight - h) / 2, w, h};
}

}  // namespace app
