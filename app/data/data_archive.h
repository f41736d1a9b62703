// The data archive built into the program (the resource "Tools"): a ZIP
// archive whose entries all lie under "Corvanta QX/".
#pragma once

#include <QByteArray>

namespace app {

// The archive's bytes (shared with the resource, not copied).
QByteArray BuiltInDataArchive();

}  // namespace app
