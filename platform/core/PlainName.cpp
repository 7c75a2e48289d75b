/*
 * Tests a single name by its characters alone, without touching the file system.
 */
#include "platform/core/PlainName.h"

namespace core {

bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length is given because the literal holds a NUL, which would otherwise end it.
    constexpr std::string_view separators("/\\\0", 3);
    if (name.find_first_of(separators) != std::string_view::npos) return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    return true;
}

}  // namespace core
