#pragma once
// The stand-in's HTTP server with bounds no client can outlast: many workers, a deadline for
// reading each request (headers and body, counted from the end of the previous reply on a
// kept-alive connection) and one for answering it. A connection past its deadline is shut
// down by a watchdog thread, which frees its worker. Use like httplib::Server; call
// startHandling() at the start of every handler.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace standin {

class GuardedServer : public httplib::Server {
public:
    struct Bounds {
        int workers = 64;
        int backlog = 128;
        std::chrono::milliseconds reading{10000};   // idle wait, headers and body of one request
        std::chrono::milliseconds answering{120000};  // the handler and the writing of its reply
    };
    explicit GuardedServer(const Bounds& bounds);
    ~GuardedServer() override;

    // Marks the request of this worker's connection as read: its answering deadline starts.
    static void startHandling();
    // Ends this worker's connection once the reply is written (a body left unread).
    static void closeAfterReply();
    // After bind_to_port / bind_to_any_port: a longer queue of connections waiting to be accepted.
    void widenBacklog();

private:
    class Queue;
    void serve(const std::function<void()>& connection, int watch);
    void watch();

    struct Connection {
        std::chrono::steady_clock::time_point deadline;
        bool shut = false;
        bool closeAfterReply = false;
    };
    Bounds bounds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int, Connection> connections_;  // by a duplicate of the socket, closed last
    bool stopping_ = false;
    std::thread watchdog_;
};

}  // namespace standin
