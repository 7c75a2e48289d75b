#pragma once
// The command line of RAPIFileCopy (RAPIFileCopy.cpp): the switches skipped, each path read into
// a local path with every component a plain name. Reads no file but the device folder's check.
// Also the program's exit statuses and the texts of its reasons that its callers tell apart.
//
//     const std::vector<std::string> paths = copycmd::Paths(argc, argv);
//     if (paths.size() != 2) usage();
//     if (!copycmd::Resolve(paths[0], true, deviceFolder, source, mask, why)) fail(why);
//     std::string file, why;
//     if (copycmd::ReadSkipped(stderrLine, file, why)) name(file, why);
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

// The line naming a skipped source: kPrefix + kSkippedLine + the path as given + " (" + why + ")".
inline std::string SkippedLine(const std::string& path, const std::string& why) {
    return std::string(kPrefix) + std::string(kSkippedLine) + path + " (" + why + ")";
}
// The path and the reason of a skipped line; false for any other line.
inline bool ReadSkipped(const std::string& line, std::string& path, std::string& why) {
    const std::string head = std::string(kPrefix) + std::string(kSkippedLine);
    const std::size_t open = line.rfind(" (");
    if (line.rfind(head, 0) != 0 || open == std::string::npos || open < head.size() || line.back() != ')') return false;
    path = line.substr(head.size(), open - head.size());
    why = line.substr(open + 2, line.size() - open - 3);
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
        if (a == "/d" || a == "/q" || a.rfind("/s=", 0) == 0) continue;
        paths.push_back(a);
    }
    return paths;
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
