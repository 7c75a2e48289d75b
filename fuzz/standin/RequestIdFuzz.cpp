// A write message's request id comes from any logged-in client: reading it from any message
// must never crash, and an id it gives is 1 to 64 letters, digits or "-".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/remote/Wire.h"
#include "standin/RequestId.h"

namespace wire = remote::wire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string message(reinterpret_cast<const char*>(data), size);
    if (message.rfind(std::string(wire::kMagic), 0) != 0) message = std::string(wire::kMagic) + message;
    std::vector<wire::Frame> frames;
    std::string reason;
    if (!wire::parseFrames(message, frames, reason)) return 0;
    for (std::size_t at = 0; at <= frames.size(); ++at) {
        std::string id = "stale";
        const bool ok = standin::requestIdOf(frames, at, id);
        const bool isIdFrame = at < frames.size() && frames[at].key == "requestid";
        if (!isIdFrame && (!ok || !id.empty())) std::abort();
        if (isIdFrame && ok != standin::isRequestId(frames[at].payload)) std::abort();
        if (!ok && !id.empty()) std::abort();
        if (ok && !id.empty()) {
            if (id.size() > 64 || id != frames[at].payload) std::abort();
            for (char c : id)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') std::abort();
        }
    }
    return 0;
}
