#pragma once
// The command line of RAPIFileCopy (RAPIFileCopy.cpp): the switches skipped, each path read into
// a local path with every component a plain name. Reads no file but the device folder's check.
//
//     const std::vector<std::string> paths = copycmd::Paths(argc, argv);
//     if (paths.size() != 2) usage();
//     if (!copycmd::Resolve(paths[0], true, deviceFolder, source, mask, why)) fail(why);
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/PlainName.h"

namespace copycmd {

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

// The local path of a source or target; false with the reason when a component is not plain.
// A path starting with "\" is under the device folder, which `device` gives (asked only then);
// with `maskAllowed`, a last component holding "*" or "?" goes to `mask`.
inline bool Resolve(const std::string& text, bool maskAllowed, const std::function<std::string()>& device,
                    std::filesystem::path& out, std::string& mask, std::string& reason) {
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
        out = folder;
    } else if (!text.empty() && text[0] == '/') {
        out = "/";
    } else {
        reason = "percorso non assoluto: " + text;
        return false;
    }
    for (const auto& p : parts) out /= p;
    return true;
}

}  // namespace copycmd
