#pragma once
// The lock of the stand-in's database, taken in turns: when several users wait, each takes it
// in rotation (one request of each), the requests of one user in the order they came. So one
// user's many requests delay another user's by at most one of them.
//
//   standin::TurnLock lock;
//   { standin::TurnLock::Turn turn(lock, "DEMO"); ...use the database... }
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace standin {

class TurnLock {
public:
    void lock(const std::string& who);
    void unlock();
    // How many wait for their turn.
    std::size_t waiting();

    class Turn {
    public:
        Turn(TurnLock& lock, const std::string& who) : lock_(lock) { lock_.lock(who); }
        ~Turn() { lock_.unlock(); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        TurnLock& lock_;
    };

private:
    std::mutex mutex_;
    std::condition_variable granted_;
    bool held_ = false;
    std::string holder_;                                      // whose turn it is
    std::uint64_t nextTicket_ = 0, grantedTicket_ = 0;
    std::map<std::string, std::deque<std::uint64_t>> waiting_;  // by user, in order
    std::deque<std::string> order_;                           // users waiting, the holder's user not among them
};

}  // namespace standin
