// The view rectangle of the submission preview: which part of the rendered
// picture the 256 x 256 preview shows, in the full view (the whole picture,
// scale 2 over the 800 x 800 source's coordinates) or the zoomed view (a
// 256 x 256 window, scale 1) that the user pans by dragging.
#pragma once

namespace app {

struct TSourceViewRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TSourceViewRect&) const = default;
};

class TSourceView {
public:
    // InitSourceRect: the pending pan cleared; zoomed: the 256 x 256 window
    // centred on the result (width x height), an axis too small for it
    // covered whole; full: the whole source picture.
    void Init(bool zoomed, int resultWidth, int resultHeight, int sourceWidth, int sourceHeight);
    // A drag of the pointer by (dx, dy) in the preview: the window moves the
    // other way, so the picture follows the pointer.
    void Drag(double dx, double dy);
    // SourceRect: applies the pending pan where it keeps the window inside
    // the picture (width x height), clears it, stores and returns the
    // rectangle times `scale` (rounded).
    TSourceViewRect SourceRect(int width, int height, int scale);
    const TSourceViewRect& Stored() const { return rect_; }
    int KX = 0, KY = 0;

private:
    TSourceViewRect rect_;
};

}  // namespace app
