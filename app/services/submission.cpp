/*
 * Turns what the user typed into the texts, file names and files of a filter submission, and mails
 * them. The cleaning functions all go through MapCharacters, which decodes UTF-8 and lets a small
 * function decide about each character. MakeFileName produces the cleaned names, which the ini,
 * the mail text and the attachment names then share. SendSubmission ties it together: it tests the
 * mail settings, writes the files to a private folder, reads them back as attachments and sends.
 * It does not run CheckSubmission, so the caller does that first.
 */
#include "app/services/submission.h"

#include <stdlib.h>

#include <QDir>
#include <QPainter>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>

#include "app/services/bug_report.h"
#include "app/data/paths.h"
#include "chain/preset_reader.h"
#include "chain/preset_writer.h"
#include "platform/files/image_codec.h"
#include "platform/net/smtp_client.h"
#include "platform/files/utf16.h"

namespace app {

namespace {

// Decodes one UTF-8 character at i (advancing i); a broken byte is taken as
// itself (code point = the byte).
uint32_t NextCodePoint(const std::string& s, size_t& i, size_t& length)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // n is the number of bytes that follow the first one, or -1 when c cannot begin a character.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A sequence cut off by the end of the text is treated as a broken byte, which also keeps the
    // loop below inside the string.
    if (n < 0 || i + n >= s.size()) n = 0;
    // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for n = 1, 2 or 3. For
    // the bytes C3 A9, C3 gives 3, then 3 << 6 | 0x29 gives 0xE9, "é".
    uint32_t cp = n == 0 ? c : c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            // Falls back to a length of 1, so the byte that did not fit is decoded afresh as the
            // start of the next character.
            n = 0;
            cp = c;
            break;
        }
        cp = cp << 6 | (d & 0x3F);
    }
    length = static_cast<size_t>(n) + 1;
    return cp;
}

// What CleanString makes of a Latin-1 code point: 0 keeps it.
char CleanOf(uint32_t cp)
{
    static const std::u32string blanks = U"!#$%&'()*+.=@[\\]^{}";
    if (blanks.find(static_cast<char32_t>(cp)) != std::u32string::npos) return ' ';
    // Capitals become lower-case letters too: both "É" and "é" give "e". The ranges leave gaps on
    // purpose of the table: "æ" (0xE6), "ñ" (0xF1) and "ø" (0xF8) fall through and are kept.
    if ((cp >= 0xC0 && cp <= 0xC5) || (cp >= 0xE0 && cp <= 0xE5)) return 'a';
    if ((cp >= 0xC8 && cp <= 0xCB) || (cp >= 0xE8 && cp <= 0xEB)) return 'e';
    if (cp == 0xC7 || cp == 0xE7) return 'c';
    if ((cp >= 0xCC && cp <= 0xCF) || (cp >= 0xEC && cp <= 0xEF)) return 'i';
    if ((cp >= 0xD2 && cp <= 0xD6) || (cp >= 0xF2 && cp <= 0xF6)) return 'o';
    if ((cp >= 0xD9 && cp <= 0xDC) || (cp >= 0xF9 && cp <= 0xFC)) return 'u';
    return 0;
}

template <class Map>
std::string MapCharacters(const std::string& text, Map map)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        const uint32_t cp = NextCodePoint(text, i, length);
        // A non-zero result replaces the whole character, however many bytes it had, by one byte;
        // 0 copies the original bytes, broken ones included. The output is therefore never longer
        // than the input.
        if (const char c = map(cp)) out += c;
        else out.append(text, i, length);
        i += length;
    }
    return out;
}

// The range 0x80 to 0x9F holds the C1 controls. A broken byte with such a value matches as well,
// because it is decoded as itself.
bool IsControl(uint32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool WriteFile(const std::string& path, const std::string& bytes, std::string* error)
{
    return platform::WriteFileBytes(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error);
}

bool WriteJpeg(const platform::TBitmap& picture, const std::string& path, std::string* error)
{
    std::vector<uint8_t> bytes;
    return platform::EncodeImage(picture, "jpg", bytes, error) && platform::WriteFileBytes(path, bytes, error);
}

}  // namespace

std::string CleanString(const std::string& text) { return MapCharacters(text, CleanOf); }

std::string OneLine(const std::string& text)
{
    // Each control character gives its own blank, so CR LF becomes two. Bytes are not joined or
    // dropped, unlike the function of the same name in the service settings.
    return MapCharacters(text, [](uint32_t cp) { return IsControl(cp) ? ' ' : '\0'; });
}

std::string ValidString(const std::string& text)
{
    // "_" is not in the table of CleanString, so it is handled here. With "@" gone from every
    // part, it can separate the parts in MakeFileName. For example "a_b/c@d" becomes "a b c d".
    std::string s = MapCharacters(text, [](uint32_t cp) { return cp == '@' || cp == '_' ? ' ' : '\0'; });
    s = CleanString(s);
    return MapCharacters(s, [](uint32_t cp) { return cp == '/' || IsControl(cp) ? ' ' : '\0'; });
}

