/*
 * Reads and writes decimal numbers without regard to the process locale, using from_chars and
 * to_chars. Both readers skip blanks and tabs, take an optional sign themselves, use the longest
 * number they find and ignore what follows it.
 */
#include "handheld/devices/DecimalText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace devices::decimal {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    return i;
}
}  // namespace

double leading(std::string_view text) {
    std::size_t i = skipBlanks(text);
    bool negative = false;
    // The sign is taken here because from_chars does not accept a leading "+".
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t start = i, digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    // Digits on either side of the point will do, so ".5" is a number, but a lone "." or sign
    // gives 0.
    if (digits == 0) return 0;
    std::size_t end = i;
    // The exponent counts only when a digit follows it: "12e" and "12e+" read as 12, "12e2" as
    // 1200.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            end = j;
        }
    }
    double value = 0;
    auto res = std::from_chars(text.data() + start, text.data() + end, value, std::chars_format::general);
    // A number out of double's range gives 0, not the nearest limit.
    if (res.ec != std::errc() || !std::isfinite(value)) return 0;
    return negative ? -value : value;
}

std::int32_t leadingInteger(std::string_view text) {
    std::size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    // One more than the largest 32-bit value, so that "-2147483648" comes through exactly.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    while (i < text.size() && isDigit(text[i])) {
        value = value * 10 + (text[i++] - '0');
        // Holding the value at the limit after each digit keeps the 64-bit product from
        // overflowing, however many digits follow.
        if (value > limit) value = limit;
    }
    if (negative) value = -value;
    // Only the positive side needs this: 2147483648 becomes 2147483647, while its negative already
    // fits.
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::string fixed(double value, int decimals) {
    // The largest double has 309 digits before the point, which leaves room for dozens of
    // decimals. A text that does not fit gives "0".
    char buffer[400];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return "0";
    return std::string(buffer, res.ptr);
}

}  // namespace devices::decimal
