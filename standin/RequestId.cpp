/*
 * Validates request ids and reads one from a message's frames, telling an absent id from a
 * malformed one.
 */
#include "standin/RequestId.h"

#include <cctype>

namespace standin {

bool isRequestId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    // Without the cast, a negative char would be undefined behaviour in isalnum.
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
}

bool requestIdOf(const std::vector<remote::wire::Frame>& frames, std::size_t at, std::string& id) {
    id.clear();
    if (at >= frames.size() || frames[at].key != "requestid") return true;
    // An empty payload fails too, so true with an empty `id` means no id frame.
    if (!isRequestId(frames[at].payload)) return false;
    id = std::string(frames[at].payload);
    return true;
}

}  // namespace standin
