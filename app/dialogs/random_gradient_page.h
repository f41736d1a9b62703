// The random-gradient page "TabGrad" of the dialog host: the node bounds
// ("Mini", "Maxi"), the hue, saturation and luminance bounds ("HM".."LP"),
// "Preserve Hue" ("Hue"), the page's gradient editor and the buttons
// "Random", "OK" and "Cancel". A caller loads a gradient (LoadGradient, which
// also paints the colour ramp "Preserve Hue" samples), shows the dialog host
// on this page, and after the modal loop takes GradientText() when the dialog
// host's FlagGradEdit is set. The spin boxes keep their values between uses
// during one program run.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "app/dialogs/random_gradient.h"
#include "platform/gradient.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace app {

// A gradient shown as a colour strip (the page's "GradientEditor").
class TGradientStrip : public QWidget {
    Q_OBJECT
public:
    explicit TGradientStrip(QWidget* parent = nullptr);
    void SetGradient(const platform::TGradient& gradient);
    const platform::TGradient& Gradient() const { return gradient_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::TGradient gradient_;
};

class TRandomGradientPage : public QWidget {
    Q_OBJECT
public:
    explicit TRandomGradientPage(QWidget* parent = nullptr);

    // Loads gradient text into the page's editor and paints it into the
    // colour ramp (StringToGradient). Text that is not gradient text changes
    // nothing; false then.
    bool LoadGradient(const std::string& gradientText);
    // The page's gradient as gradient text.
    std::string GradientText() const;

    // The page's controls as the random draw reads them.
    TRandomGradientSettings CurrentSettings() const;

    void btnGenerateClick();
    void HueChange();

    // OK (sets the dialog host's FlagGradEdit and closes it) and Cancel
    // (closes it): set by the dialog host.
    std::function<void()> OnOK;
    std::function<void()> OnCancel;

    QSpinBox* Mini = nullptr;
    QSpinBox* Maxi = nullptr;
    QSpinBox* HM = nullptr;
    QSpinBox* HP = nullptr;
    QSpinBox* SM = nullptr;
    QSpinBox* SP = nullptr;
    QSpinBox* LM = nullptr;
    QSpinBox* LP = nullptr;
    QCheckBox* Hue = nullptr;
    TGradientStrip* GradientEditor = nullptr;
    QPushButton* btnGenerate = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    platform::TGradientEdit GradientEdit;
};

}  // namespace app
