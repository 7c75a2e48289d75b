/*
 * Drives message hooks on a real window of the instance layer, and the hand-over from a second
 * program start to the running one. The fixture's window has a procedure that answers 100 plus the
 * message number, so a value returned by sendMessage tells whether that procedure ran and whether
 * a handler changed its result. Handlers record what they saw in local variables that the test
 * compares afterwards. The hand-over tests follow a fixed order: take the instance lock, mark the
 * main window, hook WM_COPYDATA, then let a sender search and send while this side serves the
 * receiver.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/shell/CMsgHook.h"
#include "foundation/shell/MsgHook.h"
#include "platform/instance/Instance.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

using instance::Hwnd;

namespace {

class MsgHookTest : public ::testing::Test {
protected:
    // Hook state is cleared before the window exists, and XDG_RUNTIME_DIR points into the test's
    // own temporary directory, so runtime files placed by that variable do not meet those of a
    // program running for the same user.
    void SetUp() override {
        MsgHook::ResetForTests();
        ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        // Answers 105 for message 5, for example, and logs the message, so a test can tell a
        // message that was kept out from one whose result was replaced.
        own = instance::registerProc([this](Hwnd, std::int32_t msg, std::intptr_t, std::intptr_t) {
            ownCalls.push_back(msg);
            return static_cast<std::intptr_t>(100 + msg);
        });
        w = instance::createWindow(own);
    }
    // The hooks go first, while the window they are attached to still exists; the window is
    // destroyed last.
    void TearDown() override {
        hooks.clear();
        MsgHook::ResetForTests();
        instance::destroyWindow(w);
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    // The vector holds pointers, so a reference returned here stays valid when later calls make
    // the vector grow.
    CMsgHook& hook() {
        hooks.push_back(std::make_unique<CMsgHook>());
        return *hooks.back();
    }
    testing_support::TempDir dir;
    instance::ProcAddr own = 0;
    Hwnd w = 0;
    std::vector<std::int32_t> ownCalls;
    std::vector<std::unique_ptr<CMsgHook>> hooks;
};

TEST_F(MsgHookTest, FilterBoundsAndKinds) {
    // A positive number asks for the call after the window's procedure (filter value 1), a
    // negative one for the call before it (255). The filter starts at the lowest absolute number:
    // {-16, 5} gives low 5 and 12 entries, with 1 at index 0 for message 5 and 255 at index 11 for
    // message 16. When both signs of 20 are listed, 255 is expected.
    struct Case {
        std::vector<std::int32_t> list;
        std::int32_t low;
        std::vector<std::uint8_t> filter;
    };
    const Case cases[] = {
        {{74}, 74, {1}},
        {{-16, 5}, 5, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
        {{20, -20}, 20, {255}},
    };
    for (const Case& c : cases) {
        // The hook lives for one round, so slot 1 is free again when the next case looks at it.
        CMsgHook h;
        ASSERT_TRUE(MsgHook::HookWindow(h, w, c.list));
        const auto& slot = MsgHook::HookSlots()[1];
        EXPECT_EQ(slot.filterLow, c.low);
        EXPECT_EQ(slot.MsgFilter, c.filter);
    }
    CMsgHook h;
    // An empty list is refused, and the window must still have its own procedure afterwards.
    EXPECT_FALSE(MsgHook::HookWindow(h, w, {}));
    EXPECT_FALSE(MsgHook::UnhookWindow(h));  // holds no slot: nothing changes
    EXPECT_EQ(instance::windowProc(w), own);
}

TEST_F(MsgHookTest, AfterBeforeAndPassing) {
    CMsgHook& h = hook();
    std::vector<std::int32_t> after, before;
    // Runs after the window's procedure, so ret already holds 105 when message 5 arrives here.
    h.HookMsg = [&](Hwnd&, std::int32_t& m, std::intptr_t&, std::intptr_t&, std::intptr_t& ret) {
        after.push_back(m);
        ret += 1;  // the changed value is returned
    };
    bool suppress = true;
    // Runs before the window's procedure. Setting proc to 0 skips that procedure, and ret is then
    // what the sender receives.
    h.PreviewMsg = [&](Hwnd&, std::int32_t& m, std::intptr_t&, std::intptr_t&, std::intptr_t& ret,
                       std::intptr_t& proc) {
        before.push_back(m);
        if (suppress) {
            proc = 0;
            ret = 1;
        }
    };
    h.HookMessages(w, {5, -16});
    EXPECT_EQ(instance::sendMessage(w, 5, 0, 0), 106);  // own 105, then +1
    EXPECT_EQ(instance::sendMessage(w, 10, 0, 0), 110);  // passes
    EXPECT_EQ(instance::sendMessage(w, 16, 0, 0), 1);    // own procedure kept out
    suppress = false;
    EXPECT_EQ(instance::sendMessage(w, 16, 0, 0), 116);  // own result replaces retValue
    EXPECT_EQ(after, (std::vector<std::int32_t>{5}));
    EXPECT_EQ(before, (std::vector<std::int32_t>{16, 16}));
    // Four messages were sent but three are logged: the first 16 was suppressed by PreviewMsg,
    // which itself saw both.
    EXPECT_EQ(ownCalls, (std::vector<std::int32_t>{5, 10, 16}));
}

TEST_F(MsgHookTest, FailingHandlerLosesNoMessageAndSixthHookIsRefused) {
    CMsgHook& h = hook();
    // The exception must not reach the sender or swallow the message: 7 still gets 107 from the
    // window's own procedure.
    h.PreviewMsg = [](Hwnd&, std::int32_t&, std::intptr_t&, std::intptr_t&, std::intptr_t&, std::intptr_t&) {
        throw std::runtime_error("handler");
    };
    h.HookMessages(w, {-7});
    EXPECT_EQ(instance::sendMessage(w, 7, 0, 0), 107);
    // With the hook above, these four make five on the same window, which is as many as it
    // accepts.
    for (int i = 0; i < 4; ++i) hook().HookMessages(w, {1});
    const instance::ProcAddr before = instance::windowProc(w);
    CMsgHook sixth;
    EXPECT_FALSE(MsgHook::HookWindow(sixth, w, {1}));
    EXPECT_EQ(instance::windowProc(w), before);
    // Destroying the owners in reverse order puts the window's own procedure back.
    while (!hooks.empty()) hooks.pop_back();
    EXPECT_EQ(instance::windowProc(w), own);
}

TEST_F(MsgHookTest, MarkedWindowIsFoundAndGetsCopyData) {
    Hwnd other = instance::createWindow(own);
    instance::setProp(other, MsgHook::PropertyName, 2);  // another value marks nothing
    EXPECT_FALSE(MsgHook::IsMarkedWindow(other));
    EXPECT_TRUE(MsgHook::FindMarkedWindowProc(other));  // the enumeration goes on
    // The only property set so far has a value that does not mark a window, so the search must
    // leave the found window at 0.
    MsgHook::FindRunningInstance();
    EXPECT_EQ(MsgHook::FoundInstanceWindow(), 0);

    ASSERT_TRUE(MsgHook::IsFirstInstance(MsgHook::MutexName));
    EXPECT_NE(MsgHook::InstanceMutexHandle(), 0);
    MsgHook::MarkMainWindow(w);
    CMsgHook& h = hook();
    std::vector<std::pair<std::uintptr_t, std::string>> got;
    // The message is checked before l is used, because l is a pointer to a COPYDATASTRUCT for
    // WM_COPYDATA alone.
    h.HookMsg = [&](Hwnd&, std::int32_t& m, std::intptr_t&, std::intptr_t& l, std::intptr_t&) {
        if (m != instance::WM_COPYDATA) return;
        auto* cds = reinterpret_cast<const instance::COPYDATASTRUCT*>(l);
        // The length comes from cbData, not from a terminator. Empty text arrives with a count of
        // 0 and a null pointer, which must not be handed to the string constructor.
        std::string text = cds->cbData ? std::string(static_cast<const char*>(cds->lpData), cds->cbData) : "";
        EXPECT_EQ(cds->cbData == 0, cds->lpData == nullptr);
        got.emplace_back(cds->dwData, text);
    };
    h.HookMessages(w, {74});
    EXPECT_FALSE(MsgHook::FindMarkedWindowProc(w));  // stops at the marked window
    MsgHook::FindRunningInstance();
    EXPECT_EQ(MsgHook::FoundInstanceWindow(), w);
    MsgHook::SendCopyData(w, "abc", 2);
    MsgHook::SendCopyData(w, "", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::pair<std::uintptr_t, std::string>{2, "abc"}));
    EXPECT_EQ(got[1].second, "");

    // A second start reaches the marked window over the hand-over socket.
    std::thread second([] {
        // The receiver is up because this process holds the instance lock; after the release
        // further down it no longer listens.
        EXPECT_TRUE(instance::receiverListening(MsgHook::PropertyName));
        MsgHook::SendCopyData(MsgHook::RunningInstanceWindow, "C:/x/file.kebcli", 2);
    });
    while (got.size() < 3) MsgHook::ServeHandOvers(100);
    // Joined after the loop, because this thread is the one that serves the hand-over the other
    // thread is sending.
    second.join();
    EXPECT_EQ(got[2].second, "C:/x/file.kebcli");

    MsgHook::ReleaseInstanceMutex();
    EXPECT_EQ(MsgHook::InstanceMutexHandle(), 0);
    EXPECT_FALSE(instance::receiverListening(MsgHook::PropertyName));
    instance::destroyWindow(other);
}

TEST_F(MsgHookTest, SecondInstanceIsNotFirst) {
    bool busy = false;
    // Taking the lock directly plays the part of a running program that has no receiver.
    auto running = instance::InstanceLock::acquire(MsgHook::MutexName, busy);
    ASSERT_TRUE(running);
    EXPECT_FALSE(MsgHook::IsFirstInstance(MsgHook::MutexName));
    EXPECT_EQ(MsgHook::InstanceMutexHandle(), 0);
    // No receiver listens: the search finds nothing, so nothing is sent.
    MsgHook::FindRunningInstance();
    EXPECT_EQ(MsgHook::FoundInstanceWindow(), 0);
    EXPECT_FALSE(MsgHook::IsHookDisabled());
}

}  // namespace

namespace {

// A second start in its own process hands its command line to the first, whose event loop
// delivers it to the marked main window.
TEST_F(MsgHookTest, SecondProcessHandsOverThroughTheEventLoop) {
    ASSERT_TRUE(MsgHook::IsFirstInstance(MsgHook::MutexName));
    MsgHook::MarkMainWindow(w);
    CMsgHook& h = hook();
    std::string got;
    bool arrived = false;
    // Runs in the parent while it processes events, and copies the text during the call, using
    // cbData as its length.
    h.HookMsg = [&](Hwnd&, std::int32_t& m, std::intptr_t&, std::intptr_t& l, std::intptr_t&) {
        auto* cds = reinterpret_cast<const instance::COPYDATASTRUCT*>(l);
        if (m == instance::WM_COPYDATA && cds->dwData == 2) {
            got.assign(static_cast<const char*>(cds->lpData), cds->cbData);
            arrived = true;
        }
    };
    h.HookMessages(w, {74});
    // The fork comes after the lock is taken and the window marked, so the child starts with a
    // copy of both; it clears its copy of the mark so that its search cannot stop at the inherited
    // window.
    pid_t child = ::fork();
    if (child == 0) {
        // A new process: it holds no window of the first; what it inherited is left alone, since
        // closing it here would also close it for the parent.
        instance::setProp(w, MsgHook::PropertyName, 0);
        bool first = MsgHook::IsFirstInstance(MsgHook::MutexName);
        MsgHook::FindRunningInstance();
        // The exit code reports only that the lock was refused to the child. Whether the text
        // arrived is judged in the parent. Leaving through _exit keeps the fixture's teardown and
        // the inherited exit handlers from running in the child.
        if (!first && MsgHook::FoundInstanceWindow() == MsgHook::RunningInstanceWindow)
            MsgHook::SendCopyData(MsgHook::FoundInstanceWindow(), "a\xC3\xA8z", 2);
        ::_exit(first ? 1 : 0);
    }
    // The parent has to run its event loop here, before waitpid, since that loop is what delivers
    // the message.
    testing_support::waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return arrived;
        },
        testing_support::kPatience, std::chrono::milliseconds(5));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, "a\xC3\xA8z");
}

}  // namespace
