// Program entry of Solvendra: the program block (app/program/program.h).
#include "app/program/program.h"

int main(int argc, char** argv) { return app::ProgramMain(argc, argv); }
