// The download page's work without its window: what to fetch (a texture pack
// "TP22" .. "TP28", the library update "GO_UpDate", or one single texture of
// the "Texture AI" or "Bokeh Texture" steps), from which address below
// "files/" of the web service, how to install it, and a job that downloads
// and installs off the user-interface thread with progress, cancel and one
// result message.
//
// Installation is safe and all or nothing:
//  - a texture pack goes through the one ZIP extractor (platform/zip_archive)
//    into the texture folder in Merge mode; its marker "<code>.cfg" must be in
//    the archive's top level (an archive without it is refused) and is moved
//    in last, so a marker never stands beside a partial pack;
//  - the library update replaces the data folder "Corvanta QX" under
//    ToolsUpDatePath only after the whole archive was extracted (Replace mode);
//  - a single texture is downloaded through the safe file writer to a
//    temporary file, must decipher and decode as a texture image, and is
//    then moved into place (fsync'ed before and after the rename), so a
//    partial or damaged file never looks installed. A download that ends
//    with no data (an empty answer, a redirect with no address) installs
//    nothing. Its name goes into the address
//    percent-encoded; a name with "/", "\" or a control character is refused.
// A cancelled download installs nothing and reports no error.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/services/service_settings.h"
#include "platform/net/http_client.h"

namespace app {

enum class TDownloadKind { None, TexturePack, LibraryUpdate, TextureAI, BokehTexture };

struct TDownloadRequest {
    TDownloadKind Kind = TDownloadKind::None;
    std::string Code;         // the pack code ("TP25") or "GO_UpDate"
    std::string TextureName;  // the single texture's name (`ClickHint`), blanks kept
};

// The choice of the download page, each later rule replacing an earlier one:
// a pack code, the library update, Texture AI, Bokeh Texture.
TDownloadRequest ChooseDownload(const std::string& codeTPack, bool flagTextureAI, bool flagBokehTex,
                                const std::string& clickHint);

// The install button's caption for the page (empty when nothing matches:
// the library update's caption is set by its caller).
std::string DownloadCaption(const std::string& codeTPack, bool flagTextureAI, bool flagBokehTex);

// Why a single texture's name is refused ("" when it may be used).
std::string CheckTextureName(const std::string& name);

// The address below the web service's base ("files/TP25.data",
// "files/CorvantaQX.data", "files/TexturesAI/<name without blanks,
// percent-encoded>.dvt", "files/BokehTex/..."); empty with a reason in
// `error` when the request names nothing or a refused texture name.
std::string DownloadPath(const TDownloadRequest& request, std::string* error = nullptr);

// Where things are installed (paths with or without a trailing separator).
struct TDownloadFolders {
    std::string Textures;  // ParamsPath + "Textures"
    std::string Update;    // ToolsUpDatePath (the data folder "Corvanta QX" lies in it)
    std::string Temp;      // a folder for the downloaded archive (GetTempDossier)
};

// The folders of this user: ParamsPath + "/Textures", ToolsUpDatePath and
// GetTempDossier (app/data/paths.h). Temp is empty when the private temporary
// folder cannot be had (a download then fails with a clear error).
TDownloadFolders DefaultDownloadFolders();

// The picture the page shows for a single texture: the hint picture of the
// preset `presetPath` (`FilterAIFileName` / `FilterBokehFileName`), that is
// `hintImagesPath` + its file name with the extension ".jpg", when that file
// exists; else the bonus pack's hint picture that `bonusPackHint` returns for
// the preset (`GetBonusPackHintImages`), when that file exists; else empty
// (the picture stays as it is).
std::string TextureHintPicture(const std::string& hintImagesPath, const std::string& presetPath,
                               const std::function<std::string(const std::string&)>& bonusPackHint = {});

// Installs a downloaded file: a pack or the update archive (`file` is the
// archive, left in place), or a single texture (`file` is renamed into the
// texture folder when it loads as a texture image, removed otherwise).
// False with the reason in `error`; the installed data is then unchanged.
bool InstallDownload(const TDownloadRequest& request, const std::string& file, const TDownloadFolders& folders,
                     std::string* error = nullptr);

// The messages of the page.
inline constexpr const char* kInstalledMessage = "Installation Successfull!";
inline constexpr const char* kDownloadErrorMessage = "An error is occurred, verify your web connection and try again.";
// What a download says when no web service is configured: not the
// connection's fault; followed by where the service is set.
inline constexpr const char* kDownloadsOffMessage = "Downloads are not configured. ";
// The message of a failed download: kDownloadsOffMessage and why when the
// settings name no web service, else kDownloadErrorMessage.
std::string DownloadFailureMessage(const TServiceSettings& settings);
inline constexpr const char* kDownloadInProgress = "Download In Progress...";

enum class TDownloadOutcome { Installed, Cancelled, Failed };

struct TDownloadResult {
    TDownloadOutcome Outcome = TDownloadOutcome::Failed;
    std::string Message;  // kInstalledMessage, kDownloadErrorMessage, kDownloadsOffMessage + why, or empty when cancelled
    std::string Detail;   // what went wrong, for the log (empty unless Failed)
    bool IsUpdate = false;
};

// Fetches and installs one request (blocking; for a worker thread). Progress
// reports (done, total) come from the transfer's thread.
TDownloadResult DownloadAndInstall(const TServiceSettings& settings, const TDownloadRequest& request,
                                   const TDownloadFolders& folders, const platform::THttpProgress& progress,
                                   const std::atomic<bool>* cancel);

// One download of the page, off the user-interface thread. `progress` gets
// whole percents (0..100, 0 while the size is unknown) and `done` the result,
// both on the Qt event loop. Cancel (the page's Cancel and every close of the
// dialog host) stops the transfer: nothing is installed and `done` gets a
// Cancelled result without a message. Dropping the job leaves `done` uncalled.
class TDownloadJob {
public:
    TDownloadJob(TServiceSettings settings, TDownloadRequest request, TDownloadFolders folders);
    ~TDownloadJob();
    TDownloadJob(const TDownloadJob&) = delete;
    TDownloadJob& operator=(const TDownloadJob&) = delete;

    // Starts once; a second call while running is ignored (false).
    bool Start(std::function<void(int percent)> progress, std::function<void(const TDownloadResult&)> done);
    void Cancel();
    bool Running() const { return running_; }
    int Percent() const { return percent_; }

private:
    struct TShared;
    TServiceSettings settings_;
    TDownloadRequest request_;
    TDownloadFolders folders_;
    std::shared_ptr<TShared> shared_;
    std::shared_ptr<platform::THttpJob> job_;
    bool running_ = false;
    int percent_ = 0;
};

}  // namespace app
