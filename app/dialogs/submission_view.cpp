/*
 * Keeps a source rectangle and a pending pan: Init sets the rectangle, Drag replaces the pan with
 * the negated, rounded offset, and SourceRect tries it on each axis separately, clears it and
 * stores the unscaled result for the next call.
 */
#include "app/dialogs/submission_view.h"

#include <cmath>

namespace app {

void TSourceView::Init(bool zoomed, int w, int h, int sourceWidth, int sourceHeight)
{
    KX = KY = 0;
    if (!zoomed) {
        rect_ = {0, 0, sourceWidth, sourceHeight};
        return;
    }
    rect_ = {w / 2 - 128, h / 2 - 128, w / 2 + 128, h / 2 + 128};
    if (rect_.Left < 0) {
        rect_.Left = 0;
        rect_.Right = w;
    }
    if (rect_.Top < 0) {
        rect_.Top = 0;
        rect_.Bottom = h;
    }
}

void TSourceView::Drag(double dx, double dy)
{
    KX = static_cast<int>(std::nearbyint(-dx));
    KY = static_cast<int>(std::nearbyint(-dy));
}

TSourceViewRect TSourceView::SourceRect(int width, int height, int scale)
{
    TSourceViewRect r = rect_;
    if (r.Left + KX >= 0) {
        r.Left += KX;
        r.Right += KX;
    }
    if (r.Top + KY >= 0) {
        r.Top += KY;
        r.Bottom += KY;
    }
    // An axis that would pass the far edge returns to its stored position: at scale 1 and width
    // 800, 272..528 panned by 300 would end at 828, so it stays.
    if (static_cast<long long>(r.Right) * scale > width) {
        r.Left = rect_.Left;
        r.Right = rect_.Right;
    }
    if (static_cast<long long>(r.Bottom) * scale > height) {
        r.Top = rect_.Top;
        r.Bottom = rect_.Bottom;
    }
    KX = KY = 0;
    rect_ = r;
    return {r.Left * scale, r.Top * scale, r.Right * scale, r.Bottom * scale};
}

}  // namespace app
