/*
 * Formats numbers and text for a PDF file. NumToText rounds to an integer scaled by a power of ten
 * and writes its digits by hand, so no locale can change the point. Text goes from UTF-8 to
 * Windows-1252 one character at a time through NextWin1252, which ToWin1252 repeats over a whole
 * string. Input that cannot be written becomes "?" or a held value instead of an error.
 */
#include "pdf/PdfText.h"

#include "platform/core/Utf8.h"

#include <cmath>

namespace PdfText {

namespace {

constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

std::uint8_t fromCodePoint(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
    if (cp <= 0x9F) {
        // The five bytes without a character stand for the control codes of the same value.
        std::uint8_t b = static_cast<std::uint8_t>(cp);
        return core::utf8::windows1252High(b) == 0 ? b : '?';
    }
    // cp is above 0xFF here, so the unassigned bytes, for which the table gives 0, cannot match.
    for (int i = 0; i < 32; ++i)
        if (core::utf8::windows1252High(static_cast<unsigned char>(0x80 + i)) == cp) return static_cast<std::uint8_t>(0x80 + i);
    return '?';
}

}  // namespace

std::size_t NumToText(char* out, double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    // Far outside any page, values are held at a size whose digits still fit.
    constexpr double kLimit = 9.0e8;
    if (std::isnan(value)) value = 0;
    if (value > kLimit) value = kLimit;
    if (value < -kLimit) value = -kLimit;
    // With 3 decimals 1.5 becomes 1500 and 0.05 becomes 50. At the limit, 9e8 * 1e9 = 9e17 still
    // fits a long long.
    double scaled = std::nearbyint(value * kPow10[decimals]);  // default rounding: halves to even
    long long n = static_cast<long long>(scaled);
    char digits[24];
    int len = 0;
    // The sign is taken after rounding: -0.0004 with 3 decimals gives n = 0, written "0" and not
    // "-0".
    bool negative = n < 0;
    unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    do {
        digits[len++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (len <= decimals) digits[len++] = '0';  // at least one digit before the point
    // digits[] holds the number reversed; the first `decimals` of them are the fraction.
    int firstFraction = 0;
    while (firstFraction < decimals && digits[firstFraction] == '0') ++firstFraction;
    std::size_t o = 0;
    if (negative) out[o++] = '-';
    // For 0.05 digits[] is 0, 5, 0, 0 and firstFraction is 1: this writes "0", then the fraction
    // loop writes "05".
    for (int i = len - 1; i >= decimals; --i) out[o++] = digits[i];
    if (firstFraction < decimals) {
        out[o++] = '.';
        for (int i = decimals - 1; i >= firstFraction; --i) out[o++] = digits[i];
    }
    return o;
}

std::string NumToText(double value, int decimals) {
    char buf[32];
    return std::string(buf, NumToText(buf, value, decimals));
}

std::string EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
    return out;
}

std::uint8_t NextWin1252(std::string_view s, std::size_t& pos) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int extra;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        ++pos;
        return '?';
    }
    // The sequence is cut off by the end of the text. Only its first byte is passed, so the next
    // call starts at the byte after it.
    if (pos + static_cast<std::size_t>(extra) >= s.size()) {
        ++pos;
        return '?';
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned char d = static_cast<unsigned char>(s[pos + i]);
        if ((d & 0xC0) != 0x80) {
            ++pos;
            return '?';
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Moves past the whole sequence before the range test, so an overlong form, a surrogate or a
    // value above 0x10FFFF gives a single "?".
    pos += static_cast<std::size_t>(extra) + 1;
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return '?';
    return fromCodePoint(cp);
}

std::string ToWin1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) out += static_cast<char>(NextWin1252(utf8, pos));
    return out;
}

std::string ASCII85EncodeBuffer(const std::uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve(size / 4 * 5 + 7);
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        std::uint32_t v = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                          (std::uint32_t{data[i + 2]} << 8) | data[i + 3];
        if (v == 0) {
            out += 'z';
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(group, 5);
    }
    std::size_t rest = size - i;
    if (rest > 0) {
        std::uint32_t v = 0;
        // The last 1 to 3 bytes are filled up with zeros and only rest + 1 characters are kept:
        // the single byte 0x41 gives "5l". A short group of zeros stays "!" characters, as "z"
        // stands for four bytes.
        for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | (k < rest ? data[i + k] : 0u);
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(group, rest + 1);
    }
    out += "~>";
    return out;
}

}  // namespace PdfText
