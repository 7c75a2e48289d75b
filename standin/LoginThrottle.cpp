#include "standin/LoginThrottle.h"

#include <algorithm>

namespace standin {

namespace {

constexpr std::size_t kRecords = 10000;     // of users and of peers, before the old are forgotten
constexpr std::size_t kPeersPerUser = 1024;  // remembered as failed for one user
constexpr auto kLongest = std::chrono::seconds(60);
constexpr auto kForgotten = std::chrono::minutes(15);  // after the last failure

}  // namespace

void LoginThrottle::fail(Record& r, int free, Clock::time_point now) {
    ++r.failures;
    r.last = now;
    if (r.failures <= free) return;
    const int doublings = std::min(r.failures - free - 1, 6);
    r.until = now + std::min<Clock::duration>(std::chrono::seconds(1 << doublings), kLongest);
}

LoginThrottle::Clock::duration LoginThrottle::start(const std::string& user, const std::string& peer,
                                                    Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    forgetOld(now);
    Record& p = peers_[peer];
    Record& u = users_[user];
    Clock::time_point until{};
    if (!known_.count({user, peer})) until = p.until;
    if (u.peers.count(peer)) until = std::max(until, u.until);
    if (now < until) return until - now;
    fail(u, kFreeUserTries, now);
    if (u.peers.size() < kPeersPerUser) u.peers.insert(peer);
    return Clock::duration::zero();
}

void LoginThrottle::finish(const std::string& user, const std::string& peer, bool ok, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ok) return fail(peers_[peer], kFreePeerTries, now);
    // The user's own address is no longer slowed; the addresses that failed for it still are.
    auto u = users_.find(user);
    if (u != users_.end()) {
        u->second.peers.erase(peer);
        if (u->second.peers.empty()) users_.erase(u);
    }
    if (known_.size() >= kRecords) known_.clear();
    known_[{user, peer}] = now;
}

void LoginThrottle::forgetOld(Clock::time_point now) {
    for (auto* records : {&users_, &peers_}) {
        if (records->size() < kRecords) continue;
        for (auto it = records->begin(); it != records->end();)
            it = now >= it->second.until && now - it->second.last > kForgotten ? records->erase(it) : std::next(it);
        // Still too many: those whose delay has passed go too.
        for (auto it = records->begin(); records->size() >= kRecords && it != records->end();)
            it = now >= it->second.until ? records->erase(it) : std::next(it);
    }
}

}  // namespace standin
