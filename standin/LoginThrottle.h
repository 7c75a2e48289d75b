#pragma once
// Failed logins slow the next tries, per user and per peer address: after some failures each
// try waits a delay that doubles with every further failure (1 s, 2 s, 4 s ... up to a minute).
// A try inside its delay is refused at once, unchecked, so the delay holds no worker. No
// stranger can keep a user out with it: a user's delay slows only the peers that failed for
// that user, and a peer's delay (its failures over all users) never slows a user who logged in
// from that peer before. A login that succeeds ends the user's delay for its own peer. A try
// counts as a failure of its user until it has succeeded, so tries sent at once are no faster
// than one after another; a peer's failures count once checked, so many users logging in at
// once from one address are not slowed.
//
//   auto wait = throttle.start(user, peer, now);
//   if (wait > 0s) refuse(429, "try again in ...");
//   else throttle.finish(user, peer, check(password), now);
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace standin {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    // How long the try must wait yet (nothing is recorded then); zero when it is checked now,
    // and counted as a failure of the user until finish() says it succeeded.
    Clock::duration start(const std::string& user, const std::string& peer, Clock::time_point now);
    // The verdict of a try start() let through.
    void finish(const std::string& user, const std::string& peer, bool ok, Clock::time_point now);

    static constexpr int kFreeUserTries = 10, kFreePeerTries = 30;

private:
    struct Record {
        int failures = 0;
        Clock::time_point until, last;
        std::set<std::string> peers;  // of a user: the peers that failed for it
    };
    static void fail(Record& r, int free, Clock::time_point now);
    void forgetOld(Clock::time_point now);

    std::mutex mutex_;
    std::map<std::string, Record> users_, peers_;
    std::map<std::pair<std::string, std::string>, Clock::time_point> known_;  // user and peer of a login, when
};

}  // namespace standin
