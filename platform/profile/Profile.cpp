/*
 * Finds and changes single settings in INI text. Lookup and change both split the contents into
 * lines, parse each one and stop at the first key of the first matching section, so a change lands
 * on the line a lookup would read. The functions working on contents touch no file; the two taking
 * a path wrap them with reading, checks and an atomic replacement. Parsed pieces are views into
 * the contents, which must outlive them.
 */
#include "platform/profile/Profile.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/core/FileReplacement.h"
#include "platform/core/Utf8.h"

namespace profile {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Lines of a file's contents without their line ends; a text after the last line end is a line.
std::vector<std::string_view> splitLines(std::string_view contents) {
    // "a\n\nb" gives three lines, the middle one empty, while "a\n" gives one: the loop ends once
    // `start` reaches the end of the contents.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < contents.size()) {
        std::size_t end = contents.find('\n', start);
        std::size_t next = end == std::string_view::npos ? contents.size() : end + 1;
        if (end == std::string_view::npos) end = contents.size();
        std::string_view line = contents.substr(start, end - start);
        // One CR before the LF belongs to the line end; a CR elsewhere stays in the line, as
        // nothing splits there.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

enum class Kind { Other, Section, Key };

// Both views point into the parsed line. A Section leaves `value` empty, and Other leaves both
// empty.
struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;
};

Parsed parse(std::string_view line) {
    Parsed p;
    std::string_view t = trimBlanks(line);
    // Only a leading ";" makes a comment; one after a value stays part of that value.
    if (t.empty() || t.front() == ';') return p;
    if (t.front() == '[') {
        std::string_view inner = t.substr(1);
        std::size_t close = inner.find(']');
        // Text after the "]" is dropped, and without a "]" the rest of the line is the name: "[a]
        // x" and "[a" both name a.
        if (close != std::string_view::npos) inner = inner.substr(0, close);
        p.kind = Kind::Section;
        p.name = trimBlanks(inner);
        return p;
    }
    // The first "=" splits the line, so "a=b=c" is key a with value "b=c".
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = Kind::Key;
    p.name = trimBlanks(t.substr(0, eq));
    std::string_view v = trimBlanks(t.substr(eq + 1));
    // The length check keeps a lone quote from counting as both ends of a pair. Blanks inside the
    // quotes survive, since trimming came before.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    p.value = v;
    return p;
}

unsigned char foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Second byte of a UTF-8 Latin-1 capital (U+00C0..U+00DE, not U+00D7) to its small letter.
unsigned char foldLatin1Tail(unsigned char c) {
    // É is C3 89 and é is C3 A9, so adding 0x20 to the second byte folds it. 0x97 is the
    // multiplication sign, which has no small form.
    return (c >= 0x80 && c <= 0x9E && c != 0x97) ? static_cast<unsigned char>(c + 0x20) : c;
}

// A missing file or a folder gives false before anything is opened; links are followed.
bool readAll(const std::filesystem::path& file, std::string& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
    // Folding never changes the number of bytes, so names of different length cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        auto ca = static_cast<unsigned char>(a[k]);
        auto cb = static_cast<unsigned char>(b[k]);
        // After a shared lead byte C3 the next byte is folded by the Latin-1 rule and consumed
        // with it. Bytes of other multi-byte characters must match exactly, as foldAscii changes
        // only A to Z.
        if (ca == 0xC3 && cb == 0xC3 && k + 1 < a.size()) {
            ++k;
            if (foldLatin1Tail(static_cast<unsigned char>(a[k])) != foldLatin1Tail(static_cast<unsigned char>(b[k])))
                return false;
        } else if (foldAscii(ca) != foldAscii(cb)) {
            return false;
        }
    }
    return true;
}

std::string findValue(std::string_view contents, std::string_view section, std::string_view key, bool& found) {
    found = false;
    bool inSection = false;
    bool seenSection = false;
    for (std::string_view line : splitLines(contents)) {
        Parsed p = parse(line);
        if (p.kind == Kind::Section) {
            if (inSection) break;  // only the first section of that name counts
            if (!seenSection && sameName(p.name, section)) inSection = seenSection = true;
        } else if (p.kind == Kind::Key && inSection && sameName(p.name, key)) {
            found = true;
            return std::string(p.value);
        }
    }
    return std::string();
}

