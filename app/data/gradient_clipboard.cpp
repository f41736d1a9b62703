/*
 * Keeps one copied gradient both in memory and in a UTF-16LE file, and checks gradient text by its
 * form before taking it from disk. Copy sets the memory text and then writes the file; Paste reads
 * the file again at each call and returns what memory holds after that. Two lookups turn a filter
 * name into an editor number and that number into a starting gradient.
 */
#include "app/data/gradient_clipboard.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include "pixel/gradient.h"
#include "platform/files/safe_file_writer.h"
#include "platform/files/utf16.h"

namespace app {

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "$" and `digits` hex digits at `p`.
bool HexItem(const std::string& t, size_t p, size_t digits)
{
    // The length is tested first, so nothing past the end is read: 8 digits at p = 0 need at least
    // 9 characters.
    if (p + digits + 1 > t.size() || t[p] != '$') return false;
    for (size_t k = 1; k <= digits; ++k)
        if (!IsHex(t[p + k])) return false;
    return true;
}

}  // namespace

std::string GetCopyPasteGrad(const std::string& paramsPath)
{
    const QString temp = QDir(QString::fromStdString(paramsPath)).filePath(QStringLiteral("Temp"));
    QDir().mkpath(temp);
    return QDir(temp).filePath(QStringLiteral("Grad.data")).toStdString();
}

bool StringToFile(const std::string& text, const std::string& fileName, std::string* error)
{
    const std::string bytes = platform::EncodeUtf16LE(text, false);
    return platform::WriteFileSafely(fileName, bytes, error);
}

std::optional<std::string> StringFromFile(const std::string& fileName)
{
    const std::optional<std::string> bytes = platform::ReadFileBytes(fileName);
    if (!bytes) return std::nullopt;
    std::u16string units(bytes->size() / 2, u'\0');
    // Low byte first: 24 00 gives 0x0024, "$". The casts to unsigned char keep bytes from 0x80 up
    // from sign-extending into the high half.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>((*bytes)[2 * i]) |
                                         static_cast<unsigned char>((*bytes)[2 * i + 1]) << 8);
    return platform::Utf16ToUtf8(units);
}

bool IsGradientText(const std::string& text)
{
    size_t p = 0, colours = 0, offsets = 0;
    while (p < text.size() && text[p] != ',') {
        // The count is checked during the scan, so text with too many colours is refused at the
        // first one over the limit.
        if (!HexItem(text, p, 8) || ++colours > static_cast<size_t>(pixel::kMaxGradientStops)) return false;
        p += 9;
    }
    if (p >= text.size()) return false;  // no comma
    ++p;
    if (p >= text.size()) return false;  // no offsets
    while (p < text.size()) {
        if (!HexItem(text, p, 4) || ++offsets > static_cast<size_t>(pixel::kMaxGradientStops)) return false;
        p += 5;
    }
    // Text without colours, such as ",$0000", fails here, because one offset has been counted by
    // now and 1 <= 0 is false.
    return offsets <= colours;
}

int GradientEditorOfFilter(const std::string& filterName)
{
    if (filterName == "Cellular 2") return 1;
    if (filterName == "Brownian Motion") return 2;
    if (filterName == "Wood") return 3;
    if (filterName == "Colors Change") return 4;
    if (filterName == "Gradient Sweep" || filterName == "Gradient Radial") return 5;
    return 0;
}

std::string InitialGradient(int editor)
{
    switch (editor) {
    case 1:
    case 2:
    case 5:
        return "$FFC75F00$FF0000F0$FFFFFFFF$FF1C92FF,$0000$0F37$12E2$17D9";
    case 3:
        return "$FF320800$FF6B4000$FF844F00$FFA16000$FFB28200,$0000$0FC6$13A3$1D4C$2710";
    case 4:
        return "$FF000000$FFFFFFFF,$0000$2710";
    default:
        return {};
    }
}

bool TGradientClipboard::Copy(const std::string& gradientText, std::string* error)
{
    InternalGradient = gradientText;
    return StringToFile(gradientText, GetCopyPasteGrad(paramsPath_), error);
}

std::optional<std::string> TGradientClipboard::Paste()
{
    const std::string path = GetCopyPasteGrad(paramsPath_);
    if (QFileInfo::exists(QString::fromStdString(path))) {
        const std::optional<std::string> fromFile = StringFromFile(path);
        // IsGradientText refuses empty text, so an empty file cannot blank the memory copy.
        if (fromFile && IsGradientText(*fromFile)) InternalGradient = *fromFile;
    }
    if (InternalGradient.empty()) return std::nullopt;
    return InternalGradient;
}

}  // namespace app
