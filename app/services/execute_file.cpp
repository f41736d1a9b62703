#include "app/services/execute_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "app/services/service_settings.h"

namespace app {

bool ExecuteFileWith(const std::string& tool, const std::string& text)
{
    std::string target = text;
    if (target.size() >= 2 && target.front() == '"' && target.back() == '"') target = target.substr(1, target.size() - 2);
    if (target.empty() || target[0] == '-' || tool.empty()) return false;
    return QProcess::startDetached(QString::fromStdString(tool), QStringList{QString::fromStdString(target)});
}

bool ExecuteFile(const std::string& text) { return ExecuteFileWith(LoadServiceSettings().OpenTool, text); }

std::string PercentEncode(const std::string& text, const std::string& keep)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || keep.find(ch) != std::string::npos;
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string MailtoLink(const std::string& address, const std::string& subject, const std::string& body)
{
    return "mailto:" + PercentEncode(address, "@+") + "?subject=" + PercentEncode(subject) + "&body=" +
           PercentEncode(body);
}

}  // namespace app
