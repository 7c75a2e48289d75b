#pragma once
// The command line of RAPIFileCopy (RAPIFileCopy.cpp): the switches skipped, each path read into
// a local path with every component a plain name, and the size limit of its switch "/m=N".
// Reads no file but the device folder's check.
// Also the program's exit statuses and the texts of its reasons that its callers tell apart.
//
//     const std::vector<std::string> paths = copycmd::Paths(argc, argv);
//     if (paths.size() != 2) usage();
//     if (!copycmd::Resolve(paths[0], true, deviceFolder, source, mask, why)) fail(why);
//     std::string file, why;
//     if (copycmd::ReadSkipped(stderrLine, file, why)) name(file, why);
//
// A name in a line of the program is written with EscapeName, so that no name of the card can
// end a line or make up one of its own.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/PlainName.h"

namespace copycmd {

// Exit statuses: every match copied; a failure; a bad command line; the regular files copied and
// each match that is no regular file of its folder (a link, a FIFO, a device) skipped and named.
inline constexpr int kCopied = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kSkipped = 3;

// Each line on standard error starts with kPrefix; these reasons follow it.
inline constexpr std::string_view kPrefix = "RAPIFileCopy: ";
inline constexpr std::string_view kNoMatch = "nessun file corrisponde a ";
inline constexpr std::string_view kNoFolder = "cartella di origine inesistente: ";
inline constexpr std::string_view kSkippedLine = "saltato: ";
inline constexpr std::string_view kNoCard = "scheda non presente nel dispositivo: ";

// The reasons of a skipped line: a link, an entry that is no regular file, a linked folder, and
// a file over the limit of the switch kLimitSwitch (TooLargeReason).
inline constexpr std::string_view kLinkReason = "collegamento, non seguito";
inline constexpr std::string_view kNotRegularReason = "non \xC3\xA8 un file regolare";
inline constexpr std::string_view kLinkedFolderReason = "cartella collegata o non valida, non seguita";

// "/m=N": a source file larger than N bytes is left where it is, unread, and named.
inline constexpr std::string_view kLimitSwitch = "/m=";
inline std::string LimitSwitch(std::uint64_t bytes) { return std::string(kLimitSwitch) + std::to_string(bytes); }

// Whole megabytes, rounded up: "33 MB".
inline std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes / (1u << 20) + (bytes % (1u << 20) != 0)) + " MB"; }
// "file di 1024 MB, oltre il limite di 32 MB"
inline std::string TooLargeReason(std::uint64_t size, std::uint64_t limit) {
    return "file di " + Megabytes(size) + ", oltre il limite di " + Megabytes(limit);
}

// A name as the program writes it: each control character (below 0x20, and 0x7F) and "%" as
// "%" and two upper-case hex digits; every other byte as it is.
inline std::string EscapeName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '%') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}
// The name EscapeName wrote; false for a text it could not have written (a raw control
// character, a "%" without two upper-case hex digits, an escape of a byte it keeps as it is).
inline bool UnescapeName(std::string_view text, std::string& name) {
    const auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    name.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return false;
        if (text[i] != '%') {
            name += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int h = hex(text[i + 1]), l = hex(text[i + 2]);
        if (h < 0 || l < 0) return false;
        const auto c = static_cast<unsigned char>(h * 16 + l);
        if (c >= 0x20 && c != 0x7F && c != '%') return false;
        name += static_cast<char>(c);
        i += 2;
    }
    return true;
}

// The longest file name the station's and the card's file systems take, in bytes.
inline constexpr std::size_t kNameMax = 255;

// The name a copy is written under before it is renamed to `name`: "." + name + ".copia"; for a
// name too long for that, its start (cut where a character begins) + "~" + a hash of the whole
// name + ".copia", within kNameMax bytes. The same name always gets the same temporary name (the
// leftover of a killed copy is replaced by the next), two long names sharing their start two.
inline std::string TempName(std::string_view name) {
    static constexpr std::string_view kTail = ".copia";
    if (1 + name.size() + kTail.size() <= kNameMax) return "." + std::string(name) + std::string(kTail);
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digits(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) digits[static_cast<std::size_t>(i)] = kHex[hash & 15];
    std::size_t cut = kNameMax - 1 - 1 - digits.size() - kTail.size();
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return "." + std::string(name.substr(0, cut)) + "~" + digits + std::string(kTail);
}

