// The page control of the filter editor: the 98 parameter pages of the
// catalogue, built by TPageBuilder, shown one at a time without tabs (the
// program switches pages). Every view follows the controls model: any change
// of the model, by the user or by the program, is shown by the control's
// view. The view events that are no model change (a slider released, a
// colour button or a gradient stop clicked, a click on a page's background)
// are handed on as signals for the controls controller.
//
// It also keeps the view-only state the engine sets (a control enabled or
// not, e.g. "Glass" enabling Slider65 and its label Label69) and the
// "Cellular" page's switch between its colour buttons and its gradient
// editor.
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <map>
#include <string>
#include <vector>

#include "chain/controls.h"

namespace app {

class TControlView;
class TControlsController;
class TPreviewBoxView;

class TParameterPages : public QStackedWidget {
    Q_OBJECT
public:
    explicit TParameterPages(chain::TControls& controls, QWidget* parent = nullptr);
    ~TParameterPages() override;

    int PageCount() const { return count(); }
    // The active page (the page control's tab index).
    int ActivePage() const { return currentIndex(); }
    // Shows a page; an index outside 0..PageCount()-1 leaves the page as it
    // is.
    void SetActivePage(int index);

    // The views of a page in catalogue order (empty outside the pages).
    const std::vector<TControlView*>& PageViews(int page) const;
    QWidget* PageWidget(int page) const { return widget(page); }
    TControlView* View(const std::string& name) const;
    // The "Preview" box: not on a page; the window places it (and then owns
    // it).
    TPreviewBoxView* PreviewBox() const;

    // View state: a control (or a track bar's label, by the label's name)
    // enabled or not. Unknown names change nothing.
    void SetControlEnabled(const std::string& name, bool enabled);
    bool ControlEnabled(const std::string& name) const;
    void SetControlVisible(const std::string& name, bool visible);

    // The "Cellular" page shows its gradient editor (ShowGradient1, for
    // "Cellular 2") or its four colour buttons (HideGradient1).
    void ShowGradient1();
    void HideGradient1();

    // Hands the view events to the controls controller (a release to
    // SliderClick, colour buttons to cbClick, gradient stops to
    // GradientEditorSelectPoint, a background click to RectangleClick). The
    // controller must outlive the pages.
    void ConnectController(TControlsController& controller);

    // The label names the engine uses, with the track bar each belongs to.
    static const std::map<std::string, std::string>& LabelOwners();

Q_SIGNALS:
    void Released(const QString& name);
    void ColorClicked(const QString& name, QPoint positionInWindow);
    void StopSelected(const QString& name, QPoint positionInWindow, int stop);
    // A click on a page's background (RectangleClick).
    void BackgroundClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Wire(TControlView* view);
    chain::TControls& controls_;
    int handler_ = 0;
    std::vector<std::vector<TControlView*>> pages_;
    std::map<std::string, TControlView*> views_;
    QPointer<TPreviewBoxView> previewBox_;
};

}  // namespace app
