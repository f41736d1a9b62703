// An ini text held in memory: sections of key = value entries, read from and
// written as text. Shared by the settings file, the preset reader and the
// preset writer.
//
// Reading: every line is trimmed of surrounding blanks; empty lines and
// lines beginning with ";" are skipped; "[name]" opens a section; any other
// line belongs to the current section and is split at its first "=" with the
// blanks around it removed (a line without "=" is a key with an empty
// value); lines before the first section are dropped. Section and key names
// compare without regard to ASCII case; values are kept as they stand
// (double quotes included). Sections and entries keep their order; a
// repeated key keeps all its entries, and reads find the first.
//
// The text is read in one pass; sections and keys are found through hash
// indexes, so reading a text and looking every key up grows linearly with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/utf16.h"

namespace platform {

// Largest settings file LoadFromFile reads (a settings file holds a few
// kilobytes).
inline constexpr int64_t kMaxIniFileBytes = int64_t{4} << 20;

class TMemIniFile {
public:
    struct TEntry {
        std::string Key;
        std::string Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
        // Lower-case key -> index of its first entry.
        std::unordered_map<std::string, size_t> KeyIndex;
    };

    TMemIniFile() = default;
    explicit TMemIniFile(std::string_view text) { SetText(text); }

    // Replaces the content by the parsed text (UTF-8).
    void SetText(std::string_view text);
    void SetStrings(const std::vector<std::string>& lines);
    // The content as ini lines: "[name]", then "key=value" lines, a blank
    // line between sections.
    std::vector<std::string> GetStrings() const;
    std::string GetText(std::string_view lineEnd = "\n") const;

    // Reads a file decoded by its byte-order mark; false (content unchanged,
    // the reason in error) when it cannot be read or decoded, or is larger
    // than maxBytes.
    bool LoadFromFile(const std::string& path, std::string* error = nullptr, int64_t maxBytes = kMaxIniFileBytes);
    // Writes the text in UTF-8 (no mark) or UTF-16LE (with its mark) to a
    // temporary file in the same folder and renames it over `path`, so a
    // failure (false) leaves the old file as it was. An existing file keeps
    // its permissions. Clears Modified on success.
    bool SaveToFile(const std::string& path, TTextEncoding encoding = TTextEncoding::Utf8,
                    std::string_view lineEnd = "\n") const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The default when the key is missing or its value is not a whole decimal
    // number in range.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // ReadInteger(..., def ? 1 : 0) != 0.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Line breaks and NUL are removed from the key and the value (they would
    // break the line when the file is read again).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    // "-1" for true, "0" for false (read back by ReadBool: any non-zero
    // whole number is true).
    void WriteBool(std::string_view section, std::string_view key, bool value);

    std::vector<std::string> ReadSections() const;
    // Keys of a section in order (empty when it is missing).
    std::vector<std::string> ReadSection(std::string_view section) const;
    // "key=value" lines of a section in order.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;

    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);
    void Clear();

    const std::vector<TSection>& Sections() const { return FSections; }
    bool Modified() const { return FModified; }
    void ClearModified() { FModified = false; }

    // Whole decimal number with an optional sign, within 32 bits.
    static bool TryStrToInt(std::string_view text, int32_t& value);
    static bool SameText(std::string_view a, std::string_view b);
    static std::string_view Trim(std::string_view s);
    // The text without carriage returns, line feeds and NUL.
    static std::string OneLine(std::string_view text);

private:
    const TSection* FindSection(std::string_view name) const;
    TSection* FindSection(std::string_view name);
    TSection& AddSection(std::string_view name);
    // The first entry of `key` in `section`; null when either is missing.
    const TEntry* FindEntry(std::string_view section, std::string_view key) const;
    void RebuildSectionIndex();
    static void RebuildKeyIndex(TSection& section);
    static std::string Folded(std::string_view name);

    std::vector<TSection> FSections;
    // Lower-case section name -> index in FSections.
    std::unordered_map<std::string, size_t> FSectionIndex;
    mutable bool FModified = false;
};

}  // namespace platform
