#pragma once
// A whole number read back from a survey text (the plot number of a list row, a stored one).
#include <cstdint>
#include <optional>
#include <string>

namespace SurveySupport {

// A whole number: blanks around it, an optional "+" or "-", then decimal digits and nothing else,
// within the 32-bit range. Nothing otherwise.
std::optional<std::int64_t> ParseInteger(const std::string& typed);

}  // namespace SurveySupport
