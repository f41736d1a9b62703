/*
 * Draws the model's colour as a 40 by 18 swatch and turns a click into a signal carrying the
 * control's name and the view's place in the window. It writes nothing to the model itself.
 */
#include "app/editor/controls/color_button_view.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

namespace app {

TColorButtonView::TColorButtonView(chain::TControls& controls, const std::string& name, QWidget* parent)
    : TControlView(controls, name, parent), button_(new QToolButton(this)), label_(new QLabel(this))
{
    button_->setObjectName(QString::fromStdString(name + "Button"));
    button_->setIconSize(QSize(40, 18));
    label_->setText(QString::fromStdString(Control().Caption));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(button_);
    layout->addWidget(label_, 1);
    connect(button_, &QToolButton::clicked, this,
            [this] { Q_EMIT ColorClicked(QString::fromStdString(Name()), PositionInWindow()); });
    UpdateFromModel();
}

void TColorButtonView::UpdateFromModel()
{
    TShowing showing(*this);
    shown_ = Control().Color;
    QPixmap swatch(40, 18);
    // fromRgba keeps the alpha in the top byte: 4278190080 is 0xFF000000, opaque black.
    swatch.fill(QColor::fromRgba(shown_));
    button_->setIcon(QIcon(swatch));
}

// Reports the colour last drawn, as a decimal number.
std::string TColorButtonView::ShownValue() const { return std::to_string(shown_); }

}  // namespace app
