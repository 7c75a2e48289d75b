// The login throttle on its own clock: tries past the free ones wait a doubling delay, tries
// sent at once count as failures, and a stranger's failures never slow a user elsewhere or a
// user who logged in from the stranger's address before.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "standin/LoginThrottle.h"

namespace {

using standin::LoginThrottle;
using namespace std::chrono_literals;

TEST(LoginThrottle, FailuresSlowTheirUserAndPeerByADoublingDelay) {
    LoginThrottle t;
    auto now = LoginThrottle::Clock::now();
    // Tries of one user at once, none finished yet: the free ones go, then the next waits a second.
    for (int i = 0; i < LoginThrottle::kFreeUserTries; ++i) EXPECT_EQ(0s, t.start("ROSSI", "10.0.0.9", now)) << i;
    EXPECT_EQ(0s, t.start("ROSSI", "10.0.0.9", now));
    EXPECT_EQ(1s, t.start("ROSSI", "10.0.0.9", now));
    now += 1s;
    EXPECT_EQ(0s, t.start("ROSSI", "10.0.0.9", now));
    EXPECT_EQ(2s, t.start("ROSSI", "10.0.0.9", now));
    // The user from another address is not slowed by the stranger's failures, and logs in.
    EXPECT_EQ(0s, t.start("ROSSI", "10.0.0.1", now));
    t.finish("ROSSI", "10.0.0.1", true, now);
    // Many users logging in at once from one address are not slowed.
    for (int i = 0; i < 3 * LoginThrottle::kFreePeerTries; ++i) EXPECT_EQ(0s, t.start("U" + std::to_string(i), "10.0.0.5", now));
    // An address that failed for many users is slowed for every user, but one who logged in
    // from it before.
    EXPECT_EQ(0s, t.start("DEMO", "10.0.0.9", now));
    t.finish("DEMO", "10.0.0.9", true, now);
    for (int i = 0; i <= LoginThrottle::kFreePeerTries; ++i) {
        EXPECT_EQ(0s, t.start("V" + std::to_string(i), "10.0.0.9", now)) << i;
        t.finish("V" + std::to_string(i), "10.0.0.9", false, now);
    }
    EXPECT_LT(0s, t.start("VERDI", "10.0.0.9", now));
    EXPECT_EQ(0s, t.start("DEMO", "10.0.0.9", now));
    // The delay stops growing at a minute.
    for (int i = 0; i < 40; ++i) {
        now += 2min;
        t.start("BIANCHI", "10.0.0.7", now);
    }
    EXPECT_EQ(60s, t.start("BIANCHI", "10.0.0.7", now));
}

}  // namespace
