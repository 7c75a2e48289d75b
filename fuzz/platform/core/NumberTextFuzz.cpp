// Number texts come from files and server replies: reading them must never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/NumberText.h"
#include "platform/core/RuntimeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        double v = core::leadingNumber(text);
        core::formatNumber(v);
        if (auto s = core::parseNumberStrict(text)) core::formatNumber(*s);
        core::toInt32(v);
    } catch (const core::RuntimeError&) {
    }
    return 0;
}
