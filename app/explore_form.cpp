/*
 * Sets up a window of its own, even when given a parent, with a title and starting size.
 */
#include "app/explore_form.h"

namespace app {

TExploreForm::TExploreForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("ExploreForm");
    setWindowTitle("Corvanta Explorer");
    resize(900, 600);
}

}  // namespace app
