// The main window's picture rules without a window: the reduced working copy
// (the larger side limited to 3500 pixels), opening a picture file (decode
// first, with a memory budget taken from the machine), saving and copying at
// the delivered size (the format chosen by the extension, written through a
// temporary file), the proposed file name, the enabling table of the
// commands, and the view's zoom arithmetic.
#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/bitmap.h"

class QImage;

namespace app {

// The working copy's larger side.
inline constexpr int kResizeLimit = 3500;

struct TPictureSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TPictureSize&) const = default;
};

// The size of the reduced working copy of a W x H picture: nothing when the
// larger side is at most kResizeLimit; otherwise the larger side becomes
// kResizeLimit and the other is scaled by the same factor, rounded (ties to
// even) and at least 1.
std::optional<TPictureSize> ReducedSize(int width, int height);

// The working copy of `raw`, smoothly scaled to `size` and opaque.
platform::TBitmap ReduceWorkingCopy(const platform::TBitmap& raw, TPictureSize size);

// The memory a decode may take for its pixels: half the available memory,
// within 1 GiB and 2 GiB (`availableBytes` < 0: read from the system).
int64_t DecodeBudget(int64_t availableBytes = -1);

// Opening a picture: the file is decoded completely before anything else
// changes (`picture` is replaced only on success). False with a message for
// the user when no codec decodes it, it cannot be read, or it is larger than
// the budget allows.
bool OpenPictureFile(const std::string& path, platform::TBitmap& picture, std::string& message);

// The extension ".vrxbp" exactly (letter case respected) installs a bonus pack.
bool IsBonusPackFile(const std::string& path);

// The name proposed by the save dialog: the name part of the last file
// opened through the open dialog; else that of the command-line file, with
// its extension replaced by "jpg" when it is ".VRQX2" in any case.
std::string ProposeSaveName(const std::string& openDialogFile, const std::string& fileNameOpen);

// The file the save writes: ".jpg" appended when the name has no extension.
std::string SaveTarget(const std::string& dialogFile);

// The encoder format for a file name's extension ("png", "jpg", "bmp"...),
// empty when no encoder here writes it (".jp2", ".xyz", none).
std::string EncoderFormatOf(const std::string& path);

// The output bitmap Dst of "Save" and "Copy", from the displayed picture at
// full size: drawn smoothly over a bitmap of the full-size picture's size
// while the picture is worked on at reduced size (`reduced`), else a copy.
platform::TBitmap ResizeDstImage(const platform::TBitmap& displayed, bool reduced, const platform::TBitmap& fullSize);

// The picture scaled smoothly to exactly width x height (a copy when it has
// that size already).
QImage DeliveredImage(const platform::TBitmap& picture, int width, int height);

// The picture area's background (black): what shows through where a result
// is not opaque, in the window and in a saved file without alpha.
inline constexpr QRgb kPictureBackground = 0xFF000000u;

// The picture composited over `background` (straight alpha), opaque.
QImage FlattenedOver(const QImage& picture, QRgb background);

// Saves `picture` at width x height into `path`, the format by the extension.
// A format without alpha (JPEG, BMP) gets the picture flattened over
// kPictureBackground, as the window shows it; PNG keeps the alpha.
// Written to a temporary file in the same folder and renamed into place: on
// any failure the old file stays and false comes back with the reason.
bool SavePictureFile(const platform::TBitmap& picture, int width, int height, const std::string& path,
                     std::string& message);

// What the commands' enabled states depend on.
struct TMainState {
    bool DisplayedEmpty = true;  // the displayed picture
    bool RawEmpty = true;        // the working picture FRawBitmap
    bool FlagDrawOK = false;     // an applied result waits
    bool HostMode = false;       // FlagFromHost or FlagFromHostMac
    bool Loading = false;        // a picture is being opened or pasted
};
struct TMainEnabling {
    bool Remove = false;
    bool Save = false;
    bool ToolPalette = false;
    bool Explore = false;
    bool Valid = false;
    bool CancelVisible = false;
    bool operator==(const TMainEnabling&) const = default;
};
TMainEnabling ActionListRules(const TMainState& state);

// The picture control's bounds in the picture area.
struct TViewRect {
    double X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TViewRect&) const = default;
};
inline constexpr double kMinZoomSide = 50;
// Wheel or pinch: both sides grow by delta, at least kMinZoomSide each; the
// centre stays.
TViewRect ZoomBy(const TViewRect& control, double delta);
// Double-click: centred in the area; larger than the area on both sides ->
// the area's size, else the picture's pixel size; then, when the area is
// wider or higher than the picture and the control exceeds the area, the
// area's size.
TViewRect DoubleClickRect(const TViewRect& control, double areaWidth, double areaHeight, int pictureWidth,
                          int pictureHeight);

}  // namespace app
