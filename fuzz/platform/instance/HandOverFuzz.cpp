// A hand-over message comes from another process: whatever bytes arrive, the reader either
// returns a message that matches its framing or refuses it, and never reads past what was sent.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/instance/Instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    const char* p = reinterpret_cast<const char*>(data);
    size_t sent = 0;
    while (sent < size) {
        ssize_t k = ::send(fds[0], p + sent, size - sent, MSG_NOSIGNAL);
        if (k <= 0) break;
        sent += static_cast<size_t>(k);
    }
    ::close(fds[0]);  // the sender goes: the reader sees the end at once
    auto msg = instance::readMessage(fds[1], std::chrono::milliseconds(100));
    ::close(fds[1]);
    if (msg) {
        if (size < 8) std::abort();
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(data[4 + i]) << (8 * i);
        if (msg->bytes.size() != n || n > size - 8 || n > instance::kMaxMessageBytes) std::abort();
        if (msg->bytes != std::string(p + 8, n)) std::abort();
    }
    return 0;
}