// Whether a reason is one the program gives for a skipped source.
inline bool IsSkipReason(std::string_view why) {
    if (why == kLinkReason || why == kNotRegularReason || why == kLinkedFolderReason) return true;
    // TooLargeReason: "file di " N " MB, oltre il limite di " M " MB", N and M plain digits.
    const auto number = [&](std::string_view& rest) {
        std::size_t n = 0;
        while (n < rest.size() && n < 20 && rest[n] >= '0' && rest[n] <= '9') ++n;
        if (n == 0 || (n > 1 && rest[0] == '0')) return false;
        rest.remove_prefix(n);
        return true;
    };
    const auto literal = [&](std::string_view& rest, std::string_view text) {
        if (rest.substr(0, text.size()) != text) return false;
        rest.remove_prefix(text.size());
        return true;
    };
    std::string_view rest = why;
    return literal(rest, "file di ") && number(rest) && literal(rest, " MB, oltre il limite di ") && number(rest) &&
           literal(rest, " MB") && rest.empty();
}

// The line naming a skipped source: kPrefix + kSkippedLine + the path written with EscapeName +
// " (" + why + ")". `why` is one of the reasons above.
inline std::string SkippedLine(const std::string& path, std::string_view why) {
    return std::string(kPrefix) + std::string(kSkippedLine) + EscapeName(path) + " (" + std::string(why) + ")";
}
// The path and the reason of a line SkippedLine wrote; false for any other line. The reason is
// after the last " (", since none of the reasons holds one.
inline bool ReadSkipped(const std::string& line, std::string& path, std::string& why) {
    const std::string head = std::string(kPrefix) + std::string(kSkippedLine);
    const std::size_t open = line.rfind(" (");
    if (line.rfind(head, 0) != 0 || open == std::string::npos || open < head.size() || line.back() != ')') return false;
    std::string name;
    const std::string reason = line.substr(open + 2, line.size() - open - 3);
    if (!IsSkipReason(reason) || !UnescapeName(std::string_view(line).substr(head.size(), open - head.size()), name))
        return false;
    path = std::move(name);
    why = reason;
    return true;
}

// Whether a line of the program's standard error gives this reason.
inline bool HasReason(const std::string& line, std::string_view reason) {
    return line.size() >= kPrefix.size() + reason.size() && line.compare(0, kPrefix.size(), kPrefix) == 0 &&
           line.compare(kPrefix.size(), reason.size(), reason) == 0;
}

// The arguments after the program's name that are not the switches /d, /q or /s=N.
inline std::vector<std::string> Paths(int argc, const char* const* argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "/d" || a == "/q" || a.rfind("/s=", 0) == 0 || a.rfind(kLimitSwitch, 0) == 0) continue;
        paths.push_back(a);
    }
    return paths;
}

// The limit of the last kLimitSwitch among the arguments, 0 for none; false for one that is not
// a decimal number of bytes above 0.
inline bool ReadLimit(int argc, const char* const* argv, std::uint64_t& limit) {
    limit = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.substr(0, kLimitSwitch.size()) != kLimitSwitch) continue;
        const std::string_view digits = a.substr(kLimitSwitch.size());
        std::uint64_t n = 0;
        if (digits.empty() || digits.size() > 19) return false;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (n == 0) return false;
        limit = n;
    }
    return true;
}

inline bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A resolved path: a folder taken as it is (the device's card folder, or "/") and the plain names
// below it. On the device the names below the card folder are the card's own entries, which the
// program walks without following a link.
struct Location {
    std::filesystem::path base;
    std::vector<std::string> names;
    bool onDevice = false;
    std::filesystem::path path() const {
        std::filesystem::path p = base;
        for (const auto& n : names) p /= n;
        return p;
    }
};

// The local path of a source or target; false with the reason when a component is not plain.
// A path starting with "\" is under the device folder, which `device` gives (asked only then);
// its first component is the card folder. With `maskAllowed`, a last component holding "*" or
// "?" goes to `mask`.
inline bool Resolve(const std::string& text, bool maskAllowed, const std::function<std::string()>& device,
                    Location& out, std::string& mask, std::string& reason) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    if (maskAllowed && !parts.empty() && HasWildcard(parts.back())) {
        mask = parts.back();
        parts.pop_back();
    }
    for (const auto& p : parts)
        if (!core::IsPlainName(p)) {
            reason = "componente non valido nel percorso: " + text;
            return false;
        }
    if (!text.empty() && text[0] == '\\') {
        const std::string folder = device();
        if (folder.empty()) {
            reason = "cartella del dispositivo non impostata";
            return false;
        }
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            reason = "dispositivo non collegato: " + folder;
            return false;
        }
        out.base = folder;
        out.onDevice = true;
        if (!parts.empty()) {
            out.base /= parts.front();
            parts.erase(parts.begin());
        }
    } else if (!text.empty() && text[0] == '/') {
        out.base = "/";
    } else {
        reason = "percorso non assoluto: " + text;
        return false;
    }
    out.names = parts;
    return true;
}

inline bool Resolve(const std::string& text, bool maskAllowed, const std::function<std::string()>& device,
                    std::filesystem::path& out, std::string& mask, std::string& reason) {
    Location at;
    if (!Resolve(text, maskAllowed, device, at, mask, reason)) return false;
    out = at.path();
    return true;
}

}  // namespace copycmd
