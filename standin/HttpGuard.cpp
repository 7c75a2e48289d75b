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

void GuardedServer::startHandling() {
    GuardedServer* self = t_current.server;
    if (!self) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    auto it = self->connections_.find(t_current.watch);
    if (it != self->connections_.end()) it->second.deadline = std::chrono::steady_clock::now() + self->bounds_.answering;
}

void GuardedServer::closeAfterReply() {
    GuardedServer* self = t_current.server;
    if (!self) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    auto it = self->connections_.find(t_current.watch);
    if (it != self->connections_.end()) it->second.closeAfterReply = true;
}

void GuardedServer::widenBacklog() {
    // listen() again on a listening socket only changes its queue length.
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, bounds_.backlog);
}

void GuardedServer::serve(const std::function<void()>& connection, int watch) {
    if (watch >= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        connections_[watch] = {std::chrono::steady_clock::now() + bounds_.reading, false};
    }
    t_current = {this, watch};
    connection();
    t_current = {};
    if (watch >= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.erase(watch);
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