std::string SetText(const std::vector<std::string>& lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? " " : "") + lines[i];
    return out;
}

std::string CapUtf8(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // text[end] is the first byte cut off; while it continues a character, the cut moves back to
    // that character's start. "aé" is 3 bytes: with a limit of 2, end goes from 2 to 1 and "a"
    // remains.
    return text.substr(0, end);
}

bool ValidEmail(const std::string& s)
{
    const size_t at = s.find('@');
    const size_t dot = s.find('.');
    if (at == std::string::npos || dot == std::string::npos || at == 0 || dot + 1 == s.size()) return false;
    if (s.find('@', at + 1) != std::string::npos) return false;
    // Unsigned, so that the bytes of UTF-8 letters count as 0x80 and above; as negative values
    // they would fail the test for <= 0x20. That test also refuses CR and LF, which could add a
    // line to the mail's header.
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',' || c == ';') return false;
    return true;
}

bool ValidAuthor(const std::string& author)
{
    return !Trim(author).empty() && author.find('?') == std::string::npos;
}

TSubmissionNames MakeFileName(const std::string& filterName, const std::string& group, const std::string& author)
{
    TSubmissionNames n;
    n.FilterName = ValidString(filterName);
    n.FilterGroup = ValidString(group);
    n.Auteur = ValidString(author);
    // The cut takes from the end, so the author is shortened first. At 246 bytes, "icon_" (5) and
    // ".jpg" (4) bring the longest name to exactly 255.
    n.FileName = CapUtf8(n.FilterName + "@" + n.FilterGroup + "@" + n.Auteur, kMaxFileNameBytes);
    return n;
}

std::string CheckSubmission(const TSubmission& s)
{
    // The order decides which message is shown when several fields are wrong.
    if (!ValidAuthor(s.Author)) return "You have to specify your author name.";
    if (!ValidEmail(s.Email)) return "This email address : \"" + s.Email + "\" is not valid.";
    if (Trim(s.FilterNameTyped).empty()) return "You have to specify a name for this filter.";
    return {};
}

std::string FilterIniText(const TSubmission& s, const TSubmissionNames& names)
{
    // One closing line break is removed first, as OneLine would turn it into a trailing blank. The
    // line below adds a real one again, so a description that is not empty is followed by an empty
    // line in the ini, and an empty one is not.
    std::string description = OneLine(s.Description.empty() || s.Description.back() != '\n'
                                          ? s.Description
                                          : s.Description.substr(0, s.Description.size() - 1));
    if (!s.Description.empty()) description += "\n";
    return "\xEF\xBB\xBF[Data]\nfilter=" + names.FilterName + "\ngroup=" + names.FilterGroup +
           "\ndescription=" + description + "\ntype=KTR\nauthor=" + names.Auteur + "\nemail=" + OneLine(s.Email) +
           "\nweb=" + OneLine(s.Site) + "\n\n";
}

std::string AuthorFileText(const std::string& teamName)
{
    return platform::EncodeUtf16LE("[Data]\nauthor=" + OneLine(teamName) + "\n\n", true);
}

std::vector<std::string> MakeMessage(const TSubmission& s, const TSubmissionNames& names)
{
    std::string description = s.Description;
    if (!description.empty() && description.back() == '\n') description.pop_back();
    // No item holds a line break, as each text went through OneLine or ValidString; SendSubmission
    // relies on this when it ends each item with CR LF. The first "author" is the typed one, the
    // last is the team name.
    return {"filter : " + names.FilterName,
            "group : " + names.FilterGroup,
            "",
            "description : " + OneLine(description),
            "",
            "author : " + names.Auteur,
            "email : " + OneLine(s.Email),
            "web : " + OneLine(s.Site),
            "",
            "author : " + OneLine(s.TeamName)};
}

std::string SubmissionSubject(const std::string& filterNameTyped)
{
    // Capped after the cleaning, so the limit applies to the bytes that are really used.
    return "[VRQ] Filter Submission [" + CapUtf8(OneLine(filterNameTyped), kMaxFilterNameBytes) + "]";
}

TPrivateFolder::TPrivateFolder()
{
    std::string pattern = GetTempDossier() + "submission-XXXXXX";
    // mkdtemp replaces the X characters in place, hence the writable data(). After the throw the
    // destructor does not run, and there is no folder to remove.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("A temporary folder cannot be made in " + GetTempDossier());
    path_ = pattern + "/";
}

TPrivateFolder::~TPrivateFolder()
{
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, since an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ec);
}

platform::TBitmap PresetThumbnail(const platform::TBitmap& icon)
{
    platform::TBitmap thumbnail(60, 64);
    // Relies on the image sharing the pixels of thumbnail, as it is thumbnail that is returned.
    QImage image = thumbnail.AsQImage();
    image.fill(QColor::fromRgba(0xFFFFCF9F));
    if (!icon.IsEmpty()) {
        // The block ends the painter before the picture is returned. The proportions are not kept:
        // a 120 x 120 icon shrinks to 60 wide and 64 high.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 60, 64), icon.AsQImage());
    }
    return thumbnail;
}

