#pragma once
// Character-wise operations on UTF-8 texts. Positions and lengths count characters
// (code points), never bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace core::utf8 {

inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Number of characters in the text.
std::size_t length(std::string_view s);

// Byte offset of the character with 0-based index `index`; the text's size when past the end.
std::size_t byteOffset(std::string_view s, std::size_t index);

// Up to `count` characters from the 1-based position `start` (a start past the end gives "").
std::string mid(std::string_view s, std::size_t start, std::size_t count = std::string_view::npos);
std::string left(std::string_view s, std::size_t count);
std::string right(std::string_view s, std::size_t count);

// Blanks (U+0020 only) removed at both ends, at the start, at the end.
std::string trim(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);

// 1-based character position of the first occurrence of `what` at or after character `start`, 0 when none.
std::size_t find(std::string_view s, std::string_view what, std::size_t start = 1);

std::u16string toUtf16(std::string_view s);
// An unpaired surrogate becomes `unpaired` (U+FFFD unless asked otherwise).
std::string fromUtf16(std::u16string_view s, char32_t unpaired = 0xFFFD);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValid(std::string_view bytes);

// The character of a Windows-1252 byte 0x80-0x9F; 0 for the five bytes without one.
char32_t windows1252High(unsigned char byte);

// Each byte read as its Windows-1252 character, written in UTF-8 (the five bytes without a
// character there stand for the control codes of the same value).
std::string fromWindows1252(std::string_view bytes);

}  // namespace core::utf8
