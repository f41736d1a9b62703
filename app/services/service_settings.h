// The service settings: where the maker's web service and mail server are,
// which certificate authorities to trust, the account to send with, the
// time-outs and the tool that opens documents. They live in a file of their
// own, $XDG_CONFIG_HOME/Solvendra/services.ini (~/.config when unset), never
// in the code. A feature whose settings are missing is off, with a clear
// message. Only its owner may control it: a file that is a symbolic link,
// belongs to another user or can be changed by others is ignored whole (its
// tool, addresses and CA files could otherwise be chosen by someone else);
// a file that others may read loses its mail account. It is written with
// mode 0600 through the one safe writer, which never writes through a link.
//
//   [Web]   Base=https://host:port/   CAFile=/path/ca.pem
//           ConnectTimeout=10000  TransferTimeout=120000  ReadTimeout=260000 (milliseconds)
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
    int WebTransferTimeoutMs = 120000;  // whole request (probe, update information)
    int WebReadTimeoutMs = 260000;      // a download ends when no data came for this long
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

    // The file these settings were read from (empty: not read from a file)
    // and the one the messages name: it, or else the default file.
    std::string Path;
    std::string FilePath() const;

    // Why the feature is off ("" when it is configured), naming FilePath().
    std::string WebOff() const;
    std::string MailOff() const;
    // Set by LoadServiceSettings when others may read the file.
    bool InsecureFile = false;
    // Why the whole file was ignored ("" when it was used): a symbolic link,
    // not a plain file, another user's, writable by others, or not text.
    // Every feature is then off and says so (mail names an unsafe mode first).
    std::string Ignored;
};

// $XDG_CONFIG_HOME/Solvendra/services.ini.
std::string ServiceSettingsPath();

// Reads the file (missing: every feature off). Numbers that are not numbers,
// or out of range, keep their defaults. A link, another user's file or one
// others can write is ignored whole (Ignored says why); a file others can
// read loses its mail account (InsecureFile is set and MailOff says why).
TServiceSettings LoadServiceSettings(const std::string& path = ServiceSettingsPath());

// Writes the file atomically with mode 0600 (its folder 0700 when created).
bool SaveServiceSettings(const TServiceSettings& settings, const std::string& path = ServiceSettingsPath(),
                         std::string* error = nullptr);

}  // namespace app
