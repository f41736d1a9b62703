#include "app/editor/random_buttons.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QScrollArea>

#include "app/editor/parameter_pages.h"

namespace app {

const std::vector<TRandomButtonPlace>& RandomButtonPlaces()
{
    static const std::vector<TRandomButtonPlace> places = {
        {"btnRandom", 5},    // Spray
        {"btnRandom2", 7},   // Grain
        {"btnRandom3", 22},  // Marble
        {"btnRandom4", 24},  // Ripple
        {"btnRandom5", 28},  // Glass
        {"btnRandom6", 29},  // Crystallize
        {"btnRandom7", 30},  // Pointillize
        {"btnRandom8", 31},  // the twenty textures
        {"btnRandom9", 33},  // Water Paint
        {"btnRandom10", 38}, // Cellular, Cellular 2
        {"btnRandom11", 39}, // Brownian Motion
        {"btnRandom12", 40}, // Caustics
        {"btnRandom13", 41}, // Brushed Metal
        {"btnRandom14", 42}, // Wood
        {"btnRandom15", 46}, // Watercolor Painting
        {"btnRandom16", 47}, // Perlin Noise
        {"btnRandom17", 55}, // Texture
        {"btnRandom18", 57}, // Art Fragmentation
        {"btnRandom19", 59}, // Plasma
        {"btnRandom20", 60}, // Painterly
        {"btnRandom21", 65}, // Watercolor Frame
        {"btnRandom22", 67}, // Brush Stroke Texture
        {"btnRandom23", 74}, // Pencil Stroke
        {"Button2", 80},     // Crumple
        {"Button6", 81},     // Wiggle
        {"Button7", 86},     // Brush Stroke Texture 2
        {"Button8", 91},     // Fractal Noise, Noise Turbulence
        {"Button11", 95},    // Watercolor Pattern
    };
    return places;
}

std::vector<QPushButton*> AddRandomButtons(TParameterPages& pages, const std::function<void()>& click)
{
    std::vector<QPushButton*> buttons;
    for (const TRandomButtonPlace& place : RandomButtonPlaces()) {
        auto* area = qobject_cast<QScrollArea*>(pages.widget(place.Page));
        QWidget* content = area ? area->widget() : nullptr;
        auto* column = content ? qobject_cast<QBoxLayout*>(content->layout()) : nullptr;
        if (!column) continue;
        auto* button = new QPushButton("Random", content);
        button->setObjectName(place.Name);
        QObject::connect(button, &QPushButton::clicked, button, [click] { click(); });
        column->addWidget(button, 0, Qt::AlignRight);
        buttons.push_back(button);
    }
    return buttons;
}

}  // namespace app
