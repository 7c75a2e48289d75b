// The database's turns: while one user holds the lock, the others waiting take it in rotation,
// one turn each, and one user's own requests come in the order they asked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standin/TurnLock.h"

namespace {

TEST(TurnLock, UsersTakeTurnsInRotationAndOneUsersRequestsInOrder) {
    standin::TurnLock lock;
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<std::thread> waiters;
    // A waits with three requests behind the one it holds, then B and C come with one each.
    lock.lock("A");
    auto ask = [&](const std::string& who, const std::string& name) {
        const std::size_t before = lock.waiting();
        waiters.emplace_back([&, who, name] {
            standin::TurnLock::Turn turn(lock, who);
            std::lock_guard<std::mutex> guard(mutex);
            order.push_back(name);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (lock.waiting() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(before + 1, lock.waiting()) << name << " never waited";
    };
    for (const char* name : {"A1", "A2", "A3"}) ask("A", name);
    ask("B", "B1");
    ask("C", "C1");
    ask("B", "B2");
    lock.unlock();
    for (auto& t : waiters) t.join();
    EXPECT_EQ((std::vector<std::string>{"B1", "C1", "A1", "B2", "A2", "A3"}), order);
    EXPECT_EQ(0u, lock.waiting());
}

TEST(TurnLock, AUserHoldsOneSlotAndLeavesTheOthersToTheOtherUsers) {
    standin::TurnLock lock(2);
    const int a = lock.lock("A");
    // A's second request waits although a slot is free; B takes that slot at once.
    std::atomic<int> second{-1};
    std::thread again([&] {
        const int s = lock.lock("A");
        second = s;
        lock.unlock(s);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lock.waiting() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(1u, lock.waiting());
    const int b = lock.lock("B");
    EXPECT_NE(a, b);
    EXPECT_EQ(-1, second.load());
    lock.unlock(a);
    again.join();
    EXPECT_EQ(a, second.load());
    lock.unlock(b);
    EXPECT_EQ(0u, lock.waiting());
}

}  // namespace
