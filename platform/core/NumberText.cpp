/*
 * Turns numbers into text and text into numbers with std::to_chars and std::from_chars, so the
 * locale's decimal separator plays no part. Two kinds of reader stand side by side. scanNumber,
 * which knows &H, &O and the exponent letter D, serves parseNumberStrict, leadingNumber and
 * leadingNumberInRange, which differ in how they treat blanks, leftover characters and overflow.
 * leadingDecimal and leadingInteger walk the text themselves, skip white space only at its start,
 * and go to infinity or clamp instead of throwing. The integer conversions at the end throw
 * RuntimeError when the rounded value does not fit.
 */
#include "platform/core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <limits>

#include "platform/core/RuntimeError.h"

namespace core {

std::string formatNumber(std::int64_t value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Built from the scientific text: its digits without the point and without trailing zeros, and its
// exponent, decide the layout. 1234.5 gives digits 12345 and exponent 3, so four digits stand
// before the point; 1500 gives digits 15 and exponent 3, so two zeros are appended.
std::string formatNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // Also catches negative zero, which would otherwise come out with a sign.
    if (value == 0) return "0";

    // 15 significant digits in scientific form: d.ddddddddddddddde±x
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string sci(buf, r.ptr);
    bool negative = sci[0] == '-';
    std::size_t pos = negative ? 1 : 0;
    std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < ePos; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    int exponent = std::atoi(sci.c_str() + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    // The exponent is read after rounding to 15 digits, so 999999999999999.9 becomes 1E+15 here
    // and not a number of 16 digits.
    if (exponent >= 15 || exponent < -15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        int a = std::abs(exponent);
        if (a < 10) out += '0';
        out += std::to_string(a);
        return out;
    }
    // 0.05 has digits 5 and exponent -2, so one zero goes in after the point: .05.
    if (exponent < 0) {
        out += '.';
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, intDigits);
        out += '.';
        out.append(digits, intDigits);
    }
    return out;
}

namespace {

// Radix integers after &H / &O: up to 16 bits they are signed 16-bit, up to 32 bits signed 32-bit.
double radixValue(std::uint64_t v, int bits) {
    // The width comes from the digits written, not from the value: &HFFFF is 16 bits and gives -1,
    // while &H0FFFF is 20 bits and gives 65535.
    if (bits <= 16 && v <= 0xFFFF) return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
    if (v <= 0xFFFFFFFFull) return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    return static_cast<double>(v);
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than either radix, so a scan stops at this character.
    return 99;
}

struct Scan {
    double value = 0;
    std::size_t consumed = 0;  // characters of the cleaned text that formed the number
    bool any = false;          // at least one digit read
    bool outOfRange = false;   // the digits name a number beyond the range of a double
};

// Decimal text of digits, sign, '.' and exponent into `out`; strtod would follow LC_NUMERIC.
void parseDecimal(const std::string& t, Scan& out) {
    double v = 0;
    const char* b = t.data();
    const char* end = t.data() + t.size();
    bool negative = false;
    // from_chars takes no plus sign, so the sign is read here and applied at the end.
    if (b != end && (*b == '+' || *b == '-')) negative = *b++ == '-';
    auto r = std::from_chars(b, end, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small underflows to 0; too large is out of range.
        std::size_t e = t.find('e');
        // from_chars leaves v alone on a range error and does not say which end was passed; a
        // negative exponent, as in 1e-400, is taken as too small.
        if (e != std::string::npos && t.find('-', e) == e + 1) v = 0.0;
        else out.outOfRange = true;
    }
    out.value = negative ? -v : v;
}

// Reads a number at the start of a text without blanks.
Scan scanNumber(std::string_view s) {
    Scan out;
    std::size_t i = 0;
    if (s.size() >= 2 && s[0] == '&') {
        int radix = 0;
        char k = s[1];
        if (k == 'H' || k == 'h') radix = 16;
        else if (k == 'O' || k == 'o') radix = 8;
        if (radix) {
            i = 2;
            std::uint64_t v = 0;
            std::size_t start = i;
            // The test on v ends the loop once it has passed 32 bits, so the 64-bit value cannot
            // overflow. A tenth digit after &H100000000 stays unread, and parseNumberStrict then
            // refuses the text.
            while (i < s.size() && digitValue(s[i]) < radix && v <= 0xFFFFFFFFull) {
                v = v * radix + digitValue(s[i]);
                ++i;
            }
            if (i > start) {
                int bits = radix == 16 ? static_cast<int>(i - start) * 4 : static_cast<int>(i - start) * 3;
                out.value = radixValue(v, bits);
                out.any = true;
            }
            out.consumed = i;
            return out;
        }
    }
    std::string text;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) text.push_back(s[i++]);
    bool dot = false;
    while (i < s.size()) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            text.push_back(c);
            out.any = true;
        } else if (c == '.' && !dot) {
            dot = true;
            text.push_back(c);
        } else {
            break;
        }
        ++i;
    }
    if (out.any && i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp.push_back(s[j++]);
        std::size_t digitsStart = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') exp.push_back(s[j++]);
        // An exponent letter without digits is not part of the number: for 12E the scan consumes
        // two characters and the value is 12.
        if (j > digitsStart) {
            text += exp;
            i = j;
        }
    }
    out.consumed = i;
    if (out.any) parseDecimal(text, out);
    return out;
}

