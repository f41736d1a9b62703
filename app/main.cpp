// Program entry of Solvendra.
#include <QApplication>
#include <QMainWindow>

#include "chain/random_state.h"
#include "pixel/random.h"
#include "pixel/services.h"

namespace {

// What the pixel and filter layers need of the program before any run: the
// random redraw of the engine, the shared colour ramp, and random state drawn
// once from the clock.
void InstallServices()
{
    pixel::InitRandom = chain::InitRandom;
    pixel::Ramp = platform::MakeBitmap(256, 5);
    pixel::Rnd::Randomize();
    chain::InitRandom();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Solvendra");
    InstallServices();
    QMainWindow window;
    window.setWindowTitle("Solvendra");
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
