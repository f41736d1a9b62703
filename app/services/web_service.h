// The maker's web service: the form post to "ws.php" (`PostHTTP`), the
// reachability probe run at start-up (`GetIfPromo`, whose success is
// `IfConnect`), the update information file "ktr.txt" and the library update
// check (`TimerUpdateTimer`'s decision: is a newer filter library offered for
// this release?).
//
// Every request goes through platform/http_client (HTTPS only, TLS 1.2 at
// least, certificates and host names checked, the service settings' CA file)
// with bounded time-outs: the probe's own short ones (5 s to connect, 10 s in
// all by default) and the transfer ones for the rest. With no web address
// configured nothing is requested and the caller gets the settings' message.
// The blocking forms are for a worker thread; Start... run them off the
// user-interface thread and hand the answer back to the Qt event loop, so the
// window never waits for the network.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/service_settings.h"
#include "platform/net/http_client.h"

namespace app {

// The paths of the web service, below its base address.
inline constexpr const char* kWebServicePath = "ws.php";
inline constexpr const char* kUpdateInfoPath = "ktr.txt";

// The HTTP options of a request: the CA file, the size cap and the time-outs
// of the service settings (the probe's for a probe).
platform::THttpOptions WebOptions(const TServiceSettings& settings);
platform::THttpOptions ProbeOptions(const TServiceSettings& settings);
// A download: no limit on the whole transfer while data flows (a large pack
// on a slow line may take long; the user can cancel), but one that stalls
// for the read time-out ends.
platform::THttpOptions DownloadOptions(const TServiceSettings& settings);

// Posts four "name=value" texts as a form (each split at its first "=";
// a text without "=" is a name with an empty value) to the web address +
// "ws.php" and returns the answer (Body holds the reply text). Not Ok, with
// the settings' message in Error, when no address is configured: then nothing
// is sent.
platform::THttpResult PostHTTP(const TServiceSettings& settings, const std::vector<std::string>& lines,
                               const platform::THttpOptions& options, const std::atomic<bool>* cancel = nullptr);

// The probe: posts "mode=getpromo", "m=no", "nul=1", "nul=1" with the probe's
// time-outs. True (IfConnect) when the service answered without error; every
// failure is false and silent.
bool GetIfPromo(const TServiceSettings& settings, const std::atomic<bool>* cancel = nullptr);

// The probe off the user-interface thread; `done(IfConnect)` runs on the Qt
// event loop. Returns no job (and calls `done(false)` at once) when no web
// address is configured.
std::shared_ptr<platform::THttpJob> StartProbe(const TServiceSettings& settings, std::function<void(bool)> done);

// The value of `key` in an update information text: the text after the first
// "=" of the first line whose key (the text before that "="), trimmed of
// blanks, equals `key` without regard to case. Line ends may be LF or CR LF;
// blanks and CR around the value are trimmed. Empty when no line matches.
std::string KtrValue(const std::string& text, const std::string& key);

// What the update check does with an answer.
enum class TUpdateOffer {
    None,   // nothing newer for this release (or the check did not run)
    Offer,  // a newer library: open the download page with "GO_UpDate"
    Error,  // the check failed (Message says why)
};

struct TUpdateCheck {
    TUpdateOffer Offer = TUpdateOffer::None;
    std::string NewVersion;  // "v" as sent (trimmed), when Offer
    std::string Message;     // when Error
    bool Requested = false;  // a GET of "ktr.txt" was made
};

// The decision over a "ktr.txt" text: None when "d" differs from `dateTPal`
// (the release tag, "22-2021"); otherwise "v" and the recorded `version` must
// both be whole numbers (an Error names the bad value), and a library is
// offered only when "v" is greater.
TUpdateCheck DecideUpdate(const std::string& ktrText, const std::string& dateTPal, const std::string& version);

// The update check (`TimerUpdateTimer` without its window): nothing is
// requested when `ifConnect` is false or no address is configured; otherwise
// GETs the web address + "ktr.txt" and decides. A failed GET is an Error.
TUpdateCheck CheckForUpdate(const TServiceSettings& settings, bool ifConnect, const std::string& dateTPal,
                            const std::string& version, const std::atomic<bool>* cancel = nullptr);

// The same off the user-interface thread; `done` runs on the Qt event loop
// (not at all when the job was cancelled: the download page's cancel, the
// filter editor's FlagStop, means the answer is no longer wanted). Returns no
// job, and calls `done` at once, when nothing is to be requested.
std::shared_ptr<platform::THttpJob> StartUpdateCheck(const TServiceSettings& settings, bool ifConnect,
                                                     const std::string& dateTPal, const std::string& version,
                                                     std::function<void(const TUpdateCheck&)> done);

// The texts of the update check.
inline constexpr const char* kUpdateCaption = "Download and Install New Corvanta Filter Library";
inline constexpr const char* kUpdateCode = "GO_UpDate";
inline constexpr const char* kRestartMessage =
    "To complete update of the Corvanta Filter Library, Corvanta Solvendra must restart.";

}  // namespace app