std::string withoutBlanks(std::string_view s) {
    std::string t;
    t.reserve(s.size());
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n') t.push_back(c);
    return t;
}

}  // namespace

std::optional<double> parseNumberStrict(std::string_view text, bool* outOfRange) {
    if (outOfRange) *outOfRange = false;
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return std::nullopt;
    std::size_t e = text.find_last_not_of(" \t");
    std::string_view core = text.substr(b, e - b + 1);
    Scan sc = scanNumber(core);
    // Anything left after the number refuses the whole text: in 12abc the scan stops after two
    // characters of five.
    if (!sc.any || sc.consumed != core.size()) return std::nullopt;
    if (sc.outOfRange) {
        if (outOfRange) *outOfRange = true;
        return std::nullopt;
    }
    return sc.value;
}

double leadingNumber(std::string_view text) {
    // Blanks go before the scan, so "1 234" reads as 1234.
    std::string t = withoutBlanks(text);
    Scan sc = scanNumber(t);
    if (sc.outOfRange) throw RuntimeError(ErrorCode::Overflow);
    return sc.any ? sc.value : 0.0;
}

std::optional<double> leadingNumberInRange(std::string_view text) {
    const std::string t = withoutBlanks(text);
    const Scan sc = scanNumber(t);
    if (sc.outOfRange) return std::nullopt;
    return sc.any ? sc.value : 0.0;
}

namespace {
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
std::size_t skipCSpace(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isCSpace(t[i])) ++i;
    return i;
}
}  // namespace

double leadingDecimal(std::string_view text) {
    std::size_t i = skipCSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The longest prefix of the form digits [. digits] [e [sign] digits].
    std::size_t start = i;
    bool digits = false;
    while (i < text.size() && isDigit(text[i])) ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, digits = true;
    }
    // A sign or a point alone is no number, so from_chars is not reached without a digit.
    if (!digits) return 0;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // k looks ahead while end stays before the e, so 12e+ still reads as 12.
        std::size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && isDigit(text[k])) {
            while (k < text.size() && isDigit(text[k])) ++k;
            end = k;
        }
    }
    double v = 0;
    auto r = std::from_chars(text.data() + start, text.data() + end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small gives 0, as the C conversion does.
        std::string_view number = text.substr(start, end - start);
        auto e = number.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        v = tiny ? 0.0 : HUGE_VAL;
    }
    return negative ? -v : v;
}

double leadingFiniteDecimal(std::string_view text) {
    double v = leadingDecimal(text);
    return std::isfinite(v) ? v : 0.0;
}

std::int32_t leadingInteger(std::string_view text) {
    std::size_t i = skipCSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping at each digit keeps value far below the 64-bit limit however long the text is.
        // The negative limit is one larger, so -2147483648 is reached exactly.
        if (value > limit) value = limit;  // clamp as a 32-bit long conversion does
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::string formatFixed(double value, int decimals) {
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars fails when the text does not fit the buffer.
    if (r.ec != std::errc()) return "0";
    return std::string(buffer, r.ptr);
}

double roundHalfEven(double value) {
    return std::nearbyint(value);  // the default rounding mode rounds halves to even
}

std::int32_t toInt32(double value) {
    double r = roundHalfEven(value);
    // Written as a negated range test so that NaN, for which both comparisons are false, also
    // throws.
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        throw RuntimeError(ErrorCode::Overflow);
    return static_cast<std::int32_t>(r);
}

std::int16_t toInt16(double value) {
    double r = roundHalfEven(value);
    // The range is tested after rounding: 32767.4 passes as 32767, while 32767.5 rounds to 32768
    // and throws.
    if (!(r >= std::numeric_limits<std::int16_t>::min() && r <= std::numeric_limits<std::int16_t>::max()))
        throw RuntimeError(ErrorCode::Overflow);
    return static_cast<std::int16_t>(r);
}

}  // namespace core
