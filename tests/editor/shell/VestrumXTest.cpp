// Vestrum as two real processes under a real X server, against the stand-in: a second start at
// the login window hands nothing over; a killed first instance leaves no lock behind; a start
// with a command-line file still asks for the login, typed by the person, and its copy goes with
// the run; a second start brings the minimized main window back to the front and returns after
// it; Esci by its access key ends the run.
//
// VESTRUM_X_SHOTS=<folder> keeps a screenshot of every step there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "tests/handheld/app/XTest.h"
#include "tests/platform/remote/StandinProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xtest::kPatience;
using xtest::XSession;

class VestrumXTest : public xtest::XTest {
protected:
    VestrumXTest() : XTest("vestrum") {}

    void SetUp() override {
        XTest::SetUp();
        if (HasFatalFailure()) return;
        home_ = dir_.path() / "home";
        fs::create_directories(home_);
        fs::create_directories(dir_.path() / "run");
        fs::permissions(dir_.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(TABELLE_MDB_PATH, home_ / "tabelle.mdb");
        std::ofstream(home_ / "servers.dat") << "[SERVER]\r\nLOCATION=" << server_.base() << "\r\n[DEFAULT]\r\nUID=\r\n";
    }
    pid_t vestrum(const std::string& name, const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{VESTRUM_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return x_->start(name, argv,
                         {{"VESTRUM_HOME", home_.string()}, {"XDG_RUNTIME_DIR", (dir_.path() / "run").string()}});
    }
    std::string activeName() const { return x_->run("xdotool getactivewindow getwindowname 2>/dev/null"); }

    testing_support::StandinProcess server_;
    fs::path home_;
};

TEST_F(VestrumXTest, SingleInstanceLoginAndHandOver) {
    step("first start shows the login window");
    pid_t first = vestrum("first");
    ASSERT_TRUE(x_->waitWindow("^Login \\[KEBO CLIENT\\]$", kPatience));

    step("a second start at the login window sends nothing and ends");
    pid_t second = vestrum("second", {"DEMO\xC3\x9E" "demo"});
    EXPECT_EQ(0, waitExit(second, kPatience));
    EXPECT_TRUE(x_->visibleWindows("^Catasto urbano").empty());

    step("a killed first instance leaves no lock: the next start is a first one");
    ::kill(first, SIGKILL);
    waitExit(first, kPatience);
    ASSERT_TRUE(x_->waitGone("^Login \\[KEBO CLIENT\\]$", kPatience));
    const fs::path login = dir_.path() / "login.kebcli";
    std::ofstream(login) << "U:DEMO\r\nP:demo\r\n";
    ::chmod(login.c_str(), 0600);
    first = vestrum("first", {login.string()});

    step("a command-line file logs nobody in: the person types user and password");
    ASSERT_TRUE(x_->waitWindow("^Login \\[KEBO CLIENT\\]$", kPatience));
    const fs::path copies = home_ / "tmp" / "fglc" / "cmdline";
    ASSERT_TRUE(xtest::waitUntil([&] { return fs::exists(copies / "login.kebcli"); }, kPatience));
    x_->type("DEMO");
    x_->key("Tab");
    x_->type("demo");
    x_->key("Return");
    // The login's notices about the local tables come first; each is answered with Enter.
    std::optional<std::string> main;
    ASSERT_TRUE(xtest::waitUntil(
        [&] {
            main = x_->waitWindow("^Catasto urbano - Comune Demo", 200ms);
            if (main) return true;
            // A notice is answered with Enter once it has the focus, else with a click on its OK.
            for (const std::string& box : x_->visibleWindows("Vestrum")) {
                const std::string name = x_->run("xdotool getwindowname " + box);
                if (name.rfind("Login", 0) == 0 || name.rfind("Catasto", 0) == 0) continue;
                x_->run("xdotool windowactivate --sync " + box);
            }
            x_->key("Return");
            xtest::pollPause();
            xtest::pollPause();
            return false;
        },
        2 * kPatience));
    // A notice can still come after the main window (a busy machine); answer those left.
    auto notices = [&] {
        std::vector<std::string> left;
        for (const std::string& box : x_->visibleWindows("Vestrum")) {
            const std::string name = x_->run("xdotool getwindowname " + box);
            if (name.rfind("Login", 0) != 0 && name.rfind("Catasto", 0) != 0) left.push_back(box);
        }
        return left;
    };
    // Answers the notices until none has come for `polls` pauses in a row.
    auto answerNotices = [&](int polls) {
        for (int quiet = 0; quiet < polls;) {
            auto left = notices();
            if (left.empty()) {
                ++quiet;
            } else {
                quiet = 0;
                x_->run("xdotool windowactivate --sync " + left.front());
                x_->key("Return");
            }
            xtest::pollPause();
        }
    };
    // The frame's first activation reads the work lists; a notice it raises is answered too.
    answerNotices(60);

    step("a second start brings the minimized frame back and returns after it");
    x_->run("xdotool windowminimize " + *main);
    ASSERT_TRUE(xtest::waitUntil([&] { return activeName().find("Catasto urbano") != 0; }, kPatience));
    second = vestrum("second");
    EXPECT_EQ(0, waitExit(second, kPatience));
    EXPECT_TRUE(xtest::waitUntil([&] { return activeName().find("Catasto urbano - Comune Demo") == 0; }, kPatience))
        << activeName();

    step("Esci, by its access key, ends the run");
    answerNotices(20);
    x_->run("xdotool windowactivate --sync " + *main);
    x_->key("alt+e");
    EXPECT_NE(-2, waitExit(first, kPatience));
    EXPECT_TRUE(x_->waitGone("^Catasto urbano", kPatience));
    for (const auto& e : fs::directory_iterator(copies))
        EXPECT_EQ("leggimi.txt", e.path().filename()) << "the copy with the password goes with the run";
    EXPECT_TRUE(fs::exists(login)) << "the person's own file stays";
}

}  // namespace
