#pragma once
// Number and text forms of the PDF writer's file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace PdfText {

// Rounded to `decimals` places (halves to the even digit), shortest form: no trailing zeros, no
// point for a whole number, "-" only before a value that is not zero after rounding.
// Writes at most 32 characters to `out` and returns their count.
std::size_t NumToText(char* out, double value, int decimals);
std::string NumToText(double value, int decimals);

// "\" -> "\\", "(" -> "\(", ")" -> "\)"; nothing else changes.
std::string EscapeText(std::string_view text);

// The Windows-1252 code of the UTF-8 character starting at `pos`, which moves past it; "?" (63) for
// a character without a code there and for every byte of a malformed sequence.
std::uint8_t NextWin1252(std::string_view utf8, std::size_t& pos);
std::string ToWin1252(std::string_view utf8);

// ASCII base-85 of the bytes, "z" for a whole zero group, ended by "~>", no line breaks.
std::string ASCII85EncodeBuffer(const std::uint8_t* data, std::size_t size);

}  // namespace PdfText
