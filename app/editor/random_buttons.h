// The "Random" buttons of the parameter pages: one per page whose steps draw
// random numbers from the step's variant (generators, textures, scattered
// and brush-driven effects), each placed at the foot of its page. Every one
// of them runs the editor's one random-variant handler (btnRandomClick).
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QPushButton;

namespace app {

class TParameterPages;

struct TRandomButtonPlace {
    const char* Name;  // the button's object name
    int Page;          // the parameter page that carries it
};

// The 28 buttons, in page order.
const std::vector<TRandomButtonPlace>& RandomButtonPlaces();

// Adds the buttons to the pages; each click calls `click`.
std::vector<QPushButton*> AddRandomButtons(TParameterPages& pages, const std::function<void()>& click);

}  // namespace app
