// The stored password of AGRONOMI.PWD comes from the package on the card.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "handheld/package/StoredPassword.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto cut = text.find('\n');
    const std::string_view stored = text.substr(0, cut);
    const std::string_view typed = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    StoredPassword::Check(stored, typed);
    return 0;
}
