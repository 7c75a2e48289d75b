// Settings files are edited by hand and copied between machines: reading them must never crash,
// and a key written into any file must read back as written.
// Input: a first line "section|key|value", then the file's contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/profile/Profile.h"

namespace {
bool plain(std::string_view s) {
    if (s.find_first_of("\r\n") != std::string_view::npos) return false;
    if (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t')) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nl = input.find('\n');
    std::string_view header = input.substr(0, nl);
    std::string_view contents = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
    std::size_t a = header.find('|');
    std::size_t b = a == std::string_view::npos ? a : header.find('|', a + 1);
    if (b == std::string_view::npos) return 0;
    std::string_view section = header.substr(0, a);
    std::string_view key = header.substr(a + 1, b - a - 1);
    std::string_view value = header.substr(b + 1);

    bool found = false;
    profile::findValue(contents, section, key, found);

    bool checkable = plain(section) && plain(key) && plain(value) && section.find(']') == std::string_view::npos &&
                     key.find('=') == std::string_view::npos && (key.empty() || (key[0] != ';' && key[0] != '[')) &&
                     !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                       value.back() == value.front());
    std::string updated = profile::withValue(contents, section, key, value);
    if (checkable) {
        std::string back = profile::findValue(updated, section, key, found);
        if (!found || back != value) std::abort();
        // Writing the same again changes nothing.
        if (profile::withValue(updated, section, key, value) != updated) std::abort();
    }
    return 0;
}
