// The preview crop: at most PreviewSize x PreviewSize pixels from the centre
// of the edited picture, shown 1:1 in the editor's preview. SourceRect and
// InitPreview compute it (with integer halves, truncating); InitPreview also
// draws it into the preview bitmap.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"
#include "platform/draw/canvas.h"

namespace chain {

using platform::TBitmap;
using platform::TRectF;

struct TPreviewGeometry {
    int32_t PreviewSize = 300;  // largest side of the crop (150, 300, 600, 1200)
    int32_t PW = 0, PH = 0;     // preview bitmap size
    TRectF ValueSourceRect;     // the crop in the edited picture's pixels
    bool FlagMoveSrc = false;   // the crop is a part of the picture
    bool FlagInitPreview = false;

    // PW := min(width, PreviewSize), PH := min(height, PreviewSize).
    void SetPW_PH(const TBitmap& sourceEdit);
    // The centred crop of a W x H bitmap; also stored in ValueSourceRect.
    TRectF SourceRect(const TBitmap& bitmap);
    // Prepares the crop from the edited picture; with draw, also the preview
    // bitmap (the crop drawn into a transparent PW x PH bitmap, or a copy of
    // the whole picture).
    void InitPreview(const TBitmap& sourceEdit, TBitmap& preview, bool draw);
    // Draws the current crop of the edited picture into the preview bitmap as
    // a run does at its start (the crop stays where the user dragged it).
    void DrawCrop(const TBitmap& sourceEdit, TBitmap& preview) const;
};

// (0, 0, width, height) as floats.
TRectF BoundsRect(const TBitmap& bitmap);

}  // namespace chain
