#pragma once
// The stand-in's HTTP server with bounds no client can outlast: many workers, a deadline for
// reading each request (headers and body, counted from the end of the previous reply on a
// kept-alive connection) and one for answering it. Workers are for requests: a new connection
// waits apart from them, in a waiting room watched by one thread, until its headers are in (and
// a small body that needs no 100 Continue); one that has not sent them within its deadline
// is shut, and a peer address holds a bounded number of waiting connections (a new one shuts
// that peer's oldest), so strangers that connect and send nothing take no worker. A
// connection no owner has claimed ends after each reply, so it cannot hold a worker idle. A
// connection past its deadline is shut down by a watchdog thread, which frees its worker.
// Bounds per owner (the user a request comes from) keep one user from starving another: the
// connections it holds and the bytes of request and reply bodies it holds at once. Use like httplib::Server; call startHandling()
// at the start of every handler, claim() once the sender is known and hold() for its bodies:
//
//   if (!GuardedServer::claim(user) || !GuardedServer::hold(req.body.size() + reply.size())) refuse(429);
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace standin {

class GuardedServer : public httplib::Server {
public:
    struct Bounds {
        int workers = 64;
        int backlog = 128;
        std::chrono::milliseconds reading{10000};   // idle wait, headers and body of one request
        std::chrono::milliseconds answering{120000};  // the handler and the writing of its reply
        int connectionsPerOwner = 8;                    // open connections whose last request is the owner's
        std::size_t bytesPerOwner = std::size_t(128) << 20;  // bodies the owner's requests hold at once
        std::chrono::milliseconds headers{10000};  // a new connection's wait in the waiting room
        int waitingPerPeer = 128;                 // connections of one peer address in the waiting room
        int waitingInAll = 4096;
    };
    explicit GuardedServer(const Bounds& bounds);
    ~GuardedServer() override;

    // Marks the request of this worker's connection as read: its answering deadline starts.
    static void startHandling();
    // Ends this worker's connection once the reply is written (a body left unread).
    static void closeAfterReply();
    // Resets this worker's connection at once (TCP RST, no reply written): a test-mode fault.
    static void resetNow();
    // Names the owner of the request this worker's connection carries. False, changing nothing,
    // when the owner already holds connectionsPerOwner other connections. A connection counts
    // for its owner until it ends.
    static bool claim(const std::string& owner);
    // What the request of this worker's connection holds in memory from now on (its body, its
    // reply); it holds nothing again once its reply is written. False, changing nothing, when
    // its owner would then hold more than bytesPerOwner, or no owner is claimed.
    static bool hold(std::size_t bytes);
    // After bind_to_port / bind_to_any_port: a longer queue of connections waiting to be accepted.
    void widenBacklog();

private:
    class Queue;
    class Room;
    void serve(const std::function<void()>& connection, int watch);
    void watch();

    struct Connection {
        std::chrono::steady_clock::time_point deadline;
        bool shut = false;
        bool closeAfterReply = false;
        std::string owner;  // empty until claimed
        std::size_t held = 0;
    };
    struct Owner {
        int connections = 0;
        std::size_t held = 0;
    };
    // Runs `change` under mutex_ on the connection this worker serves; true without one.
    static bool onCurrent(const std::function<bool(GuardedServer&, Connection&)>& change);
    // Under mutex_: the connection holds nothing (release), nor counts for its owner (disown).
    void release(Connection& c);
    void disown(Connection& c);

    Bounds bounds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int, Connection> connections_;  // by a duplicate of the socket, closed last
    std::map<std::string, Owner> owners_;
    bool stopping_ = false;
    std::thread watchdog_;
};

}  // namespace standin
