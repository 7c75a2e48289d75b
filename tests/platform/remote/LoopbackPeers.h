#pragma once
// Loopback peers of the tests' own for the ways a request can fail on its connection.
// ResetPeer loses a request's answer after the request went out, as a connection reset does: it
// answers the first request on a connection kept alive, reads the second on it, stops listening
// and resets the connection, so the HTTP library's own retry of that request on a fresh
// connection cannot connect. FullListener never takes a connection: a request to it waits for
// its connect time-out, and none of it goes out.
//
//     ResetPeer peer;
//     HttpDownloadFile(peer.base() + "x", file, "", "", Fetch::Check);  // the kept connection
//     B1_SetHTTPParams(peer.base() + "qlxJsSQL?function=", "", "");
//     B1_Execute(...);  // sent, then reset: the outcome is unknown
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace testing_support {

// A socket listening on a free loopback port; `address` gets its address.
inline int ListenOnLoopback(int backlog, sockaddr_in& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), n);
    ::listen(fd, backlog);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &n);
    return fd;
}

inline std::string LoopbackBase(const sockaddr_in& address) {
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

class ResetPeer {
public:
    ResetPeer() {
        listen_ = ListenOnLoopback(4, address_);
        // A client that never comes leaves the peer's thread after a while, not never.
        const timeval patience{60, 0};
        ::setsockopt(listen_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        thread_ = std::thread([this] { serve(); });
    }
    ~ResetPeer() {
        thread_.join();
        if (listen_ >= 0) ::close(listen_);
    }
    std::string base() const { return LoopbackBase(address_); }
    int requestsRead() const { return requests_; }

private:
    // Reads one request whole (headers and the body its length announces).
    bool readRequest(int fd) {
        std::string in;
        char buf[4096];
        std::size_t end = std::string::npos, want = 0;
        while (end == std::string::npos || in.size() < want) {
            const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
            if (got <= 0) return false;
            in.append(buf, static_cast<std::size_t>(got));
            if (end == std::string::npos && (end = in.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t at = in.find("Content-Length: ");
                want = end + 4 + (at != std::string::npos && at < end ? std::stoul(in.substr(at + 16)) : 0);
            }
        }
        ++requests_;
        return true;
    }
    void serve() {
        const int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        const timeval patience{60, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        if (readRequest(fd)) {
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            if (readRequest(fd)) {
                ::close(listen_);
                listen_ = -1;
            }
        }
        // Closed with no lingering: the peer gets a reset.
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }

    int listen_ = -1;
    sockaddr_in address_{};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

class FullListener {
public:
    FullListener() {
        // Its one-place queue filled, a new connection waits unanswered.
        listen_ = ListenOnLoopback(0, address_);
        for (int& fd : fillers_) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
        }
        // The first one holds the queue's place once it is connected.
        pollfd first{fillers_[0], POLLOUT, 0};
        ::poll(&first, 1, 10000);
    }
    ~FullListener() {
        for (int fd : fillers_) ::close(fd);
        ::close(listen_);
    }
    std::string base() const { return LoopbackBase(address_); }

private:
    int listen_ = -1;
    sockaddr_in address_{};
    int fillers_[3] = {-1, -1, -1};
};

}  // namespace testing_support
