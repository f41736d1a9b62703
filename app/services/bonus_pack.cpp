/*
 * Installs a pack by making the folder, checking that the file is a ZIP archive and merging its
 * entries in; the first step that fails ends the work, and one helper words its reason for the
 * user.
 */
#include "app/services/bonus_pack.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include "platform/files/zip_archive.h"

namespace app {

bool InstallBonusPackFile(const std::string& pack, const std::string& folder, std::string* error)
{
    const std::string name = QFileInfo(QString::fromStdString(pack)).fileName().toStdString();
    auto refuse = [&](const std::string& why) {
        if (error) *error = "The Bonus Filters Pack \"" + name + "\" cannot be installed: " + why;
        return false;
    };
    if (!QDir().mkpath(QString::fromStdString(folder))) return refuse("the folder " + folder + " cannot be made.");
    if (!platform::IsZipArchive(pack)) return refuse("it is not a valid pack (not a ZIP archive).");
    platform::TZipInstall options;
    options.Mode = platform::TZipMode::Merge;
    // 2^30 = 1,073,741,824 bytes (1 GiB).
    options.Limits.MaxTotalBytes = 1ull << 30;
    std::string why;
    if (!platform::InstallZip(pack, folder, options, &why)) return refuse(why);
    return true;
}

}  // namespace app
