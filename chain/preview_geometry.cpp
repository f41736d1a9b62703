/*
 * Works out which part of the edited picture the preview shows and paints it. InitPreview sets PW
 * and PH first, then stores the crop in ValueSourceRect, which DrawCrop reads together with them.
 * DrawCrop computes no crop of its own, so a rectangle moved since then is drawn as it stands.
 */
#include "chain/preview_geometry.h"

namespace chain {

void TPreviewGeometry::SetPW_PH(const TBitmap& sourceEdit)
{
    PW = sourceEdit.Width() < PreviewSize ? sourceEdit.Width() : PreviewSize;
    PH = sourceEdit.Height() < PreviewSize ? sourceEdit.Height() : PreviewSize;
}

// With PreviewSize 300, a 1000 x 200 picture gives left 350 and right 650, while top would be -50,
// so the full height 0 to 200 is taken. The size then equals PW x PH, so nothing is scaled.
TRectF TPreviewGeometry::SourceRect(const TBitmap& bitmap)
{
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const int32_t half = PreviewSize / 2;
    int32_t left = w / 2 - half, right = w / 2 + half;
    int32_t top = h / 2 - half, bottom = h / 2 + half;
    if (left < 0) {
        left = 0;
        right = w;
    }
    if (top < 0) {
        top = 0;
        bottom = h;
    }
    ValueSourceRect = TRectF(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                             static_cast<float>(bottom));
    return ValueSourceRect;
}

void TPreviewGeometry::InitPreview(const TBitmap& sourceEdit, TBitmap& preview, bool draw)
{
    FlagInitPreview = true;
    SetPW_PH(sourceEdit);
    if (sourceEdit.Width() > PreviewSize || sourceEdit.Height() > PreviewSize) {
        preview.SetSize(PW, PH);
        SourceRect(sourceEdit);
        if (draw) DrawCrop(sourceEdit, preview);
        FlagMoveSrc = true;
    } else {
        if (draw) preview = sourceEdit;
        ValueSourceRect = TRectF(0, 0, static_cast<float>(PW), static_cast<float>(PH));
        FlagMoveSrc = false;
    }
}

void TPreviewGeometry::DrawCrop(const TBitmap& sourceEdit, TBitmap& preview) const
{
    if (preview.Width() != PW || preview.Height() != PH) preview.SetSize(PW, PH);
    preview.Clear(platform::TAlphaColors::Null);
    platform::DrawBitmap(preview, sourceEdit, ValueSourceRect,
                         TRectF(0, 0, static_cast<float>(PW), static_cast<float>(PH)), 1.0);
}

TRectF BoundsRect(const TBitmap& bitmap) { return platform::BoundsOf(bitmap); }

}  // namespace chain
