/*
 * Builds the filter editor window around a step registry and executor of its own, and places it at
 * the saved bounds or at a fixed default.
 */
#include "app/filter_editor/filter_gallery_form.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/paths.h"
#include "app/program_codes.h"
#include "chain/steps/steps.h"

namespace app {

TFilterGalleryForm::TFilterGalleryForm(chain::TEngineHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window),
      registry_(std::make_unique<chain::TStepRegistry>())
{
    setObjectName("FilterGalleryForm");
    setWindowTitle("Corvanta Filter Editor");
    // The registry is filled before the executor is built on it; as the later member, the executor
    // is also destroyed first.
    chain::steps::RegisterAllSteps(*registry_);
    engine_ = std::make_unique<chain::TExecutor>(*registry_, host);
    setGeometry(150, 150, 1030, 630);
    RestoreForm();
}

TFilterGalleryForm::~TFilterGalleryForm() = default;

TGeometry TFilterGalleryForm::Geometry() const
{
    const QRect g = geometry();
    // TGeometry takes top, left, height, width, unlike setGeometry's x, y, width, height.
    return TGeometry{g.y(), g.x(), g.height(), g.width()};
}

void TFilterGalleryForm::RestoreForm()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1920, 1080);
    if (const auto g = RestoreGeometry(ReadSettings(SettingsFilePath()), "fg.", area.width(), area.height()))
        setGeometry(g->Left, g->Top, g->Width, g->Height);
}

}  // namespace app
