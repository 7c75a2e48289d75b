#pragma once
// The locks of the stand-in's database connections, taken in turns: a lock of n slots (one per
// connection) of which a user holds at most one at a time. When several users wait, each takes
// a slot in rotation (one request of each), the requests of one user in the order they came.
// So one user's many requests delay another user's by at most one of them, and with more than
// one slot, a user busy with a long request leaves the other slots to the others.
//
//   standin::TurnLock lock(4);
//   { standin::TurnLock::Turn turn(lock, "DEMO"); ...use connection turn.slot()... }
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

class TurnLock {
public:
    explicit TurnLock(int slots = 1) : holders_(static_cast<std::size_t>(slots < 1 ? 1 : slots)) {}
    // Waits for a slot; returns it.
    int lock(const std::string& who);
    void unlock(int slot = 0);
    // How many wait for their turn.
    std::size_t waiting();

    class Turn {
    public:
        Turn(TurnLock& lock, const std::string& who) : lock_(lock), slot_(lock_.lock(who)) {}
        ~Turn() { lock_.unlock(slot_); }
        int slot() const { return slot_; }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        TurnLock& lock_;
        int slot_;
    };

private:
    struct Holder {
        bool held = false;
        std::string who;
    };
    int freeSlot() const;
    void take(int slot, const std::string& who);
    void grant();  // under mutex_: free slots to the users next in rotation

    std::mutex mutex_;
    std::condition_variable granted_;
    std::vector<Holder> holders_;                             // by slot
    std::map<std::string, int> holding_;                      // users holding a slot
    std::uint64_t nextTicket_ = 0;
    std::map<std::uint64_t, int> grants_;                     // tickets granted, with their slot
    std::map<std::string, std::deque<std::uint64_t>> waiting_;  // by user, in order
    std::deque<std::string> order_;                           // users waiting that hold no slot
};

}  // namespace standin
