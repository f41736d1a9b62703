#include "app/editor/page_lookup.h"

#include <charconv>
#include <optional>
#include <string>

#include "chain/catalogue.h"
#include "platform/files/ini_file.h"

namespace app {

namespace {

// The number of the first entry line named `name`, if any.
std::optional<int> NumberOf(std::string_view list, std::string_view name)
{
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find('\n', pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '[') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (!platform::TMemIniFile::SameText(line.substr(0, eq), name)) continue;
        const std::string_view value = line.substr(eq + 1);
        int number = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // A number that cannot be read is treated as none (the built-in list
        // holds no such line).
        if (ec != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
        return number;
    }
    return std::nullopt;
}

}  // namespace

int FilterPage(std::string_view filterListText, std::string_view name)
{
    std::optional<int> number = NumberOf(filterListText, name);
    if (!number) number = NumberOf(filterListText, "@" + std::string(name));
    if (!number) return 0;
    return *number > 1000 ? *number / 1000 : *number;
}

int FilterPage(std::string_view name) { return FilterPage(chain::FilterListText(), name); }

}  // namespace app
