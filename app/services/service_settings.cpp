/*
 * Loads the service settings from an ini file, saves them, and says in words why the web or mail
 * feature is off. Loading judges the open file first, then decodes and parses it over the defaults
 * of the struct; a refused file comes back with Ignored set and those defaults. WebOff and MailOff
 * derive their answer from the loaded fields at each call, so a caller asks them before using the
 * feature. Saving writes the same keys that loading reads.
 */
#include "app/services/service_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <optional>

#include "platform/files/ini_file.h"
#include "platform/files/safe_file_writer.h"
#include "platform/files/utf16.h"

namespace app {

namespace {

int ReadMs(const platform::TMemIniFile& ini, const char* section, const char* key, int def)
{
    const int32_t v = ini.ReadInteger(section, key, def);
    // Accepts 1 ms up to one hour: 3600000 is taken, while 0, -5 and 3600001 give the default.
    return v > 0 && v <= 3600000 ? v : def;
}

// Settings values are one line each: line breaks and NUL are dropped.
std::string OneLine(const std::string& v)
{
    // A line break left in a value would begin a new line of the ini, which could then be read as
    // another key: "a\nTo=b" becomes "aTo=b".
    std::string s;
    for (char c : v)
        if (c != '\n' && c != '\r' && c != '\0') s += c;
    return s;
}

}  // namespace

std::string TServiceSettings::FilePath() const { return Path.empty() ? ServiceSettingsPath() : Path; }

std::string TServiceSettings::WebOff() const
{
    if (!Ignored.empty())
        return "The web service is not configured: " + FilePath() + " is ignored because " + Ignored + ".";
    // rfind with position 0 tests the prefix only. An empty base fails here too, which is how a
    // missing file turns the web feature off.
    if (WebBase.rfind("https://", 0) != 0)
        return "The web service is not configured (set [Web] Base=https://... in " + FilePath() + ").";
    return {};
}

std::string TServiceSettings::MailOff() const
{
    // The unsafe mode first: it is the user's to mend whatever else is wrong.
    if (InsecureFile)
        return "Mail is off: " + FilePath() +
               " holds the mail password and can be read or changed by others (chmod 600 it).";
    // Comes before the test of the fields, because an ignored file leaves them empty and the user
    // would be told to set values that may already be there.
    if (!Ignored.empty()) return "Mail is not configured: " + FilePath() + " is ignored because " + Ignored + ".";
    if (MailHost.empty() || MailUser.empty() || MailTo.empty() || MailFrom.empty())
        return "Mail is not configured (set [Mail] Host, User, Password, From and To in " + FilePath() + ").";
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
    s.Path = path;
    // Opened without following a link and judged by what was opened, so
    // nothing can be swapped in between the check and the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // O_NOFOLLOW makes open fail with ELOOP on a link. Other failures, such as a missing file,
        // leave Ignored empty, so the messages ask for the settings instead. O_NONBLOCK keeps the
        // open from waiting when a FIFO stands at the path.
        if (errno == ELOOP) s.Ignored = "it is a symbolic link";
        return s;
    }
    struct stat st{};
    std::string bytes;
    // The first failing test decides the message. fstat comes first because the later tests use
    // st. Mask 022 is write permission for group or others: 0664 is refused, 0644 passes here and
    // loses its mail account below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) s.Ignored = "it is not a plain file";
    else if (st.st_uid != ::geteuid()) s.Ignored = "it belongs to another user";
    else if ((st.st_mode & 022) != 0) s.Ignored = "others can change it";
    else if (st.st_size > platform::kMaxIniFileBytes) s.Ignored = "it is too large";
    if (s.Ignored.empty()) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A signal that interrupts the read is no end of file, so the read is repeated.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
            // The file may have grown since fstat, so the limit is tested again. The text can pass
            // it by less than one buffer of 4096 bytes.
            if (bytes.size() > static_cast<size_t>(platform::kMaxIniFileBytes)) break;
        }
    }
    ::close(fd);
    if (!s.Ignored.empty()) return s;
    // Others may read it: whatever it holds, the mail account is not used,
    // and that is what the user is told, even when the text is unreadable.
    s.InsecureFile = (st.st_mode & 077) != 0;
    const std::optional<std::string> text = platform::DecodeText(bytes);
    if (!text) {
        s.Ignored = "it is not text in a known encoding";
        return s;
    }
    const platform::TMemIniFile ini(*text);
    s.WebBase = ini.ReadString("Web", "Base", "");
    if (!s.WebBase.empty() && s.WebBase.back() != '/') s.WebBase += '/';
    s.WebCaFile = ini.ReadString("Web", "CAFile", "");
    s.WebConnectTimeoutMs = ReadMs(ini, "Web", "ConnectTimeout", s.WebConnectTimeoutMs);
    s.WebTransferTimeoutMs = ReadMs(ini, "Web", "TransferTimeout", s.WebTransferTimeoutMs);
    s.WebReadTimeoutMs = ReadMs(ini, "Web", "ReadTimeout", s.WebReadTimeoutMs);
    s.ProbeConnectTimeoutMs = ReadMs(ini, "Web", "ProbeConnectTimeout", s.ProbeConnectTimeoutMs);
    s.ProbeTimeoutMs = ReadMs(ini, "Web", "ProbeTimeout", s.ProbeTimeoutMs);
    const int32_t maxMb = ini.ReadInteger("Web", "MaxDownloadMB", 1024);
    // Widened to 64 bits before the shift, as 4096 MB is already 2^32 bytes. Zero or a negative
    // number keeps the default of 1 << 30, which equals 1024 MB.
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
    // An OpenTool key that is present but empty would otherwise leave no tool to start.
    if (s.OpenTool.empty()) s.OpenTool = "xdg-open";

    // Others may read it: it keeps everything but the mail account.
    if (s.InsecureFile) s.MailPassword.clear();
    return s;
}

bool SaveServiceSettings(const TServiceSettings& s, const std::string& path, std::string* error)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.dir().exists()) {
        QDir().mkpath(info.dir().path());
        // Reached only when the folder was missing, so the mode of an existing folder is left
        // alone. Of the folders mkpath may create, just the last one is narrowed to its owner.
        QFile::setPermissions(info.dir().path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    platform::TMemIniFile ini;
    ini.WriteString("Web", "Base", OneLine(s.WebBase));
    ini.WriteString("Web", "CAFile", OneLine(s.WebCaFile));
    ini.WriteInteger("Web", "ConnectTimeout", s.WebConnectTimeoutMs);
    ini.WriteInteger("Web", "TransferTimeout", s.WebTransferTimeoutMs);
    ini.WriteInteger("Web", "ReadTimeout", s.WebReadTimeoutMs);
    ini.WriteInteger("Web", "ProbeConnectTimeout", s.ProbeConnectTimeoutMs);
    ini.WriteInteger("Web", "ProbeTimeout", s.ProbeTimeoutMs);
    // Written in whole megabytes: 1 << 30 bytes becomes 1024, which loading shifts back to the
    // same value.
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

    // Always 0600, whatever the old file had; a link standing at the path is
    // replaced, never written through.
    platform::TSafeWriteOptions options;
    options.NewFileMode = 0600;
    options.KeepMode = false;
    const bool ok = platform::WriteFileSafely(path, ini.GetText(), error, options);
    return ok;
}

}  // namespace app