bool WriteSubmissionPreset(const std::string& filterFileName, const std::vector<std::string>& sourceList,
                           const std::string& tpack, const std::string& description, const std::string& author,
                           const platform::TBitmap& thumbnail, std::string* error)
{
    if (!chain::ValidFileName(filterFileName)) {
        if (error) *error = "Sorry, you indicated an invalid filename.";
        return false;
    }
    std::vector<uint8_t> jpeg;
    // The name is tested and the picture encoded before anything is written, so a failure up to
    // here leaves an earlier preset untouched.
    if (!platform::EncodeImage(thumbnail, "jpg", jpeg, error)) return false;
    chain::TPresetContent content;
    content.Tag = chain::ClickTag;
    content.Version = chain::CodeVersion;
    content.TPack = tpack;
    content.Lines = sourceList;
    std::string d = description;
    if (!d.empty() && d.back() == '\n') d.pop_back();
    // Both strings are tested so that a lone line break survives: "" gives "", "\n" gives "\n",
    // and "text" and "text\n" both give "text\n".
    content.Infos = d.empty() && description.empty() ? "" : OneLine(d) + "\n";
    content.Author = OneLine(author);
    return chain::WritePresetFile(filterFileName + ".vrx", chain::PresetFileBytes(jpeg, content), error);
}

bool SendSubmission(const TSubmission& s, const TServiceSettings& settings, std::string* error,
                    std::vector<std::string>* attachedNames, const platform::TMailProgress& progress,
                    const std::atomic<bool>* cancel)
{
    // Turns exceptions, such as the one from TPrivateFolder, into a false result with a message.
    try {
        // Tested before the folder is made, so with mail off nothing is written.
        if (const std::string off = settings.MailOff(); !off.empty()) {
            if (error) *error = off;
            return false;
        }
        const TSubmissionNames names = MakeFileName(s.FilterNameTyped, s.Group, s.Author);
        // Must stay alive until the files are read back below; its destructor removes them on each
        // return and when an exception passes.
        const TPrivateFolder folder;
        const std::string base = folder.Path();
        const std::string iniFileName = base + names.FileName + ".ini";
        const std::string authorFileName = base + "name.txt";
        const std::string fileImage1 = base + names.FileName + ".jpg";
        const std::string fileImage2 = base + "icon_" + names.FileName + ".jpg";
        const std::string fileImageSrc = base + "src_" + names.FileName + ".jpg";
        // The chain stops at the first failure, so error tells of the file that failed.
        if (!WriteFile(iniFileName, FilterIniText(s, names), error) ||
            !WriteFile(authorFileName, AuthorFileText(s.TeamName), error) || !WriteJpeg(s.Preview, fileImage1, error) ||
            !WriteJpeg(s.Icon, fileImage2, error) || !WriteJpeg(s.Source, fileImageSrc, error))
            return false;

        platform::TMailMessage message;
        message.To = SettingValue(settings.MailTo);
        message.ReplyTo = OneLine(s.Email);
        message.Subject = SubmissionSubject(s.FilterNameTyped);
        for (const std::string& line : MakeMessage(s, names)) message.Body += line + "\r\n";
        // This order is the order of the attachments and of attachedNames. The preset is read from
        // PresetPath, outside the private folder, so it is not removed with it.
        const struct {
            std::string path;
            const char* type;
        } files[] = {{iniFileName, "text/plain; charset=UTF-8"},
                     {s.PresetPath, "application/octet-stream"},
                     {fileImage1, "image/jpeg"},
                     {fileImage2, "image/jpeg"},
                     {fileImageSrc, "image/jpeg"},
                     {authorFileName, "text/plain; charset=UTF-16"}};
        for (const auto& f : files) {
            std::vector<uint8_t> bytes;
            // Reads with a limit of 64 << 20 = 67108864 bytes for each file.
            if (!platform::ReadFileBytes(f.path, bytes, error, int64_t{64} << 20)) return false;
            platform::TMailAttachment a;
            // Only the last part of the path goes into the mail, not the temporary folder.
            a.FileName = std::filesystem::path(f.path).filename().string();
            a.Data.assign(bytes.begin(), bytes.end());
            a.ContentType = f.type;
            message.Attachments.push_back(std::move(a));
            // The name is taken from the stored attachment because `a` has been moved from. Names
            // are appended to what the caller's list holds, and stay there when the sending fails.
            if (attachedNames) attachedNames->push_back(message.Attachments.back().FileName);
        }
        return platform::SendMail(MailAccountFrom(settings), message, error, progress, cancel);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    } catch (...) {
        if (error) *error = "unknown error";
    }
    return false;
}

}  // namespace app
