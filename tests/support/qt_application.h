// The one QApplication a widget test needs, made on first use and kept for
// the rest of the test program.
#pragma once

#include <QApplication>

#include <string>

namespace testing_support {

inline void EnsureQApplication(const char* programName)
{
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    new QApplication(argc, argv);
}

}  // namespace testing_support
