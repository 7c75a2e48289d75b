#pragma once
// Single instance and hand-over between two starts of one program, for one user.
// - The private folder: $XDG_RUNTIME_DIR/monoguard (else /tmp/monoguard-<uid>), mode 0700, owned
//   by the user; a folder that is a link, has another owner or is open to others is refused.
// - The instance lock stands for the named mutex: an exclusive flock on "<name>.lock" there. The
//   kernel drops it when the holder dies, so a lock file left behind never blocks a new start.
// - The hand-over stands for the copy-data message to the running instance's main window: a Unix
//   socket "<name>.sock" there. The receiver accepts only peers of its own user id (SO_PEERCRED),
//   reads one message (kind, bytes), hands it to its handler and answers once the handler has
//   returned; the sender waits for that answer up to its time-out.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace instance {

// The private folder, created when missing; nothing when it cannot be made safe.
std::optional<std::filesystem::path> privateFolder();

class InstanceLock {
public:
    // The lock when no other process holds it. Nothing when one does (`heldElsewhere` true) or
    // when the lock file cannot be made (`heldElsewhere` false).
    static std::unique_ptr<InstanceLock> acquire(const std::string& name, bool& heldElsewhere);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

// One message as the receiver gets it.
struct CopyData {
    std::uint32_t kind = 0;
    std::string bytes;
};

inline constexpr std::uint32_t kMaxMessageBytes = 1u << 20;

// Reads one message from a connected socket: kind and length (4 bytes each, little-endian), then
// that many bytes. Nothing when the bytes break the framing, exceed the limit or stop coming
// within `timeout`.
std::optional<CopyData> readMessage(int fd, std::chrono::milliseconds timeout);

class HandOverServer {
public:
    using Handler = std::function<void(const CopyData&)>;
    // Listens on "<name>.sock" (a socket file left by a dead instance is replaced). Nothing when
    // the socket cannot be made. With a Qt event loop, messages are served as they come.
    static std::unique_ptr<HandOverServer> listen(const std::string& name, Handler handler);
    ~HandOverServer();
    HandOverServer(const HandOverServer&) = delete;
    HandOverServer& operator=(const HandOverServer&) = delete;

    // Serves the connections waiting now, or the first to come within `wait`; returns how many
    // messages reached the handler.
    int servePending(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Peers refused so far (another user id, or a message that broke the framing).
    int refused() const { return refused_; }
    // The user id peers must have; the process's own by default (tests change it).
    void setAcceptedUid(uid_t uid) { acceptedUid_ = uid; }

private:
    HandOverServer(int fd, std::filesystem::path path, Handler handler);
    void serveOne(int client);
    int fd_;
    std::filesystem::path path_;
    Handler handler_;
    uid_t acceptedUid_;
    int refused_ = 0;
    struct Notifier;
    std::unique_ptr<Notifier> notifier_;
};

enum class SendResult { Delivered, NoReceiver, Refused, TimedOut };

// Whether a receiver of the same user listens on "<name>.sock".
bool receiverListening(const std::string& name);
// Sends one message and waits until the receiver's handler has returned, at most `timeout`.
SendResult sendCopyData(const std::string& name, std::uint32_t kind, const std::string& bytes,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace instance
