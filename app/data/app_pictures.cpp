#include "app/data/app_pictures.h"

#include <QFile>
#include <QString>

#include "platform/files/utf16.h"

// The resource lives in an object of the app library that nothing else
// references: registering it here keeps it linked. (Outside any namespace, as
// the registration macro requires.)
static void RegisterAppPictures() { Q_INIT_RESOURCE(app_pictures); }

namespace app {

namespace {

QImage Load(const QString& path)
{
    RegisterAppPictures();
    QImage image(path);
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int PackPictureIndex(const std::string& code)
{
    static const char* codes[] = {"TP22", "TP23", "TP24", "TP25", "TP26", "TP27", "TP28"};
    for (int i = 0; i < 7; ++i)
        if (code == codes[i]) return i;
    return -1;
}

QImage PackPicture(int index)
{
    if (index < 0 || index > 6) return {};
    return Load(QStringLiteral(":/app/Packs/TP%1.png").arg(22 + index));
}

std::vector<std::string> PatternList()
{
    RegisterAppPictures();
    QFile file(QStringLiteral(":/app/PatternList"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return platform::SplitTextLines(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QImage PatternThumbnail(int index)
{
    if (index < 0 || index > 43) return {};
    return Load(QStringLiteral(":/app/Patterns/%1.png").arg(index, 2, 10, QLatin1Char('0')));
}

}  // namespace app
