#include "app/data/data_archive.h"

#include <QResource>

// The resource lives in an object of the app library that nothing else
// references: registering it here keeps it linked. (Outside any namespace, as
// the registration macro requires.)
static void RegisterDataArchive() { Q_INIT_RESOURCE(tools); }

namespace app {

QByteArray BuiltInDataArchive()
{
    RegisterDataArchive();
    const QResource resource(":/Tools");
    return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                   static_cast<qsizetype>(resource.size()));
}

}  // namespace app
