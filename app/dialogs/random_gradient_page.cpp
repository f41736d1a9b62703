/*
 * Shows the random-gradient controls and keeps the edited gradient in GradientEdit, which both
 * loading and the random draw write to. Each of them then calls UpdateGradient, whose OnUpdate
 * callback copies the gradient into the strip for painting. The random draw reads the spin boxes
 * through CurrentSettings at the moment of the click. OK and Cancel change nothing here; they only
 * call the host's callbacks, and the host reads the result through GradientText.
 */
#include "app/dialogs/random_gradient_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "pixel/gradient.h"
#include "pixel/services.h"

namespace app {

TGradientStrip::TGradientStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName("GradientEditor");
    setFixedSize(481, 67);
}

void TGradientStrip::SetGradient(const platform::TGradient& gradient)
{
    gradient_ = gradient;
    update();
}

void TGradientStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The 16 pixels left free below the ramp hold the stop markers. In the fixed 481 by 67 size
    // the ramp ends at y 50 and the markers start at 53.
    const QRect ramp = rect().adjusted(4, 4, -4, -16);
    painter.fillRect(rect(), QColor(0x25, 0x25, 0x25));
    if (gradient_.Points.empty()) return;
    QLinearGradient g(ramp.topLeft(), ramp.topRight());
    // Qt ignores a stop outside 0 to 1, so the offset is clamped to keep its colour in the strip.
    // Stops at the same offset show the colour of the last one.
    for (const auto& p : gradient_.Points) g.setColorAt(std::clamp(p.Offset, 0.0, 1.0), QColor::fromRgba(p.Color));
    painter.fillRect(ramp, g);
    painter.setPen(Qt::white);
    for (const auto& p : gradient_.Points) {
        // An offset of 0.5 gives x = 4 + 236 = 240. The markers of offsets 0 and 1 just reach the
        // widget's left and right edges, so a wider marker would be cut off.
        const int x = ramp.left() + static_cast<int>(std::clamp(p.Offset, 0.0, 1.0) * (ramp.width() - 1));
        painter.setBrush(QColor::fromRgba(p.Color));
        painter.drawRect(x - 4, ramp.bottom() + 3, 8, 8);
    }
}

namespace {

QSpinBox* Spin(QWidget* parent, const char* name, int min, int max, int value)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    // The range has to come before the value: a new spin box stops at 99, so the upper bounds that
    // start at 100 would be cut to 99.
    spin->setRange(min, max);
    spin->setValue(value);
    spin->setStyleSheet("QSpinBox:enabled { color: #FFFFFF; }");
    return spin;
}

QLabel* Text(QWidget* parent, const char* text)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("color: #FFFFFF;");
    return label;
}

}  // namespace

TRandomGradientPage::TRandomGradientPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("RandomGradientPage");
    // These ranges and start values repeat the defaults of TRandomGradientSettings; a change in
    // one place needs the same change in the other.
    Mini = Spin(this, "Mini", 2, 20, 2);
    Maxi = Spin(this, "Maxi", 2, 30, 10);
    HM = Spin(this, "HM", 0, 100, 0);
    HP = Spin(this, "HP", 0, 100, 100);
    SM = Spin(this, "SM", 0, 100, 0);
    SP = Spin(this, "SP", 0, 100, 100);
    LM = Spin(this, "LM", 0, 100, 0);
    LP = Spin(this, "LP", 0, 100, 100);
    Hue = new QCheckBox("Preserve Hue", this);
    Hue->setObjectName("Hue");
    Hue->setStyleSheet("QCheckBox:enabled { color: #F0FFFF; }");
    GradientEditor = new TGradientStrip(this);
    btnGenerate = new QPushButton("Random", this);
    btnGenerate->setObjectName("btnGenerate");
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    for (QPushButton* b : {btnGenerate, btnOK, btnCancel}) b->setStyleSheet("QPushButton:enabled { color: #FFFFFF; }");

    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(Text(this, "Minimum number of nodes:"), 0, 0);
    grid->addWidget(Mini, 0, 1);
    grid->addWidget(Text(this, "Maximum number of nodes:"), 1, 0);
    grid->addWidget(Maxi, 1, 1);
    const char* rows[] = {"Hue between", "Saturation between", "Luminance between"};
    QSpinBox* bounds[3][2] = {{HM, HP}, {SM, SP}, {LM, LP}};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(Text(this, rows[r]), 2 + r, 0);
        grid->addWidget(bounds[r][0], 2 + r, 1);
        grid->addWidget(Text(this, "and"), 2 + r, 2);
        grid->addWidget(bounds[r][1], 2 + r, 3);
    }
    grid->addWidget(Hue, 5, 0, 1, 4);
    column->addLayout(grid);
    column->addWidget(GradientEditor, 0, Qt::AlignHCenter);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnGenerate);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);

    // The strip keeps its own copy of the gradient and is refreshed only here, so code that
    // assigns GradientEdit.Gradient has to call UpdateGradient afterwards.
    GradientEdit.OnUpdate = [this] { GradientEditor->SetGradient(GradientEdit.Gradient); };
    connect(Hue, &QCheckBox::toggled, this, [this] { HueChange(); });
    connect(btnGenerate, &QPushButton::clicked, this, [this] { btnGenerateClick(); });
    // OnOK and OnCancel are looked up at the click, so the host can set them after construction;
    // while unset, the buttons do nothing.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (OnOK) OnOK();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (OnCancel) OnCancel();
    });
}

bool TRandomGradientPage::LoadGradient(const std::string& gradientText)
{
    try {
        // Only a conversion error turns into false; another exception goes on to the caller. In
        // both cases UpdateGradient is not reached.
        pixel::StringToGradient(gradientText, &GradientEdit);
    } catch (const platform::EConvertError&) {
        return false;
    }
    GradientEdit.UpdateGradient();
    return true;
}

std::string TRandomGradientPage::GradientText() const { return pixel::GradientToString(GradientEdit); }

TRandomGradientSettings TRandomGradientPage::CurrentSettings() const
{
    TRandomGradientSettings s;
    s.Mini = Mini->value();
    s.Maxi = Maxi->value();
    s.HM = HM->value();
    s.HP = HP->value();
    s.SM = SM->value();
    s.SP = SP->value();
    s.LM = LM->value();
    s.LP = LP->value();
    s.Hue = Hue->isChecked();
    return s;
}

void TRandomGradientPage::btnGenerateClick()
{
    // The new gradient replaces the whole old one, so the stops of an earlier draw or of the
    // loaded text are not mixed in.
    GradientEdit.Gradient = RandomGradient(CurrentSettings(), pixel::Ramp.get());
    GradientEdit.UpdateGradient();
}

// The disabled boxes keep their values and CurrentSettings still reads them, but RandomGradient
// does not use them while Hue is set.
void TRandomGradientPage::HueChange()
{
    const bool free = !Hue->isChecked();
    for (QSpinBox* s : {HM, HP, SM, SP, LM, LP}) s->setEnabled(free);
}

}  // namespace app
