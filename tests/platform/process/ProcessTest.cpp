#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/process/Process.h"
#include "tests/support/TempDir.h"

namespace {

TEST(ProcessTest, RunWaitsAndGivesTheExitStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {{{"-c", "exit 0"}, 0}, {{"-c", "exit 3"}, 3}, {{"-c", "kill -9 $$"}, 128 + 9}};
    for (const auto& c : cases) EXPECT_EQ(c.status, process::Run("/bin/sh", c.args)) << c.args[1];

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, process::Run("/bin/sleep", {"0.3"}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(ProcessTest, ArgumentsAreNeverReadByAShell) {
    testing_support::TempDir dir;
    const auto out = dir.path() / "out.txt";
    // One argument holding blanks, quotes and a ";" arrives as it is.
    EXPECT_EQ(0, process::Run("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", "a b; rm -rf x 'q'",
                                          out.string()}));
    EXPECT_EQ("a b; rm -rf x 'q'", testing_support::readFile(out));
}

TEST(ProcessTest, AMissingProgramIsReportedNotStarted) {
    EXPECT_EQ(-1, process::Run("/nonexistent/program", {}));
    EXPECT_EQ(-1, process::Run("", {}));
    EXPECT_FALSE(process::Start("/nonexistent/program", {}));
}

TEST(ProcessTest, TheChildGetsNoDescriptorOfOurs) {
    const int fd = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(fd, 3);
    EXPECT_EQ(1, process::Run("/bin/sh", {"-c", "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && exit 0 || exit 1"}));
    ::close(fd);
}

// An opener that ends with a failure is told apart from one that succeeded or still runs (its
// viewer in front); the bound is only reached by the one that keeps running.
TEST(ProcessTest, ACheckedOpenTellsAFailedOpener) {
    testing_support::TempDir dir;
    const auto opener = [&](const std::string& name, const std::string& body) {
        const auto p = dir.path() / name;
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
        return p.string();
    };
    const auto doc = (dir.path() / "r.pdf").string();
    const std::chrono::seconds generous(60);
    EXPECT_FALSE(process::OpenChecked(opener("none", "echo \"no method available for opening '$1'\" >&2; exit 3"), doc, generous));
    EXPECT_TRUE(process::OpenChecked(opener("gio", "exit 0"), doc, generous));
    EXPECT_FALSE(process::OpenChecked((dir.path() / "missing").string(), doc, generous));
    int waits = 0;
    EXPECT_TRUE(process::OpenChecked(opener("viewer", "exec sleep 5"), doc, std::chrono::milliseconds(200), [&] { ++waits; }));
    EXPECT_GE(waits, 1);
    // The opener gets the path as its one argument.
    EXPECT_TRUE(process::OpenChecked(opener("named", "[ \"$#\" = 1 ] && [ \"$1\" = '" + doc + "' ]"), doc, generous));
}

}  // namespace

// A program waited for with its input on a pipe: its exit status once it ends, or kStillRunning
// once the caller stops waiting for one that runs on.
TEST(ProcessTest, RunWithInputWaitsUntilTheCallerStops) {
    testing_support::TempDir dir;
    const auto out = dir.path() / "input.txt";
    int waits = 0;
    const auto count = [&] { return ++waits > 0; };
    EXPECT_EQ(4, process::RunWithInput("/bin/sh", {"-c", "cat > \"$1\"; exit 4", "sh", out.string()}, "secret\n", count));
    EXPECT_EQ("secret\n", testing_support::readFile(out));
    waits = 0;
    EXPECT_EQ(process::kStillRunning,
              process::RunWithInput("/bin/sh", {"-c", "exec sleep 5"}, "", [&] { return ++waits < 3; }));
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(-1, process::RunWithInput("/nonexistent/program", {}, "", count));
}
