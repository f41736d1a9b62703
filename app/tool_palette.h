// The preset browser TToolPalette. Created once at start-up (its creation
// advances the splash's bar by 40); the sections, search and tiles come with
// its own work. SaveForm is its state save at shut-down.
#pragma once

#include <QWidget>

namespace app {

class TSplash;

class TToolPalette : public QWidget {
    Q_OBJECT
public:
    explicit TToolPalette(TSplash* splash, QWidget* parent = nullptr);
    void SaveForm();
};

}  // namespace app
