#include "standin/HttpGuard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

namespace {

// The socket the accepting thread got last: the server library hands the connection to its
// task queue right after accepting it, and names the socket to no one else.
thread_local int t_accepted = -1;

}  // namespace

extern "C" int accept(int fd, sockaddr* address, socklen_t* length) {
    int s = static_cast<int>(syscall(SYS_accept4, fd, address, length, 0));
    t_accepted = s;
    return s;
}

namespace standin {

namespace {

struct Current {
    GuardedServer* server = nullptr;
    int watch = -1;
};
thread_local Current t_current;

}  // namespace

namespace {

// What a waiting connection has sent so far is a request a worker can read without waiting:
// its headers, and its body when small and sent without waiting for 100 Continue. Also true
// for what a worker should read at once to refuse (headers too long, a full buffer).
bool requestIsIn(std::string_view in, std::size_t full) {
    constexpr std::size_t kHeaders = 64u << 10, kSmallBody = 64u << 10;
    const std::size_t end = in.find("\r\n\r\n");
    if (end == std::string_view::npos) return in.size() >= kHeaders || in.size() >= full;
    int lengths = 0;
    bool expect = false;
    std::size_t length = 0;
    for (std::size_t at = in.find("\r\n") + 2; at < end;) {
        const std::size_t next = in.find("\r\n", at);
        const std::string_view line = in.substr(at, next - at);
        auto named = [&line](std::string_view name) {
            if (line.size() <= name.size() || line[name.size()] != ':') return false;
            for (std::size_t i = 0; i < name.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
            return true;
        };
        if (named("expect")) expect = true;
        if (named("content-length")) {
            ++lengths;
            length = 0;
            for (char c : line.substr(15))
                if (std::isdigit(static_cast<unsigned char>(c)) && length <= kSmallBody) length = length * 10 + (c - '0');
        }
        at = next + 2;
    }
    if (expect || lengths != 1 || length > kSmallBody) return true;
    return in.size() >= end + 4 + length || in.size() >= full;
}

}  // namespace

// New connections until their request is in; then, or once shut, to the workers.
class GuardedServer::Room {
public:
    using HandOver = std::function<void(std::function<void()>, int watch)>;
    Room(const Bounds& bounds, HandOver handOver)
        : bounds_(bounds), handOver_(std::move(handOver)), epoll_(::epoll_create1(EPOLL_CLOEXEC)), peek_(160u << 10) {
        thread_ = std::thread([this] { run(); });
    }
    ~Room() { stop(); }
    // Every connection still waiting goes to the workers shut.
    void stop() {
        if (stopping_.exchange(true)) return;
        thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        while (!waiting_.empty()) evict(waiting_.begin()->first);
        ::close(epoll_);
    }
    void admit(int fd, int watch, std::function<void()> fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || fd < 0) return handOver_(std::move(fn), watch);
        const std::string peer = peerOf(fd);
        auto& mine = byPeer_[peer];
        while (static_cast<int>(mine.size()) >= bounds_.waitingPerPeer) evict(mine.front());
        while (static_cast<int>(waiting_.size()) >= bounds_.waitingInAll) evict(waiting_.begin()->first);
        const std::uint64_t id = nextId_++;
        waiting_[id] = {fd, watch, std::move(fn), peer, std::chrono::steady_clock::now() + bounds_.headers};
        byPeer_[peer].push_back(id);
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        e.data.u64 = id;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) != 0) out(id);
    }

private:
    struct Waiting {
        int fd, watch;
        std::function<void()> fn;
        std::string peer;
        std::chrono::steady_clock::time_point deadline;
    };

    static std::string peerOf(int fd) {
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        char text[INET6_ADDRSTRLEN] = "";
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return "";
        if (a.ss_family == AF_INET) ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
        if (a.ss_family == AF_INET6) ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
        return text;
    }

    // Under mutex_: the connection leaves the room for the workers (shut first by evict).
    void out(std::uint64_t id) {
        auto it = waiting_.find(id);
        if (it == waiting_.end()) return;
        Waiting w = std::move(it->second);
        waiting_.erase(it);
        auto peer = byPeer_.find(w.peer);
        for (auto at = peer->second.begin(); at != peer->second.end(); ++at)
            if (*at == id) {
                peer->second.erase(at);
                break;
            }
        if (peer->second.empty()) byPeer_.erase(peer);
        // The registration lives as long as the socket's duplicate: never left behind.
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, w.fd, nullptr);
        handOver_(std::move(w.fn), w.watch);
    }
    void evict(std::uint64_t id) {
        auto it = waiting_.find(id);
        if (it != waiting_.end()) ::shutdown(it->second.fd, SHUT_RDWR);
        out(id);
    }

    // True when the connection goes to a worker now: its request is in, or it ended or failed.
    bool ready(int fd) {
        const ssize_t n = ::recv(fd, peek_.data(), peek_.size(), MSG_PEEK | MSG_DONTWAIT);
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        if (n == 0) return true;
        return requestIsIn(std::string_view(peek_.data(), static_cast<std::size_t>(n)), peek_.size());
    }

    void run() {
        epoll_event events[64];
        while (!stopping_) {
            const int n = ::epoll_wait(epoll_, events, 64, 100);
            std::lock_guard<std::mutex> lock(mutex_);
            for (int i = 0; i < n; ++i) {
                const std::uint64_t id = events[i].data.u64;  // a copy: epoll_event is packed
                auto it = waiting_.find(id);
                if (it == waiting_.end()) continue;
                if ((events[i].events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) || ready(it->second.fd)) out(it->first);
            }
            // Past its deadline with no request in: shut. Deadlines come in the order of arrival.
            const auto now = std::chrono::steady_clock::now();
            while (!waiting_.empty() && waiting_.begin()->second.deadline <= now) evict(waiting_.begin()->first);
        }
    }

    const Bounds bounds_;
    const HandOver handOver_;
    const int epoll_;
    std::vector<char> peek_;  // the room thread's
    std::mutex mutex_;
    std::map<std::uint64_t, Waiting> waiting_;  // by id, in the order of arrival
    std::map<std::string, std::deque<std::uint64_t>> byPeer_;
    std::uint64_t nextId_ = 1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The workers, with every connection watched while a worker serves it; new connections come
