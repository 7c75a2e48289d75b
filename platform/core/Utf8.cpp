/*
 * Counts, cuts and searches UTF-8 texts by character, and converts between UTF-8, UTF-16 and
 * Windows-1252. The character functions rest on one rule: a byte that is not a continuation byte
 * starts a character. byteOffset() turns a character index into a byte offset by that rule, and
 * mid, left, right and find build on it. None of them checks that its input is well formed;
 * isValid() is a separate test. Both conversions into UTF-8 write their characters through
 * appendUtf8().
 */
#include "platform/core/Utf8.h"

namespace core::utf8 {

std::size_t length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += !isContinuation(c);
    return n;
}

// Counts index down at each starting byte, so the cost grows with the offset. In the bytes 61 C3
// A9 62, index 2 passes 61 and C3, skips A9 and stops at offset 3.
std::size_t byteOffset(std::string_view s, std::size_t index) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (!isContinuation(static_cast<unsigned char>(s[i]))) {
            if (index == 0) return i;
            --index;
        }
        ++i;
    }
    return s.size();
}

std::string mid(std::string_view s, std::size_t start, std::size_t count) {
    // Position 0 is taken as 1; otherwise start - 1 would wrap round to the largest size_t.
    if (start == 0) start = 1;
    std::size_t from = byteOffset(s, start - 1);
    std::string_view rest = s.substr(from);
    if (count == std::string_view::npos) return std::string(rest);
    // A count beyond the end takes all of rest, since byteOffset() then gives its size.
    return std::string(rest.substr(0, byteOffset(rest, count)));
}

std::string left(std::string_view s, std::size_t count) {
    return std::string(s.substr(0, byteOffset(s, count)));
}

std::string right(std::string_view s, std::size_t count) {
    std::size_t len = length(s);
    // Also keeps len - count from wrapping below zero.
    if (count >= len) return std::string(s);
    return std::string(s.substr(byteOffset(s, len - count)));
}

std::string trimLeft(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string trimRight(std::string_view s) {
    std::size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string trim(std::string_view s) { return trimLeft(trimRight(s)); }

std::size_t find(std::string_view s, std::string_view what, std::size_t start) {
    if (start == 0) start = 1;
    std::size_t from = byteOffset(s, start - 1);
    if (from > s.size()) return 0;
    // The search goes by bytes. In well-formed texts a non-empty match still begins at a
    // character, because a starting byte never equals a continuation byte.
    std::size_t at = s.find(what, from);
    if (at == std::string_view::npos) return 0;
    return length(s.substr(0, at)) + 1;
}

// The lead byte tells how many continuation bytes follow. If it is no lead byte, or one of them is
// missing, U+FFFD is written and decoding resumes at the very next byte: E2 82 41 gives U+FFFD
// twice, then "A".
std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        std::size_t extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(u'\uFFFD'); ++i; continue; }
        bool ok = true;
        for (std::size_t k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || !isContinuation(static_cast<unsigned char>(s[i + k]))) { ok = false; break; }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) { out.push_back(u'\uFFFD'); ++i; continue; }
        i += extra + 1;
        if (cp >= 0x10000) {
            // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D
            // and lower ten bits 0x200 give D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

namespace {
// Each continuation byte takes six bits and the lead byte the rest: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

std::string fromUtf16(std::u16string_view s, char32_t unpaired) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // Only a high surrogate directly followed by a low one makes a pair, and ++i then steps
        // over the second half. Any other surrogate falls to the next branch.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = unpaired;
        }
        appendUtf8(out, cp);
    }
    return out;
}

namespace {

// Code points of Windows-1252 bytes 0x80 to 0x9F; 0 where the byte has no character.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

bool isValid(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        char32_t cp, lowest;
        // C0 and C1 could only start overlong forms, and bytes from F5 up would lead past
        // U+10FFFF, so these ranges leave them out.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F, lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F, lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07, lowest = 0x10000;
        } else {
            return false;
        }
        // i is below n here, so the subtraction cannot wrap, and the reads of p[i + k] stay inside
        // the text.
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Catches overlong forms that the lead byte alone does not show: E0 80 AF decodes to 0x2F,
        // below 0x800.
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

char32_t windows1252High(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : 0; }

std::string fromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const char32_t high = windows1252High(c);
        // Without a table entry the byte's own value is the code point: E9 gives U+00E9, and 81
        // gives U+0081.
        appendUtf8(out, high ? high : char32_t(c));
    }
    return out;
}

}  // namespace core::utf8
