// Text decoding by byte-order mark and UTF-16LE encoding: preset settings
// texts are UTF-16LE with a mark, the step clipboard and state files UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class TTextEncoding { Utf8, Utf16LE, Utf16BE };

// The encoding a byte-order mark names (UTF-16LE FF FE, UTF-16BE FE FF,
// UTF-8 EF BB BF); UTF-8 when there is none. markLength receives the
// mark's size in bytes.
TTextEncoding DetectEncoding(std::string_view bytes, size_t* markLength = nullptr);

// Decodes bytes to UTF-8 text by their byte-order mark (UTF-8 when there is
// none), without the mark. UTF-16 text with an odd number of bytes gives no
// result; an unpaired surrogate becomes U+FFFD.
std::optional<std::string> DecodeText(std::string_view bytes);

// UTF-16 code units (host order) to UTF-8 and back. Invalid sequences
// become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-8 text as UTF-16LE bytes, with the mark FF FE first when withMark.
std::string EncodeUtf16LE(std::string_view utf8, bool withMark = true);

// Splits text into lines at CR LF, LF or CR; a final line end adds no
// empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

// Reads a whole file into bytes; no result when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);

}  // namespace platform
