/*
 * Turns a preset file into a list of chain lines and publishes its texture pack and tag through
 * globals. ReadParams finds and decodes the settings text, and LoadData parses it, tests the
 * version and replaces the caller's list. The order in LoadData matters: each return with status
 * Failed comes before resetControls runs and before a global is written.
 */
#include "chain/preset_reader.h"

#include <filesystem>
#include <unordered_map>

#include "chain/controls.h"
#include "platform/files/ini_file.h"
#include "platform/files/utf16.h"

namespace chain {

// The comparison in LoadData is strict: 10060950 loads, 10060951 is refused.
// TPresetContent::Version defaults to the same number, so change both together.
int32_t CodeVersion = 10060950;
std::string CodeTPack;
int32_t ClickTag = 0;

namespace {

// Returns false in every case, so callers can return its result directly; a null error drops the
// text.
bool Fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

}  // namespace

bool ReadParams(const std::string& path, std::vector<std::string>& lines, std::string* error)
{
    std::error_code ec;
    const auto fileSize = std::filesystem::file_size(path, ec);
    auto tooLarge = [&] {
        return Fail(error, "The preset file \"" + path + "\" is larger than " +
                               std::to_string(kMaxPresetFileBytes >> 20) + " MB and is not read.");
    };
    // Tested before reading, so that an oversized file is not loaded into memory. When the size
    // cannot be obtained, the read decides.
    if (!ec && fileSize > static_cast<uintmax_t>(kMaxPresetFileBytes)) return tooLarge();
    const auto bytes = platform::ReadFileBytes(path);
    if (!bytes) return Fail(error, "Cannot read the preset file \"" + path + "\".");
    const size_t size = bytes->size();
    // Covers a file whose size was unknown above or grew in between.
    if (size > static_cast<size_t>(kMaxPresetFileBytes)) return tooLarge();
    if (size < 4) return Fail(error, "The preset file \"" + path + "\" is too short.");
    const auto* tail = reinterpret_cast<const unsigned char*>(bytes->data() + size - 4);
    // Low byte first: 10 27 00 00 (hex) is 0x2710, or 10000. The casts come before the shifts
    // because a signed int could overflow at 24.
    const uint32_t offset = static_cast<uint32_t>(tail[0]) | (static_cast<uint32_t>(tail[1]) << 8) |
                            (static_cast<uint32_t>(tail[2]) << 16) | (static_cast<uint32_t>(tail[3]) << 24);
    // The offset is read as a signed number; the text must lie before the trailer.
    if (offset > 0x7FFFFFFFu || offset > size - 4)
        return Fail(error, "The preset file \"" + path + "\" has no valid settings offset.");
    // With 10010 bytes and offset 10000, the text is 10010 - 4 - 10000 = 6 bytes long.
    const auto text = platform::DecodeText(std::string_view(*bytes).substr(offset, size - 4 - offset));
    if (!text) return Fail(error, "The settings text of the preset file \"" + path + "\" cannot be decoded.");
    lines = platform::SplitTextLines(*text);
    return true;
}

void ResetPresetDefaults(TControls& controls)
{
    TControls::TProgramWrite programWrite(controls);
    const std::pair<const char*, bool> defaults[] = {{"CheckBox6", false}, {"CheckBox42", false}, {"CheckBox41", true}};
    for (const auto& [name, checked] : defaults)
        if (controls.Find(name)) controls.SetChecked(name, checked, TWriter::Program);
}

// The length test comes first, so value[3] exists. Case counts: "TP25" passes, "tp25" and "TP29"
// give an empty string.
std::string SanitizeTPack(const std::string& value)
{
    if (value.size() == 4 && value.compare(0, 3, "TP2") == 0 && value[3] >= '2' && value[3] <= '8') return value;
    return std::string();
}

TPresetLoad LoadData(const std::string& path, std::vector<std::string>& sourceList,
                     const std::function<void()>& resetControls)
{
    TPresetLoad result;
    std::vector<std::string> lines;
    if (!ReadParams(path, lines, &result.Error)) return result;
    platform::TMemIniFile ini;
    ini.SetStrings(lines);

    int32_t version = 100;
    if (ini.ValueExists("Info", "VRQ")) {
        const std::string vrq = ini.ReadString("Info", "VRQ", "100");
        if (!platform::TMemIniFile::TryStrToInt(vrq, version)) {
            result.Error = "The preset file \"" + path + "\" has an invalid version \"" + vrq + "\".";
            return result;
        }
    }
    const bool hasData = ini.SectionExists("Data");
    // A newer file without the section passes here and ends as Refused, not Failed.
    if (!hasData && version <= CodeVersion) {
        result.Error = "The preset file \"" + path + "\" holds no chain.";
        return result;
    }

    if (resetControls) resetControls();
    CodeTPack = SanitizeTPack(ini.ReadString("Info", "TPack", ""));
    if (version > CodeVersion) {
        result.Status = TPresetStatus::Refused;
        return result;
    }

    // The section is read once: line i is the first entry of key i ("" when
    // there is none), for as many lines as the section has entries.
    const platform::TMemIniFile::TSection* data = nullptr;
    for (const auto& section : ini.Sections())
        if (platform::TMemIniFile::SameText(section.Name, "Data")) {
            data = &section;
            break;
        }
    const size_t n = data ? data->Entries.size() : 0;
    std::unordered_map<std::string, const std::string*> byKey;
    byKey.reserve(n);
    // emplace keeps the first entry of a repeated key. The pointers lead into ini, which must stay
    // unchanged until the lines are copied.
    if (data)
        for (const auto& entry : data->Entries) byKey.emplace(entry.Key, &entry.Value);
    std::vector<std::string> chainLines;
    chainLines.reserve(n);
    // Keys "0", "1", "1" give n = 3: two lines, then an empty one.
    for (size_t i = 0; i < n; ++i) {
        const auto it = byKey.find(std::to_string(i));
        chainLines.push_back(it == byKey.end() ? std::string() : *it->second);
    }
    sourceList = std::move(chainLines);
    ClickTag = 45000;
    result.Status = TPresetStatus::Loaded;
    return result;
}

}  // namespace chain
