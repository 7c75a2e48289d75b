#pragma once
// The command line of loadfoto (loadfoto.cpp) and the names it sends: the one argument
// "<server location>Þ<user>Þ" split at its separators, and the files of the upload folder that
// the upload request may carry.
//
//     std::string server, user;
//     if (!uploadcmd::ReadArgument(argv[1], server, user)) usage();
//     if (uploadcmd::Sendable(name)) send(server + "...&filename=" + name);
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace uploadcmd {

inline constexpr const char* kSeparator = "\xC3\x9E";  // U+00DE

// The text cut at every separator: n separators give n + 1 parts.
inline std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(kSeparator, from)) != std::string::npos; from = at + 2)
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

// The server location (ending with "/") and the user of the argument; false when either is empty.
inline bool ReadArgument(const std::string& argument, std::string& server, std::string& user) {
    const std::vector<std::string> parts = Split(argument);
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return false;
    server = parts[0];
    if (server.back() != '/') server.push_back('/');
    user = parts[1];
    return true;
}

// Photos and photo info files (".jpg", ".dat" without case) whose names the upload request carries
// as they are: letters, digits, ".", "-" and "_". The folder's other files (its leggimi.txt) stay.
inline bool Sendable(const std::string& name) {
    if (name.size() < 5 || name[0] == '.') return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (ext == ".jpg" || ext == ".dat") && std::all_of(name.begin(), name.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '-' || c == '_';
           });
}

}  // namespace uploadcmd
