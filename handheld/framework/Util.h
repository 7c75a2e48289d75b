#pragma once
// The handheld program's text helpers for its "|"-separated file lines: the token cutter and the
// two readers of the number a token begins with. The cutter's rule is tokens::NextToken; the
// numbers follow the project's rule of core::leadingInteger and core::leadingDecimal (never the
// locale).
//
//     std::string_view rest = line;
//     const std::int32_t columns = Util::ToInt(Util::NextToken(rest));
//     double x0 = 0;
//     Util::ToDouble(Util::NextToken(rest), x0);
#include <cstdint>
#include <string>
#include <string_view>

#include "handheld/framework/Tokens.h"
#include "platform/core/NumberText.h"

namespace Util {

// Cuts the next token off the front of `line` (tokens::NextToken).
inline std::string NextToken(std::string_view& line, bool blankIsSeparator = false) {
    return tokens::NextToken(line, blankIsSeparator);
}

// The base-10 whole number the text begins with, 32-bit; 0 when there is none.
inline std::int32_t ToInt(std::string_view text) { return core::leadingInteger(text); }

// The decimal number the text begins with ("." as the point, an optional exponent); 0 when there
// is none. Always true.
inline bool ToDouble(std::string_view text, double& value) {
    value = core::leadingDecimal(text);
    return true;
}

}  // namespace Util
