/*
 * Works out what the download page is to fetch, transfers it and installs it. A request from
 * ChooseDownload decides the address in DownloadPath and the way of installing in InstallDownload;
 * DownloadAndInstall joins the two around a transfer to a temporary file. TDownloadJob runs that
 * blocking function on a worker thread with copies of its inputs and brings progress and result
 * back to the event loop. Its callbacks hold a weak handle to state kept by the job, which is how
 * they notice that the job is gone.
 */
#include "app/services/downloads.h"

#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <utility>

#include "app/data/paths.h"
#include "app/services/web_service.h"
#include "pixel/textures.h"
#include "platform/files/safe_file_writer.h"
#include "platform/files/zip_archive.h"

namespace app {

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

// Accepts "TP22" to "TP28" only. The code later becomes part of an address and of file names, so
// nothing but these seven exact texts may pass.
bool IsPackCode(const std::string& code)
{
    return code.size() == 4 && code.compare(0, 2, "TP") == 0 && code[2] == '2' && code[3] >= '2' && code[3] <= '8';
}

std::string WithoutBlanks(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// True when the archive holds `name` as an entry of its own (exact name).
bool ArchiveHolds(const std::string& archive, const std::string& name)
{
    int code = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    if (!z) return false;
    const bool found = zip_name_locate(z, name.c_str(), 0) >= 0;
    zip_discard(z);
    return found;
}

// A name for a temporary file of this process that no other run uses.
std::string UniqueName(const std::string& stem)
{
    // Atomic, as downloads on several worker threads may ask for a name at once. The process
    // number keeps two running programs apart: the stem "x" in process 412 gives "x.412-0", then
    // "x.412-1".
    static std::atomic<int> counter{0};
    return stem + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

// The rules run in order and overwrite Kind, but a field set by an earlier rule stays: "TP25" with
// flagTextureAI gives a TextureAI request whose Code is still "TP25". Kind therefore decides which
// of Code and TextureName counts.
TDownloadRequest ChooseDownload(const std::string& codeTPack, bool flagTextureAI, bool flagBokehTex,
                                const std::string& clickHint)
{
    TDownloadRequest r;
    if (IsPackCode(codeTPack)) {
        r.Kind = TDownloadKind::TexturePack;
        r.Code = codeTPack;
    }
    if (codeTPack == kUpdateCode) {
        r.Kind = TDownloadKind::LibraryUpdate;
        r.Code = codeTPack;
    }
    if (flagTextureAI) {
        r.Kind = TDownloadKind::TextureAI;
        r.TextureName = clickHint;
    }
    if (flagBokehTex) {
        r.Kind = TDownloadKind::BokehTexture;
        r.TextureName = clickHint;
    }
    return r;
}

std::string DownloadCaption(const std::string& codeTPack, bool flagTextureAI, bool flagBokehTex)
{
    std::string caption;
    if (IsPackCode(codeTPack)) caption = "Download and Install Free Texture Pack " + codeTPack.substr(2);
    if (flagTextureAI) caption = "Download and Install this Free Texture AI";
    if (flagBokehTex) caption = "Download and Install this Free Bokeh Texture";
    return caption;
}

std::string CheckTextureName(const std::string& name)
{
    if (WithoutBlanks(name).empty()) return "The texture has no name.";
    // Read as unsigned so that the bytes of UTF-8 letters (0x80 and up) do not turn negative and
    // pass for control characters.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') return "The texture name \"" + name + "\" holds a path separator.";
        if (c < 0x20 || c == 0x7F) return "The texture name holds a control character.";
    }
    return {};
}

std::string DownloadPath(const TDownloadRequest& request, std::string* error)
{
    std::string why;
    switch (request.Kind) {
    case TDownloadKind::None:
        why = "Nothing is to be downloaded.";
        break;
    case TDownloadKind::TexturePack:
        if (IsPackCode(request.Code)) return "files/" + request.Code + ".data";
        why = "\"" + request.Code + "\" is not a texture pack.";
        break;
    case TDownloadKind::LibraryUpdate:
        return "files/CorvantaQX.data";
    case TDownloadKind::TextureAI:
    case TDownloadKind::BokehTexture:
        why = CheckTextureName(request.TextureName);
        // Blanks are dropped only from the address: "Old Wall" is fetched as
        // "files/TexturesAI/OldWall.dvt", while InstallDownload saves it as "Old Wall.dvt".
        if (why.empty())
            return std::string(request.Kind == TDownloadKind::TextureAI ? "files/TexturesAI/" : "files/BokehTex/") +
                   platform::PercentEncode(WithoutBlanks(request.TextureName)) + ".dvt";
        break;
    }
    Fail(error, why);
    return {};
}

TDownloadFolders DefaultDownloadFolders()
{
    TDownloadFolders f;
    f.Textures = (fs::path(ParamsPath()) / "Textures").string();
    f.Update = ToolsUpDatePath();
    // Only a failure to get the temporary folder becomes an empty text; an exception from the two
    // paths above goes on to the caller.
    try {
        f.Temp = GetTempDossier();
    } catch (const std::exception&) {
        f.Temp.clear();
    }
    return f;
}

std::string TextureHintPicture(const std::string& hintImagesPath, const std::string& presetPath,
                               const std::function<std::string(const std::string&)>& bonusPackHint)
{
    std::error_code ec;
    if (presetPath.empty()) return {};
    // Only the file name of the preset counts: "/a/b/Glow.vrx" looks for "Glow.jpg" directly in
    // the hint folder.
    const fs::path hint = fs::path(hintImagesPath) / fs::path(presetPath).filename().replace_extension(".jpg");
    if (fs::is_regular_file(hint, ec)) return hint.string();
    if (bonusPackHint) {
        const std::string bonus = bonusPackHint(presetPath);
        if (!bonus.empty() && fs::is_regular_file(bonus, ec)) return bonus;
    }
    return {};
}

bool InstallDownload(const TDownloadRequest& request, const std::string& file, const TDownloadFolders& folders,
                     std::string* error)
{
    switch (request.Kind) {
    case TDownloadKind::None:
        return Fail(error, "Nothing is to be installed.");
    case TDownloadKind::TexturePack: {
        if (!IsPackCode(request.Code)) return Fail(error, "\"" + request.Code + "\" is not a texture pack.");
        const std::string marker = request.Code + ".cfg";
        if (!platform::IsZipArchive(file)) return Fail(error, "The texture pack is not a valid ZIP archive.");
        if (!ArchiveHolds(file, marker))
            return Fail(error, "The texture pack " + request.Code + " lacks its marker \"" + marker + "\".");
        platform::TZipInstall options;
        options.Mode = platform::TZipMode::Merge;
        options.LastFile = marker;
        return platform::InstallZip(file, folders.Textures, options, error);
    }
    case TDownloadKind::LibraryUpdate: {
        platform::TZipInstall options;
        options.Mode = platform::TZipMode::Replace;
        options.RequiredTop = "Corvanta QX/";
        return platform::InstallZip(file, folders.Update, options, error);
    }
    case TDownloadKind::TextureAI:
    case TDownloadKind::BokehTexture: {
        std::error_code ec;
        const std::string why = CheckTextureName(request.TextureName);
        if (!why.empty()) {
            fs::remove(file, ec);
            return Fail(error, why);
        }
        std::string decodeError;
        pixel::TBitmap probe;
        // Decoded only to prove that the file is a texture; the picture in probe is thrown away.
        if (!pixel::LoadDVT(file, probe, &decodeError)) {
            fs::remove(file, ec);
            return Fail(error, "The downloaded texture is not a valid texture image: " + decodeError);
        }
        fs::create_directories(folders.Textures, ec);
        // CheckTextureName has refused separators, so the target lies directly in the texture
        // folder. The check is repeated in this function because it can be called without
        // DownloadPath.
        const fs::path target = fs::path(folders.Textures) / (request.TextureName + ".dvt");
        std::string moveError;
        if (!platform::MoveFileSafely(file, target.string(), &moveError)) {
            fs::remove(file, ec);
            return Fail(error, "Cannot install the texture: " + moveError);
        }
        return true;
    }
    }
    return Fail(error, "Nothing is to be installed.");
}

std::string DownloadFailureMessage(const TServiceSettings& settings)
{
    const std::string off = settings.WebOff();
    return off.empty() ? std::string(kDownloadErrorMessage) : kDownloadsOffMessage + off;
}

// Runs the steps in order: service on, address, folder, transfer, install. A step that cannot go
// on leaves through failed or cancelled, which fill the one result, and once the transfer has run
// each way out also removes the temporary file.
TDownloadResult DownloadAndInstall(const TServiceSettings& settings, const TDownloadRequest& request,
                                   const TDownloadFolders& folders, const platform::THttpProgress& progress,
                                   const std::atomic<bool>* cancel)
{
    TDownloadResult result;
    result.IsUpdate = request.Kind == TDownloadKind::LibraryUpdate;
    const auto failed = [&](const std::string& detail) {
        result.Outcome = TDownloadOutcome::Failed;
        result.Message = kDownloadErrorMessage;
        result.Detail = detail;
        return result;
    };
    const auto cancelled = [&] {
        result.Outcome = TDownloadOutcome::Cancelled;
        result.Message.clear();
        result.Detail.clear();
        return result;
    };
    if (const std::string off = settings.WebOff(); !off.empty()) {
        // Called for its effect on result; the general message it sets is then replaced by the one
        // that says downloads are off.
        failed(off);
        result.Message = DownloadFailureMessage(settings);
        return result;
    }
    std::string why;
    const std::string path = DownloadPath(request, &why);
    if (path.empty()) return failed(why);

    // Where the download lands before it is checked: a single texture beside
    // its final place under a name no texture step looks for (so the rename
    // stays on one file system), an archive in the temporary folder.
    const bool single = request.Kind == TDownloadKind::TextureAI || request.Kind == TDownloadKind::BokehTexture;
    const std::string folder = single ? folders.Textures : folders.Temp;
    // Temp is needed only for an archive, where it is the chosen folder; Textures and Update must
    // be given for every kind.
    if (folder.empty() || folders.Textures.empty() || folders.Update.empty())
        return failed("No folder to download into (the temporary folder could not be had).");
    std::error_code ec;
    fs::create_directories(folder, ec);
    // create_directories() also returns false for a folder that exists already, so the error code
    // is what tells a failure.
    if (ec) return failed("Cannot create \"" + folder + "\": " + ec.message());
    const std::string file =
        (fs::path(folder) / UniqueName(single ? ".download" : "Solvendra-" + request.Code + ".data")).string();

    const platform::THttpOptions options = DownloadOptions(settings);
    const platform::THttpResult r = platform::HttpDownload(settings.WebBase + path, file, options, progress, cancel);
    // The flag is read again since a cancel may come after the last byte arrived: the complete
    // file is then dropped uninstalled.
    if (r.Cancelled || (cancel && cancel->load())) {
        fs::remove(file, ec);
        return cancelled();
    }
    if (!r.Ok) {
        fs::remove(file, ec);
        return failed(r.Error);
    }
    if (r.Bytes == 0) {
        fs::remove(file, ec);
        return failed("The server sent an empty file.");
    }
    std::string error;
    const bool installed = InstallDownload(request, file, folders, &error);
    fs::remove(file, ec);  // the archive (a texture was renamed away or removed already)
    if (!installed) return failed(error);
    result.Outcome = TDownloadOutcome::Installed;
    result.Message = kInstalledMessage;
    return result;
}

// Kept by the job, with weak handles in the callbacks, so that its end marks the end of the job.
// LastPercent is written by Start and by the transfer's thread, hence atomic; -1 matches no
// percent, so the first report gets through.
struct TDownloadJob::TShared {
    std::atomic<int> LastPercent{-1};
};

TDownloadJob::TDownloadJob(TServiceSettings settings, TDownloadRequest request, TDownloadFolders folders)
    : settings_(std::move(settings)), request_(std::move(request)), folders_(std::move(folders)),
      shared_(std::make_shared<TShared>())
{
}

// Stops the transfer first; shared_ dies after this body, and callbacks still queued then find
// their weak handle empty. They test the handle and then use the job's members, so the job has to
// be destroyed on the event loop's thread.
TDownloadJob::~TDownloadJob() { Cancel(); }

void TDownloadJob::Cancel()
{
    if (job_) job_->Cancel();
}

bool TDownloadJob::Start(std::function<void(int)> progress, std::function<void(const TDownloadResult&)> done)
{
    // running_ is cleared only when the result arrives on the event loop, so a cancelled job also
    // refuses a new start until then.
    if (running_) return false;
    running_ = true;
    percent_ = 0;
    shared_->LastPercent = -1;
    std::weak_ptr<TShared> weak = shared_;
    // The progress and the result reach this object only while it lives (the
    // weak handle dies with it): a dropped job reports nothing.
    auto report = [this, weak, progress](int64_t doneBytes, int64_t total) {
        const auto shared = weak.lock();
        if (!shared) return;
        const int p = platform::ProgressPercent(doneBytes, total);
        // exchange() stores the new percent and returns the old one: of 41, 41, 42 only the first
        // 41 and the 42 are posted, which keeps the event loop from being flooded.
        if (shared->LastPercent.exchange(p) == p) return;
        platform::PostToEventLoop([this, weak, progress, p] {
            if (!weak.lock()) return;
            percent_ = p;
            if (progress) progress(p);
        });
    };
    // Settings, request and folders are copied in, so the worker never reads the job's members.
    job_ = platform::RunOffThread(
        [settings = settings_, request = request_, folders = folders_, report](
            platform::THttpJob& job) {
            const TDownloadResult r = DownloadAndInstall(settings, request, folders, report, job.CancelFlag());
            // Carried to the event loop inside the HTTP result.
            platform::THttpResult carrier;
            carrier.Ok = r.Outcome == TDownloadOutcome::Installed;
            carrier.Cancelled = r.Outcome == TDownloadOutcome::Cancelled;
            carrier.Error = r.Detail;
            return carrier;
        },
        [this, weak, done, settings = settings_,
         isUpdate = request_.Kind == TDownloadKind::LibraryUpdate](const platform::THttpResult& c) {
            if (!weak.lock()) return;
            running_ = false;
            TDownloadResult r;
            r.IsUpdate = isUpdate;
            if (c.Ok) {
                r.Outcome = TDownloadOutcome::Installed;
                r.Message = kInstalledMessage;
                percent_ = 100;
            } else if (c.Cancelled) {
                r.Outcome = TDownloadOutcome::Cancelled;
            } else {
                r.Outcome = TDownloadOutcome::Failed;
                // Asks the settings again, as the carrier does not tell a service that is off from
                // a failed transfer.
                r.Message = DownloadFailureMessage(settings);
                r.Detail = c.Error;
            }
            if (done) done(r);
        });
    return true;
}

}  // namespace app
