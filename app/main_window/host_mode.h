// The command line and the hand-back of host mode, without windows.
//
// The application takes at most one argument: a bonus pack (".vrxbp", any
// letter case) to install, or a picture to edit, which puts it into host
// mode (FlagFromHostMac). An exchange file whose extension is ".VRQX2" (any
// letter case) is the second host mode (FlagFromHost too): its picture comes
// with a mask file of the same name with the extension ".bmp", whose
// intensity becomes the picture's alpha, and the hand-back writes the
// picture as BMP under the exchange file's name and the grey alpha picture
// as the new mask.
//
// Every hand-back file goes through the one safe writer as a plain file of
// the exchange folder (a symbolic link put in its place is refused, never
// followed),
// the new content is written to a temporary file in its own folder and
// renamed over the old one, so a failed write leaves the old file whole and
// is reported. In the second mode the picture and the mask are both written
// in full before either replaces its old file. The PNG of the plug-in's exchange file is written with fast
// settings (no compression, no row filters), as the plug-in writes it.
#pragma once

#include <string>

#include "platform/bitmap.h"

namespace app {

enum class TArgumentKind { BonusPack, Picture };

// What the argument asks for, by its extension (compared in upper case).
TArgumentKind ArgumentKind(const std::string& argument);
// True for the second host mode's extension ".VRQX2" (any letter case).
bool IsSecondHostMode(const std::string& argument);
// The argument with its extension replaced by ".bmp" (the mask file).
std::string MaskFileName(const std::string& argument);

// The alpha of every pixel of `picture` := the intensity of the mask's pixel
// at the same place. A mask of another size is not applied (false, the
// reason in error).
bool ApplyHostMask(platform::TBitmap& picture, const platform::TBitmap& mask, std::string* error);

// Reads and decodes an exchange file (the picture or its mask) without
// following a symbolic link: a link put in its place is refused.
bool ReadExchangePicture(const std::string& path, platform::TBitmap& picture, std::string* error);

// Writes `picture` to `path` in `format` ("png", "bmp", ...) through a
// temporary file in the same folder renamed into place. False, with the
// reason, when anything failed; the old file is then unchanged.
bool WritePictureFile(const platform::TBitmap& picture, const std::string& path, const std::string& format,
                      std::string* error);

// The whole hand-back of "Yes and Quit": the displayed picture scaled to
// savWidth x savHeight, written over `fileNameOpen` (as PNG, or as BMP in
// the second host mode, where the grey picture of its alpha, at the same
// size, also replaces the mask file). False with the reason on failure.
bool WriteHandBack(const platform::TBitmap& displayed, int savWidth, int savHeight, const std::string& fileNameOpen,
                   bool secondMode, std::string* error);

}  // namespace app
