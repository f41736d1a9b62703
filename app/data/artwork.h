// The program's own pictures, drawn at run time: the splash picture
// (615 x 300) and the title picture of the about, welcome and review pages
// (540 x 147). Deterministic: the same picture at every start.
#pragma once

#include <QImage>

namespace app {

QImage SplashPicture();
QImage TitlePicture();

}  // namespace app
