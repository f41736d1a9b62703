/*
 * Hands its parent to QWidget and sets the object name.
 */
#include "app/program/form4.h"

namespace app {

TForm4::TForm4(QWidget* parent) : QWidget(parent) { setObjectName("Form4"); }

}  // namespace app
