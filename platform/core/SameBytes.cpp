// Byte comparison of two files (SameBytes.h).
#include "platform/core/SameBytes.h"

#include <array>
#include <algorithm>
#include <cstring>
#include <fstream>

namespace core {

bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(a, ec);
    if (ec || std::filesystem::file_size(b, ec) != size || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    std::array<char, 64 * 1024> p{}, q{};
    for (std::uintmax_t left = size; left > 0;) {
        const std::streamsize n = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, p.size()));
        if (!x.read(p.data(), n) || !y.read(q.data(), n) || std::memcmp(p.data(), q.data(), static_cast<std::size_t>(n)) != 0)
            return false;
        left -= static_cast<std::uintmax_t>(n);
    }
    // Nothing past the size both had: a file that grew meanwhile is not the same.
    return x.peek() == std::char_traits<char>::eof() && y.peek() == std::char_traits<char>::eof();
}

}  // namespace core
