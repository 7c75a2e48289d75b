#include "standin/TextFunctions.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace standin::text {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the character at `at`: a lead byte with the continuation bytes after it, else one byte.
std::size_t characterAt(std::string_view s, std::size_t at) {
    std::size_t end = at + 1;
    if (static_cast<unsigned char>(s[at]) >= 0xC0)
        while (end < s.size() && continuation(s[end])) ++end;
    return end - at;
}

// Calls `found(start)` for each occurrence of `p` (not empty) in `s` from the left, in time that
// grows with their lengths' sum (Knuth-Morris-Pratt); `found` false ends the search. After an
// occurrence the search goes on inside it (`overlapping`) or after it.
template <class Found>
void occurrences(std::string_view s, std::string_view p, bool overlapping, Found found) {
    std::vector<std::uint32_t> border(p.size(), 0);
    for (std::size_t i = 1, k = 0; i < p.size(); ++i) {
        while (k > 0 && p[i] != p[k]) k = border[k - 1];
        if (p[i] == p[k]) ++k;
        border[i] = static_cast<std::uint32_t>(k);
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        while (k > 0 && s[i] != p[k]) k = border[k - 1];
        if (s[i] == p[k]) ++k;
        if (k == p.size()) {
            if (!found(i + 1 - p.size())) return;
            k = overlapping ? border[k - 1] : 0;
        }
    }
}

}  // namespace

std::size_t instr(std::string_view hay, std::string_view needle, bool characters) {
    if (needle.empty()) return 1;
    std::size_t at = std::string_view::npos;
    occurrences(hay, needle, true, [&](std::size_t start) {
        if (characters && start > 0 && continuation(hay[start])) return true;
        at = start;
        return false;
    });
    if (at == std::string_view::npos) return 0;
    if (!characters || at == 0) return at + 1;
    std::size_t steps = 1;
    for (std::size_t i = 1; i <= at; ++i) steps += continuation(hay[i]) ? 0 : 1;
    return steps;
}

std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); at += characterAt(text, at)) ++n;
    return n;
}

std::optional<std::string> replaceAll(std::string_view hay, std::string_view needle, std::string_view with,
                                      std::size_t maxBytes) {
    if (needle.empty()) {
        if (hay.size() > maxBytes) return std::nullopt;
        return std::string(hay);
    }
    std::uint64_t count = 0;
    occurrences(hay, needle, false, [&](std::size_t) { return ++count, true; });
    const std::uint64_t size = hay.size() - count * needle.size() + count * with.size();
    if (size > maxBytes) return std::nullopt;
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    std::size_t copied = 0;
    occurrences(hay, needle, false, [&](std::size_t start) {
        out.append(hay.substr(copied, start - copied));
        out.append(with);
        copied = start + needle.size();
        return true;
    });
    out.append(hay.substr(copied));
    return out;
}

std::optional<std::string_view> trimCharacters(std::string_view text, std::string_view chars, bool left, bool right) {
    // The list's characters, each with its first place in the list; and their lengths.
    std::unordered_map<std::string_view, std::size_t> first;
    std::vector<std::size_t> lengths;
    chars = chars.substr(0, chars.find('\0'));
    for (std::size_t at = 0; at < chars.size();) {
        const std::size_t n = characterAt(chars, at);
        first.emplace(chars.substr(at, n), first.size());
        lengths.push_back(n);
        at += n;
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    if (static_cast<std::uint64_t>(text.size()) * lengths.size() > kMatchWork) return std::nullopt;
    std::size_t begin = 0, end = text.size();
    // The length of the list's first character that `text` holds at `begin` (or ends with at
    // `end`), or 0: as SQLite compares them, one by one in the list's order.
    auto match = [&](bool atEnd) {
        std::size_t best = first.size(), length = 0;
        for (std::size_t n : lengths) {
            if (n > end - begin) break;
            auto it = first.find(text.substr(atEnd ? end - n : begin, n));
            if (it != first.end() && it->second < best) best = it->second, length = n;
        }
        return length;
    };
    if (left)
        for (std::size_t n; begin < end && (n = match(false)) > 0;) begin += n;
    if (right)
        for (std::size_t n; end > begin && (n = match(true)) > 0;) end -= n;
    return text.substr(begin, end - begin);
}

std::optional<std::string> likeAsGlob(std::string_view pattern, std::optional<std::string_view> escape) {
    std::string glob;
    glob.reserve(pattern.size());
    auto literal = [&glob](std::string_view c) {
        if (c == "*" || c == "?" || c == "[") glob += "[" + std::string(c) + "]";
        else glob += c;
    };
    for (std::size_t at = 0; at < pattern.size();) {
        std::size_t n = characterAt(pattern, at);
        const std::string_view c = pattern.substr(at, n);
        at += n;
        // As SQLite reads a LIKE pattern: an escape character that is "%" or "_" is no wildcard.
        if (escape && c == *escape) {
            if (at >= pattern.size()) return std::nullopt;
            n = characterAt(pattern, at);
            literal(pattern.substr(at, n));
            at += n;
        } else if (c == "%") {
            glob += '*';
        } else if (c == "_") {
            glob += '?';
        } else {
            literal(c);
        }
    }
    return glob;
}

std::optional<std::uint64_t> printfWidths(std::string_view format) {
    constexpr std::uint64_t kHuge = std::uint64_t(1) << 40;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // Flags, width, precision and size up to the conversion character (or a second "%").
        for (++i; i < format.size(); ++i) {
            const char c = format[i];
            if (c == '*') return std::nullopt;
            if (c >= '0' && c <= '9') {
                std::uint64_t n = 0;
                for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
                    n = std::min(kHuge, n * 10 + std::uint64_t(format[i] - '0'));
                total = std::min(kHuge, total + n);
                --i;
                continue;
            }
            if (c != '-' && c != '+' && c != ' ' && c != '#' && c != '!' && c != ',' && c != '.' && c != 'l') break;
        }
    }
    return total;
}

}  // namespace standin::text
