// Every connection's bytes reach the HTTP guard before anyone is known: whatever they are (a
// request cut anywhere, bad lengths, pipelined requests, an owner past its bounds), the server
// must neither crash nor keep the connection past its deadlines. The target serves the guard
// on loopback, with small bounds, and sends each input as one connection's bytes; a request's
// owner is its header "X-Owner", claimed and holding its body as the stand-in's handlers do.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "standin/HttpGuard.h"

namespace {

using standin::GuardedServer;

GuardedServer::Bounds smallBounds() {
    GuardedServer::Bounds b;
    b.workers = 8;
    b.reading = std::chrono::milliseconds(300);
    b.answering = std::chrono::milliseconds(1000);
    b.connectionsPerOwner = 2;
    b.bytesPerOwner = 64 << 10;
    return b;
}

struct Served {
    GuardedServer server{smallBounds()};
    int port = 0;
    std::thread thread;

    Served() {
        auto handle = [](const httplib::Request& q, httplib::Response& r) {
            GuardedServer::startHandling();
            const std::string owner = q.get_header_value("X-Owner");
            if (!owner.empty() && (!GuardedServer::claim(owner) || !GuardedServer::hold(q.body.size() + 1024))) {
                r.status = 429;
                GuardedServer::closeAfterReply();
                return;
            }
            r.set_content(std::to_string(q.body.size()), "text/plain");
        };
        server.Get(".*", handle);
        server.Post(".*", handle);
        // A body held for its owner before it is read, as the stand-in's body check does.
        server.set_pre_routing_handler([](const httplib::Request& q, httplib::Response& r) {
            const std::string owner = q.get_header_value("X-Owner");
            const auto length = static_cast<std::size_t>(q.get_header_value<std::uint64_t>("Content-Length"));
            if (owner.empty() || (GuardedServer::claim(owner) && GuardedServer::hold(length)))
                return httplib::Server::HandlerResponse::Unhandled;
            r.status = 429;
            GuardedServer::closeAfterReply();
            return httplib::Server::HandlerResponse::Handled;
        });
        server.set_payload_max_length(1 << 20);
        server.set_keep_alive_max_count(5);
        server.set_keep_alive_timeout(1);
        server.set_read_timeout(0, 300000);
        server.set_write_timeout(0, 300000);
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) std::abort();
        server.widenBacklog();
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

Served& served() {
    // Never destroyed: the server serves until the process ends.
    static Served* s = new Served();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Served& s = served();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(s.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    for (std::size_t sent = 0; sent < size;) {
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    // The server ends the connection: at once once it has read the end, else at its deadlines.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[4096];
            if (recv(fd, buf, sizeof buf, 0) <= 0) break;
        }
        if (std::chrono::steady_clock::now() > deadline) std::abort();
    }
    close(fd);
    return 0;
}
