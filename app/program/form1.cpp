/*
 * Builds a plain widget with one named child at a fixed position and size.
 */
#include "app/program/form1.h"

namespace app {

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setObjectName("Form1");
    GradientEdit1 = new QWidget(this);
    GradientEdit1->setObjectName("GradientEdit1");
    GradientEdit1->setGeometry(8, 8, 200, 57);
}

}  // namespace app
