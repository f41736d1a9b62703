/*
 * Stacks the pages and links their views to the model in one direction and to the controller in
 * the other. The constructor builds the pages, indexes the views by name in views_ and subscribes
 * to the model, whose changes then refresh the view of the same name. View events travel through
 * Wire to this widget's own signals, and from there to the controller once ConnectController has
 * been called. Enabled and visible state is set on the views directly and does not pass through
 * the model.
 */
#include "app/editor/parameter_pages.h"

#include <QEvent>
#include <QScrollArea>

#include "app/editor/controls/control_view.h"
#include "app/editor/controls_controller.h"
#include "app/editor/page_builder.h"
#include "app/editor/controls/preview_box_view.h"

namespace app {

namespace {
// Lets PageViews return a reference even for a page number out of range.
const std::vector<TControlView*> kNoViews;
}

const std::map<std::string, std::string>& TParameterPages::LabelOwners()
{
    static const std::map<std::string, std::string> owners = {{"Label69", "Slider65"}};
    return owners;
}

TParameterPages::TParameterPages(chain::TControls& controls, QWidget* parent)
    : QStackedWidget(parent), controls_(controls)
{
    setObjectName("PageControl");
    const TPageBuilder builder(controls);
    for (const chain::TPageDef& def : controls.Catalogue().Pages()) {
        TPageBuilder::TPage page = builder.BuildPage(def, this);
        addWidget(page.Widget);
        // The content widget covers the page behind the controls, so presses on the background
        // arrive there and not at this widget.
        if (auto* area = qobject_cast<QScrollArea*>(page.Widget)) area->widget()->installEventFilter(this);
        for (TControlView* view : page.Views) {
            // Names are the key across all pages; a second view of the same name would replace the
            // first here, though pages_ would hold both.
            views_[view->Name()] = view;
            Wire(view);
            if (auto* box = qobject_cast<TPreviewBoxView*>(view)) previewBox_ = box;
        }
        // Moved only after the loop above, which still reads the list.
        pages_.push_back(std::move(page.Views));
    }
    // A change to a control whose view is unknown or already destroyed is passed over.
    handler_ = controls_.Connect([this](const chain::TControl& c, chain::TWriter) {
        const auto it = views_.find(c.Name);
        if (it != views_.end() && it->second) it->second->UpdateFromModel();
    });
    // The "Cellular" page starts with its colour buttons.
    HideGradient1();
    setCurrentIndex(0);
}

TParameterPages::~TParameterPages()
{
    // Comes first, because the handler reads views_ through this object and must not be called
    // once the members are gone.
    controls_.Disconnect(handler_);
    // The views go with the base class, after these members.
    for (const auto& [name, view] : views_)
        if (view) disconnect(view, &QObject::destroyed, this, nullptr);
    // The "Preview" box is ours until the window places it.
    if (previewBox_ && !previewBox_->parent()) delete previewBox_.data();
}

// The name is captured by value because the view is already being torn down when destroyed is
// emitted. The entry stays in views_ with a null pointer, so View gives null for it just as for an
// unknown name.
void TParameterPages::Wire(TControlView* view)
{
    connect(view, &TControlView::Released, this, &TParameterPages::Released);
    connect(view, &TControlView::ColorClicked, this, &TParameterPages::ColorClicked);
    connect(view, &TControlView::StopSelected, this, &TParameterPages::StopSelected);
    connect(view, &QObject::destroyed, this, [this, name = view->Name()] { views_[name] = nullptr; });
}

// Each call adds a further set of connections, so a second call would deliver every event twice.
// The lambdas hold the controller by reference, and the connections end with this widget.
void TParameterPages::ConnectController(TControlsController& c)
{
    connect(this, &TParameterPages::Released, this, [&c](const QString&) { c.SliderClick(); });
    connect(this, &TParameterPages::ColorClicked, this,
            [&c](const QString& name, QPoint p) { c.cbClick(name.toStdString(), p); });
    connect(this, &TParameterPages::StopSelected, this, [&c](const QString& name, QPoint p, int stop) {
        c.GradientEditorSelectPoint(name.toStdString(), p, stop);
    });
    connect(this, &TParameterPages::BackgroundClicked, this, [&c] { c.RectangleClick(); });
}

void TParameterPages::SetActivePage(int index)
{
    if (index >= 0 && index < count()) setCurrentIndex(index);
}

const std::vector<TControlView*>& TParameterPages::PageViews(int page) const
{
    if (page < 0 || page >= static_cast<int>(pages_.size())) return kNoViews;
    return pages_[static_cast<size_t>(page)];
}

TControlView* TParameterPages::View(const std::string& name) const
{
    const auto it = views_.find(name);
    return it == views_.end() ? nullptr : it->second;
}

TPreviewBoxView* TParameterPages::PreviewBox() const { return previewBox_.data(); }

// A view of that name wins; only without one is the name tried as a label. With no view called
// "Label69", that name reaches Slider65 and changes its label alone, leaving the slider's own
// state as it was.
void TParameterPages::SetControlEnabled(const std::string& name, bool enabled)
{
    if (TControlView* view = View(name)) {
        view->SetControlEnabled(enabled);
        return;
    }
    const auto owner = LabelOwners().find(name);
    if (owner != LabelOwners().end())
        if (TControlView* view = View(owner->second)) view->SetLabelEnabled(enabled);
}

bool TParameterPages::ControlEnabled(const std::string& name) const
{
    if (const TControlView* view = View(name)) {
        // A track bar's own widget carries its state; others the view.
        const auto children = view->findChildren<QWidget*>(QString::fromStdString(name + "Slider"));
        // The child is looked up by the control's name plus "Slider", so for Slider65 it is
        // "Slider65Slider". Renaming that child would make this fall back to the state of the
        // whole view.
        return children.isEmpty() ? view->isEnabled() : children.front()->isEnabled();
    }
    const auto owner = LabelOwners().find(name);
    if (owner != LabelOwners().end())
        if (const TControlView* view = View(owner->second)) {
            const auto labels = view->findChildren<QWidget*>(QString::fromStdString(owner->second + "Label"));
            // A missing label counts as enabled, as does an unknown name below.
            return labels.isEmpty() || labels.front()->isEnabled();
        }
    return true;
}

void TParameterPages::SetControlVisible(const std::string& name, bool visible)
{
    if (TControlView* view = View(name)) view->setVisible(visible);
}

void TParameterPages::ShowGradient1()
{
    // The outgoing controls are hidden before the incoming one is shown, so the column never has
    // to fit both; HideGradient1 does the reverse with the same names.
    for (const char* name : {"cb37b", "cb37m1", "cb37m2", "cb37e"}) SetControlVisible(name, false);
    SetControlVisible("GradientEditor1", true);
}

void TParameterPages::HideGradient1()
{
    SetControlVisible("GradientEditor1", false);
    for (const char* name : {"cb37b", "cb37m1", "cb37m2", "cb37e"}) SetControlVisible(name, true);
}

bool TParameterPages::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse button counts. The event is only observed: the base class's result is returned, so
    // normal handling goes on.
    if (event->type() == QEvent::MouseButtonPress) Q_EMIT BackgroundClicked();
    return QStackedWidget::eventFilter(watched, event);
}

}  // namespace app