// to them through the waiting room.
class GuardedServer::Queue : public httplib::TaskQueue {
public:
    Queue(GuardedServer& server, int workers)
        : server_(server),
          pool_(static_cast<size_t>(workers)),
          room_(server.bounds_, [this](std::function<void()> fn, int watch) {
              pool_.enqueue([this, fn = std::move(fn), watch] { server_.serve(fn, watch); });
          }) {}
    void enqueue(std::function<void()> fn) override {
        // The duplicate keeps the socket's number from being reused until the watchdog forgets it.
        const int fd = t_accepted;
        int watch = fd >= 0 ? ::dup(fd) : -1;
        t_accepted = -1;
        room_.admit(fd, watch, std::move(fn));
    }
    void shutdown() override {
        room_.stop();
        pool_.shutdown();
    }

private:
    GuardedServer& server_;
    httplib::ThreadPool pool_;
    Room room_;
};

GuardedServer::GuardedServer(const Bounds& bounds) : bounds_(bounds) {
    new_task_queue = [this] { return new Queue(*this, bounds_.workers); };
    // A reply written whole starts the reading deadline of the next request.
    set_logger([this](const httplib::Request&, const httplib::Response&) {
        if (t_current.server != this) return;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = connections_.find(t_current.watch);
        if (it == connections_.end()) return;
        it->second.deadline = std::chrono::steady_clock::now() + bounds_.reading;
        release(it->second);
        // A connection no owner claimed gets no idle wait for a next request on a worker.
        if ((it->second.closeAfterReply || it->second.owner.empty()) && !it->second.shut) {
            ::shutdown(it->first, SHUT_RDWR);
            it->second.shut = true;
        }
    });
    watchdog_ = std::thread([this] { watch(); });
}

GuardedServer::~GuardedServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
}

bool GuardedServer::onCurrent(const std::function<bool(GuardedServer&, Connection&)>& change) {
    GuardedServer* self = t_current.server;
    if (!self) return true;
    std::lock_guard<std::mutex> lock(self->mutex_);
    auto it = self->connections_.find(t_current.watch);
    return it == self->connections_.end() || change(*self, it->second);
}

void GuardedServer::startHandling() {
    onCurrent([](GuardedServer& self, Connection& c) {
        c.deadline = std::chrono::steady_clock::now() + self.bounds_.answering;
        return true;
    });
}

void GuardedServer::closeAfterReply() {
    onCurrent([](GuardedServer&, Connection& c) { return c.closeAfterReply = true; });
}

void GuardedServer::resetNow() {
    GuardedServer* self = t_current.server;
    if (!self) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    auto it = self->connections_.find(t_current.watch);
    if (it == self->connections_.end() || it->second.shut) return;
    // Dissolving a TCP socket's association (connect to AF_UNSPEC) sends the peer a reset.
    sockaddr none{};
    none.sa_family = AF_UNSPEC;
    ::connect(it->first, &none, sizeof none);
    it->second.shut = true;
}

bool GuardedServer::claim(const std::string& owner) {
    return onCurrent([&owner](GuardedServer& self, Connection& c) {
        if (c.owner == owner) return true;
        auto known = self.owners_.find(owner);
        if (known != self.owners_.end() && known->second.connections >= self.bounds_.connectionsPerOwner) return false;
        self.disown(c);
        c.owner = owner;
        ++self.owners_[owner].connections;
        return true;
    });
}

bool GuardedServer::hold(std::size_t bytes) {
    return onCurrent([bytes](GuardedServer& self, Connection& c) {
        if (c.owner.empty()) return false;
        Owner& o = self.owners_[c.owner];
        const std::size_t others = o.held - c.held;
        if (bytes > self.bounds_.bytesPerOwner || others > self.bounds_.bytesPerOwner - bytes) return false;
        o.held = others + bytes;
        c.held = bytes;
        return true;
    });
}

void GuardedServer::release(Connection& c) {
    if (c.owner.empty() || c.held == 0) return;
    owners_[c.owner].held -= c.held;
    c.held = 0;
}

void GuardedServer::disown(Connection& c) {
    if (c.owner.empty()) return;
    release(c);
    auto it = owners_.find(c.owner);
    if (--it->second.connections == 0) owners_.erase(it);
    c.owner.clear();
}

void GuardedServer::widenBacklog() {
    // listen() again on a listening socket only changes its queue length.
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, bounds_.backlog);
}

void GuardedServer::serve(const std::function<void()>& connection, int watch) {
    if (watch >= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        connections_[watch] = {std::chrono::steady_clock::now() + bounds_.reading, false, false, {}, 0};
    }
    t_current = {this, watch};
    connection();
    t_current = {};
    if (watch >= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = connections_.find(watch);
        if (it != connections_.end()) {
            disown(it->second);
            connections_.erase(it);
        }
        ::close(watch);
    }
}

void GuardedServer::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(200));
        const auto now = std::chrono::steady_clock::now();
        for (auto& [fd, c] : connections_) {
            if (c.shut || now < c.deadline) continue;
            ::shutdown(fd, SHUT_RDWR);
            c.shut = true;
        }
    }
}

}  // namespace standin
