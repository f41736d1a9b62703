/*
 * Sets up the palette as a window of its own, even under a parent, advancing any splash given.
 */
#include "app/tool_palette.h"

#include "app/splash.h"

namespace app {

TToolPalette::TToolPalette(TSplash* splash, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("ToolPalette");
    setWindowTitle("Corvanta Filters");
    resize(420, 700);
    if (splash) splash->AddProgress(40);
}

void TToolPalette::SaveForm() {}

}  // namespace app
