#pragma once
// The work of SQLite's text functions whose own forms can run for the product of their
// arguments' lengths inside one call (replace, instr, trim with a character list, LIKE, GLOB),
// done here in work that grows with their sum, and the check of a printf format's widths. Database registers its functions on these in
// place of SQLite's, so no single call outlasts the request's time limit. Plain functions, so
// they can be tested and fuzzed:
//
//   auto out = standin::text::replaceAll("a.b.c", ".", "::", 1 << 20);   // "a::b::c"
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin::text {

// SQLite's instr: the place (from 1) of the first occurrence of `needle` in `hay`, 0 for none,
// 1 for an empty needle. For `characters` (texts, not blobs) it counts and looks at characters
// as SQLite steps through them: from a byte to the next that is not a UTF-8 continuation byte.
std::size_t instr(std::string_view hay, std::string_view needle, bool characters);

// The number of characters of `text` as SQLite counts them (a byte from 0xC0 up with the
// continuation bytes after it, any other byte alone).
std::size_t characterCount(std::string_view text);

// `hay` with every occurrence of `needle`, from the left and not overlapping, replaced by `with`;
// nothing when the result would be longer than `maxBytes`. An empty needle changes nothing.
std::optional<std::string> replaceAll(std::string_view hay, std::string_view needle, std::string_view with,
                                      std::size_t maxBytes);

// `text` without the characters of `chars` (up to a NUL) at its start (`left`) and end
// (`right`), taken as SQLite takes them; nothing when the work would pass kMatchWork (only a
// list of ill-formed characters of many lengths comes near it).
std::optional<std::string_view> trimCharacters(std::string_view text, std::string_view chars, bool left, bool right);

// A LIKE pattern (case-sensitive, `escape` its optional escape character) as the GLOB pattern
// that matches the same texts; nothing when it matches no text (an escape character at its end).
std::optional<std::string> likeAsGlob(std::string_view pattern, std::optional<std::string_view> escape);

// The widths and precisions a printf format asks for, added up; nothing when one of them is
// to come from an argument ("*"). SQLite's printf works for every unit of them, whatever the
// bound of its answer.
std::optional<std::uint64_t> printfWidths(std::string_view format);

// A pattern match's work grows with the text's length times the pattern's: past this product
// a match is refused.
constexpr std::uint64_t kMatchWork = 20000000;

}  // namespace standin::text
