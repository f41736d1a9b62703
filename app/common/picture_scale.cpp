/*
 * Resamples a bitmap through QImage without keeping the aspect ratio, so 200 x 100 asked for as
 * 100 x 100 comes out squeezed.
 */
#include "app/common/picture_scale.h"

#include <QImage>

namespace app {

platform::TBitmap ScaleTo(const platform::TBitmap& picture, int width, int height)
{
    if (picture.Width() == width && picture.Height() == height) return picture;
    const QImage scaled =
        picture.AsQImage().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return platform::TBitmap::FromQImage(scaled);
}

}  // namespace app
