#include "app/services/service_settings.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include "platform/files/ini_file.h"

namespace app {

namespace {

int ReadMs(const platform::TMemIniFile& ini, const char* section, const char* key, int def)
{
    const int32_t v = ini.ReadInteger(section, key, def);
    return v > 0 && v <= 3600000 ? v : def;
}

// Settings values are one line each: line breaks and NUL are dropped.
std::string OneLine(const std::string& v)
{
    std::string s;
    for (char c : v)
        if (c != '\n' && c != '\r' && c != '\0') s += c;
    return s;
}

}  // namespace

std::string TServiceSettings::WebOff() const
{
    if (WebBase.rfind("https://", 0) != 0)
        return "The web service is not configured (set [Web] Base=https://... in " + ServiceSettingsPath() + ").";
    return {};
}

std::string TServiceSettings::MailOff() const
{
    if (InsecureFile)
        return "Mail is off: " + ServiceSettingsPath() +
               " holds the mail password and can be read or changed by others (chmod 600 it).";
    if (MailHost.empty() || MailUser.empty() || MailTo.empty() || MailFrom.empty())
        return "Mail is not configured (set [Mail] Host, User, Password, From and To in " + ServiceSettingsPath() +
               ").";
    return {};
}

std::string ServiceSettingsPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath("Solvendra/services.ini").toStdString();
}

TServiceSettings LoadServiceSettings(const std::string& path)
{
    TServiceSettings s;
    platform::TMemIniFile ini;
    if (!ini.LoadFromFile(path)) return s;
    s.WebBase = ini.ReadString("Web", "Base", "");
    if (!s.WebBase.empty() && s.WebBase.back() != '/') s.WebBase += '/';
    s.WebCaFile = ini.ReadString("Web", "CAFile", "");
    s.WebConnectTimeoutMs = ReadMs(ini, "Web", "ConnectTimeout", s.WebConnectTimeoutMs);
    s.WebTransferTimeoutMs = ReadMs(ini, "Web", "TransferTimeout", s.WebTransferTimeoutMs);
    s.ProbeConnectTimeoutMs = ReadMs(ini, "Web", "ProbeConnectTimeout", s.ProbeConnectTimeoutMs);
    s.ProbeTimeoutMs = ReadMs(ini, "Web", "ProbeTimeout", s.ProbeTimeoutMs);
    const int32_t maxMb = ini.ReadInteger("Web", "MaxDownloadMB", 1024);
    if (maxMb > 0) s.MaxDownloadBytes = int64_t{maxMb} << 20;

    s.MailHost = ini.ReadString("Mail", "Host", "");
    const int32_t port = ini.ReadInteger("Mail", "Port", s.MailPort);
    if (port > 0 && port < 65536) s.MailPort = port;
    s.MailUser = ini.ReadString("Mail", "User", "");
    s.MailPassword = ini.ReadString("Mail", "Password", "");
    s.MailFrom = ini.ReadString("Mail", "From", "");
    s.MailTo = ini.ReadString("Mail", "To", "");
    s.MailCaFile = ini.ReadString("Mail", "CAFile", "");
    s.MailTimeoutMs = ReadMs(ini, "Mail", "Timeout", s.MailTimeoutMs);

    s.OpenTool = ini.ReadString("System", "OpenTool", s.OpenTool);
    if (s.OpenTool.empty()) s.OpenTool = "xdg-open";

    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        s.InsecureFile = true;
        s.MailPassword.clear();
    }
    return s;
}

bool SaveServiceSettings(const TServiceSettings& s, const std::string& path, std::string* error)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.dir().exists()) {
        QDir().mkpath(info.dir().path());
        QFile::setPermissions(info.dir().path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    platform::TMemIniFile ini;
    ini.WriteString("Web", "Base", OneLine(s.WebBase));
    ini.WriteString("Web", "CAFile", OneLine(s.WebCaFile));
    ini.WriteInteger("Web", "ConnectTimeout", s.WebConnectTimeoutMs);
    ini.WriteInteger("Web", "TransferTimeout", s.WebTransferTimeoutMs);
    ini.WriteInteger("Web", "ProbeConnectTimeout", s.ProbeConnectTimeoutMs);
    ini.WriteInteger("Web", "ProbeTimeout", s.ProbeTimeoutMs);
    ini.WriteInteger("Web", "MaxDownloadMB", static_cast<int32_t>(s.MaxDownloadBytes >> 20));
    ini.WriteString("Mail", "Host", OneLine(s.MailHost));
    ini.WriteInteger("Mail", "Port", s.MailPort);
    ini.WriteString("Mail", "User", OneLine(s.MailUser));
    ini.WriteString("Mail", "Password", OneLine(s.MailPassword));
    ini.WriteString("Mail", "From", OneLine(s.MailFrom));
    ini.WriteString("Mail", "To", OneLine(s.MailTo));
    ini.WriteString("Mail", "CAFile", OneLine(s.MailCaFile));
    ini.WriteInteger("Mail", "Timeout", s.MailTimeoutMs);
    ini.WriteString("System", "OpenTool", OneLine(s.OpenTool));

    QSaveFile file(info.filePath());
    const QByteArray text = QByteArray::fromStdString(ini.GetText());
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.write(text) == text.size() &&
                    file.commit();
    if (!ok && error) *error = "Cannot write " + path + ": " + file.errorString().toStdString();
    return ok;
}

}  // namespace app
