// The parameter page of a filter, from the built-in filter list
// "FILTERLIST" (ComboBoxChange and ListBoxItemClick): the number of the list
// line named like the filter, or else of the line named "@" + the filter
// (names compared without regard to case, the first such line of the whole
// list); a number above 1000 is the page times 1000. No such line gives
// page 0. The caller shows the page only when it is one of the pages.
#pragma once

#include <string_view>

namespace app {

// Over a filter list text in ini form (section headers, "name=number" lines).
int FilterPage(std::string_view filterListText, std::string_view name);
// Over the built-in "FILTERLIST".
int FilterPage(std::string_view name);

}  // namespace app
