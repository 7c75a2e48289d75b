/*
 * Hands slots over by ticket: a caller that cannot take one at once queues a ticket under its user
 * and sleeps until a grant names its slot. The granting thread marks the slot taken before it
 * wakes anyone, so a newcomer cannot slip in between. One mutex guards all this state.
 */
#include "standin/TurnLock.h"

#include <algorithm>

namespace standin {

int TurnLock::freeSlot() const {
    for (std::size_t i = 0; i < holders_.size(); ++i)
        if (!holders_[i].held) return static_cast<int>(i);
    return -1;
}

void TurnLock::take(int slot, const std::string& who) {
    holders_[static_cast<std::size_t>(slot)] = {true, who};
    ++holding_[who];
}

int TurnLock::lock(const std::string& who) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool holds = holding_.count(who) > 0;
    // A free slot means no one waits who could take it.
    const int free = freeSlot();
    if (!holds && free >= 0) {
        take(free, who);
        return free;
    }
    const std::uint64_t ticket = ++nextTicket_;
    auto& mine = waiting_[who];
    mine.push_back(ticket);
    // A user holding a slot joins the rotation when its turn ends.
    if (mine.size() == 1 && !holds) order_.push_back(who);
    // The waiters share one condition variable, so each wakes on every grant and looks for its own
    // ticket.
    granted_.wait(lock, [&] { return grants_.count(ticket) > 0; });
    const int slot = grants_[ticket];
    grants_.erase(ticket);
    return slot;
}

void TurnLock::unlock(int slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    Holder& h = holders_[static_cast<std::size_t>(slot)];
    const std::string who = h.who;
    h = {};
    if (--holding_[who] == 0) holding_.erase(who);
    // With one slot, A holding it and both A and B waiting, the rotation is B; A joins behind it
    // here, so B goes first.
    if (waiting_.count(who) && std::find(order_.begin(), order_.end(), who) == order_.end()) order_.push_back(who);
    grant();
}

void TurnLock::grant() {
    bool any = false;
    for (int free = freeSlot(); free >= 0 && !order_.empty(); free = freeSlot()) {
        const std::string who = order_.front();
        order_.pop_front();
        auto next = waiting_.find(who);
        // A user in the rotation has at least one ticket queued, so this lookup needs no check.
        grants_[next->second.front()] = free;
        next->second.pop_front();
        if (next->second.empty()) waiting_.erase(next);
        take(free, who);
        any = true;
    }
    if (any) granted_.notify_all();
}

std::size_t TurnLock::waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& [who, tickets] : waiting_) n += tickets.size();
    return n;
}

}  // namespace standin
