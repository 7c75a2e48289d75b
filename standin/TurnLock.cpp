#include "standin/TurnLock.h"

#include <algorithm>

namespace standin {

void TurnLock::lock(const std::string& who) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!held_) {
        held_ = true;
        holder_ = who;
        return;
    }
    const std::uint64_t ticket = ++nextTicket_;
    auto& mine = waiting_[who];
    mine.push_back(ticket);
    // The holder's user joins the rotation when its turn ends.
    if (mine.size() == 1 && who != holder_) order_.push_back(who);
    granted_.wait(lock, [&] { return grantedTicket_ == ticket; });
}

void TurnLock::unlock() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto own = waiting_.find(holder_);
    if (own != waiting_.end() && std::find(order_.begin(), order_.end(), holder_) == order_.end())
        order_.push_back(holder_);
    if (order_.empty()) {
        held_ = false;
        holder_.clear();
        return;
    }
    holder_ = order_.front();
    order_.pop_front();
    auto next = waiting_.find(holder_);
    grantedTicket_ = next->second.front();
    next->second.pop_front();
    if (next->second.empty()) waiting_.erase(next);
    granted_.notify_all();
}

std::size_t TurnLock::waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& [who, tickets] : waiting_) n += tickets.size();
    return n;
}

}  // namespace standin
