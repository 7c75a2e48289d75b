#pragma once
// The token cutter of the handheld program's "|"-separated text lines (map files, field names,
// attribute values).
#include <string>
#include <string_view>

namespace tokens {

// Cuts the next token off the front of `line`: the text up to the first "|", CR or LF (or blank,
// when blankIsSeparator); that one separator is removed with it.
std::string NextToken(std::string_view& line, bool blankIsSeparator = false);

}  // namespace tokens
