#pragma once
// The check digit of the receipt's bar code.
#include <string>

namespace modMain {

// The mod-10 (Luhn) check digit of the first ten positions of `code`, as one character: odd
// positions add their digit, even ones their doubled digit (less 9 above 9); a position past the
// end or holding no digit counts 0.
std::string ComputeCheckDigit(const std::string& code);

}  // namespace modMain
