// Helpers over the filter record shared by plug-ins: rectangles read and set in
// 32-bit coordinates when the host offers big-document data (and the plug-in
// has said it uses them), in the 16-bit record fields otherwise; and the colour
// space that belongs to an image mode.
#pragma once

#include <cstdint>

#include "plugin/sdk/filter_host.h"

namespace plugin::sdk {

inline bool UsesBigDocument(const FilterRecord* r)
{
    return r->bigDocumentData != nullptr && r->bigDocumentData->PluginUsing32BitCoordinates != 0;
}

inline VRect ToVRect(const Rect16& r) { return {r.top, r.left, r.bottom, r.right}; }

inline Rect16 ToRect16(const VRect& r)
{
    auto clip = [](int32_t v) -> int16_t {
        return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
    };
    return {clip(r.top), clip(r.left), clip(r.bottom), clip(r.right)};
}

inline int32_t RectWidth(const VRect& r) { return r.right - r.left; }
inline int32_t RectHeight(const VRect& r) { return r.bottom - r.top; }
inline bool RectEmpty(const VRect& r) { return r.right <= r.left || r.bottom <= r.top; }

inline VRect GetFilterRect(const FilterRecord* r)
{
    return UsesBigDocument(r) ? r->bigDocumentData->filterRect32 : ToVRect(r->filterRect);
}
inline VRect GetInRect(const FilterRecord* r)
{
    return UsesBigDocument(r) ? r->bigDocumentData->inRect32 : ToVRect(r->inRect);
}
inline VRect GetOutRect(const FilterRecord* r)
{
    return UsesBigDocument(r) ? r->bigDocumentData->outRect32 : ToVRect(r->outRect);
}
inline VRect GetMaskRect(const FilterRecord* r)
{
    return UsesBigDocument(r) ? r->bigDocumentData->maskRect32 : ToVRect(r->maskRect);
}

inline void SetInRect(FilterRecord* r, const VRect& v)
{
    if (UsesBigDocument(r))
        r->bigDocumentData->inRect32 = v;
    else
        r->inRect = ToRect16(v);
}
inline void SetOutRect(FilterRecord* r, const VRect& v)
{
    if (UsesBigDocument(r))
        r->bigDocumentData->outRect32 = v;
    else
        r->outRect = ToRect16(v);
}
inline void SetMaskRect(FilterRecord* r, const VRect& v)
{
    if (UsesBigDocument(r))
        r->bigDocumentData->maskRect32 = v;
    else
        r->maskRect = ToRect16(v);
}

// The in, out and mask rectangles at once: the same area of every buffer, or
// with the empty rectangle no more data.
inline void SetRequestRects(FilterRecord* r, const VRect& v)
{
    SetInRect(r, v);
    SetOutRect(r, v);
    SetMaskRect(r, v);
}

// The colour space of the colour services that matches an image mode; the
// chosen-space value when the mode has none.
inline int16_t CSModeToSpace(int16_t imageMode)
{
    switch (imageMode) {
        case plugInModeBitmap:
        case plugInModeGrayScale:
        case plugInModeDuotone:
        case plugInModeGray16:
            return plugIncolorServicesGraySpace;
        case plugInModeIndexedColor:
        case plugInModeRGBColor:
        case plugInModeRGB48:
            return plugIncolorServicesRGBSpace;
        case plugInModeCMYKColor:
        case plugInModeCMYK64:
            return plugIncolorServicesCMYKSpace;
        case plugInModeLabColor:
        case plugInModeLab48:
            return plugIncolorServicesLabSpace;
        case plugInModeHSLColor:
            return plugIncolorServicesHSLSpace;
        case plugInModeHSBColor:
            return plugIncolorServicesHSBSpace;
        default:
            return plugIncolorServicesChosenSpace;
    }
}

}  // namespace plugin::sdk
