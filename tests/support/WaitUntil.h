#pragma once
// Waiting in a test for a condition rather than for a fixed time: `ready` is polled until it holds
// or the deadline has passed. Deadlines are generous, for a slow and busy machine; a wait returns
// as soon as its condition holds, so a long one costs nothing when things work.
//
//   ASSERT_TRUE(testing_support::waitUntil([&] { return fs::exists(file); }, testing_support::kPatience));
#include <chrono>
#include <thread>

namespace testing_support {

// How long a step of a program or server may take before the test counts it as never happening.
inline constexpr std::chrono::seconds kPatience{30};

// Polls `ready` every `pause` until it holds (true) or `timeout` has passed (false).
template <class F>
bool waitUntil(F ready, std::chrono::milliseconds timeout = kPatience,
               std::chrono::milliseconds pause = std::chrono::milliseconds(50)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace testing_support
