#pragma once
// Locale-free conversions between numbers and texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Whole numbers as their digits; other numbers with at most 15 significant digits, "." as the
// decimal separator, no trailing zeros, no zero before the point (.5, -.25), and exponent form
// (1E+16, 1E-16) where plain notation would need more than 15 digits on either side of the point.
std::string formatNumber(double value);
std::string formatNumber(std::int64_t value);

// A text that is wholly a number (blanks around it allowed): optional sign, digits with at most
// one ".", optional exponent E or D; or &H / &O integers. Nothing when it holds anything else or
// when the number lies beyond the range of a double (then *outOfRange is set); never throws.
std::optional<double> parseNumberStrict(std::string_view text, bool* outOfRange = nullptr);

// The number a text begins with: blanks, tabs and line feeds anywhere are skipped; reading stops
// at the first character that cannot continue the number. 0 when there is none; beyond the range
// of a double, RuntimeError(Overflow).
double leadingNumber(std::string_view text);
// The same, with nothing in place of the error when the number lies beyond the range of a double.
std::optional<double> leadingNumberInRange(std::string_view text);

// The number a text begins with, read as the C library reads one but never by the locale:
// leading white space, optional sign, digits with at most one ".", optional exponent. 0 when
// the text does not start with a number; beyond the range of a double, infinity of its sign
// (too small gives 0). The file formats of the map and the device texts use this rule.
double leadingDecimal(std::string_view text);
// The same, but 0 where the number lies beyond the range of a double: never infinite or NaN.
double leadingFiniteDecimal(std::string_view text);

// The base-10 whole number a text begins with, after white space, with an optional sign,
// clamped to 32 bits; 0 when there is none.
std::int32_t leadingInteger(std::string_view text);

// The value with `decimals` digits after the point, "." as separator (printf's "%.*f").
std::string formatFixed(double value, int decimals);

// Rounding to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value);

// roundHalfEven into 32 bits; RuntimeError(Overflow) outside the range.
std::int32_t toInt32(double value);
std::int16_t toInt16(double value);

}  // namespace core
