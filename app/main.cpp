// Program entry of Solvendra.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Solvendra");
    QMainWindow window;
    window.setWindowTitle("Solvendra");
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
