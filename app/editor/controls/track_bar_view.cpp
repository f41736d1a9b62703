/*
 * Shows one numeric control of the model as a slider under a label that carries the value. A move
 * by the user goes through UserMoved to the model and is then read back, so slider and label end
 * on the model's value. UpdateFromModel serves both that read-back and program changes.
 */
#include "app/editor/controls/track_bar_view.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "platform/numeric.h"

namespace app {

QString SetCaption(const QString& caption, int value)
{
    QString c = caption;
    const qsizetype colon = c.indexOf(':');
    // Feeding a label's own text back replaces the old number: "Size : 5 %" with 12 is cut to
    // "Size" and becomes "Size : 12 %".
    if (colon > 0) c.remove(colon - 1, 10);  // " : " with the old value and unit
    QString result = c + " : " + QString::number(value);
    // The unit is looked up in the uncut caption, because the cut has usually removed it from c.
    if (caption.contains('%'))
        result += " %";
    else if (caption.contains(QChar(0x00B0)))
        result += QChar(0x00B0);
    else if (caption.contains("px"))
        result += " px";
    return result;
}

namespace {

int SliderUnits(double v) { return static_cast<int>(platform::Round(v)); }

}  // namespace

TTrackBarView::TTrackBarView(chain::TControls& controls, const std::string& name, QWidget* parent)
    : TControlView(controls, name, parent), slider_(new QSlider(Qt::Horizontal, this)), label_(new QLabel(this))
{
    const chain::TControl& c = Control();
    label_->setObjectName(QString::fromStdString(name + "Label"));
    label_->setText(QString::fromStdString(c.Caption));
    slider_->setObjectName(QString::fromStdString(name + "Slider"));
    slider_->setRange(SliderUnits(c.Min), SliderUnits(c.Max));
    const int step = c.Step > 0 ? SliderUnits(c.Step) : 1;
    slider_->setSingleStep(step);
    // A tenth of the range, but at least one step: 0..255 with step 1 pages by 25, while 0..5
    // gives 0 and falls back to 1.
    slider_->setPageStep(std::max(step, (slider_->maximum() - slider_->minimum()) / 10));
    slider_->setTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    layout->addWidget(label_);
    layout->addWidget(slider_);
    connect(slider_, &QSlider::valueChanged, this, &TTrackBarView::UserMoved);
    connect(slider_, &QSlider::sliderReleased, this, [this] { Q_EMIT Released(QString::fromStdString(Name())); });
    UpdateFromModel();
}

void TTrackBarView::UserMoved(int value)
{
    if (ShowingModel()) return;
    Controls().SetValue(Name(), value, chain::TWriter::User);
    // The model may round to its step: show what it holds.
    UpdateFromModel();
}

void TTrackBarView::UpdateFromModel()
{
    TShowing showing(*this);
    const double v = Control().Value;
    {
        const QSignalBlocker block(slider_);
        slider_->setValue(SliderUnits(v));
    }
    // The number comes from the model, not from the slider, which clamps to its range.
    label_->setText(SetCaption(label_->text(), SliderUnits(v)));
}

std::string TTrackBarView::ShownValue() const { return std::to_string(slider_->value()); }

// Slider and label are greyed separately, so disabling one leaves the other as it was.
void TTrackBarView::SetControlEnabled(bool enabled) { slider_->setEnabled(enabled); }

void TTrackBarView::SetLabelEnabled(bool enabled) { label_->setEnabled(enabled); }

}  // namespace app
