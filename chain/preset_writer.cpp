/*
 * Builds a preset file in memory and writes it to disk as a separate step. PresetFileBytes encodes
 * the result of PresetSettingsText and joins it to the thumbnail; WritePresetFile takes finished
 * bytes. It does not call ValidFileName, so testing the name is up to the caller.
 */
#include "chain/preset_writer.h"

#include "platform/files/safe_file_writer.h"
#include "platform/files/utf16.h"

namespace chain {

std::string PresetSettingsText(const TPresetContent& content)
{
    std::string text = "[Info]\nTag=" + std::to_string(content.Tag) + "\nVRQ=" + std::to_string(content.Version) +
                       "\nTPack=" + content.TPack + "\n\n[Data]\n";
    for (size_t i = 0; i < content.Lines.size(); ++i) {
        const std::string& line = content.Lines[i];
        const bool quoted = line.find('"') != std::string::npos;
        text += std::to_string(i) + "=" + (quoted ? line : "\"" + line + "\"") + "\n";
    }
    text += "\n[Filter]\nInfos=" + content.Infos + "\nAuthor=" + content.Author + "\n\n";
    return text;
}

std::vector<uint8_t> PresetFileBytes(const std::vector<uint8_t>& jpeg, const TPresetContent& content)
{
    const std::string text = platform::EncodeUtf16LE(PresetSettingsText(content), true);
    std::vector<uint8_t> bytes(jpeg);
    bytes.insert(bytes.end(), text.begin(), text.end());
    const auto j = static_cast<uint32_t>(jpeg.size());
    // Low byte first, as ReadParams expects: 10000 is stored as 10 27 00 00 (hex).
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(j >> shift));
    return bytes;
}

bool WritePresetFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    return platform::WriteFileSafely(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

bool HasAny(const std::string& text, const std::string& characters)
{
    return text.find_first_of(characters) != std::string::npos;
}

bool ValidFileName(const std::string& path)
{
    // Only the file-name part is the user's: the folders above it (the
    // user's own documents folder) may hold any character.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "a[1]/b.vrx" passes, since only "b.vrx" is tested; "a/" fails with an empty name.
    return !name.empty() && !HasAny(name, "<>\"[]|\\");
}

}  // namespace chain
