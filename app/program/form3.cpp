/*
 * Passes the parent to QWidget and sets the object name.
 */
#include "app/program/form3.h"

namespace app {

TForm3::TForm3(QWidget* parent) : QWidget(parent) { setObjectName("Form3"); }

}  // namespace app
