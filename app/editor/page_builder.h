// Builds the filter editor's parameter pages from the catalogue: one view
// per control, of the class its kind needs, in catalogue ("FilterMacro")
// order. A new control kind is one chain::TControlKind value, one view class
// and the cases of the switches marked ADD-CONTROL-KIND.
#pragma once

#include <vector>

#include "chain/catalogue.h"
#include "chain/controls.h"

class QWidget;

namespace app {

class TControlView;

class TPageBuilder {
public:
    explicit TPageBuilder(chain::TControls& controls) : controls_(controls) {}

    // The view of one control, of the class its kind needs.
    TControlView* MakeView(const chain::TControl& control, QWidget* parent) const;

    struct TPage {
        QWidget* Widget = nullptr;         // the page (a scrolling area)
        std::vector<TControlView*> Views;  // one per control, catalogue order
    };
    // Builds a page: its views laid out top to bottom. A view that does not
    // sit on a page (the "Preview" box) is made without a parent and is not
    // placed; the page's Views still hold it in its catalogue place.
    TPage BuildPage(const chain::TPageDef& page, QWidget* parent) const;

    // Whether a control of this kind sits on its page.
    static bool OnPage(chain::TControlKind kind);

private:
    chain::TControls& controls_;
};

}  // namespace app
