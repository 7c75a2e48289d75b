/*
 * Checks how a second start of a program finds the first one and passes data to it, and a small
 * table of window procedures. A private folder under the runtime directory holds the lock file and
 * the socket, so the fixture gives each of its tests a fresh directory. Lock tests fork, since the
 * holder has to be another process. Hand-over tests send from a thread while the test's own thread
 * serves, because the sender waits for the receiver's answer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/instance/Instance.h"
#include "platform/instance/WindowProcs.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class InstanceTest : public ::testing::Test {
protected:
    // The folder is looked up through this variable, so it must be set before a test makes its
    // first call.
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    testing_support::TempDir dir;
};

TEST_F(InstanceTest, PrivateFolderIsOwnedAndClosedToOthers) {
    auto folder = instance::privateFolder();
    ASSERT_TRUE(folder);
    struct stat st{};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder open to others is refused rather than used.
    ::chmod(folder->c_str(), 0755);
    EXPECT_FALSE(instance::privateFolder());
    ::chmod(folder->c_str(), 0700);
    // So is a link put in its place.
    fs::remove(*folder);
    // The link leads to a real directory, so the refusal is due to the link itself and not to a
    // missing target.
    fs::create_directory(dir.path() / "elsewhere");
    fs::create_directory_symlink(dir.path() / "elsewhere", *folder);
    EXPECT_FALSE(instance::privateFolder());
}

TEST_F(InstanceTest, LockIsHeldByOneProcessAndDropsWithIt) {
    // Starts with the opposite of the expected value, which proves that acquire writes the flag on
    // success too. The child below does the same with false.
    bool busy = true;
    auto first = instance::InstanceLock::acquire("APP_MUTEX", busy);
    ASSERT_TRUE(first);
    EXPECT_FALSE(busy);

    // Another process (a child has its own open file) cannot take it while we hold it.
    pid_t child = ::fork();
    // The child reports only through its exit code and leaves with _exit, so it never runs the
    // fixture's clean-up, which belongs to the parent.
    if (child == 0) {
        bool b = false;
        auto l = instance::InstanceLock::acquire("APP_MUTEX", b);
        ::_exit(!l && b ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Our own hold has to go first, or the second child could not take the lock.
    first.reset();
    // A dead holder leaves the lock file behind, which blocks nothing.
    child = ::fork();
    if (child == 0) {
        bool b = false;
        auto l = instance::InstanceLock::acquire("APP_MUTEX", b);
        ::_exit(l ? 3 : 4);  // dies holding it
    }
    ::waitpid(child, &status, 0);
    // Code 3 means the child held the lock when it ended. Without that, the checks below would
    // prove nothing about a dead holder.
    ASSERT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(fs::exists(*instance::privateFolder() / "APP_MUTEX.lock"));
    auto again = instance::InstanceLock::acquire("APP_MUTEX", busy);
    EXPECT_TRUE(again);
}

TEST_F(InstanceTest, HandOverDeliversBytesSynchronously) {
    std::vector<instance::CopyData> got;
    bool handlerDone = false;
    // The pause makes an early answer visible: a sender released before the handler ends would
    // read handlerDone as false.
    auto server = instance::HandOverServer::listen("APP", [&](const instance::CopyData& m) {
        std::this_thread::sleep_for(50ms);
        got.push_back(m);
        handlerDone = true;
    });
    ASSERT_TRUE(server);
    EXPECT_TRUE(instance::receiverListening("APP"));
    server->servePending(0ms);  // the probe's empty connection

    const std::string text = "U:io\xC3\xA8\xC3\x9E" "x";  // no terminating zero travels
    instance::SendResult r{};
    bool doneWhenAnswered = false;
    std::thread sender([&] {
        r = instance::sendCopyData("APP", 2, text, 20000ms);
        doneWhenAnswered = handlerDone;
    });
    // Bounded at 200 rounds of up to 100 ms, about the sender's own 20 seconds, so a lost message
    // fails the test instead of hanging it.
    for (int i = 0; i < 200 && got.empty(); ++i) server->servePending(100ms);
    sender.join();
    EXPECT_EQ(r, instance::SendResult::Delivered);
    EXPECT_TRUE(doneWhenAnswered);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 2u);
    EXPECT_EQ(got[0].bytes, text);
    EXPECT_EQ(got[0].bytes.size(), text.size());

    // An empty message still reaches the handler, unlike the probe's connection above, which added
    // nothing to got.
    std::thread empty([&] { r = instance::sendCopyData("APP", 2, "", 20000ms); });
    for (int i = 0; i < 200 && got.size() < 2; ++i) server->servePending(100ms);
    empty.join();
    EXPECT_EQ(r, instance::SendResult::Delivered);
    EXPECT_TRUE(got[1].bytes.empty());
}

TEST_F(InstanceTest, PeerOfAnotherUserIsRefused) {
    bool called = false;
    auto server = instance::HandOverServer::listen("APP", [&](const instance::CopyData&) { called = true; });
    ASSERT_TRUE(server);
    server->setAcceptedUid(::geteuid() + 1);  // our own uid now counts as another user's
    instance::SendResult r{};
    std::thread sender([&] { r = instance::sendCopyData("APP", 2, "secret", 20000ms); });
    // The refusal count is the only sign to wait for, since the handler must not run.
    for (int i = 0; i < 200 && server->refused() == 0; ++i) server->servePending(100ms);
    sender.join();
    EXPECT_FALSE(called);
    EXPECT_EQ(r, instance::SendResult::Refused);
}

TEST_F(InstanceTest, NoReceiverStaleSocketAndSlowReceiver) {
    EXPECT_EQ(instance::sendCopyData("APP", 2, "x", 200ms), instance::SendResult::NoReceiver);
    EXPECT_FALSE(instance::receiverListening("APP"));
    {
        auto server = instance::HandOverServer::listen("APP", nullptr);
        ASSERT_TRUE(server);
        // Nobody serves: the sender gives up after its time-out.
        EXPECT_EQ(instance::sendCopyData("APP", 2, "x", 200ms), instance::SendResult::TimedOut);
    }
    // A socket file left by a dead receiver answers nobody, and a new receiver takes its place.
    auto path = *instance::privateFolder() / "APP.sock";
    {
        // A plain file at the socket's path accepts no connection, so the sender must report
        // NoReceiver at once and not a time-out.
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ::close(fd);
    }
    EXPECT_EQ(instance::sendCopyData("APP", 2, "x", 200ms), instance::SendResult::NoReceiver);
    auto server = instance::HandOverServer::listen("APP", nullptr);
    EXPECT_TRUE(server);
}

// A replaced procedure can still be called by the one put over it: message 3 gives 3 * 10 = 30
// from the base and 31 through the chain. An unset property reads as 0, and so does a message to a
// destroyed window.
TEST(WindowProcs, SubclassChainAndProperties) {
    auto base = instance::registerProc([](instance::Hwnd, std::int32_t msg, std::intptr_t, std::intptr_t) {
        return static_cast<std::intptr_t>(msg * 10);
    });
    instance::Hwnd w = instance::createWindow(base);
    EXPECT_EQ(instance::sendMessage(w, 3, 0, 0), 30);
    auto over = instance::registerProc([base](instance::Hwnd h, std::int32_t msg, std::intptr_t a, std::intptr_t b) {
        return instance::callWindowProc(base, h, msg, a, b) + 1;
    });
    EXPECT_EQ(instance::setWindowProc(w, over), base);
    EXPECT_EQ(instance::sendMessage(w, 3, 0, 0), 31);
    EXPECT_EQ(instance::getProp(w, "P"), 0);
    instance::setProp(w, "P", 1);
    EXPECT_EQ(instance::getProp(w, "P"), 1);
    instance::destroyWindow(w);
    EXPECT_EQ(instance::sendMessage(w, 3, 0, 0), 0);
}

}  // namespace
