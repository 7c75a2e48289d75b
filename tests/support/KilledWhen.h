#pragma once
// Cutting a piece of work short once something outside it holds (a row the server committed), as
// a crash at that moment would: the work runs in a forked child while the parent checks the
// condition, then kills and reaps the child. The child's work must not need the parent.
//
//   const bool killed = testing_support::killedWhen([&] { save(); }, [&] { return rowIsThere(); });
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace testing_support {

// True when the child was killed with the condition met; false when it ended first, could not be
// forked, or the condition did not come within `patience`.
template <class Work, class Condition>
bool killedWhen(Work&& work, Condition&& condition, std::chrono::seconds patience = std::chrono::seconds(60)) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        work();
        std::_Exit(3);
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool met = false;
    int status = 0;
    for (;;) {
        if (condition()) {
            met = true;
            break;
        }
        if (::waitpid(child, &status, WNOHANG) == child) return false;
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return met;
}

}  // namespace testing_support
