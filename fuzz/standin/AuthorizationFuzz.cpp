// Every request's Authorization header reaches the stand-in before the sender is known: the
// base64 reader and the Basic split must never crash, and a split must give back the decoded text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "standin/Authorization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto decoded = standin::base64Decode(text);
    if (decoded && decoded->size() > text.size() * 3 / 4) std::abort();

    bool malformed = true;
    const auto basic = standin::basicFromHeader(text, &malformed);
    const bool scheme = text.rfind("Basic ", 0) == 0;
    if (!scheme && (basic || malformed)) std::abort();
    if (basic) {
        if (malformed || basic->user.find(':') != std::string::npos) std::abort();
        if (standin::base64Decode(text.substr(6)) != basic->user + ":" + basic->password) std::abort();
    } else if (scheme) {
        const auto payload = standin::base64Decode(text.substr(6));
        if (malformed != (!payload || payload->find(':') == std::string::npos)) std::abort();
    }
    return 0;
}
