/*
 * Lets one start of a program hold a file lock and receive messages from later starts over a Unix
 * socket, both kept in the same per-user folder. A sender connects, checks the peer's user id,
 * writes a length-prefixed frame and waits for one answer byte. The server accepts the connection,
 * checks the user id in turn, reads the frame, runs the handler and then sends that byte. listen
 * replaces the socket file at its path without asking who uses it, so it belongs after a
 * successful acquire.
 */
#include "platform/instance/Instance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace instance {
namespace fs = std::filesystem;

namespace {

bool safeFolder(const fs::path& p) {
    struct stat st{};
    // lstat looks at the link itself; stat would follow it and report on its target.
    if (::lstat(p.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return false;  // a link or a file is refused
    if (st.st_uid != ::geteuid()) return false;
    // No bits may be set for group or others: 0700 passes, 0750 leaves 050 and fails.
    return (st.st_mode & 077) == 0;
}

std::optional<fs::path> socketPath(const std::string& name) {
    auto folder = privateFolder();
    if (!folder) return std::nullopt;
    fs::path p = *folder / (name + ".sock");
    // A path that exactly fills sun_path is refused too, since it leaves no room for the closing
    // zero byte.
    if (p.native().size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
    return p;
}

sockaddr_un address(const fs::path& p) {
    // Zeroed first, which supplies the terminator that the memcpy does not copy.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, p.c_str(), p.native().size());
    return a;
}

// The kernel supplies these credentials; they are not something the peer sends.
bool peerUid(int fd, uid_t& uid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    uid = cred.uid;
    return true;
}

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped to 0 because a negative time-out makes poll wait without end.
    return left < 0 ? 0 : static_cast<int>(left);
}

enum class Read { Done, TimedOut, Closed };

// Reads exactly n bytes before the deadline.
Read readExactly(int fd, char* out, std::size_t n, Clock::time_point deadline) {
    std::size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        // The remaining time is worked out anew each round, so a peer that sends byte by byte
        // cannot stretch the deadline.
        int r = ::poll(&p, 1, remainingMs(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return Read::TimedOut;
        if (r < 0) return Read::Closed;
        ssize_t k = ::recv(fd, out + got, n - got, 0);
        if (k < 0 && errno == EINTR) continue;
        // 0 means the peer closed its end; bytes read up to then do not count as success.
        if (k <= 0) return Read::Closed;
        got += static_cast<std::size_t>(k);
    }
    return Read::Done;
}

bool readAll(int fd, char* out, std::size_t n, Clock::time_point deadline) {
    return readExactly(fd, out, n, deadline) == Read::Done;
}

bool writeAll(int fd, const char* data, std::size_t n) {
    std::size_t sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE, which by
        // default ends the process. send may take only part of the data, hence the loop.
        ssize_t k = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        sent += static_cast<std::size_t>(k);
    }
    return true;
}

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void putU32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint32_t getU32(const char* p) {
    std::uint32_t v = 0;
    // Without the cast to unsigned char, a byte such as 0xFF could be sign-extended and overwrite
    // the higher bytes.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// A connected socket to a receiver of the same user, or -1.
int connectReceiver(const std::string& name, SendResult& why) {
    // Stands for every failure up to connect; only a failed check of the peer's user id changes it
    // to Refused.
    why = SendResult::NoReceiver;
    auto path = socketPath(name);
    if (!path) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un a = address(*path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    uid_t uid = 0;
    if (!peerUid(fd, uid) || uid != ::geteuid()) {
        why = SendResult::Refused;
        ::close(fd);
        return -1;
    }
    return fd;
}

constexpr std::chrono::milliseconds kReceiveTimeout{5000};

}  // namespace

std::optional<fs::path> privateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path folder;
    if (runtime && *runtime && fs::path(runtime).is_absolute()) {
        folder = fs::path(runtime) / "monoguard";
    } else {
        folder = fs::path("/tmp") / ("monoguard-" + std::to_string(::geteuid()));
    }
    // An existing folder is accepted here, which is why its type, owner and mode are checked next.
    // mkdir creates only the last part of the path.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!safeFolder(folder)) return std::nullopt;
    return folder;
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(const std::string& name, bool& heldElsewhere) {
    heldElsewhere = false;
    auto folder = privateFolder();
    if (!folder) return nullptr;
    fs::path p = *folder / (name + ".lock");
    // O_NOFOLLOW refuses a link in place of the lock file. O_CLOEXEC keeps a program started from
    // here from inheriting the descriptor and holding the lock on.
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may change it. Only EWOULDBLOCK means that another
        // holder has the lock.
        heldElsewhere = (errno == EWOULDBLOCK);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

// The lock file stays on disk: if it were removed, one start could hold the old file while another
// locked a new one at the same path.
InstanceLock::~InstanceLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

struct HandOverServer::Notifier {
    std::unique_ptr<QSocketNotifier> qt;
};

std::unique_ptr<HandOverServer> HandOverServer::listen(const std::string& name, Handler handler) {
    auto path = socketPath(name);
    if (!path) return nullptr;
    // Non-blocking, so accept returns at once if a connection disappears between poll and accept.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    ::unlink(path->c_str());  // left by an instance that died
    sockaddr_un a = address(*path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return nullptr;
    }
    ::chmod(path->c_str(), 0600);
    return std::unique_ptr<HandOverServer>(new HandOverServer(fd, *path, std::move(handler)));
}

HandOverServer::HandOverServer(int fd, fs::path path, Handler handler)
    : fd_(fd), path_(std::move(path)), handler_(std::move(handler)), acceptedUid_(::geteuid()),
      notifier_(std::make_unique<Notifier>()) {
    // Without a Qt application there is no notifier, and the owner has to call servePending
    // itself.
    if (QCoreApplication::instance()) {
        notifier_->qt = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_->qt.get(), &QSocketNotifier::activated, [this] { servePending(); });
    }
}

HandOverServer::~HandOverServer() {
    // The notifier goes first, so Qt stops watching the descriptor before it is closed.
    notifier_.reset();
    ::close(fd_);
    ::unlink(path_.c_str());
}

int HandOverServer::servePending(std::chrono::milliseconds wait) {
    int served = 0;
    bool first = true;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // Only the first round may wait; later rounds take what is already queued, and the call
        // returns once the queue is empty.
        int r = ::poll(&p, 1, first ? static_cast<int>(wait.count()) : 0);
        first = false;
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) break;
        // serveOne returns nothing, so an unchanged refusal count is what marks the message as
        // served.
        int before = refused_;
        serveOne(client);
        if (refused_ == before) ++served;
        ::close(client);
    }
    return served;
}

// A refused peer gets no answer byte; the caller closes the connection, which the sender reports
// as Refused.
void HandOverServer::serveOne(int client) {
    uid_t uid = 0;
    if (!peerUid(client, uid) || uid != acceptedUid_) {
        ++refused_;
        return;
    }
    std::optional<CopyData> msg = readMessage(client, kReceiveTimeout);
    if (!msg) {
        ++refused_;
        return;
    }
    // An exception must not escape into Qt's event handling. Delivered therefore says that the
    // handler ended, not that it succeeded.
    try {
        if (handler_) handler_(*msg);
    } catch (...) {
        // the sender is answered all the same
    }
    char ack = 1;
    writeAll(client, &ack, 1);
}

std::optional<CopyData> readMessage(int fd, std::chrono::milliseconds timeout) {
    // One deadline covers header and body together.
    auto deadline = Clock::now() + timeout;
    char head[8];
    if (!readAll(fd, head, sizeof head, deadline)) return std::nullopt;
    CopyData msg;
    msg.kind = getU32(head);
    std::uint32_t n = getU32(head + 4);
    // Checked before the resize, so a huge announced length allocates nothing.
    if (n > kMaxMessageBytes) return std::nullopt;
    msg.bytes.resize(n);
    if (n > 0 && !readAll(fd, msg.bytes.data(), n, deadline)) return std::nullopt;
    return msg;
}

// Only connects and closes again, which adds one to the receiver's refused() count.
bool receiverListening(const std::string& name) {
    SendResult why;
    int fd = connectReceiver(name, why);
    if (fd < 0) return false;
    ::close(fd);  // the receiver sees a message cut short and drops it
    return true;
}

SendResult sendCopyData(const std::string& name, std::uint32_t kind, const std::string& bytes,
                        std::chrono::milliseconds timeout) {
    if (bytes.size() > kMaxMessageBytes) return SendResult::Refused;
    SendResult why;
    int fd = connectReceiver(name, why);
    if (fd < 0) return why;
    // Kind 2 with "abc" gives 02 00 00 00, 03 00 00 00 and the three letters, 11 bytes in all.
    std::string frame(8, '\0');
    putU32(frame.data(), kind);
    putU32(frame.data() + 4, static_cast<std::uint32_t>(bytes.size()));
    frame += bytes;
    auto deadline = Clock::now() + timeout;
    SendResult result = SendResult::TimedOut;
    if (writeAll(fd, frame.data(), frame.size())) {
        char ack = 0;
        Read r = readExactly(fd, &ack, 1, deadline);
        if (r == Read::Done && ack == 1) result = SendResult::Delivered;
        else if (r != Read::TimedOut) result = SendResult::Refused;  // closed without an answer
    }
    ::close(fd);
    return result;
}

}  // namespace instance
