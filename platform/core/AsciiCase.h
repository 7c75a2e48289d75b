#pragma once
// ASCII case folding for names, keys and SQL words: A-Z and a-z change, every other byte (UTF-8
// included) stays as it is, whatever the process's locale.
//
//   core::asciiUpper("via Roma 1") == "VIA ROMA 1"
#include <string>

namespace core {

inline std::string asciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

inline std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace core
