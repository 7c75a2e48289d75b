/*
 * Runs real programs, mostly small /bin/sh scripts, to pin down how the process functions report
 * exit statuses, pass arguments and input, and wait. Results come back as return values or through
 * files the child writes into a temporary folder. The desktop test also changes the environment of
 * the test process itself, so it saves the variables first and puts them back last. Waits are
 * checked by lower bounds or given a long limit, so a slow machine does not fail them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/process/DesktopOpeners.h"
#include "platform/process/Process.h"
#include "tests/support/TempDir.h"

namespace {

TEST(ProcessTest, RunWaitsAndGivesTheExitStatus) {
    struct Case {
        std::vector<std::string> args;
        // A shell that kills itself has no exit code of its own; Run gives 128 plus the signal
        // number, here 137 for signal 9.
        int status;
    } cases[] = {{{"-c", "exit 0"}, 0}, {{"-c", "exit 3"}, 3}, {{"-c", "kill -9 $$"}, 128 + 9}};
    for (const auto& c : cases) EXPECT_EQ(c.status, process::Run("/bin/sh", c.args)) << c.args[1];

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, process::Run("/bin/sleep", {"0.3"}));
    // A lower bound on a clock that cannot be set back shows that Run returned after the child
    // ended, not once it was started.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(ProcessTest, ArgumentsAreNeverReadByAShell) {
    testing_support::TempDir dir;
    // After "-c" and the script, "sh" becomes $0, the text $1 and this path $2, so the script's
    // quoted "$1" writes back exactly what it was handed.
    const auto out = dir.path() / "out.txt";
    // One argument holding blanks, quotes and a ";" arrives as it is.
    EXPECT_EQ(0, process::Run("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", "a b; rm -rf x 'q'",
                                          out.string()}));
    EXPECT_EQ("a b; rm -rf x 'q'", testing_support::readFile(out));
}

TEST(ProcessTest, AMissingProgramIsReportedNotStarted) {
    // An exit status lies between 0 and 255, so -1 cannot be mistaken for the result of a program
    // that ran.
    EXPECT_EQ(-1, process::Run("/nonexistent/program", {}));
    EXPECT_EQ(-1, process::Run("", {}));
    EXPECT_FALSE(process::Start("/nonexistent/program", {}));
}

TEST(ProcessTest, TheChildGetsNoDescriptorOfOurs) {
    const int fd = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    // Numbers 0 to 2 are the standard streams, which a child has anyway, so finding one of them
    // there would prove nothing.
    ASSERT_GE(fd, 3);
    // The script exits 0 if it finds the descriptor and 1 if it does not, so the expected 1 means
    // it was not inherited.
    EXPECT_EQ(1, process::Run("/bin/sh", {"-c", "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && exit 0 || exit 1"}));
    ::close(fd);
}

// An opener that ends with a failure is told apart from one that succeeded or still runs (its
// viewer in front); the bound is only reached by the one that keeps running.
TEST(ProcessTest, ACheckedOpenTellsAFailedOpener) {
    testing_support::TempDir dir;
    // Writes an executable script and gives its path. The unnamed stream closes at the end of its
    // statement, so the script is complete and no longer open for writing when it is run.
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
    // With exec the shell becomes the sleep, which outlasts the 200 ms bound. An opener still
    // running then counts as a success, and the callback must have been called at least once
    // meanwhile.
    EXPECT_TRUE(process::OpenChecked(opener("viewer", "exec sleep 5"), doc, std::chrono::milliseconds(200), [&] { ++waits; }));
    EXPECT_GE(waits, 1);
    // The opener gets the path as its one argument.
    EXPECT_TRUE(process::OpenChecked(opener("named", "[ \"$#\" = 1 ] && [ \"$1\" = '" + doc + "' ]"), doc, generous));
}

// Whether the desktop could open a PDF, from what its opener would try, in a desktop made of
// temporary folders: each way alone opens it, one for another type or removed does not. With no
// way, the checked open says so without starting the opener.
TEST(ProcessTest, ADesktopWithoutAProgramForTheTypeIsToldAtOnce) {
    testing_support::TempDir dir;
    const std::filesystem::path config = dir.path() / "config", data = dir.path() / "data", bin = dir.path() / "bin";
    const std::vector<std::pair<const char*, std::string>> vars = {
        {"HOME", dir.path().string()}, {"XDG_CONFIG_HOME", config.string()}, {"XDG_CONFIG_DIRS", (dir.path() / "etc").string()},
        {"XDG_DATA_HOME", data.string()}, {"XDG_DATA_DIRS", (dir.path() / "share").string()}, {"PATH", bin.string()},
        {"MAILCAPS", (dir.path() / "mailcap").string()}};
    // The environment as it was, restored at the end (nullopt: unset).
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    // Copies the value, because the pointer from getenv may not survive a later setenv. It has to
    // run before the variable is changed.
    const auto keep = [&](const char* name) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    };
    for (const auto& [name, value] : vars) {
        keep(name);
        ::setenv(name, value.c_str(), 1);
    }
    // Unset so that the desktop the tests run on cannot supply a way to open the file.
    for (const char* name : {"BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"}) {
        keep(name);
        ::unsetenv(name);
    }
    const auto write = [](const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    };
    // PATH holds just this bin folder, so a program can be found by name there only after a case
    // has put it in.
    const auto program = [&](const std::string& name) {
        write(bin / name, "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    };
    struct Case {
        const char* name;
        // Runs after the shared folders and the two variables are cleared, so it sets up
        // everything its case depends on.
        std::function<void()> arrange;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, false},
        {"a viewer in the cache", [&] { write(data / "applications/mimeinfo.cache", "[MIME Cache]\napplication/pdf=v.desktop;\n"); }, true},
        {"a cache of other types only", [&] { write(data / "applications/mimeinfo.cache", "[MIME Cache]\nimage/png=v.desktop;\n"); }, false},
        {"a viewer's desktop file", [&] { write(data / "applications/kde/v.desktop", "[Desktop Entry]\nMimeType=image/png;application/pdf;\n"); }, true},
        {"a default application", [&] { write(config / "mimeapps.list", "[Default Applications]\napplication/pdf=v.desktop\n"); }, true},
        {"an association removed", [&] { write(config / "mimeapps.list", "[Removed Associations]\napplication/pdf=v.desktop\n"); }, false},
        {"a mailcap entry for run-mailcap", [&] { program("run-mailcap"); write(dir.path() / "mailcap", "application/pdf; v %s\n"); }, true},
        {"a mailcap entry without run-mailcap", [&] { write(dir.path() / "mailcap", "application/*; v %s\n"); }, false},
        {"a browser", [&] { program("firefox"); }, true},
        {"BROWSER", [&] { ::setenv("BROWSER", "v", 1); }, true},
        {"a desktop environment's opener", [&] { ::setenv("XDG_CURRENT_DESKTOP", "X", 1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share these folders, so what the previous one wrote is removed first;
        // otherwise its viewer would make a later "false" case open. remove_all accepts a path
        // that does not exist.
        for (const char* d : {"config", "data", "bin", "mailcap"}) std::filesystem::remove_all(dir.path() / d);
        ::unsetenv("BROWSER");
        ::unsetenv("XDG_CURRENT_DESKTOP");
        c.arrange();
        EXPECT_EQ(c.opens, process::SomeProgramOpens("application/pdf"));
    }
    // The last case leaves a desktop name set, which counts as a way to open, so the state is
    // cleared again for the checked open below.
    for (const char* d : {"config", "data", "bin", "mailcap"}) std::filesystem::remove_all(dir.path() / d);
    ::unsetenv("BROWSER");
    ::unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_FALSE(process::OpenDocumentChecked((dir.path() / "r.pdf").string(), std::chrono::seconds(60), {}, "application/pdf"));
    // A variable that was unset is unset again rather than set to an empty text, since programs
    // can tell the two apart.
    for (const auto& [name, value] : saved)
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
}

}  // namespace

// A program waited for with its input on a pipe: its exit status once it ends, or kStillRunning
// once the caller stops waiting for one that runs on.
TEST(ProcessTest, RunWithInputWaitsUntilTheCallerStops) {
    testing_support::TempDir dir;
    const auto out = dir.path() / "input.txt";
    int waits = 0;
    // Returns true at each call, so the wait goes on until the program ends by itself.
    const auto count = [&] { return ++waits > 0; };
    // cat ends when its input does, so reaching "exit 4" shows that the pipe was closed after the
    // text was written.
    EXPECT_EQ(4, process::RunWithInput("/bin/sh", {"-c", "cat > \"$1\"; exit 4", "sh", out.string()}, "secret\n", count));
    EXPECT_EQ("secret\n", testing_support::readFile(out));
    waits = 0;
    // The callback answers true twice and false at the third call, which ends the wait long before
    // the five seconds are over; hence exactly three calls.
    EXPECT_EQ(process::kStillRunning,
              process::RunWithInput("/bin/sh", {"-c", "exec sleep 5"}, "", [&] { return ++waits < 3; }));
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(-1, process::RunWithInput("/nonexistent/program", {}, "", count));
}
