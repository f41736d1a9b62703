// The pictures built into the windows: the download page's seven texture-pack
// pictures (450 x 230, for "TP22" .. "TP28") and the 44 watercolour pattern
// thumbnails (81 x 54) with the table "PatternList" that names them. They are
// drawn at build time (tools/make_app_pictures) and embedded as resources.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace app {

inline constexpr int kPackPictureWidth = 450, kPackPictureHeight = 230;
inline constexpr int kPatternThumbWidth = 81, kPatternThumbHeight = 54;

// The index of a pack code in the download page's picture list ("TP22" 0 ..
// "TP28" 6), or -1 for any other text.
int PackPictureIndex(const std::string& code);

// The picture of pack `index` (0..6); a null image for any other index.
QImage PackPicture(int index);

// The lines of "PatternList": the 44 pattern names in the order of the
// pattern list, the thumbnails and the items of "cbwp".
std::vector<std::string> PatternList();

// The thumbnail of pattern `index` (0..43); a null image for any other index.
QImage PatternThumbnail(int index);

}  // namespace app
