#pragma once
// What the three survey dialogs share: the check of a number typed for an integer column, and the
// list boxes' extent.
#include <cstdint>
#include <optional>
#include <string>

namespace mfc {
class ListBox;
}

namespace SurveySupport {

// A whole number as a person types it for an integer column: blanks around it, an optional "+"
// or "-", then decimal digits and nothing else, within the 32-bit range. Nothing otherwise.
std::optional<std::int64_t> ParseInteger(const std::string& typed);

// The horizontal scroll extent of a list box, in pixels: every item is that wide.
void SetHorizontalExtent(mfc::ListBox& list, int pixels);

}  // namespace SurveySupport
