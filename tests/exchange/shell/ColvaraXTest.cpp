// The program colvara under a real X server (Xvfb and openbox) on a fresh program folder, against
// the stand-in with its demo data: the splash comes up centred, the login takes DEMO/demo typed as
// soon as it appears (the splash never holds the keyboard), the first login's table refresh
// reports its success, and the main window opens with its caption; closing it ends the program.
//
// COLVARA_X_SHOTS=<folder> keeps a screenshot of every step there.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/handheld/app/XSession.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xtest::XSession;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kSplashWidth = 7245 / 15, kSplashHeight = 4245 / 15;  // the splash's twips at 96 dpi

std::int64_t countRows(const fs::path& file, const std::string& table) {
    sqlite3* db = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

class ColvaraXTest : public testing::Test {
protected:
    void SetUp() override {
        try {
            x_ = std::make_unique<XSession>(dir_.path(), std::to_string(kScreenWidth) + "x" +
                                                             std::to_string(kScreenHeight) + "x24");
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        // A fresh program folder: the built tabelle.mdb, servers.dat naming the stand-in and its
        // sign-on server, defaults.ini with the version and the device folder.
        home_ = dir_.path() / "home";
        fs::create_directories(home_ / "device" / "Scheda di memoria");
        fs::copy_file(TABELLE_MDB_PATH, home_ / "tabelle.mdb");
        std::ofstream(home_ / "servers.dat") << "[SERVER]\r\nLOCATION=" << server_.base() << "\r\n[DEFAULT]\r\nUID=\r\n"
                                             << "[SSO]\r\nSSODEMO=" << server_.base() << "\r\n";
        std::ofstream(home_ / "defaults.ini") << "[AGGIO]\r\nVERSION=3.05\r\n[PALMARE]\r\nDISPOSITIVO="
                                              << (home_ / "device").string() << "\r\n";
    }

    void TearDown() override {
        if (!HasFailure() || !x_) return;
        const fs::path shot = fs::temp_directory_path() / ("colvara-x-failure-" + std::to_string(::getpid()) + ".png");
        const bool saved = x_->screenshot(shot);
        std::ifstream log(dir_.path() / "colvara.log");
        std::cerr << "colvara under X failed at step: " << step_ << "\n"
                  << "screenshot: " << (saved ? shot.string() : std::string("(none could be taken)")) << "\n"
                  << "program output:\n"
                  << log.rdbuf() << "\n";
    }

    void step(const std::string& name) {
        if (const char* keep = std::getenv("COLVARA_X_SHOTS"); keep && *keep && !step_.empty())
            x_->screenshot(fs::path(keep) / (std::to_string(++shots_) + ".png"));
        step_ = name;
    }

    // The program's visible top-level windows of the splash's size (it has no caption to search by).
    std::optional<xtest::WindowBox> splash() const {
        std::stringstream ids(x_->run("xdotool search --onlyvisible --class colvara"));
        for (std::string id; ids >> id;)
            if (auto b = x_->box(id); b && std::abs(b->width - kSplashWidth) <= 2 && std::abs(b->height - kSplashHeight) <= 2)
                return b;
        return std::nullopt;
    }

    testing_support::TempDir dir_;
    testing_support::StandinProcess server_;
    std::unique_ptr<XSession> x_;
    fs::path home_;
    std::string step_;
    int shots_ = 0;
};

TEST_F(ColvaraXTest, StartsLogsInAndOpensTheMainWindow) {
    ASSERT_TRUE(x_);
    step("start colvara");
    const pid_t colvara = x_->start("colvara", {COLVARA_PROGRAM}, {{"COLVARA_HOME", home_.string()}});

    step("the login window");
    const auto login = x_->waitWindow("^Login \\[KEBO CLIENT\\]$", 15s);
    ASSERT_TRUE(login) << "no login window";
    step("the splash, centred on the screen");
    std::optional<xtest::WindowBox> s;
    ASSERT_TRUE(xtest::waitUntil([&] { return (s = splash()).has_value(); }, 5s)) << "no splash beside the login";
    EXPECT_NEAR(s->x, (kScreenWidth - kSplashWidth) / 2, 2);
    EXPECT_NEAR(s->y, (kScreenHeight - kSplashHeight) / 2, 2);

    // Typed at once, without a click: the keys reach the login only when the splash holds no focus.
    step("type the credentials");
    x_->type("DEMO");
    x_->key("Tab");
    x_->type("demo");
    x_->key("Return");

    // Its box carries no name of its own (the program's title is shown for it); it takes the focus.
    step("the refresh of the municipality tables");
    ASSERT_TRUE(xtest::waitUntil(
        [&] {
            std::string active = x_->run("xdotool getactivewindow");
            active = active.substr(0, active.find('\n'));
            const auto b = x_->box(active);
            return b && x_->run("xdotool getwindowname " + active) == "Colvara\n" && b->width != kSplashWidth;
        },
        60s))
        << "no box after the login (the refresh of a fresh tabelle.mdb reports itself)";
    x_->key("Return");

    step("the main window");
    const auto main = x_->waitWindow("^Gestione - PALMARE V3\\.05 - Comune Demo$", 15s);
    ASSERT_TRUE(main) << "no main window";
    EXPECT_TRUE(xtest::waitUntil([&] { return !splash(); }, 5s)) << "the splash is still shown";
    // The demo server's three municipalities and two provinces, read by the program's refresh.
    EXPECT_EQ(countRows(home_ / "tabelle.mdb", "COMUNI"), 3);
    EXPECT_EQ(countRows(home_ / "tabelle.mdb", "PROVINCIE"), 2);

    step("close the main window");
    x_->run("xdotool windowactivate --sync " + *main);
    x_->key("alt+F4");
    int status = -1;
    EXPECT_TRUE(xtest::waitUntil([&] { return x_->exited(colvara, status); }, 10s)) << "colvara still runs";
    EXPECT_EQ(status, 0);
    step("");
}

}  // namespace
