#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace
