#include "platform/files/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files/safe_file_writer.h"

namespace platform {

std::string_view TMemIniFile::Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

bool TMemIniFile::SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool TMemIniFile::TryStrToInt(std::string_view text, int32_t& value)
{
    if (text.empty()) return false;
    size_t start = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        start = 1;
    }
    if (start == text.size()) return false;
    int64_t v = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    value = static_cast<int32_t>(v);
    return true;
}

std::string TMemIniFile::Folded(std::string_view name)
{
    std::string s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void TMemIniFile::RebuildSectionIndex()
{
    FSectionIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i) FSectionIndex.emplace(Folded(FSections[i].Name), i);
}

void TMemIniFile::RebuildKeyIndex(TSection& section)
{
    section.KeyIndex.clear();
    for (size_t i = 0; i < section.Entries.size(); ++i) section.KeyIndex.emplace(Folded(section.Entries[i].Key), i);
}

void TMemIniFile::SetText(std::string_view text) { SetStrings(SplitTextLines(text)); }

void TMemIniFile::SetStrings(const std::vector<std::string>& lines)
{
    FSections.clear();
    FSectionIndex.clear();
    TSection* current = nullptr;
    for (const std::string& raw : lines) {
        const std::string_view line = Trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            current = FindSection(name);
            if (!current) current = &AddSection(name);
            continue;
        }
        if (!current) continue;
        const size_t eq = line.find('=');
        TEntry entry;
        if (eq == std::string_view::npos) {
            entry.Key = std::string(line);
        } else {
            entry.Key = std::string(Trim(line.substr(0, eq)));
            entry.Value = std::string(Trim(line.substr(eq + 1)));
        }
        current->KeyIndex.emplace(Folded(entry.Key), current->Entries.size());
        current->Entries.push_back(std::move(entry));
    }
    FModified = false;
}

std::vector<std::string> TMemIniFile::GetStrings() const
{
    std::vector<std::string> lines;
    for (size_t s = 0; s < FSections.size(); ++s) {
        if (s > 0) lines.emplace_back();
        lines.push_back("[" + FSections[s].Name + "]");
        for (const TEntry& e : FSections[s].Entries) lines.push_back(e.Key + "=" + e.Value);
    }
    return lines;
}

std::string TMemIniFile::GetText(std::string_view lineEnd) const
{
    std::string text;
    for (const std::string& line : GetStrings()) {
        text += line;
        text += lineEnd;
    }
    return text;
}

bool TMemIniFile::LoadFromFile(const std::string& path, std::string* error, int64_t maxBytes)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > static_cast<uintmax_t>(maxBytes))
        return fail("The file \"" + path + "\" is larger than " + std::to_string(maxBytes) + " bytes and is not read.");
    const auto bytes = ReadFileBytes(path);
    if (!bytes) return fail("Cannot read the file \"" + path + "\".");
    if (bytes->size() > static_cast<uint64_t>(maxBytes))
        return fail("The file \"" + path + "\" is larger than " + std::to_string(maxBytes) + " bytes and is not read.");
    const auto text = DecodeText(*bytes);
    if (!text) return fail("The text of the file \"" + path + "\" cannot be decoded.");
    SetText(*text);
    return true;
}

bool TMemIniFile::SaveToFile(const std::string& path, TTextEncoding encoding, std::string_view lineEnd) const
{
    const std::string text = GetText(lineEnd);
    std::string bytes;
    switch (encoding) {
        case TTextEncoding::Utf8:
            bytes = text;
            break;
        case TTextEncoding::Utf16LE:
            bytes = EncodeUtf16LE(text, true);
            break;
        case TTextEncoding::Utf16BE: {
            const std::u16string units = Utf8ToUtf16(text);
            bytes = "\xFE\xFF";
            for (char16_t u : units) {
                bytes += static_cast<char>(u >> 8);
                bytes += static_cast<char>(u & 0xFF);
            }
            break;
        }
    }
    // Written beside the file and renamed over it: a failure at any point
    // leaves the old file as it was.
    if (!WriteFileSafely(path, bytes)) return false;
    FModified = false;
    return true;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name) const
{
    const auto it = FSectionIndex.find(Folded(name));
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name)
{
    const auto it = FSectionIndex.find(Folded(name));
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

TMemIniFile::TSection& TMemIniFile::AddSection(std::string_view name)
{
    FSectionIndex.emplace(Folded(name), FSections.size());
    FSections.push_back(TSection{std::string(name), {}, {}});
    return FSections.back();
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(std::string_view section, std::string_view key) const
{
    if (const TSection* s = FindSection(section)) {
        const auto it = s->KeyIndex.find(Folded(key));
        if (it != s->KeyIndex.end()) return &s->Entries[it->second];
    }
    return nullptr;
}

bool TMemIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindEntry(section, key) != nullptr;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const TEntry* e = FindEntry(section, key);
    return e ? e->Value : std::string(def);
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    int32_t v = def;
    if (!TryStrToInt(Trim(ReadString(section, key, "")), v)) return def;
    return v;
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::string TMemIniFile::OneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

void TMemIniFile::WriteString(std::string_view section, std::string_view rawKey, std::string_view rawValue)
{
    // A line break or NUL would end the line early and turn the rest of the
    // value into keys or sections of its own when the file is read again.
    const std::string keyText = OneLine(rawKey);
    const std::string valueText = OneLine(rawValue);
    const std::string_view key = keyText;
    const std::string_view value = valueText;
    TSection* s = FindSection(section);
    if (!s) s = &AddSection(section);
    const std::string folded = Folded(key);
    if (const auto it = s->KeyIndex.find(folded); it != s->KeyIndex.end()) {
        TEntry& e = s->Entries[it->second];
        if (e.Value != value) {
            e.Value = std::string(value);
            FModified = true;
        }
        return;
    }
    s->KeyIndex.emplace(folded, s->Entries.size());
    s->Entries.push_back(TEntry{std::string(key), std::string(value)});
    FModified = true;
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "-1" : "0");
}

std::vector<std::string> TMemIniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const TSection& s : FSections) names.push_back(s.Name);
    return names;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries) keys.push_back(e.Key);
    return keys;
}

std::vector<std::string> TMemIniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::string> lines;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries) lines.push_back(e.Key + "=" + e.Value);
    return lines;
}

void TMemIniFile::EraseSection(std::string_view section)
{
    for (auto it = FSections.begin(); it != FSections.end(); ++it) {
        if (SameText(it->Name, section)) {
            FSections.erase(it);
            RebuildSectionIndex();
            FModified = true;
            return;
        }
    }
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    TSection* s = FindSection(section);
    if (!s) return;
    for (auto it = s->Entries.begin(); it != s->Entries.end(); ++it) {
        if (SameText(it->Key, key)) {
            s->Entries.erase(it);
            RebuildKeyIndex(*s);
            FModified = true;
            return;
        }
    }
}

void TMemIniFile::Clear()
{
    if (!FSections.empty()) FModified = true;
    FSections.clear();
    FSectionIndex.clear();
}

}  // namespace platform
