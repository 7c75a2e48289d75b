#pragma once
// The fixture of a test that drives one of our programs under a private X server: a temporary
// folder for the session's logs, the session itself, the step being run, and on failure the
// step's name, a screenshot and the programs' logs on the error stream. With <PROGRAM>_X_SHOTS
// set to a folder, a screenshot of every step is kept there.
//
//   class MyXTest : public xtest::XTest {
//   protected:
//       MyXTest() : XTest("colvara", "1024x768x24") {}
//   };
//   TEST_F(MyXTest, Opens) {
//       ASSERT_TRUE(x_);
//       step("start");
//       const pid_t pid = x_->start("colvara", {PROGRAM});
//       ...
//       EXPECT_EQ(waitExit(pid, xtest::kPatience), 0);
//   }
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

#include "tests/handheld/app/XSession.h"
#include "tests/support/TempDir.h"

namespace xtest {

class XTest : public testing::Test {
protected:
    // `program` names the failure screenshot and the shots variable (upper case); `screen` is
    // Xvfb's screen size.
    explicit XTest(std::string program, std::string screen = "400x480x24");

    // Starts the session; a derived SetUp calls this first. A missing tool fails the test.
    void SetUp() override;
    // Reports a failure, then ends the session and every program started in it.
    void TearDown() override;

    // Names the step for the failure report; with the shots variable keeps a picture of the one before.
    void step(const std::string& name);
    // Waits for the process to end; its exit status, or -2 when it still runs after the time.
    int waitExit(pid_t pid, std::chrono::milliseconds timeout);

    testing_support::TempDir dir_;
    std::unique_ptr<XSession> x_;
    std::string step_;

private:
    std::string program_;
    std::string screen_;
    int shots_ = 0;
};

}  // namespace xtest
