// The fixture shared by the tests that drive a program under a private X server.
#include "tests/handheld/app/XTest.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace xtest {

namespace fs = std::filesystem;

XTest::XTest(std::string program, std::string screen) : program_(std::move(program)), screen_(std::move(screen)) {}

// A fatal failure here makes GoogleTest skip the test body, so a test can use x_ without checking
// it.
void XTest::SetUp() {
    try {
        x_ = std::make_unique<XSession>(dir_.path(), screen_);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
}

// Screenshot and logs come before the reset, which ends the programs. x_ is null when SetUp
// failed.
void XTest::TearDown() {
    if (HasFailure() && x_) {
        const fs::path shot =
            fs::temp_directory_path() / (program_ + "-x-failure-" + std::to_string(::getpid()) + ".png");
        const bool saved = x_->screenshot(shot);
        std::cerr << program_ << " under X failed at step: " << step_ << "\n"
                  << "screenshot: " << (saved ? shot.string() : std::string("(none could be taken)")) << "\n";
        // The output of every program the session started.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_.path(), ec)) {
            if (entry.path().extension() != ".log") continue;
            std::ifstream log(entry.path());
            std::cerr << entry.path().filename().string() << ":\n" << log.rdbuf() << "\n";
        }
    }
    x_.reset();
}

// The picture shows the state the previous step left, so the first call takes none and a closing
// step("done") keeps the last one. For the program "pelandra" the folder comes from
// PELANDRA_X_SHOTS.
void XTest::step(const std::string& name) {
    std::string variable;
    for (char c : program_) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    variable += "_X_SHOTS";
    if (const char* keep = std::getenv(variable.c_str()); keep && *keep && !step_.empty() && x_)
        x_->screenshot(fs::path(keep) / (std::to_string(++shots_) + ".png"));
    step_ = name;
}

// Returns -2 when the time runs out, -1 when the process was killed by a signal, otherwise its
// exit status.
int XTest::waitExit(pid_t pid, std::chrono::milliseconds timeout) {
    int status = -2;
    if (!waitUntil([&] { return x_->exited(pid, status); }, timeout)) return -2;
    return status;
}

}  // namespace xtest
