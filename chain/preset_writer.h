// Writing effect presets ("vrx" files) in the layout ReadParams and LoadData
// read: the JPEG thumbnail, the settings text in UTF-16LE preceded by its
// byte-order mark, then the thumbnail's size J as a 32-bit little-endian
// number (the offset of the text).
//
// The settings text: sections "Info" (Tag, VRQ, TPack), "Data" ("0".."n-1":
// the chain's lines, a line without any double quote enclosed in double
// quotes, any other as it stands) and "Filter" (Infos, Author), each as
// "[Section]", its key=value lines in that order and one empty line; every
// line ends with a line feed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chain {

struct TPresetContent {
    int32_t Tag = 45000;
    int32_t Version = 10060950;       // CodeVersion of the writing program
    std::string TPack;                 // texture pack the chain needs, or empty
    std::vector<std::string> Lines;    // the chain, final-stage line included
    std::string Infos;                 // the description ("" or text ending with a line break)
    std::string Author;
};

// The settings text (UTF-8, before encoding).
std::string PresetSettingsText(const TPresetContent& content);

// The whole file: jpeg, then the UTF-16LE text with its mark, then J.
std::vector<uint8_t> PresetFileBytes(const std::vector<uint8_t>& jpeg, const TPresetContent& content);

// Writes the file through a temporary file in the same folder renamed into
// place, so a failure leaves any earlier file as it was. False with the
// reason in `error` on failure.
bool WritePresetFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr);

// A preset path the writer accepts: its file-name part (after the last
// "/") is not empty and holds none of < > " [ ] | and no backslash. The
// folders above it are not tested.
bool ValidFileName(const std::string& path);
// Whether any of `characters` occurs in `text`.
bool HasAny(const std::string& text, const std::string& characters);

}  // namespace chain
