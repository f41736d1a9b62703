// The service settings: where the maker's web service and mail server are,
// which certificate authorities to trust, the account to send with, the
// time-outs and the tool that opens documents. They live in a file of their
// own, $XDG_CONFIG_HOME/Solvendra/services.ini (~/.config when unset), never
// in the code. A feature whose settings are missing is off, with a clear
// message. The file holds a password: it is written with mode 0600, and a
// file that others may read or write is not trusted for the mail account.
//
//   [Web]   Base=https://host:port/   CAFile=/path/ca.pem
//           ConnectTimeout=10000  TransferTimeout=120000  (milliseconds)
//           ProbeConnectTimeout=5000  ProbeTimeout=10000  MaxDownloadMB=1024
//   [Mail]  Host=  Port=587  User=  Password=  From=  To=  CAFile=  Timeout=30000
//   [System] OpenTool=xdg-open
#pragma once

#include <cstdint>
#include <string>

namespace app {

struct TServiceSettings {
    std::string WebBase;  // base address of the web service ("https://..."), ends with "/"
    std::string WebCaFile;
    int WebConnectTimeoutMs = 10000;
    int WebTransferTimeoutMs = 120000;
    int ProbeConnectTimeoutMs = 5000;
    int ProbeTimeoutMs = 10000;
    int64_t MaxDownloadBytes = int64_t{1} << 30;

    std::string MailHost;
    int MailPort = 587;
    std::string MailUser;
    std::string MailPassword;
    std::string MailFrom;
    std::string MailTo;  // the maker's address (bug reports, submissions)
    std::string MailCaFile;
    int MailTimeoutMs = 30000;

    std::string OpenTool = "xdg-open";

    // Why the feature is off ("" when it is configured).
    std::string WebOff() const;
    std::string MailOff() const;
    // Set by LoadServiceSettings when the file's permissions let others in.
    bool InsecureFile = false;
};

// $XDG_CONFIG_HOME/Solvendra/services.ini.
std::string ServiceSettingsPath();

// Reads the file (missing: every feature off). Numbers that are not numbers,
// or out of range, keep their defaults. A file readable or writable by
// others loses its mail account (InsecureFile is set and MailOff says why).
TServiceSettings LoadServiceSettings(const std::string& path = ServiceSettingsPath());

// Writes the file atomically with mode 0600 (its folder 0700 when created).
bool SaveServiceSettings(const TServiceSettings& settings, const std::string& path = ServiceSettingsPath(),
                         std::string* error = nullptr);

}  // namespace app
