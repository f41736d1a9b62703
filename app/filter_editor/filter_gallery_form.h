// The filter editor window TFilterGalleryForm. It owns the chain engine (the
// step registry and the executor with its working bitmaps and run flags);
// the parameter pages, the preview and the edit tree come with its own work.
#pragma once

#include <QWidget>
#include <memory>

#include "app/settings_file.h"
#include "chain/executor.h"
#include "chain/step_registry.h"

namespace app {

class TFilterGalleryForm : public QWidget {
    Q_OBJECT
public:
    TFilterGalleryForm(chain::TEngineHost& host, QWidget* parent = nullptr);
    ~TFilterGalleryForm() override;

    chain::TStepRegistry& Registry() { return *registry_; }
    chain::TExecutor& Engine() { return *engine_; }
    // The window's bounds as the main window saves them ("fg." keys).
    TGeometry Geometry() const;
    // Restores the bounds from the settings file when "State" is 100.
    void RestoreForm();

private:
    std::unique_ptr<chain::TStepRegistry> registry_;
    std::unique_ptr<chain::TExecutor> engine_;
};

}  // namespace app
