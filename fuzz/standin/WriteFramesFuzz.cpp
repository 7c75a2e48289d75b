// A write request's frames come from any logged-in client: reading its rows from any message
// must never crash, every row read carries the attributes its count announced, and a message
// read whole has every frame in a row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/remote/Wire.h"
#include "standin/WriteFrames.h"

namespace wire = remote::wire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string message(reinterpret_cast<const char*>(data), size);
    if (message.rfind(std::string(wire::kMagic), 0) != 0) message = std::string(wire::kMagic) + message;
    std::vector<wire::Frame> frames;
    std::string reason;
    if (!wire::parseFrames(message, frames, reason)) return 0;
    for (std::size_t first : {std::size_t(0), std::size_t(1), frames.size(), frames.size() + 1}) {
        std::string bad = "stale";
        const auto writes = standin::readWrites(frames, first, bad);
        std::size_t used = 0;
        for (const auto& w : writes) {
            if (w.attributes.size() > 10000) std::abort();
            used += 7 + 2 * w.attributes.size();
        }
        const std::size_t offered = first < frames.size() ? frames.size() - first : 0;
        if (used > offered) std::abort();
        // Read whole: every frame belongs to a row; else the reason is named.
        if (bad.empty() != (used == offered)) std::abort();
    }
    return 0;
}
