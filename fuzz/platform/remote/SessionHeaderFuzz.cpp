// Reply header lines come from the server: reading the session token must never crash, and a
// token taken must be one the next request can send in its own header line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/remote/Connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    if (auto token = remote::detail::sessionOfHeaderLine(line))
        for (unsigned char c : *token)
            if (c < 0x20 || c == 0x7F) std::abort();
    return 0;
}
