#pragma once
// Private profile (INI) files with the rules of the Windows profile functions:
//  - a "[section]" line opens a section; "key=value" lines follow; lines before the first section,
//    lines starting with ";" and lines without "=" hold no key;
//  - section and key names are matched without regard to case (ASCII and Latin-1 letters) and
//    with blanks and tabs around them ignored;
//  - a value loses the blanks and tabs around it, then one pair of matching double or single
//    quotes around it;
//  - the first section of a name and the first key of a name in it win;
//  - files are UTF-8; readers accept CR LF and LF, writers end every line with CR LF.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace profile {

// The value of `key` in `section` of `file`, or `defaultValue` (without its trailing blanks) when
// the file, the section or the key is missing or the file cannot be read. A present key with an
// empty value gives the empty text. The result is cut to `bufferSize` - 1 characters, as the
// profile read cuts what does not fit its buffer (and the terminating NUL); a size of 0 gives "".
std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue,
                       std::size_t bufferSize, const std::filesystem::path& file);

// The same lookup on a file's contents; `found` tells whether the key was there.
std::string findValue(std::string_view contents, std::string_view section, std::string_view key, bool& found);

// Sets `key` in `section` of `file` to `value`, creating the file, the section (at the end of the
// file) or the key (after the last line of its section) when missing; an existing key line is
// replaced and every other line is kept as it was. Returns false, leaving the file unchanged,
// when the file cannot be read or written, or when the names or the value could not be read back
// as written and would change other settings: a line break anywhere, a "]" in the section name,
// a "=" in the key name or a key name starting with "[" or ";".
bool writeString(std::string_view section, std::string_view key, std::string_view value,
                 const std::filesystem::path& file);

// The same change on a file's contents (no checks on the names); the result has CR LF line ends.
std::string withValue(std::string_view contents, std::string_view section, std::string_view key,
                      std::string_view value);

// Section and key names compare equal without regard to case.
bool sameName(std::string_view a, std::string_view b);

}  // namespace profile