std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue,
                       std::size_t bufferSize, const std::filesystem::path& file) {
    // Without this return, `bufferSize` - 1 below would wrap round to a huge limit.
    if (bufferSize == 0) return std::string();
    std::string result;
    std::string contents;
    bool found = false;
    if (readAll(file, contents)) result = findValue(contents, section, key, found);
    // `found`, not an empty result, decides on the default, so a key present with no value stays
    // empty.
    if (!found) {
        std::size_t e = defaultValue.size();
        while (e > 0 && isBlank(defaultValue[e - 1])) --e;
        result.assign(defaultValue.substr(0, e));
    }
    // The limit counts characters and resize takes bytes; byteOffset converts between them. The
    // default is cut as well.
    result.resize(core::utf8::byteOffset(result, bufferSize - 1));
    return result;
}

std::string withValue(std::string_view contents, std::string_view section, std::string_view key,
                      std::string_view value) {
    std::vector<std::string_view> lines = splitLines(contents);
    const std::size_t none = static_cast<std::size_t>(-1);
    // `lastFilled` is the section's last line that is not blank, where a new key goes. With "[a]",
    // "x=1", "", "[b]" it ends at 1, so the key lands above the blank line separating the
    // sections.
    std::size_t header = none, keyLine = none, lastFilled = none;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Parsed p = parse(lines[i]);
        if (p.kind == Kind::Section) {
            if (header != none) break;
            if (sameName(p.name, section)) header = lastFilled = i;
        } else if (header != none) {
            if (!trimBlanks(lines[i]).empty()) lastFilled = i;
            if (p.kind == Kind::Key && sameName(p.name, key)) {
                keyLine = i;
                break;
            }
        }
    }

    // An existing line is replaced whole, so "Key = 1" set through key "key" to 2 becomes "key=2".
    std::string keyText(key);
    keyText += '=';
    keyText.append(value);
    std::string out;
    // The 8 covers the brackets and three line ends of a new section with its blank line.
    out.reserve(contents.size() + keyText.size() + section.size() + 8);
    auto put = [&out](std::string_view line) {
        out.append(line);
        out.append("\r\n");
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        put(i == keyLine ? std::string_view(keyText) : lines[i]);
        // When the section is missing, `lastFilled` is still `none` and nothing is inserted here;
        // the block below appends it.
        if (keyLine == none && i == lastFilled) put(keyText);
    }
    if (header == none) {
        // A blank line sets the new section off, unless the file is empty or already ends in one.
        if (!lines.empty() && !trimBlanks(lines.back()).empty()) put("");
        out += '[';
        out.append(section);
        out += "]\r\n";
        put(keyText);
    }
    return out;
}

bool writeString(std::string_view section, std::string_view key, std::string_view value,
                 const std::filesystem::path& file) {
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return false;
    // Section "a]b" would read back as "a", and key "a=b" set to c as key a with value "b=c".
    if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) return false;
    // Trimmed as parse does it, so leading blanks cannot hide a "[" or ";".
    std::string_view bareKey = trimBlanks(key);
    if (!bareKey.empty() && (bareKey.front() == '[' || bareKey.front() == ';')) return false;

    namespace fs = std::filesystem;
    std::error_code ec;
    // A linked settings file is written where the link points, and the link stays.
    fs::path target = file;
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        // canonical needs an existing target, so a dangling link ends in false.
        target = fs::canonical(file, ec);
        if (ec) return false;
    }
    std::string contents;
    bool existed = fs::exists(target, ec);
    // Going on with empty contents would replace all the settings of an unreadable file by this
    // one; only a missing file starts empty.
    if (existed && !readAll(target, contents)) return false;

    std::string updated = withValue(contents, section, key, value);
    // Written beside the file, synced and moved over it: a failed write never leaves half a file.
    if (!core::replaceFile(target, updated)) return false;
    return true;
}

}  // namespace profile
