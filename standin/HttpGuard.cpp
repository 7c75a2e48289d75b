#include "standin/HttpGuard.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// The workers, with every connection watched while a worker serves it.
class GuardedServer::Queue : public httplib::TaskQueue {
public:
    Queue(GuardedServer& server, int workers) : server_(server), pool_(static_cast<size_t>(workers)) {}
    void enqueue(std::function<void()> fn) override {
        // The duplicate keeps the socket's number from being reused until the watchdog forgets it.
        int watch = t_accepted >= 0 ? ::dup(t_accepted) : -1;
        t_accepted = -1;
        pool_.enqueue([this, fn = std::move(fn), watch] { server_.serve(fn, watch); });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    GuardedServer& server_;
    httplib::ThreadPool pool_;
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
        if (it->second.closeAfterReply && !it->second.shut) {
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
