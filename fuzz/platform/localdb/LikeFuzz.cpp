// LIKE patterns are typed by people into search boxes: any pattern against any text must match
// or not, in bounded time, and never crash. Input: pattern, a NUL byte, text.
#include <cstdint>
#include <string_view>

#include "platform/localdb/Connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto cut = input.find('\0');
    std::string_view pattern = input.substr(0, cut);
    std::string_view text = cut == std::string_view::npos ? input : input.substr(cut + 1);
    localdb::jetLike(pattern, text);
    localdb::jetLike(text, pattern);
    return 0;
}
