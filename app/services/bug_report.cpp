/*
 * Turns the stored service settings into a mail account and sends an error report through it.
 * SendBugReportMail loads the settings, stops when mail is off, and otherwise passes the account
 * and the composed message to SendMail. Texts marked as Base64 are decoded on the way by
 * SettingValue; an exception from one of these steps ends as a false result.
 */
#include "app/services/bug_report.h"

#include <QString>
#include <QSysInfo>
#include <algorithm>

#include "app/common/program_codes.h"

namespace app {

std::string Decode64(const std::string& text, const std::string& /*encoding*/)
{
    static const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const size_t v = table.find(c);
        if (v == std::string::npos || padding > 0) return {};
        // Each character adds 6 bits, and a byte is taken as soon as 8 are there: for "TW" the
        // buffer is 19 << 6 | 22 = 1238 with 12 bits, so 1238 >> 4 = 77, "M", goes out and 4 bits
        // wait. Older bits may run off the top, as only the low ones are read.
        buffer = buffer << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    if (padding > 2) return {};
    // Fewer than 8 bits left over are dropped, and padding may be absent: "TQ" and "TQ==" both
    // give "M".
    return out;
}

std::string DecryptString(const std::string& text, uint16_t /*key*/) { return Decode64(text, "UTF-8"); }

std::string SettingValue(const std::string& value)
{
    static const std::string prefix = "base64:";
    return value.rfind(prefix, 0) == 0 ? DecryptString(value.substr(prefix.size()), 0) : value;
}

platform::TMailAccount MailAccountFrom(const TServiceSettings& s)
{
    platform::TMailAccount a;
    a.Host = SettingValue(s.MailHost);
    a.Port = s.MailPort;
    a.User = SettingValue(s.MailUser);
    a.Password = SettingValue(s.MailPassword);
    a.From = SettingValue(s.MailFrom);
    a.CaFile = s.MailCaFile;
    a.TimeoutMs = s.MailTimeoutMs;
    return a;
}

std::vector<std::string> MakeBugMessage(const std::string& error)
{
    QString system = QSysInfo::kernelType();
    // An empty QString has no first character to index, hence the check; "linux" becomes "Linux".
    if (!system.isEmpty()) system[0] = system[0].toUpper();
    return {"Corvanta Solvendra",
            "",
            VersionLine(),
            "",
            "Systen : " + system.toStdString(),
            "",
            "OS Name : " + QSysInfo::prettyProductName().toStdString(),
            "",
            "Error : " + error,
            "",
            "CP Code : " + cp.CommaText()};
}

platform::TMailMessage BugReportMessage(const std::string& error, const TServiceSettings& settings)
{
    platform::TMailMessage m;
    m.To = SettingValue(settings.MailTo);
    m.ReplyTo = SettingValue(settings.MailFrom);
    m.Subject = "[VRQ] Bug Report";
    for (const std::string& line : MakeBugMessage(error)) m.Body += line + "\r\n";
    return m;
}

bool SendBugReportMail(const std::string& error, const std::string& settingsPath, std::string* why,
                       const platform::TMailProgress& progress, const std::atomic<bool>* cancel)
{
    try {
        const TServiceSettings settings = LoadServiceSettings(settingsPath);
        if (const std::string off = settings.MailOff(); !off.empty()) {
            if (why) *why = off;
            return false;
        }
        platform::TMailAccount account = MailAccountFrom(settings);
        // A shorter time-out in the settings stays: 4000 is kept, 30000 becomes 10000.
        account.TimeoutMs = std::min(account.TimeoutMs, kBugReportTimeoutMs);
        return platform::SendMail(account, BugReportMessage(error, settings), why, progress, cancel);
    } catch (const std::exception& e) {
        if (why) *why = e.what();
    } catch (...) {
        if (why) *why = "unknown error";
    }
    return false;
}

}  // namespace app
