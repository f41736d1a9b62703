// The gradient clipboard of the gradient pop-up: the copied gradient text in
// memory (`InternalGradient`) and in the file "Grad.data" of the settings
// folder's "Temp" folder, so a copy outlives the program. The file holds the
// text as UTF-16 little-endian code units, no byte-order mark, no line end.
//
// The file is written through a temporary file and renamed into place, so a
// failed write leaves the old file; the copy in memory is kept either way.
// On paste the file wins over the memory copy, but only when it holds
// readable gradient text: a damaged file is ignored and the memory copy used.
#pragma once

#include <optional>
#include <string>

namespace app {

// ParamsPath + "Temp" + "Grad.data"; creates the folder "Temp" when missing.
// `paramsPath` may end with a separator or not.
std::string GetCopyPasteGrad(const std::string& paramsPath);

// Writes the UTF-8 `text` as UTF-16LE code units, nothing else (atomically).
// False with the reason in `error` when the file cannot be written.
bool StringToFile(const std::string& text, const std::string& fileName, std::string* error = nullptr);

// The file's text (UTF-16LE code units, size div 2 of them: a last odd byte
// is not part of it) as UTF-8; no result when the file cannot be read.
std::optional<std::string> StringFromFile(const std::string& fileName);

// True when `text` reads as gradient text ("$AARRGGBB..." colours, ",", one
// "$" hex offset per colour), the form StringToGradient accepts.
bool IsGradientText(const std::string& text);

// The gradient editor the pop-up commands act on, by the filter chosen in the
// editor's filter list: 1 "Cellular 2", 2 "Brownian Motion", 3 "Wood",
// 4 "Colors Change", 5 "Gradient Sweep" and "Gradient Radial"
// (`GradientEditor1` .. `GradientEditor5`); 0 for any other name, for which
// the commands do nothing.
int GradientEditorOfFilter(const std::string& filterName);

// The initial gradient text of `GradientEditor<n>` (`GradientInit`); empty
// for an n outside 1..5.
std::string InitialGradient(int editor);

class TGradientClipboard {
public:
    explicit TGradientClipboard(std::string paramsPath) : paramsPath_(std::move(paramsPath)) {}

    // "Copy Gradient": keeps `gradientText` in memory and writes the file.
    // False with the reason in `error` when the file could not be written;
    // the memory copy is kept, so a paste in this run still works.
    bool Copy(const std::string& gradientText, std::string* error = nullptr);

    // "Paste Gradient": the gradient text to load into the editor, or no
    // result when there is nothing to paste. The file, when it exists and
    // holds gradient text, replaces the memory copy first.
    std::optional<std::string> Paste();

    // "Paste Gradient" is enabled once the memory copy is not empty.
    bool PasteEnabled() const { return !InternalGradient.empty(); }

    std::string InternalGradient;

private:
    std::string paramsPath_;
};

}  // namespace app
