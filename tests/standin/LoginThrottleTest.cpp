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
    // Tries at once, none succeeded yet: the free ones go, then the next waits a second.
    for (int i = 0; i < LoginThrottle::kFreeUserTries; ++i) EXPECT_EQ(0s, t.start("ROSSI", "10.0.0.9", now)) << i;
    EXPECT_EQ(0s, t.start("ROSSI", "10.0.0.9", now));
    EXPECT_EQ(1s, t.start("ROSSI", "10.0.0.9", now));
    now += 1s;
    EXPECT_EQ(0s, t.start("ROSSI", "10.0.0.9", now));
    EXPECT_EQ(2s, t.start("ROSSI", "10.0.0.9", now));
    // The user from another address is not slowed by the stranger's failures, and logs in.
    EXPECT_EQ(0s, t.start("ROSSI", "10.0.0.1", now));
    t.succeeded("ROSSI", "10.0.0.1");
    // A login that succeeded ends the user's delay; the stranger's address keeps its own.
    for (int i = 0; i < 10; ++i) t.start("U" + std::to_string(i), "10.0.0.9", now);
    EXPECT_LT(0s, t.start("VERDI", "10.0.0.9", now));
    // A user who logged in from the stranger's address before is not slowed by it.
    now += 1min;
    EXPECT_EQ(0s, t.start("DEMO", "10.0.0.9", now));
    t.succeeded("DEMO", "10.0.0.9");
    for (int i = 0; i < 20; ++i) t.start("V" + std::to_string(i), "10.0.0.9", now);
    EXPECT_LT(0s, t.start("VERDI", "10.0.0.9", now));
    EXPECT_EQ(0s, t.start("DEMO", "10.0.0.9", now));
    // The delay stops growing at a minute.
    for (int i = 0; i < 20; ++i) {
        now += 2min;
        t.start("BIANCHI", "10.0.0.7", now);
    }
    EXPECT_EQ(60s, t.start("BIANCHI", "10.0.0.7", now));
}

}  // namespace
