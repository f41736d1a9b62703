// Filter submission without windows: the cleaning of user texts into file
// names, the checks of the send command, the files of a submission, the
// mail text, the preset written for it, and the sending.
//
// Every user text loses its line breaks (they become blanks), so no text
// can add a line to an ini file or a header to the mail. The mail's From
// and envelope sender are the configured sender; the user's address is the
// Reply-To (and stays in the body and the ini). The attachments are written
// to a private folder made for this submission and removed after it on
// every path.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "app/services/service_settings.h"
#include "platform/bitmap.h"
#include "platform/net/smtp_client.h"

namespace app {

// Every character of the table of CleanString replaced (blanks for the
// punctuation, plain lower-case letters for the accented ones); text is
// UTF-8, other characters kept.
std::string CleanString(const std::string& text);
// "@" and "_" become blanks, then CleanString; "/" and control characters
// also become blanks, so the result is one plain file-name part.
std::string ValidString(const std::string& text);
// Line breaks (CR, LF) and other control characters become blanks.
std::string OneLine(const std::string& text);
// The lines joined with one blank between them, nothing trimmed.
std::string SetText(const std::vector<std::string>& lines);
// The longest prefix of at most `bytes` bytes that ends on a character.
std::string CapUtf8(const std::string& text, size_t bytes);

// The e-mail test: an "@" that is not the first character, a "." that is not
// the last; and, because the address becomes the Reply-To header, no blank,
// no second "@", no control character and none of < > , ;.
bool ValidEmail(const std::string& email);
// The author test: not empty after trimming, no "?".
bool ValidAuthor(const std::string& author);

struct TSubmissionNames {
    std::string FilterName, FilterGroup, Auteur;
    std::string FileName;  // FilterName@FilterGroup@Auteur, at most kMaxFileNameBytes
};
// The longest FileName: "icon_" + FileName + ".jpg" stays within 255 bytes.
inline constexpr size_t kMaxFileNameBytes = 255 - 9;
// The longest filter name the wizard lets through into the preset's file
// name, and so into the mail's subject.
inline constexpr size_t kMaxFilterNameBytes = kMaxFileNameBytes;
TSubmissionNames MakeFileName(const std::string& filterName, const std::string& group, const std::string& author);

// What the wizard holds when "Send" is pressed (texts as typed).
struct TSubmission {
    std::string FilterNameTyped;  // FilterNameEdit
    std::string Group;            // ComboBox
    std::string Author;           // AuthorEdit
    std::string Email;            // EmailEdit (also the summary's EmailLabel)
    std::string Site;             // SiteEdit
    std::string Description;      // DescriptionMemo: the line + "\n", or ""
    std::string TeamName = "Corvanta Team";  // r
    platform::TBitmap Preview;    // the 256 x 256 preview of the result
    platform::TBitmap Icon;       // the 120 x 120 icon
    platform::TBitmap Source;     // the same view of the unfiltered picture
    std::string PresetPath;       // the preset written for it (".vrx")
};

// The check of the send command that fails first, as its message, or "".
std::string CheckSubmission(const TSubmission& s);

// The ini of the submission (UTF-8 with its mark, LF line ends).
std::string FilterIniText(const TSubmission& s, const TSubmissionNames& names);
// "name.txt": section "Data", key "author" = the team name (UTF-16LE with its mark).
std::string AuthorFileText(const std::string& teamName);
// The mail text, one item per line.
std::vector<std::string> MakeMessage(const TSubmission& s, const TSubmissionNames& names);
std::string SubmissionSubject(const std::string& filterNameTyped);

// A folder of its own in GetTempDossier (mode 0700), removed with its
// contents when the object goes.
class TPrivateFolder {
public:
    TPrivateFolder();  // throws std::runtime_error when it cannot be made
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;
    const std::string& Path() const { return path_; }  // ends with "/"

private:
    std::string path_;
};

// Writes the preset of a submission: the 60 x 64 thumbnail encoded as JPEG
// in memory, the chain and the texts. `filterFileName` is the path without
// ".vrx". False, with the reason, when the name is refused (ValidFileName)
// or the file cannot be written; an earlier file of that name is then left
// as it was, and no other file is touched.
bool WriteSubmissionPreset(const std::string& filterFileName, const std::vector<std::string>& sourceList,
                           const std::string& tpack, const std::string& description, const std::string& author,
                           const platform::TBitmap& thumbnail, std::string* error);

// The thumbnail of the preset: 60 x 64 filled with $FFFFCF9F and covered by
// the icon stretched over it.
platform::TBitmap PresetThumbnail(const platform::TBitmap& icon);

// Writes the five files of the submission into a private folder, mails them
// with the preset (six attachments: ini, preset, preview, icon, source,
// name.txt) and removes the folder. False, with the reason, on any failure
// (mail off, a file that cannot be written, the mail refused); nothing is
// left in the temporary folder in any case. `attachedNames`, when given,
// receives the attachments' file names in order.
// Blocking: run it off the user-interface thread (TMailJob), which passes
// the progress and the cancel flag.
bool SendSubmission(const TSubmission& s, const TServiceSettings& settings, std::string* error,
                    std::vector<std::string>* attachedNames = nullptr, const platform::TMailProgress& progress = {},
                    const std::atomic<bool>* cancel = nullptr);

}  // namespace app
