#pragma once
// Locale-free reading and writing of the plain decimal numbers in device texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace devices::decimal {

// The number a text begins with, after blanks and tabs: optional sign, digits with at most one
// ".", optional exponent. 0 when the text does not start with a number. Never infinite or NaN.
double leading(std::string_view text);

// The base-10 whole number a text begins with, after blanks and tabs, clamped to 32 bits; 0 when none.
std::int32_t leadingInteger(std::string_view text);

// The value with `decimals` digits after the point, "." as separator (printf's "%.*f").
std::string fixed(double value, int decimals);

}  // namespace devices::decimal
