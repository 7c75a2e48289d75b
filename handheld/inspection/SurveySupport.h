#pragma once
// The check of a number typed for an integer column, shared by the survey dialogs.
#include <cstdint>
#include <optional>
#include <string>

namespace SurveySupport {

// A whole number as a person types it for an integer column: blanks around it, an optional "+"
// or "-", then decimal digits and nothing else, within the 32-bit range. Nothing otherwise.
std::optional<std::int64_t> ParseInteger(const std::string& typed);

}  // namespace SurveySupport
